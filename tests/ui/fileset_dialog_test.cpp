// Fill fileset list, Load fileset and Save fileset on a dialog model that holds the controls
// they use, through the scripted back end.
#include "ui/fileset_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filesets/fileset_store.h"
#include "ui/settings_place.h"
#include "platform/win/scripted_backend.h"
#include "platform/win/user_input.h"
#include "resources/control_ids.h"
#include "tests/filesets/settings_test_support.h"

namespace vandrel::ui {
namespace {

using filesets::testing::FixtureText;
using filesets::testing::ReadBytes;
using filesets::testing::ScratchDirectory;
using filesets::testing::WriteBytes;
using filesets::FilesetRecord;
using filesets::ReadFileset;
using filesets::ListFilesetNames;
using filesets::ReadLastFilesetName;

// The controls the fileset steps read and set, with the main dialog's classes and styles.
constexpr DWORD kChild = 0x50000000;  // WS_CHILD | WS_VISIBLE
// The order matters: WS_GROUP on Unsorted starts the radio group and WS_GROUP on Align ends it, so
// checking one sort button clears the other two and leaves the check boxes alone. The combo box
// sorts its items, whereas the list box has no sort style and keeps files in the order they were
// added.
const DialogItemTemplate kItems[] = {
    {ControlClass::ComboBox, IDC_FILESET, nullptr, 8, 11, 100, 67,
     kChild | CBS_DROPDOWN | CBS_SORT | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP},
    {ControlClass::ListBox, IDC_SOURCE_LIST, nullptr, 8, 40, 150, 80,
     kChild | LBS_NOTIFY | LBS_MULTIPLESEL | WS_BORDER | WS_VSCROLL},
    {ControlClass::Edit, IDC_OUTPUT_NAME, nullptr, 8, 130, 150, 12,
     kChild | WS_BORDER | ES_AUTOHSCROLL},
    {ControlClass::Button, IDC_UNSORTED, "&Unsorted", 170, 40, 100, 10,
     kChild | BS_AUTORADIOBUTTON | WS_GROUP},
    {ControlClass::Button, IDC_SORT_BY_NAME, "By &name", 170, 52, 100, 10,
     kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, IDC_SORT_BY_TYPE, "By &type", 170, 64, 100, 10,
     kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, IDC_ALIGN, "Ali&gn", 170, 80, 100, 10,
     kChild | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
    {ControlClass::Button, IDC_FULL_PATH, "&Fullpath", 170, 92, 100, 10,
     kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
};
// The item count comes from the array, so a control added to kItems is picked up without a change
// here.
const DialogTemplate kTemplate = {"FILESETTEST",
                                  "Fileset test",
                                  8,
                                  "MS Sans Serif",
                                  0,
                                  0,
                                  280,
                                  150,
                                  0x80C80000,
                                  kItems,
                                  static_cast<int>(std::size(kItems))};
const DialogTemplate* const kDialogs[] = {&kTemplate};
const ResourceTable kResources = {kDialogs, 1, nullptr, 0};

// The notifications the dialog received, as "id:code".
std::vector<std::string> gNotifications;

// Starts as the main dialog does: unsorted selected, Align on, then Fill fileset list.
BOOL TestDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The start states must be set before FillFilesetList, which loads the last used fileset and
    // sets the same buttons from it. Set afterwards, they would overwrite what was loaded.
    CheckDlgButton(dialog, IDC_UNSORTED, BST_CHECKED);
    CheckDlgButton(dialog, IDC_ALIGN, BST_CHECKED);
    FillFilesetList(dialog);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    // As on Windows 3.1: the id in wParam, the notification in the high word of lParam.
    gNotifications.push_back(std::to_string(wParam) + ":" + std::to_string(HIWORD(lParam)));
  }
  return FALSE;
}

class FilesetDialogTest : public ::testing::Test {
 protected:
  // The back end is installed before any test opens a dialog. The settings path and the
  // notification list outlive a test, so both are set afresh here for each one.
  FilesetDialogTest() : scope(backend) {
    SetSettingsFilePath(ini);
    gNotifications.clear();
  }
  // Runs before the members are destroyed, so the program no longer holds this test's path when
  // the scratch directory is removed.
  ~FilesetDialogTest() override { SetSettingsFilePath(""); }

