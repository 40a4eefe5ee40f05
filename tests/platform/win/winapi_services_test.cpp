// The modal dialog's life, message boxes, cursors, placement, the open-file dialog, the kernel
// calls, and the console back end that the batch command uses.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/win/scripted_backend.h"
#include "platform/win/user_input.h"
#include "tests/platform/win/test_dialog.h"

namespace {

using namespace test_dialog;
using Lines = std::vector<std::string>;

// Fixture that installs a new scripted back end for each test but opens no dialog. Tests open one
// themselves or let DialogBox do it, so the log can be compared from its first line.
class WinServices : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  ScriptedBackend backend;
  ScopedWinBackend scope{backend};
};

TEST_F(WinServices, dialog_box_runs_until_end_dialog_and_returns_its_result) {
  // The initial message sets a mark, and the first command ends the dialog with 42, which
  // DialogBox must pass on as its result.
  onMessage = [](HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) CheckDlgButton(dialog, kCheck, BST_CHECKED);
    if (message == WM_COMMAND) EndDialog(dialog, 42);
    return TRUE;
  };
  bool markedBeforeLoop = false;
  // The script plays the user once the dialog loop runs. The mark it finds proves that
  // WM_INITDIALOG was handled before the loop, and its click sends the command that ends the
  // dialog.
  backend.script = [&](Dialog& dialog) {
    markedBeforeLoop = IsDlgButtonChecked(&dialog, kCheck) == BST_CHECKED;
    user_input::Click(dialog, kPush);
  };
  EXPECT_EQ(DialogBox(&kResources, "testdlg", nullptr, RecordingProcedure), 42);
  EXPECT_TRUE(markedBeforeLoop);
  EXPECT_EQ(received.front().message, WM_INITDIALOG);
  // The log shows the name as the template spells it, not the small letters passed to DialogBox.
  EXPECT_EQ(backend.LogOf("CreateDialogWindow"), Lines{"CreateDialogWindow TestDlg"});
  EXPECT_EQ(backend.LogOf("DestroyDialogWindow"), Lines{"DestroyDialogWindow TestDlg"});
}

TEST_F(WinServices, dialog_box_ended_during_init_runs_no_loop) {
  // Ends the dialog at the first message it gets, before there is a loop to leave. The result 3
  // must still reach the caller.
  onMessage = [](HWND dialog, UINT, WPARAM, LPARAM) { return EndDialog(dialog, 3); };
  EXPECT_EQ(DialogBox(&kResources, "TestDlg", nullptr, RecordingProcedure), 3);
  EXPECT_TRUE(backend.LogOf("RunDialogLoop").empty());
}

TEST_F(WinServices, dialog_box_without_its_template_fails) {
  // A missing template gives -1 before the procedure or the back end is called, so no window has
  // to be undone.
  EXPECT_EQ(DialogBox(&kResources, "NoSuchDlg", nullptr, RecordingProcedure), -1);
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(backend.log.empty());
  EXPECT_EQ(OpenDialogForTest(&kResources, "NoSuchDlg", RecordingProcedure), nullptr);
}

