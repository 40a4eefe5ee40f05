// What the Windows-named calls hand to the thing that shows the dialog: a real window (FLTK),
// the console of the batch command, or the scripted back end of the tests.
#pragma once

#include <string>

#include "platform/win/winapi.h"

// The dialog model's objects, which only the window and scripted back ends look into: the
// console part of the layer (message boxes, the fatal exit) is built without the model.
struct Control;
struct Dialog;

class WinBackend {
 public:
  virtual ~WinBackend() = default;

  // Message boxes and the fatal exit. caption nullptr means the default caption, "Error".
  virtual int MessageBox(HWND owner, const std::string& text, const char* caption, UINT style) = 0;
  [[noreturn]] virtual void FatalAppExit(const std::string& text) = 0;

  virtual void SetCursor(CursorShape shape) = 0;
  virtual BOOL GetOpenFileName(OPENFILENAME& request) = 0;
  virtual int GetSystemMetrics(int index) = 0;

  // Dialog life: make the window (and set dialog.rect in pixels), run the modal loop until
  // EndDialog, tear the window down. Back ends without windows may leave these empty: a loop
  // that returns with the dialog not ended makes DialogBox fail with -1.
  virtual void CreateDialogWindow(Dialog& dialog) = 0;
  virtual void RunDialogLoop(Dialog& dialog) = 0;
  virtual void DestroyDialogWindow(Dialog& dialog) = 0;

  // The model changed by the program: show it.
  virtual void ControlChanged(Control& control) = 0;
  virtual void WindowMoved(Dialog& dialog) = 0;
  // The dialog's caption (dialog.caption) changed: show it.
  virtual void CaptionChanged(Dialog& dialog) { (void)dialog; }
  // While a long command holds the thread: shows what changed, handles the input waiting for
  // the dialog's window and tells whether it asked to stop (Escape, the close request); any
  // other input to the dialog is dropped, as the command would not have seen it.
  virtual bool PollStopRequest(Dialog& dialog) {
    (void)dialog;
    return false;
  }

  virtual void Set3dDrawing(bool on) = 0;
};

// The back end in use; there is always one (the console back end until another is installed).
WinBackend& CurrentWinBackend();
void InstallWinBackend(WinBackend* backend);   // nullptr: back to the console back end

// The console back end writes "<program>: <text>" lines to standard error; this names the
// program (default: the executable's file name).
void SetConsoleProgramName(const char* name);