  std::unique_ptr<Dialog> Open() {
    // The name is spelled in another case than the template's FILESETTEST, which works because
    // templates are found ignoring case.
    std::unique_ptr<Dialog> dialog = OpenDialogForTest(&kResources, "FileSetTest", TestDialog);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  // The id must be one of kItems, as the result of Find is dereferenced unchecked.
  static Control& Item(Dialog& dialog, int id) { return *dialog.Find(id); }
  static std::vector<int> CheckedButtons(Dialog& dialog) {
    std::vector<int> ids;
    // Ids come back in this fixed order, not in the order of clicking, so expected lists must
    // follow it. The three sort buttons and the two check boxes share one list, which makes a
    // wrongly checked extra button show up as well.
    for (int id : {IDC_UNSORTED, IDC_SORT_BY_NAME, IDC_SORT_BY_TYPE, IDC_ALIGN, IDC_FULL_PATH}) {
      if (Item(dialog, id).checked == BST_CHECKED) ids.push_back(id);
    }
    return ids;
  }

  // The order of these members counts: ini is built from scratch, and scope refers to backend.
  // Destruction runs in reverse, so scope goes before the back end it installed, and the directory
  // goes last.
  ScratchDirectory scratch;
  std::string ini = scratch.File("vandrel.INI");
  ScriptedBackend backend;
  ScopedWinBackend scope;
};

using Items = std::vector<std::string>;

TEST_F(FilesetDialogTest, without_a_settings_file_the_dialog_keeps_its_start_states) {
  std::unique_ptr<Dialog> dialog = Open();
  EXPECT_TRUE(Item(*dialog, IDC_FILESET).items.empty());
  EXPECT_EQ(Item(*dialog, IDC_FILESET).text, "");
  EXPECT_EQ(Item(*dialog, IDC_FILESET).currentSelection, -1);
  EXPECT_EQ(CheckedButtons(*dialog), (std::vector<int>{IDC_UNSORTED, IDC_ALIGN}));
  EXPECT_TRUE(Item(*dialog, IDC_SOURCE_LIST).items.empty());
  EXPECT_EQ(Item(*dialog, IDC_OUTPUT_NAME).text, "");
  // Opening a dialog must only read: a missing settings file is not created.
  EXPECT_FALSE(filesets::testing::FileExists(ini));
}

TEST_F(FilesetDialogTest, opening_lists_the_slots_sorted_and_loads_the_last_fileset) {
  WriteBytes(ini, FixtureText("hand_written.ini"));
  std::unique_ptr<Dialog> dialog = Open();
  Control& combo = Item(*dialog, IDC_FILESET);
  EXPECT_EQ(combo.items, (Items{"Kernel Bits", "Mixed Case", "tools"}));
  EXPECT_EQ(combo.currentSelection, 0);
  EXPECT_EQ(combo.text, "Kernel Bits");
  EXPECT_EQ(Item(*dialog, IDC_OUTPUT_NAME).text, "kernel.h");
  // Neither Unsorted nor Align is left, although the dialog procedure had checked both: the loaded
  // fileset replaces the start states instead of adding to them.
  EXPECT_EQ(CheckedButtons(*dialog), (std::vector<int>{IDC_SORT_BY_TYPE, IDC_FULL_PATH}));
  EXPECT_EQ(Item(*dialog, IDC_SOURCE_LIST).items, (Items{"/src/sched.c", "/src/fork.c"}));
  // Setting the output name notified the dialog before the load went on.
  EXPECT_EQ(gNotifications, (std::vector<std::string>{"109:768"}));
}

TEST_F(FilesetDialogTest, last_fileset_without_a_section_gives_the_defaults) {
  // Two ways for the last name to lead nowhere: it is listed as a slot but has no section, or it
  // is not listed at all.
  for (const char* slots : {"[FileLists]\nFileList 1=Gone\n", ""}) {
    WriteBytes(ini, std::string(slots) + "[User Settings]\nLast Filelist=gone\n");
    std::unique_ptr<Dialog> dialog = Open();
    // Every control is moved away from its default after opening, so the checks below can pass
    // only if LoadFileset resets each one, not because it left them alone.
    SetDlgItemText(dialog.get(), IDC_OUTPUT_NAME, "stale.h");
    SendDlgItemMessage(dialog.get(), IDC_SOURCE_LIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>("x.c"));
    CheckDlgButton(dialog.get(), IDC_ALIGN, BST_UNCHECKED);
    CheckDlgButton(dialog.get(), IDC_FULL_PATH, BST_CHECKED);
    LoadFileset(dialog.get(), "gone");
    EXPECT_EQ(Item(*dialog, IDC_OUTPUT_NAME).text, "");
    EXPECT_EQ(CheckedButtons(*dialog), (std::vector<int>{IDC_UNSORTED, IDC_ALIGN}));
    EXPECT_TRUE(Item(*dialog, IDC_SOURCE_LIST).items.empty());
    // The combo box shows the name's item when the list has one, and is emptied otherwise.
    EXPECT_EQ(Item(*dialog, IDC_FILESET).text, slots[0] ? "Gone" : "");
  }
}

TEST_F(FilesetDialogTest, picking_another_fileset_loads_it_and_writes_nothing) {
  WriteBytes(ini, FixtureText("hand_written.ini"));
  std::unique_ptr<Dialog> dialog = Open();
  // The name is given in capitals to show that the lookup ignores case; the combo box then shows
  // the stored "tools".
  LoadFileset(dialog.get(), "TOOLS");
  EXPECT_EQ(Item(*dialog, IDC_FILESET).text, "tools");
  EXPECT_EQ(Item(*dialog, IDC_OUTPUT_NAME).text, "tools.h");
  EXPECT_EQ(CheckedButtons(*dialog), (std::vector<int>{IDC_SORT_BY_NAME, IDC_ALIGN}));
  EXPECT_EQ(Item(*dialog, IDC_SOURCE_LIST).items, (Items{"a.c"}));
  // The whole file is compared byte for byte, so even the last used name must stay as it was:
  // loading does not record the choice.
  EXPECT_EQ(ReadBytes(ini), FixtureText("hand_written.ini"));
  EXPECT_TRUE(backend.LogOf("MessageBox").empty());
}

TEST_F(FilesetDialogTest, save_takes_everything_from_the_controls) {
  std::unique_ptr<Dialog> dialog = Open();
  // Sixty characters are typed and only the first fifty are expected to be saved. The digits at
  // the end make it plain which part was dropped.
  user_input::TypeText(*dialog, IDC_FILESET, std::string(50, 'n') + "0123456789");
  SetDlgItemText(dialog.get(), IDC_OUTPUT_NAME, "out/proto.h");
  for (const char* file : {"b.c", "a.c"}) {
    SendDlgItemMessage(dialog.get(), IDC_SOURCE_LIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(file));
  }
  // The dialog starts with Unsorted and Align checked, so this click moves the radio group to By
  // name, the next one clears Align and the third sets Fullpath.
  user_input::Click(*dialog, IDC_SORT_BY_NAME);
  user_input::Click(*dialog, IDC_ALIGN);      // off
  user_input::Click(*dialog, IDC_FULL_PATH);  // on
  SaveFileset(dialog.get());

  const std::string name(50, 'n');
  EXPECT_EQ(ListFilesetNames(ini), (Items{name}));
  const FilesetRecord saved = ReadFileset(ini, name);
  EXPECT_EQ(saved.output, "out/proto.h");
  EXPECT_EQ(saved.sort, filesets::SortOrder::ByName);
  EXPECT_FALSE(saved.align);
  EXPECT_TRUE(saved.fullPath);
  // The files keep the order of the list box although ByName is saved: the sort order is stored as
  // a setting and does not rearrange the fileset's files.
  EXPECT_EQ(saved.files, (Items{"b.c", "a.c"}));
  EXPECT_EQ(ReadLastFilesetName(ini), name);
  EXPECT_TRUE(Item(*dialog, IDC_FILESET).items.empty());  // listed from the next start on
  EXPECT_TRUE(backend.LogOf("MessageBox").empty());

  // A second dialog gets its state from the settings file, which checks the whole round trip: the
  // saved name is listed, selected as the last used one and loaded.
  std::unique_ptr<Dialog> reopened = Open();
  EXPECT_EQ(Item(*reopened, IDC_FILESET).items, (Items{name}));
  EXPECT_EQ(Item(*reopened, IDC_FILESET).text, name);
  EXPECT_EQ(Item(*reopened, IDC_SOURCE_LIST).items, (Items{"b.c", "a.c"}));
  EXPECT_EQ(CheckedButtons(*reopened), (std::vector<int>{IDC_SORT_BY_NAME, IDC_FULL_PATH}));
}

// FileLists is refused because the settings file keeps its list of slots in a section of that
// name. A line break is refused because an entry takes one line. In the expected text "\\n" is a
// backslash and an n, as the log writes a line feed.
TEST_F(FilesetDialogTest, refusals_show_one_ok_box_owned_by_the_dialog_and_write_nothing) {
  struct {
    const char* name;
    const char* file;
    const char* logged;
  } const cases[] = {
      {"FileLists", "a.c",
       "MessageBox owner=dialog caption=default style=MB_OK text=\"The name FileLists is "
       "reserved\" -> IDOK"},
      {"proj", "two\nlines.c",
       "MessageBox owner=dialog caption=default style=MB_OK "
       "text=\"Unable to save two\\nlines.c: it holds a line break\" -> IDOK"},
  };
  for (const auto& c : cases) {
    // The back end serves all the rounds, so without this the second would also find the first
    // one's box. The new dialog likewise starts with an empty source list.
    backend.log.clear();
    std::unique_ptr<Dialog> dialog = Open();
    user_input::TypeText(*dialog, IDC_FILESET, c.name);
    SetDlgItemText(dialog.get(), IDC_OUTPUT_NAME, "p.h");
    SendDlgItemMessage(dialog.get(), IDC_SOURCE_LIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(c.file));
    SaveFileset(dialog.get());
    EXPECT_EQ(backend.LogOf("MessageBox"), (std::vector<std::string>{c.logged}));
    // The second case has an acceptable name and a bad file, so its absence shows that the files
    // are checked before anything is written, not halfway through the fileset.
    EXPECT_FALSE(filesets::testing::FileExists(ini));
  }
}

TEST_F(FilesetDialogTest, an_unwritable_settings_file_is_reported_with_its_path) {
  // The constructor has already passed on the old path, so changing ini alone would have no
  // effect; it is set again below, before the dialog opens.
  ini = scratch.File("settings-dir");
  // A directory cannot be opened for writing even by root, whereas a file without write permission
  // would let root through and make the test depend on the user.
  ASSERT_EQ(mkdir(ini.c_str(), 0700), 0);  // a directory where the file should be
  SetSettingsFilePath(ini);
  std::unique_ptr<Dialog> dialog = Open();
  user_input::TypeText(*dialog, IDC_FILESET, "proj");
  SendDlgItemMessage(dialog.get(), IDC_SOURCE_LIST, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>("a.c"));
  SaveFileset(dialog.get());
  // Exactly one box is expected, so opening the dialog on the unreadable path must stay silent and
  // only the save reports. QuoteForLog puts the path and the line feed into the form the log uses.
  EXPECT_EQ(backend.LogOf("MessageBox"),
            (std::vector<std::string>{"MessageBox owner=dialog caption=default style=MB_OK text=" +
                                      QuoteForLog("Unable to write to file " + ini + "\nIs a directory") + " -> IDOK"}));
}

}  // namespace
}  // namespace vandrel::ui
