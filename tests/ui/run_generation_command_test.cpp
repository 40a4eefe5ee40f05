// The "&Prototype!" step on a dialog model through the scripted back end: which controls it
// reads, its message boxes with their owners, captions and styles, and the busy state.
#include "ui/run_generation_command.h"

#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "engine/temporary_file.h"
#include "platform/win/scripted_backend.h"
#include "resources/control_ids.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/child_process.h"
#include "ui/main_dialog.h"

namespace vandrel::ui {
namespace {

using engine::testing::ReadFile;
using engine::testing::ScratchDirectory;
using engine::testing::WriteFile;
using engine::kTemporaryNameCount;
using engine::TemporaryFileName;
using Lines = std::vector<std::string>;

// Handles no message, so nothing but RunGenerationCommand itself acts on the controls in these
// tests.
BOOL IgnoreEverything(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
// Uses the control ids of the main dialog, since the command finds its controls by id. The
// positions are all alike because no test here looks at the layout.
const DialogItemTemplate kItems[] = {
    {ControlClass::Button, IDC_ADD_FILE, "&Add file", 0, 0, 40, 14, kPush},
    {ControlClass::Button, IDC_REMOVE_FILE, "&Remove file", 0, 0, 40, 14, kPush},
    {ControlClass::Button, IDC_CLEAR, "&Clear", 0, 0, 40, 14, kPush},
    {ControlClass::Button, IDC_SAVE, "&Save", 0, 0, 40, 14, kPush},
    {ControlClass::ComboBox, IDC_FILESET, nullptr, 0, 0, 40, 14, CBS_DROPDOWN | CBS_SORT},
    {ControlClass::Button, IDC_REMOVE_ALL, "Remove a&ll", 0, 0, 40, 14, kPush},
    {ControlClass::ListBox, IDC_SOURCE_LIST, nullptr, 0, 0, 40, 14, LBS_NOTIFY | LBS_MULTIPLESEL},
    {ControlClass::Button, IDC_EXIT, "&Exit", 0, 0, 40, 14, kPush},
    {ControlClass::Edit, IDC_OUTPUT_NAME, nullptr, 0, 0, 40, 14, ES_AUTOHSCROLL},
    {ControlClass::Button, IDC_UNSORTED, "&Unsorted", 0, 0, 40, 14, BS_AUTORADIOBUTTON | WS_GROUP},
    {ControlClass::Button, IDC_SORT_BY_NAME, "by &name", 0, 0, 40, 14, BS_AUTORADIOBUTTON},
    {ControlClass::Button, IDC_SORT_BY_TYPE, "by &type", 0, 0, 40, 14, BS_AUTORADIOBUTTON},
    {ControlClass::Button, IDC_PROTOTYPE, "&Prototype!", 0, 0, 40, 14, BS_DEFPUSHBUTTON},
    {ControlClass::Button, IDC_ALIGN, "Ali&gn", 0, 0, 40, 14, BS_AUTOCHECKBOX},
    {ControlClass::Button, IDC_FULL_PATH, "&Fullpath", 0, 0, 40, 14, BS_AUTOCHECKBOX},
};
const DialogTemplate kTemplate = {"TESTDLG", "Vandrel", 8, "MS Sans Serif", 0, 0, 200, 200, 0,
                                  kItems, static_cast<int>(std::size(kItems))};

// The wait cursor comes before the first control changes, and in kBusyOff the arrow returns after
// the last one, so the cursor change encloses the whole busy state. The controls change in the
// same order both times.
const Lines kBusyOn = {"SetCursor wait", "ControlChanged 101", "ControlChanged 102", "ControlChanged 106",
                       "ControlChanged 113", "ControlChanged 108"};
const Lines kBusyOff = {"ControlChanged 101", "ControlChanged 102", "ControlChanged 106",
                        "ControlChanged 113", "ControlChanged 108", "SetCursor arrow"};

class RunGenerationCommandTest : public ::testing::Test {
 protected:
  RunGenerationCommandTest() : installed_(backend_), dialog_(CreateDialogModel(kTemplate, IgnoreEverything)) {
    dialog_->Find(IDC_OUTPUT_NAME)->text = "out.h";
    dialog_->Find(IDC_ALIGN)->checked = BST_CHECKED;
  }
  ~RunGenerationCommandTest() override { SetRunProgressTiming({}); }
  void AddSource(const std::string& entry) {
    Control* list = dialog_->Find(IDC_SOURCE_LIST);
    list->items.push_back(entry);
    list->selected.push_back(false);
  }
  Lines Run() {
    RunGenerationCommand(dialog_.get());
    return backend_.log;
  }
  // The title after a run, or while it runs: "Vandrel – TEXT".
  static std::string TitleLine(const std::string& text) { return "CaptionChanged \"Vandrel \u2013 " + text + "\""; }
  // The design's text, and why on a line of its own.
  static std::string FileErrorBox(const std::string& path, const std::string& reason = "No such file or directory") {
    return "MessageBox owner=none caption=default style=MB_OK|MB_TASKMODAL text=\"Unable to open " + path +
           "\\n" + reason + "\" -> IDOK";
  }

  // The order of the members matters: they are built from top to bottom and destroyed in reverse,
  // so the back end is installed before the dialog is created and still there when it is
  // destroyed.
  ScratchDirectory scratch_;
  ScriptedBackend backend_;
  ScopedWinBackend installed_;
  std::unique_ptr<Dialog> dialog_;
};

TEST_F(RunGenerationCommandTest, runs_through_the_temporary_file_inside_the_busy_state) {
  WriteFile("a.c", "int main(void)\n{\n}\nstatic char *dup(char *s)\n{\n}\n");
  AddSource("a.c");
  AddSource("missing.c");
  Lines log = Run();
  std::string temporaryName = *ProgramTemporaryFileNames().Current();
  Lines expected = kBusyOn;
  expected.push_back(FileErrorBox("missing.c"));
  expected.push_back(FileErrorBox(temporaryName));
  expected.insert(expected.end(), kBusyOff.begin(), kBusyOff.end());
  expected.push_back(TitleLine("2 prototypes written to out.h"));
  EXPECT_EQ(log, expected);
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nint" + std::string(9, ' ') + "main(void);\r\n"
                               "static char *dup(char *s);\r\n\r\n");
  for (int id : {IDC_ADD_FILE, IDC_REMOVE_FILE, IDC_REMOVE_ALL, IDC_PROTOTYPE, IDC_EXIT}) {
    EXPECT_TRUE(dialog_->Find(id)->enabled);
  }
  EXPECT_EQ(backend_.cursor, CursorShape::Arrow);
  EXPECT_EQ(scratch_.Files(), (Lines{"a.c", "out.h"}));
}

// The sources are added as B.c, a.c and the functions written as zeta, alpha, so both orders must
// be turned round for the expected text. The heading shows B.c in lower case.
TEST_F(RunGenerationCommandTest, takes_the_run_options_from_the_controls) {
  WriteFile("B.c", "int zeta(void)\n{\n}\nint alpha(void)\n{\n}\n");
  WriteFile("a.c", "static int main(void)\n{\n}\n");
  AddSource("B.c");
  AddSource("a.c");
  dialog_->Find(IDC_SORT_BY_NAME)->checked = BST_CHECKED;
  dialog_->Find(IDC_ALIGN)->checked = BST_UNCHECKED;
  dialog_->Find(IDC_FULL_PATH)->checked = BST_CHECKED;
  Run();
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nstatic int main(void);\r\n"
                               "\r\n/* Prototypes for b.c */\r\n\r\nint alpha(void);\r\nint zeta(void);\r\n\r\n");
}

// The log holds the question and nothing else, so it is asked before the busy state begins and
// before any source is opened.
TEST_F(RunGenerationCommandTest, asks_before_overwriting_and_does_nothing_on_no) {
  WriteFile("out.h", "old");
  AddSource("missing.c");
  backend_.messageBoxAnswers = {IDNO};
  EXPECT_EQ(Run(), Lines{"MessageBox owner=dialog caption=Warning style=MB_YESNO "
                         "text=\"File out.h already exists\\nOverwrite it?\" -> IDNO"});
  EXPECT_EQ(ReadFile("out.h"), "old");
}

// Each box keeps the design's text and gives the system's reason on a line of its own.
TEST_F(RunGenerationCommandTest, reports_an_output_it_cannot_create_and_reads_no_source) {
  AddSource("missing.c");
  std::filesystem::create_directory("dir.h");
  const struct {
    const char* output;
    const char* reason;
  } cases[] = {
      {"no/such/dir/out.h", "No such file or directory"},
      {"", "No such file or directory"},
      {"dir.h", "Is a directory"},
  };
  for (const auto& c : cases) {
    backend_.log.clear();
    dialog_->Find(IDC_OUTPUT_NAME)->text = c.output;
    const Lines log = Run();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "MessageBox owner=dialog caption=default style=MB_OK "
                          "text=\"Unable to write to file " + std::string(c.output) + "\\n" + c.reason + "\" -> IDOK");
    EXPECT_EQ(backend_.LogOf("SetCursor"), Lines{});   // no source was read
  }
}

