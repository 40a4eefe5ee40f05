// A back end for tests: it records every call as a readable line, answers message boxes and
// the open-file dialog from queues the test fills, and runs a dialog by a script.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/dialog_model.h"

// Thrown by the scripted FatalAppExit, where the program would end.
struct ScriptedFatalExit : std::runtime_error {
  explicit ScriptedFatalExit(const std::string& fatalText) : std::runtime_error(fatalText), text(fatalText) {}
  std::string text;
};

// One answer of the open-file dialog: its result and, when non-zero, the selection it leaves.
struct ScriptedOpenFileAnswer {
  BOOL result = FALSE;
  std::string selection;
};

// Log lines, for example:
//   MessageBox owner=dialog caption=Warning style=MB_YESNO text="File x exists\nOverwrite it?" -> IDNO
//   SetCursor wait
//   GetOpenFileName filter="Source files|*.c|All files|*.*" dir="/src" flags=0x1A04 -> 1
//   FatalAppExit text="Unable to allocate memory"
//   GetSystemMetrics SM_CXSCREEN -> 640       WindowMoved 120,65 400x350
//   CreateDialogWindow VandrelDlg   RunDialogLoop VandrelDlg   DestroyDialogWindow VandrelDlg
//   ControlChanged 107              Set3dDrawing on
//   CaptionChanged "Vandrel"
class ScriptedBackend : public WinBackend {
 public:
  // Canned answers, taken from the front. An empty queue: IDOK (IDYES for MB_YESNO); a
  // cancelled open-file dialog.
  std::deque<int> messageBoxAnswers;
  std::deque<ScriptedOpenFileAnswer> openFileAnswers;
  int screenWidth = 640;
  int screenHeight = 480;
  // What the "user" does while RunDialogLoop runs; the dialog is ended afterwards (result 0)
  // if the script did not end it.
  std::function<void(Dialog&)> script;

  // What the program did.
  std::vector<std::string> log;
  CursorShape cursor = CursorShape::Arrow;
  bool drawing3d = false;

  // The log lines whose first word is `call`, e.g. LogOf("MessageBox").
  std::vector<std::string> LogOf(std::string_view call) const;

  int MessageBox(HWND owner, const std::string& text, const char* caption, UINT style) override;
  [[noreturn]] void FatalAppExit(const std::string& text) override;
  void SetCursor(CursorShape shape) override;
  BOOL GetOpenFileName(OPENFILENAME& request) override;
  int GetSystemMetrics(int index) override;
  void CreateDialogWindow(Dialog& dialog) override;
  void RunDialogLoop(Dialog& dialog) override;
  void DestroyDialogWindow(Dialog& dialog) override;
  void ControlChanged(Control& control) override;
  void WindowMoved(Dialog& dialog) override;
  void CaptionChanged(Dialog& dialog) override;
  // Counts the polls (not logged: how many a run makes depends on its speed); the one numbered
  // stopAtPoll (1 for the first; 0: none) asks to stop.
  bool PollStopRequest(Dialog& dialog) override;
  int polls = 0;
  int stopAtPoll = 0;
  void Set3dDrawing(bool on) override;
};

// Installs a back end for one scope and goes back to the console back end at its end.
class ScopedWinBackend {
 public:
  explicit ScopedWinBackend(WinBackend& backend) { InstallWinBackend(&backend); }
  ~ScopedWinBackend() { InstallWinBackend(nullptr); }
  ScopedWinBackend(const ScopedWinBackend&) = delete;
  ScopedWinBackend& operator=(const ScopedWinBackend&) = delete;
};

// The model of a dialog as DialogBox makes it, with WM_INITDIALOG sent, but no window and no
// loop: the test then drives it with user_input and reads its controls. Its rectangle is the
// template's at the base units of the 8-point dialog font (6 by 13 pixels). nullptr when the
// template is missing.
std::unique_ptr<Dialog> OpenDialogForTest(HINSTANCE instance, const char* name, DLGPROC procedure);

// The readable form of a text in the log: quoted, with \n, \t, \", \\ and \xNN escapes.
std::string QuoteForLog(std::string_view text);
