// The main dialog on the model: its start states, the enabling rule, the dispatch of messages,
// removing and clearing, ending the dialog, and the centring on the screen.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/main_dialog.h"

namespace vandrel::ui {
namespace {

using testing::DialogTest;
using Commands = std::vector<bool>;  // Remove file, Remove all, Prototype!, Save
const Commands kAllOff = {false, false, false, false};

// Adds nothing to DialogTest; the subclass gives the suite its own name, and googletest builds a
// new fixture object for each test.
class MainDialog : public DialogTest {};

TEST_F(MainDialog, fresh_start_without_settings_file_shows_the_start_states) {
  OpenMainDialog();
  EXPECT_TRUE(Checked(IDC_UNSORTED));
  EXPECT_FALSE(Checked(IDC_SORT_BY_NAME));
  EXPECT_FALSE(Checked(IDC_SORT_BY_TYPE));
  EXPECT_TRUE(Checked(IDC_ALIGN));
  EXPECT_FALSE(Checked(IDC_FULL_PATH));
  EXPECT_TRUE(SourceItems().empty());
  EXPECT_TRUE(Items(IDC_FILESET).empty());
  EXPECT_EQ(Text(IDC_FILESET), "");
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "");
  EXPECT_EQ(CommandStates(), kAllOff);
  for (int id : {IDC_ADD_FILE, IDC_CLEAR, IDC_EXIT, IDC_FILESET, IDC_OUTPUT_NAME}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(dialog->ended);
}

// The output name's name part, as the enabling rule splits it.
struct NamePartCase {
  const char* text;
  bool hasName;
};

TEST(HasNamePart, dos_split_finds_the_name_of_the_last_component) {
  const NamePartCase cases[] = {
      {"proto.h", true}, {"out", true},   {"c:\\src\\proto.h", true}, {"   proto.h", true},
      {".h", false},     {"c:\\src\\", false}, {"c:", false},        {"..", false},
      {"c:\\src\\..", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasNamePart(c.text, dos::PathStyle::Dos), c.hasName) << c.text;
}

// One item is added before the loop and stays, so the output name alone decides Prototype! in each
// row. Remove all must not react to that text, so it is expected to stay enabled even where
// Prototype! goes off.
TEST_F(MainDialog, prototype_needs_items_and_an_output_name_with_a_name_part) {
  const NamePartCase cases[] = {
      {"proto.h", true}, {"out", true}, {"/src/proto.h", true}, {"   proto.h", true},
      {".h", false},     {"/src/", false}, {"..", false},       {"/src/..", false},
      {"", false},       {"/src/my protos.h", true},
  };
  OpenMainDialog();
  AddListItems({"/src/a.c"});
  for (const auto& c : cases) {
    // TypeText replaces the whole text: .h follows a valid name here and must still leave
    // Prototype! disabled.
    user_input::TypeText(*dialog, IDC_OUTPUT_NAME, c.text);
    EXPECT_EQ(Enabled(IDC_PROTOTYPE), c.hasName) << '"' << c.text << '"';
    EXPECT_TRUE(Enabled(IDC_REMOVE_ALL));
  }
}

// Save needs all that Prototype! needs and a non-empty fileset name as well. The output name stays
// valid throughout, so one letter in the fileset field turns Save on and emptying the field turns
// it off again.
TEST_F(MainDialog, save_follows_the_fileset_name_while_prototype_is_enabled) {
  OpenMainDialog();
  AddListItems({"/src/a.c"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "proto.h");
  EXPECT_EQ(CommandStates(), (Commands{false, true, true, false}));
  user_input::TypeText(*dialog, IDC_FILESET, "p");
  EXPECT_EQ(CommandStates(), (Commands{false, true, true, true}));
  user_input::TypeText(*dialog, IDC_FILESET, "");
  EXPECT_EQ(CommandStates(), (Commands{false, true, true, false}));
}

// Both texts are filled in, so only the empty list can hold back Prototype!, Save and Remove all.
// Remove file is off for its own reason: nothing is selected.
TEST_F(MainDialog, an_empty_list_disables_all_but_remove_file_whatever_the_texts) {
  OpenMainDialog();
  user_input::TypeText(*dialog, IDC_FILESET, "project");
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "proto.h");
  EXPECT_EQ(CommandStates(), kAllOff);
}

TEST_F(MainDialog, remove_file_follows_the_selection) {
  OpenMainDialog();
  AddListItems({"/src/a.c", "/src/b.c"});
  SelectListItems({1});
  EXPECT_EQ(CommandStates(), (Commands{true, true, false, false}));
  // Selecting works as a toggle in this multiple-selection list, so the second call with index 1
  // takes the selection away and Remove file goes off.
  SelectListItems({1});
  EXPECT_EQ(CommandStates(), (Commands{false, true, false, false}));
}

struct RemoveCase {
  std::vector<int> selected;
  std::vector<std::string> left;
};

// The items are named after their indexes to show which ones went. With {0, 2, 3}, deleting from
// the front by the stored indexes would go wrong: once /s/0.c is gone, index 2 is /s/3.c. The
// right result keeps /s/1.c and /s/4.c in their order.
TEST_F(MainDialog, remove_file_deletes_every_selected_item_and_keeps_the_order) {
  const std::vector<std::string> five = {"/s/0.c", "/s/1.c", "/s/2.c", "/s/3.c", "/s/4.c"};
  const RemoveCase cases[] = {
      {{0, 2, 3}, {"/s/1.c", "/s/4.c"}},
      {{}, five},
      {{4}, {"/s/0.c", "/s/1.c", "/s/2.c", "/s/3.c"}},
      {{0, 1, 2, 3, 4}, {}},
  };
  OpenMainDialog();
  for (const auto& c : cases) {
    // Clears what the previous row left, so that the indexes of each row refer to exactly the five
    // items added next.
    user_input::Click(*dialog, IDC_REMOVE_ALL);
    AddListItems(five);
    SelectListItems(c.selected);
    // The enabling rule has this button off when nothing is selected, so it is switched on by hand
    // to try the removal itself with an empty selection.
    EnableWindow(GetDlgItem(Handle(), IDC_REMOVE_FILE), TRUE);  // also with nothing selected
    user_input::Click(*dialog, IDC_REMOVE_FILE);
    EXPECT_EQ(SourceItems(), c.left);
    // No row leaves a selected item behind. In the empty row the button was forced on, so finding
    // it off shows that the click also ran the enabling rule.
    EXPECT_FALSE(Enabled(IDC_REMOVE_FILE));
  }
}

// A double click acts on the whole selection, not just on the item under the pointer: 0 and 2 were
// selected, the first click adds 3, and only /s/1.c is left.
TEST_F(MainDialog, double_click_removes_the_items_selected_at_that_moment) {
  OpenMainDialog();
  AddListItems({"/s/0.c", "/s/1.c", "/s/2.c", "/s/3.c"});
  SelectListItems({0, 2});
  user_input::DoubleClickListItem(*dialog, IDC_SOURCE_LIST, 3);  // its first click selects it
  EXPECT_EQ(SourceItems(), (std::vector<std::string>{"/s/1.c"}));
  EXPECT_EQ(CommandStates(), (Commands{false, true, false, false}));
}

TEST_F(MainDialog, remove_all_empties_the_list) {
  OpenMainDialog();
  AddListItems({"/s/a.c", "/s/b.c"});
  // With items and an output name Prototype! is enabled before the click, so the final state shows
  // that removing all runs the enabling rule again.
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "proto.h");
  user_input::Click(*dialog, IDC_REMOVE_ALL);
  EXPECT_TRUE(SourceItems().empty());
  EXPECT_EQ(CommandStates(), kAllOff);
}

// A saved fileset that the dialog reopens at start.
const char kSettingsWithFileset[] =
    "[User Settings]\r\nLast Filelist=Project\r\n"
    "[FileLists]\r\nFileList 1=Project\r\nFileList 2=Other\r\n"
    "[Project]\r\nOutput=/out/proto.h\r\nSort=By function name\r\nAlign=False\r\n"
    "FullPath=True\r\nFile 1=/src/a.c\r\nFile 2=/src/b.c\r\n"
    "[Other]\r\nOutput=other.h\r\nFile 1=/other/x.c\r\n";

// The loaded fileset has Align off and FullPath on, the reverse of a fresh start, so the checks
// below can tell "left alone" from "set back to the start states". The sort choice is different:
// it goes from by name back to unsorted.
TEST_F(MainDialog, clear_empties_a_loaded_fileset_but_keeps_the_check_boxes_and_the_names) {
  WriteSettings(kSettingsWithFileset);
  OpenMainDialog();
  ASSERT_EQ(SourceItems(), (std::vector<std::string>{"/src/a.c", "/src/b.c"}));
  ASSERT_EQ(Text(IDC_FILESET), "Project");
  ASSERT_EQ(CommandStates(), (Commands{false, true, true, true}));
  user_input::Click(*dialog, IDC_CLEAR);
  EXPECT_TRUE(SourceItems().empty());
  EXPECT_EQ(Text(IDC_FILESET), "");
  EXPECT_EQ(dialog->Find(IDC_FILESET)->currentSelection, -1);
  // The names come back in alphabetical order, although the settings list Project first. Clearing
  // empties the edit field and the selection but not this list.
  EXPECT_EQ(Items(IDC_FILESET), (std::vector<std::string>{"Other", "Project"}));
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "");
  EXPECT_TRUE(Checked(IDC_UNSORTED));
  EXPECT_FALSE(Checked(IDC_SORT_BY_NAME));
  EXPECT_FALSE(Checked(IDC_ALIGN));
  EXPECT_TRUE(Checked(IDC_FULL_PATH));
  EXPECT_EQ(CommandStates(), kAllOff);
}

TEST_F(MainDialog, picking_a_fileset_loads_it_again_and_typing_a_name_loads_nothing) {
  WriteSettings(kSettingsWithFileset);
  OpenMainDialog();
  // Emptying the list first makes a later load visible; otherwise the two items from the start
  // would look like a successful load.
  user_input::Click(*dialog, IDC_REMOVE_ALL);
  user_input::TypeText(*dialog, IDC_FILESET, "Other");
  EXPECT_TRUE(SourceItems().empty()) << "typing a name loads nothing";
  user_input::PickComboItem(*dialog, IDC_FILESET, 1);  // "Project", the one shown before
  EXPECT_EQ(SourceItems(), (std::vector<std::string>{"/src/a.c", "/src/b.c"}));
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "/out/proto.h");
  EXPECT_EQ(CommandStates(), (Commands{false, true, true, true}));
}

