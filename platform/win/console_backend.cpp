// The back end in use, and the console back end that serves until another is installed: the
// batch command's messages go to standard error, one line each.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/backend.h"

namespace {

std::string& ConsoleProgramName() {
  static std::string name = program_invocation_short_name;
  return name;
}

// "<program>: <text>" on one line: a trailing line feed is not doubled, inner ones become blanks.
void WriteConsoleLine(const std::string& text) {
  std::string line = text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  std::fprintf(stderr, "%s: %s\n", ConsoleProgramName().c_str(), line.c_str());
  std::fflush(stderr);
}

class ConsoleBackend final : public WinBackend {
 public:
  // Nobody can answer on the console: the affirmative answer of each style.
  int MessageBox(HWND, const std::string& text, const char*, UINT style) override {
    WriteConsoleLine(text);
    return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  }
  [[noreturn]] void FatalAppExit(const std::string& text) override {
    WriteConsoleLine(text);
    std::exit(1);
  }
  void SetCursor(CursorShape) override {}
  BOOL GetOpenFileName(OPENFILENAME&) override { return FALSE; }  // as if cancelled
  int GetSystemMetrics(int) override { return 0; }                 // no screen
  void CreateDialogWindow(Dialog&) override {}
  // No window to run a dialog in: say so and return at once; DialogBox then fails with -1.
  void RunDialogLoop(Dialog&) override { WriteConsoleLine("no window to show the dialog in"); }
  void DestroyDialogWindow(Dialog&) override {}
  void ControlChanged(Control&) override {}
  void WindowMoved(Dialog&) override {}
  void Set3dDrawing(bool) override {}
};

ConsoleBackend consoleBackend;
// For the whole process: the Windows-named calls take no handle to a back end, as there is one
// window system per program.
WinBackend* installedBackend = nullptr;

}  // namespace

WinBackend& CurrentWinBackend() { return installedBackend != nullptr ? *installedBackend : consoleBackend; }

void InstallWinBackend(WinBackend* backend) { installedBackend = backend; }

void SetConsoleProgramName(const char* name) { ConsoleProgramName() = name != nullptr ? name : ""; }