TEST_F(WinServices, message_boxes_are_logged_and_answered_from_the_queue) {
  std::unique_ptr<Dialog> dialog = OpenDialogForTest(&kResources, "TestDlg", nullptr);
  // One answer for three boxes: the first takes IDNO, and with the queue empty the others get IDOK
  // for MB_OK and IDYES for MB_YESNO.
  backend.messageBoxAnswers = {IDNO};
  EXPECT_EQ(MessageBox(dialog.get(), "File x already exists\nOverwrite it?", "Warning", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Unable to open a.c\n", nullptr, MB_OK | MB_TASKMODAL), IDOK);
  EXPECT_EQ(MessageBox(dialog.get(), "Sure?", "Two words", MB_YESNO | MB_ICONEXCLAMATION), IDYES);
  // Each box takes one log line: line breaks in the text are written as \n, a caption with a space
  // is quoted, and a null caption shows as default. Opening the dialog for the test adds no line.
  EXPECT_EQ(backend.log,
            (Lines{"MessageBox owner=dialog caption=Warning style=MB_YESNO text=\"File x already exists\\nOverwrite "
                   "it?\" -> IDNO",
                   "MessageBox owner=none caption=default style=MB_OK|MB_TASKMODAL text=\"Unable to open a.c\\n\" -> IDOK",
                   "MessageBox owner=dialog caption=\"Two words\" style=MB_YESNO|MB_ICONEXCLAMATION text=\"Sure?\" -> "
                   "IDYES"}));
}

TEST_F(WinServices, fatal_exit_throws_with_its_text) {
  try {
    FatalAppExit(0, "Unable to allocate memory");
    // Reached if the call returns, which it must not. The scripted back end throws instead of
    // ending the process, so the test can go on to check the text.
    FAIL() << "FatalAppExit returned";
  } catch (const ScriptedFatalExit& exit) {
    EXPECT_EQ(exit.text, "Unable to allocate memory");
  }
  EXPECT_EQ(backend.log, Lines{"FatalAppExit text=\"Unable to allocate memory\""});
}

TEST_F(WinServices, cursor_shapes_and_the_previous_cursor) {
  // The result is not checked here, as the test has not set an earlier cursor. From the next call
  // on, each result is the shape set just before.
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_WAIT)), IDC_ARROW);
  EXPECT_EQ(backend.cursor, CursorShape::Wait);
  EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_ARROW)), IDC_WAIT);
  EXPECT_EQ(backend.cursor, CursorShape::Arrow);
  EXPECT_EQ(backend.LogOf("SetCursor"), (Lines{"SetCursor arrow", "SetCursor wait", "SetCursor arrow"}));
}

TEST_F(WinServices, open_file_dialog_gets_the_request_and_gives_the_answer) {
  // One answer is queued, so the second request below finds none and counts as cancelled.
  backend.openFileAnswers = {{TRUE, "/src main.c util.c"}};
  std::string selection;
  OPENFILENAME request;
  // Pairs of a label and a pattern, each ended by a zero byte. The literal's own terminator
  // follows the last one, and that double zero marks the end of the list.
  request.lpstrFilter = "Source files\0*.c\0All files\0*.*\0";
  request.lpstrFile = &selection;
  request.lpstrInitialDir = "/src";
  // These add up to the logged 0x1A04: 0x4, 0x200, 0x800 and 0x1000.
  request.Flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  EXPECT_EQ(GetOpenFileName(&request), TRUE);
  EXPECT_EQ(selection, "/src main.c util.c");
  // Emptied so that the check after the cancelled request shows that nothing was written to it.
  selection.clear();
  EXPECT_EQ(GetOpenFileName(&request), FALSE);  // no answer left: cancelled
  EXPECT_EQ(selection, "");
  EXPECT_EQ(backend.log,
            (Lines{"GetOpenFileName filter=\"Source files|*.c|All files|*.*\" dir=\"/src\" flags=0x1A04 -> 1",
                   "GetOpenFileName filter=\"Source files|*.c|All files|*.*\" dir=\"/src\" flags=0x1A04 -> 0"}));
}

TEST_F(WinServices, window_placement_moves_the_dialog_and_keeps_its_size) {
  backend.screenWidth = 640;
  backend.screenHeight = 480;
  std::unique_ptr<Dialog> dialog = OpenDialogForTest(&kResources, "TestDlg", nullptr);
  RECT rect;
  ASSERT_EQ(GetWindowRect(dialog.get(), &rect), TRUE);
  // Dialog units are quarters of the base width and eighths of the base height: 140 * 6 / 4 is
  // 210, and 100 * 13 / 8 is 162, with the half pixel dropped.
  EXPECT_EQ(rect.right - rect.left, 140 * 6 / 4);  // the template at 6 by 13 pixel base units
  EXPECT_EQ(rect.bottom - rect.top, 100 * 13 / 8);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  // SWP_NOSIZE makes the two zeros for the size count for nothing. The negative left edge is kept
  // as given and not moved onto the screen.
  EXPECT_EQ(SetWindowPos(dialog.get(), nullptr, -2, 65, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE), TRUE);
  GetWindowRect(dialog.get(), &rect);
  EXPECT_EQ(rect.left, -2);
  EXPECT_EQ(rect.top, 65);
  EXPECT_EQ(rect.right, -2 + 210);
  EXPECT_EQ(rect.bottom, 65 + 162);
  // The reverse case: SWP_NOMOVE ignores the position 0,0, so the log shows -2,65 with the new
  // size.
  SetWindowPos(dialog.get(), nullptr, 0, 0, 300, 200, SWP_NOMOVE);
  EXPECT_EQ(backend.log, (Lines{"GetSystemMetrics SM_CYSCREEN -> 480", "GetSystemMetrics SM_CXSCREEN -> 640",
                                "WindowMoved -2,65 210x162", "WindowMoved -2,65 300x200"}));
  // A control has no rectangle to give, so the call reports failure.
  EXPECT_EQ(GetWindowRect(dialog->Find(kPush), &rect), FALSE);
}