// A source's box gives the system's reason, or the batch command's text where there is none.
TEST_F(RunGenerationCommandTest, says_why_each_source_could_not_be_read) {
  WriteFile("a.c", "int f(void)\n{\n}\n");
  std::filesystem::create_directory("dir.c");
  ASSERT_EQ(::mkfifo("fifo.c", 0644), 0);
  for (const char* source : {"missing.c", "dir.c", "fifo.c", "a.c"}) AddSource(source);
  Run();
  const std::string temporaryName = *ProgramTemporaryFileNames().Current();
  EXPECT_EQ(backend_.LogOf("MessageBox"),
            (Lines{FileErrorBox("missing.c"), FileErrorBox(temporaryName),
                   FileErrorBox("dir.c", "Is a directory"), FileErrorBox(temporaryName),
                   FileErrorBox("fifo.c", "not a regular file"), FileErrorBox(temporaryName)}));
}

TEST_F(RunGenerationCommandTest, reports_why_the_output_could_not_be_written) {
  WriteFile("a.c", "int f(void)\n{\n}\n");
  AddSource("a.c");
  dialog_->Find(IDC_OUTPUT_NAME)->text = "/dev/full";
  backend_.messageBoxAnswers = {IDYES};
  const Lines log = Run();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "MessageBox owner=dialog caption=default style=MB_OK "
                        "text=\"Unable to write to file /dev/full\\nNo space left on device\" -> IDOK");
}