// Memory that runs out in a step of the dialog (here: a settings file too large for what is
// left) ends the program with the message of a failed allocation at start. Each step runs in a
// child process under an address-space limit.
TEST_F(MainDialog, memory_that_runs_out_in_a_step_ends_the_program_with_its_message) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  // The dialog opens on the small file, which fills the fileset list and enables Save. The file is
  // replaced only afterwards, so it is the step in the child that meets the large one.
  WriteSettings(kSettingsWithFileset);
  OpenMainDialog();
  ASSERT_TRUE(Enabled(IDC_SAVE));
  // The padding brings the file to at least 32 MiB, while a child may grow by only 8 MiB, so its
  // contents cannot fit in memory.
  std::string large = std::string(kSettingsWithFileset) + "[Large]\r\n";
  while (large.size() < (32u << 20)) large += "k=v\r\n";
  WriteSettings(large);
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"fill", [this] { OpenMainDialog(); }},
      {"load", [this] { user_input::PickComboItem(*dialog, IDC_FILESET, 0); }},
      {"save", [this] { user_input::Click(*dialog, IDC_SAVE); }},
  };
  for (const auto& [name, step] : steps) {
    // Each child works on its own copy of the open dialog, so a step cannot change the state from
    // which the next one starts.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The first number in statm is the total size of the process in pages, the same quantity
      // that RLIMIT_AS limits.
      unsigned long pages = 0;
      std::FILE* statm = std::fopen("/proc/self/statm", "r");
      if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) _exit(10);
      std::fclose(statm);
      // The limit is the present size plus 8 MiB. With 5000 pages of 4096 bytes that is 20480000 +
      // 8388608 = 28868608 bytes.
      const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8u << 20);
      const struct rlimit space {limit, limit};
      if (setrlimit(RLIMIT_AS, &space) != 0) _exit(11);
      try {
        step();
        // Reached only when the step returned normally. _exit ends the child at once, without the
        // test cleanup and exit handlers that belong to the parent.
        _exit(12);
      } catch (const ScriptedFatalExit& exit) {
        _exit(exit.text == "Unable to allocate memory" ? 0 : 13);
      } catch (const std::bad_alloc&) {
        _exit(14);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so one killed by a signal
    // has to stop the test here.
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << name << " (12: no fatal exit, 14: the exception escaped)";
  }