TEST_F(WinServices, three_dimensional_drawing_switches) {
  Ctl3dRegister(nullptr);
  Ctl3dAutoSubclass(nullptr);
  EXPECT_TRUE(backend.drawing3d);
  Ctl3dUnregister(nullptr);
  EXPECT_FALSE(backend.drawing3d);
}

TEST(KernelCalls, module_file_name_is_the_running_program) {
  // readlink writes no terminator, so the array has one byte more than the limit passed and the
  // zero is added by hand below.
  char expected[PATH_MAX + 1];
  ssize_t length = readlink("/proc/self/exe", expected, PATH_MAX);
  ASSERT_GT(length, 0);
  expected[length] = '\0';
  // Filled with x so that EXPECT_STREQ finds the end of the name only if the call wrote a
  // terminator.
  std::vector<char> buffer(4096, 'x');
  EXPECT_EQ(GetModuleFileName(nullptr, buffer.data(), 4096), length);
  EXPECT_STREQ(buffer.data(), expected);
  EXPECT_EQ(GetModuleFileName(nullptr, buffer.data(), static_cast<int>(length) + 1), length);  // just fits
  // One byte short gives 0 and an empty string, not a shortened path that might be taken for a
  // real one.
  EXPECT_EQ(GetModuleFileName(nullptr, buffer.data(), static_cast<int>(length)), 0);         // no room
  EXPECT_STREQ(buffer.data(), "");
}

TEST(KernelCalls, formatting_as_printf) {
  char buffer[32];
  // The result counts characters without the terminator: 5 for "Proto", 3 for "007" and 4 for the
  // ending. wsprintf is given no size, so the caller's buffer must be large enough.
  EXPECT_EQ(wsprintf(buffer, "Proto%03d.$$$", 7), 12);
  EXPECT_STREQ(buffer, "Proto007.$$$");
  EXPECT_EQ(FormatText("FileList %d", 999), "FileList 999");
  // Far longer than the usual fixed buffer, to show that FormatText fits its result to the text.
  std::string longName(5000, 'n');
  EXPECT_EQ(FormatText("Unable to open %s\n", longName.c_str()), "Unable to open " + longName + "\n");
  EXPECT_EQ(FormatText("%s", ""), "");
}

// No scripted back end is installed here, so the calls reach the console one. It answers without
// asking: IDOK, then IDYES for the yes-or-no question, and FALSE for a file request, which writes
// nothing.
TEST(ConsoleBackend, messages_go_to_standard_error_one_line_each) {
  SetConsoleProgramName("vandrel-batch");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, "Unable to open a.c\n", nullptr, MB_OK | MB_TASKMODAL), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "File x already exists\nOverwrite it?", "Warning", MB_YESNO), IDYES);
  EXPECT_EQ(GetOpenFileName(nullptr), FALSE);
  // The line break at the end of a message is not doubled and the one inside becomes a space, so
  // each message stays on one line behind the program name.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vandrel-batch: Unable to open a.c\nvandrel-batch: File x already exists Overwrite it?\n");
}

TEST(ConsoleBackendDeathTest, fatal_exit_writes_and_exits_with_1) {
  SetConsoleProgramName("vandrel-batch");
  // The exit happens in a child process, where both the exit code and the text on standard error
  // are checked. The name is set beforehand because it begins the message.
  EXPECT_EXIT(FatalAppExit(0, "Unable to generate temporary filename"), testing::ExitedWithCode(1),
              "vandrel-batch: Unable to generate temporary filename\n");
}

}  // namespace