TEST_F(RunGenerationCommandTest, reads_output_names_and_entries_of_any_length) {
  std::string directory(150, 'd');
  std::filesystem::create_directory(directory);
  std::string source = directory + "/" + std::string(120, 's') + ".c";
  WriteFile(source, "int f(void)\n{\n}\n");
  dialog_->Find(IDC_OUTPUT_NAME)->text = directory + "/" + std::string(100, 'o') + ".h";
  AddSource(source);
  Lines log = Run();
  EXPECT_EQ(log.size(), kBusyOn.size() + kBusyOff.size() + 1);
  EXPECT_EQ(log.back(), TitleLine("1 prototype written to " + std::string(100, 'o') + ".h"));
  EXPECT_EQ(ReadFile(dialog_->Find(IDC_OUTPUT_NAME)->text),
            "\r\n/* Prototypes for " + std::string(120, 's') + ".c */\r\n\r\nint f(void);\r\n\r\n");
}

// Started in a directory the user may not write, the run cannot make its temporary file: it
// scans in memory, with one message for the one source it cannot read, and writes the output.
TEST_F(RunGenerationCommandTest, runs_in_memory_where_the_temporary_file_cannot_be_made) {
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("out.h", "old\r\n");
  std::filesystem::permissions("out.h", std::filesystem::perms(0666));
  AddSource("a.c");
  AddSource("missing.c");
  const int result = vandrel::testing::RunInChildWhereNewFiles(false, [this] {
    const Lines log = Run();
    Lines expected = {"MessageBox owner=dialog caption=Warning style=MB_YESNO "
                      "text=\"File out.h already exists\\nOverwrite it?\" -> IDYES"};
    expected.insert(expected.end(), kBusyOn.begin(), kBusyOn.end());
    expected.push_back(FileErrorBox("missing.c"));
    expected.insert(expected.end(), kBusyOff.begin(), kBusyOff.end());
    expected.push_back(TitleLine("1 prototype written to out.h"));
    if (log == expected) return 0;
    for (const std::string& line : log) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  });
  if (result == 77) GTEST_SKIP() << "running as root, and unable to become nobody";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile("out.h"), "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\n\r\n");
  EXPECT_EQ(scratch_.Files(), (Lines{"a.c", "out.h"}));
}

// A run that could read none of its sources shows their messages and leaves the output alone.
TEST_F(RunGenerationCommandTest, leaves_a_good_output_alone_when_no_source_could_be_read) {
  const std::string good = "\r\n/* Prototypes for a.c */\r\n\r\nint f(void);\r\n\r\n";
  WriteFile("out.h", good);
  AddSource("missing.c");
  AddSource("gone.c");
  const Lines log = Run();
  EXPECT_EQ(backend_.LogOf("MessageBox").size(), 1u + 4u);   // the question; each source and pass 2
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(kBusyOff.size()), log.end()), kBusyOff);
  EXPECT_EQ(ReadFile("out.h"), good);
  std::filesystem::remove("out.h");
  Run();
  EXPECT_EQ(ReadFile("out.h"), std::nullopt);   // nor is a missing one made
  EXPECT_EQ(scratch_.Files(), Lines{});
}