#endif
}

// A full round trip through the settings file: Save writes the set, and the second dialog has to
// find it without any picking. The blank in "my file.c" must survive, and so must the two options
// changed from their start states.
TEST_F(MainDialog, a_saved_fileset_is_reopened_at_the_next_start) {
  OpenMainDialog();
  AddListItems({"/src/my file.c", "/src/b.c"});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, "/out/protos.h");
  user_input::Click(*dialog, IDC_SORT_BY_TYPE);
  user_input::Click(*dialog, IDC_FULL_PATH);
  user_input::TypeText(*dialog, IDC_FILESET, "Mine");
  ASSERT_TRUE(Enabled(IDC_SAVE));
  user_input::Click(*dialog, IDC_SAVE);
  user_input::Click(*dialog, IDC_EXIT);
  OpenMainDialog();
  EXPECT_EQ(Items(IDC_FILESET), (std::vector<std::string>{"Mine"}));
  EXPECT_EQ(Text(IDC_FILESET), "Mine");
  EXPECT_EQ(SourceItems(), (std::vector<std::string>{"/src/my file.c", "/src/b.c"}));
  EXPECT_EQ(Text(IDC_OUTPUT_NAME), "/out/protos.h");
  EXPECT_TRUE(Checked(IDC_SORT_BY_TYPE));
  EXPECT_FALSE(Checked(IDC_UNSORTED));
  EXPECT_TRUE(Checked(IDC_FULL_PATH));
  EXPECT_EQ(CommandStates(), (Commands{false, true, true, true}));
}

