// "&Add file" on the model, with the open-file dialog's answers canned: what is appended, the
// stored source directory, the proposed output name, and what the open-file dialog is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesets/source_directory.h"
#include "resources/control_ids.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/add_source_files.h"
#include "ui/settings_place.h"

namespace vandrel::ui {
namespace {

using namespace std::string_literals;
using testing::DialogTest;
using Paths = std::vector<std::string>;

class AddSourceFilesCommand : public DialogTest {
 protected:
  void SetUp() override {
    // The base class sets the settings path and installs the back end, both of which must be in
    // place before the dialog opens.
    DialogTest::SetUp();
    OpenMainDialog();
  }
  // The user picks files (a selection result) and confirms, or cancels (nullopt).
  void Pick(std::optional<std::string> selection) {
    // The answer is queued first because the click itself runs the command that asks for it.
    if (selection) {
      backend.openFileAnswers.push_back({TRUE, *selection});
    } else {
      backend.openFileAnswers.push_back({FALSE, ""});
    }
    user_input::Click(*dialog, IDC_ADD_FILE);
  }
};

TEST_F(AddSourceFilesCommand, several_files_are_appended_in_order_without_duplicates) {
  AddListItems({"/src/b.c"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "proto.h");
  // The s suffix keeps the embedded NULs: the directory comes first, then the names. /src/b.c is
  // already listed, so only a.c and c file.c are appended; the space in the latter does not split
  // it.
  Pick("/src\0a.c\0b.c\0c file.c\0\0"s);
  EXPECT_EQ(SourceItems(), (Paths{"/src/b.c", "/src/a.c", "/src/c file.c"}));
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "/src");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "/src/proto.h");
  EXPECT_EQ(CommandStates(), (std::vector<bool>{false, true, true, false}));
}

TEST_F(AddSourceFilesCommand, long_names_and_letter_case_are_kept) {
  AddListItems({"/Src/Main.c"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "prototypes.h");
  // A single file comes as one full path without NULs, so its directory must be split off.
  Pick("/Src/main.c");
  EXPECT_EQ(SourceItems(), (Paths{"/Src/Main.c", "/Src/main.c"})) << "two files on Linux";
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "/Src");
  // All ten letters of prototypes stay, where the DOS style cuts them to eight.
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "/Src/prototypes.h");
}

TEST_F(AddSourceFilesCommand, files_already_listed_still_move_the_source_directory_and_the_output) {
  AddListItems({"/src/a.c", "/src/b.c"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "out.h");
  // Both names are duplicates, so the list stays as it was, yet the directory and output still
  // follow the pick.
  Pick("/src\0b.c\0a.c\0\0"s);
  EXPECT_EQ(SourceItems(), (Paths{"/src/a.c", "/src/b.c"}));
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "/src");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "/src/out.h");
}

TEST_F(AddSourceFilesCommand, an_output_name_with_a_slash_stays_and_a_root_is_kept) {
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "inc/proto.h");
  // The directory of /main.c is / itself and must not be cut to nothing.
  Pick("/main.c");
  EXPECT_EQ(SourceItems(), (Paths{"/main.c"}));
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "/");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "inc/proto.h");
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "proto.h");
  // The root already ends in a separator: the join must give /proto.h, not //proto.h.
  Pick("/\0main.c\0\0"s);
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "/proto.h");
}

TEST_F(AddSourceFilesCommand, cancelling_changes_nothing) {
  filesets::WriteSourceDirectory(SettingsFilePath(), "/old");
  AddListItems({"/src/a.c"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "proto.h");
  Pick(std::nullopt);
  EXPECT_EQ(SourceItems(), (Paths{"/src/a.c"}));
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "/old");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "proto.h");
}

TEST_F(AddSourceFilesCommand, the_open_file_dialog_starts_in_the_stored_source_directory) {
  filesets::WriteSourceDirectory(SettingsFilePath(), "/home/me/my src");
  Pick(std::nullopt);
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "/home/me/my src") << "stored without the separator";
  // Requests 1 and 2 cover the edges: nothing stored, and a root that already ends in the
  // separator.
  filesets::WriteSourceDirectory(SettingsFilePath(), "");
  Pick(std::nullopt);
  filesets::WriteSourceDirectory(SettingsFilePath(), "/");
  Pick(std::nullopt);
  // A fatal check, because the lines below index the first three requests.
  ASSERT_EQ(backend.openFileRequests.size(), 3u);
  const testing::OpenFileRequest& request = backend.openFileRequests[0];
  EXPECT_EQ(request.owner, Handle());
  EXPECT_EQ(request.filter, "Source files\0*.c\0All files\0*.*\0"s);
  EXPECT_EQ(request.filterIndex, 1u);
  EXPECT_EQ(request.initialDirectory, "/home/me/my src/") << "a name typed after it goes inside";
  EXPECT_EQ(request.flags, 0x1A04u);
  EXPECT_EQ(backend.openFileRequests[1].initialDirectory, "") << "none stored: the dialog chooses";
  EXPECT_EQ(backend.openFileRequests[2].initialDirectory, "/");
}

TEST_F(AddSourceFilesCommand, dos_style_hands_the_source_directory_over_as_stored) {
  filesets::WriteSourceDirectory(SettingsFilePath(), "c:\\src");
  backend.openFileAnswers.push_back({FALSE, ""s});
  // Called directly so that the path style can be given. The stored c:\src goes over without the
  // separator that the slash style adds.
  AddSourceFiles(Handle(), dos::PathStyle::Dos);
  ASSERT_EQ(backend.openFileRequests.size(), 1u);
  EXPECT_EQ(backend.openFileRequests[0].initialDirectory, "c:\\src");
}

TEST_F(AddSourceFilesCommand, dos_style_lower_cases_and_finds_items_ignoring_case) {
  AddListItems({"C:\\SRC\\MAIN.C"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "prototypes.h");
  // Here the selection is separated by spaces: C:\SRC, then MAIN.C and UTIL.C. MAIN.C matches the
  // listed item, which keeps its capitals, and UTIL.C is added in lower case.
  backend.openFileAnswers.push_back({TRUE, "C:\\SRC MAIN.C UTIL.C"s});
  AddSourceFiles(Handle(), dos::PathStyle::Dos);
  EXPECT_EQ(SourceItems(), (Paths{"C:\\SRC\\MAIN.C", "c:\\src\\util.c"}));
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "c:\\src");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "c:\\src\\prototyp.h");
  // For a file in the drive's root the stored directory is c: with no backslash.
  backend.openFileAnswers.push_back({TRUE, "C:\\MAIN.C"s});
  AddSourceFiles(Handle(), dos::PathStyle::Dos);
  EXPECT_EQ(filesets::ReadSourceDirectory(SettingsFilePath()), "c:");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "c:\\src\\prototyp.h") << "holds a backslash now";
}

}  // namespace
}  // namespace vandrel::ui