// A run that takes long (here: at once) shows how far it is in the title and looks at the
// waiting input after each file; the title then says what it wrote, until the next command.
TEST_F(RunGenerationCommandTest, shows_its_progress_and_then_what_it_wrote_in_the_title) {
  SetRunProgressTiming({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
  WriteFile("a.c", "int f(void)\n{\n}\nint g(void)\n{\n}\n");
  for (int i = 0; i < 3; ++i) AddSource("a.c");
  const Lines log = Run();
  EXPECT_EQ(backend_.LogOf("CaptionChanged"), (Lines{TitleLine("1 of 3 files"), TitleLine("2 of 3 files"),
                                                    TitleLine("3 of 3 files"), TitleLine("6 prototypes written to out.h")}));
  EXPECT_EQ(backend_.polls, 3);
  EXPECT_EQ(dialog_->caption, "Vandrel \u2013 6 prototypes written to out.h");
  backend_.log.clear();
  VandrelDlg(dialog_.get(), WM_COMMAND, IDC_ALIGN, 0);   // any command
  EXPECT_EQ(backend_.log, Lines{"CaptionChanged \"Vandrel\""});
  VandrelDlg(dialog_.get(), WM_COMMAND, IDC_ALIGN, 0);
  EXPECT_EQ(backend_.log.size(), 1u);   // said once

  // A run done before the time to show progress shows none, only what it wrote. (That time is
  // an hour here: a loaded machine may well take half a second for the three files.)
  SetRunProgressTiming({std::chrono::hours(1)});
  backend_.log.clear();
  Run();
  EXPECT_EQ(backend_.LogOf("CaptionChanged"), Lines{TitleLine("6 prototypes written to out.h")});
}

// Asked to stop (Escape or the close request, at a poll), the run leaves the output as it was
// and the title its own.
TEST_F(RunGenerationCommandTest, stops_when_asked_and_leaves_the_output_as_it_was) {
  SetRunProgressTiming({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
  WriteFile("a.c", "int f(void)\n{\n}\n");
  WriteFile("out.h", "old\r\n");
  for (int i = 0; i < 3; ++i) AddSource("a.c");
  backend_.stopAtPoll = 2;
  const Lines log = Run();
  EXPECT_EQ(backend_.LogOf("CaptionChanged"),
            (Lines{TitleLine("1 of 3 files"), TitleLine("2 of 3 files"), "CaptionChanged \"Vandrel\""}));
  EXPECT_EQ(backend_.polls, 2);
  EXPECT_EQ(ReadFile("out.h"), "old\r\n");
  EXPECT_EQ(scratch_.Files(), (Lines{"a.c", "out.h"}));
  for (int id : {IDC_ADD_FILE, IDC_REMOVE_FILE, IDC_REMOVE_ALL, IDC_PROTOTYPE, IDC_EXIT}) {
    EXPECT_TRUE(dialog_->Find(id)->enabled);
  }
  EXPECT_EQ(backend_.cursor, CursorShape::Arrow);
}

TEST(RunResultTitle, counts_in_groups_of_three_and_names_the_file) {
  const struct {
    std::size_t prototypes;
    const char* output;
    const char* title;
  } cases[] = {
      {0, "out.h", "0 prototypes written to out.h"},
      {1, "out.h", "1 prototype written to out.h"},
      {999, "src/out.h", "999 prototypes written to out.h"},
      {1000, "/p/proto.h", "1 000 prototypes written to proto.h"},
      {2310, "proto.h", "2 310 prototypes written to proto.h"},
      {1234567, "a b/c d.h", "1 234 567 prototypes written to c d.h"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunResultTitle(c.prototypes, c.output), c.title) << c.prototypes;
}

TEST_F(RunGenerationCommandTest, ends_the_program_when_no_temporary_name_is_free) {
  engine::testing::HeldFiles held;   // every name in use by another run
  if (!held.HoldEveryTemporaryName()) GTEST_SKIP() << "too few file descriptors to hold every name";
  WriteFile("a.c", "int f(void)\n{\n}\n");
  AddSource("a.c");
  EXPECT_THROW(Run(), ScriptedFatalExit);
  EXPECT_EQ(backend_.LogOf("FatalAppExit"), Lines{"FatalAppExit text=\"Unable to generate temporary filename\""});
  // The new output is made beside it and taken away: the old one stays, and a missing one is
  // not made.
  EXPECT_EQ(ReadFile("out.h"), std::nullopt);
  WriteFile("out.h", "old\r\n");
  EXPECT_THROW(Run(), ScriptedFatalExit);
  EXPECT_EQ(ReadFile("out.h"), "old\r\n");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0u);   // no temporary output left beside it
}

}  // namespace
}  // namespace vandrel::ui