// WM_COMMAND for ids and notifications that start nothing: the result, and whether the
// enabling rule ran (items added without a notification leave "Remove a&ll" stale until then).
struct DispatchCase {
  WPARAM id;
  WORD notification;
  BOOL result;
  bool updates;
};

TEST_F(MainDialog, commands_return_their_result_and_run_the_enabling_rule_as_listed) {
  const DispatchCase cases[] = {
      {IDC_FILESET, CBN_SELENDOK, FALSE, true},   // no current selection: nothing loaded
      {IDC_FILESET, CBN_EDITCHANGE, FALSE, true},
      {IDC_SOURCE_LIST, LBN_SELCHANGE, TRUE, true},
      {IDC_OUTPUT_NAME, EN_CHANGE, TRUE, true},
      {IDC_UNSORTED, BN_CLICKED, FALSE, false},
      {IDC_SORT_BY_TYPE, BN_CLICKED, FALSE, false},
      {IDC_ALIGN, BN_CLICKED, FALSE, false},
      {IDC_FULL_PATH, BN_CLICKED, FALSE, false},
      {IDOK, BN_CLICKED, FALSE, false},
      {IDCANCEL, BN_CLICKED, FALSE, false},
      {100, BN_CLICKED, FALSE, false},
      {0xFFFF, BN_CLICKED, FALSE, false},
      {0x10000 + IDC_OUTPUT_NAME, EN_CHANGE, TRUE, true},  // only the low 16 bits name the id
  };
  OpenMainDialog();
  for (const auto& c : cases) {
    // Each pass sends its message while Remove all is off although the list holds an item. Only a
    // run of the enabling rule can turn the button on, which makes it the probe for the "updates"
    // column.
    user_input::Click(*dialog, IDC_REMOVE_ALL);
    AddListItems({"/s/a.c"});
    // This is the 16-bit layout of WM_COMMAND: the id in wParam, the notification in the high word
    // of lParam and the control's handle, here 0, in the low word.
    const BOOL result = VandrelDlg(Handle(), WM_COMMAND, c.id, MAKELPARAM(0, c.notification));
    EXPECT_EQ(result, c.result) << c.id << "/" << c.notification;
    EXPECT_EQ(Enabled(IDC_REMOVE_ALL), c.updates) << c.id << "/" << c.notification;
    EXPECT_FALSE(dialog->ended);
  }
  EXPECT_EQ(VandrelDlg(Handle(), WM_GETTEXTLENGTH, 0, 0), FALSE) << "other messages";
}

// Windows turns Escape in a dialog into a command with IDCANCEL, which the dispatch table above
// lists as not handled.
TEST_F(MainDialog, escape_is_ignored) {
  OpenMainDialog();
  user_input::PressEscape(*dialog);
  EXPECT_FALSE(dialog->ended);
}

TEST_F(MainDialog, exit_and_the_close_box_both_end_the_dialog_with_zero) {
  OpenMainDialog();
  user_input::Click(*dialog, IDC_EXIT);
  EXPECT_TRUE(dialog->ended);
  EXPECT_EQ(dialog->result, 0);
  OpenMainDialog();
  user_input::CloseWindow(*dialog);
  EXPECT_TRUE(dialog->ended);
  EXPECT_EQ(dialog->result, 0);
}

TEST_F(MainDialog, system_commands_other_than_close_are_not_handled) {
  OpenMainDialog();
  EXPECT_EQ(VandrelDlg(Handle(), WM_SYSCOMMAND, 0xF020, 0), FALSE);  // minimise
  EXPECT_FALSE(dialog->ended);
  // Windows uses the low four bits of a system command itself, so they must be masked off before
  // comparing: SC_CLOSE is 0xF060 and arrives here as 0xF063.
  EXPECT_EQ(VandrelDlg(Handle(), WM_SYSCOMMAND, SC_CLOSE | 0x3, 0), TRUE) << "low bits ignored";
  EXPECT_TRUE(dialog->ended);
}

TEST_F(MainDialog, after_a_run_remove_file_is_enabled_until_the_next_update) {
  const std::filesystem::path source = directory / "one.c";
  std::ofstream(source, std::ios::binary) << "int one(void)\n{\n  return 1;\n}\n";
  const std::filesystem::path output = directory / "proto.h";
  // The current directory belongs to the whole process, so it is saved here and put back right
  // after the run, before the results are checked.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);  // the run's temporary file is made here
  OpenMainDialog();
  AddListItems({source.string()});
  user_input::TypeText(*dialog, IDC_OUTPUT_NAME, output.string());
  user_input::Click(*dialog, IDC_PROTOTYPE);
  std::filesystem::current_path(previous);
  std::ifstream written(output, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(written), {}};
  EXPECT_NE(bytes.find("int one(void);\r\n"), std::string::npos) << bytes;
  EXPECT_TRUE(Enabled(IDC_REMOVE_FILE)) << "the run enables it with nothing selected";
  // Nothing is selected, so the click removes no item, but it runs the enabling rule, which turns
  // the button off again.
  user_input::Click(*dialog, IDC_REMOVE_FILE);
  EXPECT_EQ(SourceItems().size(), 1u);
  EXPECT_FALSE(Enabled(IDC_REMOVE_FILE));
}

struct CentreCase {
  int screenWidth, screenHeight, width, height;
  int x, y;
};

// Each coordinate is half the difference between screen and dialog: (640 - 400) / 2 = 120 and (480
// - 350) / 2 = 65. A width of 645 gives -5 / 2 = -2, and the last row gives (-25536 - 400) / 2 =
// -12968.
TEST_F(MainDialog, centring_uses_signed_16_bit_arithmetic) {
  const CentreCase cases[] = {
      {640, 480, 400, 350, 120, 65},
      {640, 480, 645, 350, -2, 65},     // truncated toward zero
      {1024, 768, 411, 388, 306, 190},
      {40000, 480, 400, 350, -12968, 65},  // 40000 is -25536 in 16 bits
  };
  OpenMainDialog();
  for (const auto& c : cases) {
    // The size is kept after the first reading, so without this every row would be centred on an
    // earlier screen.
    ForgetScreenSize();
    backend.screenWidth = c.screenWidth;
    backend.screenHeight = c.screenHeight;
    dialog->rect = {500, 500, 500 + c.width, 500 + c.height};
    CenterDialog(Handle());
    EXPECT_EQ(dialog->rect.left, c.x);
    EXPECT_EQ(dialog->rect.top, c.y);
    EXPECT_EQ(dialog->rect.right - dialog->rect.left, c.width) << "keeps its size";
  }
}

// The height doubles as the mark that the size has been read. The second call therefore reads 800
// x 600 and gives (800 - 400) / 2 = 200 and (600 - 350) / 2 = 125; reading 640 x 480 in the third
// would give 120 and 65.
TEST_F(MainDialog, the_screen_size_is_read_once_unless_its_height_was_zero) {
  OpenMainDialog();
  ForgetScreenSize();
  backend.screenWidth = 640;
    backend.screenHeight = 0;
  dialog->rect = {0, 0, 400, 350};
  CenterDialog(Handle());
  backend.screenWidth = 800;
    backend.screenHeight = 600;
  CenterDialog(Handle());
  EXPECT_EQ(dialog->rect.left, 200) << "a height of 0 is read again";
  backend.screenWidth = 640;
    backend.screenHeight = 480;
  CenterDialog(Handle());
  EXPECT_EQ(dialog->rect.left, 200);
  EXPECT_EQ(dialog->rect.top, 125) << "kept for the rest of the run";
}

}  // namespace
}  // namespace vandrel::ui
