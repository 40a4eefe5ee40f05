// The Windows 3.1 calls and constants that Vandrel uses, re-created over our own dialog model.
// Every emulated call is declared here, grouped by kind, with the Windows spelling kept so that
// the seam to the platform stays visible wherever it is called. Back ends: backend.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

// ---------------------------------------------------------------------------------------------
// Window messages

constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_CLOSE = 0xF060;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ---------------------------------------------------------------------------------------------
// Buttons: push buttons, check boxes, radio buttons

constexpr WORD BN_CLICKED = 0;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// ---------------------------------------------------------------------------------------------
// List box

constexpr UINT LB_ADDSTRING = 0x0401;       // appends (the list boxes here are not sorted)
constexpr UINT LB_DELETESTRING = 0x0403;
constexpr UINT LB_RESETCONTENT = 0x0405;
constexpr UINT LB_GETSEL = 0x0408;
constexpr UINT LB_GETTEXT = 0x040A;         // lParam: char* with room for LB_GETTEXTLEN + 1
constexpr UINT LB_GETTEXTLEN = 0x040B;
constexpr UINT LB_GETCOUNT = 0x040C;
constexpr UINT LB_GETSELCOUNT = 0x0411;     // LB_ERR for a single-selection list box
constexpr UINT LB_FINDSTRINGEXACT = 0x0422; // equal ignoring ASCII case
constexpr LRESULT LB_ERR = -1;

constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// ---------------------------------------------------------------------------------------------
// Combo box

constexpr UINT CB_GETEDITSEL = 0x0140;      // no caret is kept: start and end after the text
constexpr UINT CB_ADDSTRING = 0x0143;       // sorted: ASCII case-insensitive, ties in byte order
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;       // lParam: char* with room for CB_GETLBTEXTLEN + 1
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;    // empties the list and the edit field
constexpr UINT CB_SETCURSEL = 0x014E;       // -1 clears the selection and the edit field
constexpr UINT CB_FINDSTRINGEXACT = 0x0158; // equal ignoring ASCII case
constexpr LRESULT CB_ERR = -1;

constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_SELENDOK = 9;

// ---------------------------------------------------------------------------------------------
// Edit field

constexpr WORD EN_CHANGE = 0x0300;

// ---------------------------------------------------------------------------------------------
// Control and dialog operations

HWND GetDlgItem(HWND dialog, int id);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Copies at most capacity - 1 characters and a terminator; returns the number copied.
int GetDlgItemText(HWND dialog, int id, char* buffer, int capacity);
// Replaces the text; an edit field then notifies its dialog (EN_CHANGE) before this returns.
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
// A control that does not exist answers LB_ERR. A message this layer does not emulate for the
// control's class stops the program with a message naming it: it is a fault, not an answer.
// A message to the dialog itself goes to its dialog procedure.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure);
BOOL EndDialog(HWND dialog, int result);
FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE instance);
void FreeProcInstance(FARPROC procedure);

// ---------------------------------------------------------------------------------------------
// Message boxes

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_TYPEMASK = 0x000F;       // the buttons part of a style: MB_OK, MB_YESNO

// caption nullptr: the platform's default caption, "Error".
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
[[noreturn]] void FatalAppExit(UINT action, const char* text);

// ---------------------------------------------------------------------------------------------
// Cursors

inline constexpr CursorObject kArrowCursor{CursorShape::Arrow};
inline constexpr CursorObject kWaitCursor{CursorShape::Wait};
#define IDC_ARROW (&kArrowCursor)
#define IDC_WAIT (&kWaitCursor)

HCURSOR LoadCursor(HINSTANCE instance, HCURSOR cursorName);
HCURSOR SetCursor(HCURSOR cursor);

// ---------------------------------------------------------------------------------------------
// Window placement

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

int GetSystemMetrics(int index);
// Dialogs only: the model keeps no pixel rectangles for controls (FALSE for them).
BOOL GetWindowRect(HWND window, RECT* rect);
// Dialogs only. There is one window, so insertAfter and the z-order are ignored.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Dialogs only: the caption (a control's text is SetDlgItemText's). GetWindowText copies at most
// capacity - 1 characters and a terminator and returns the number copied.
BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int capacity);
// Not a Windows call. For a command that holds the thread for long: shows what changed, handles
// the input waiting for the dialog and gives TRUE when it asked to stop (Escape, the window's
// close request); every other input to the dialog meanwhile is dropped.
BOOL PollStopRequest(HWND dialog);

// ---------------------------------------------------------------------------------------------
// Common dialogs: the open-file dialog

constexpr DWORD OFN_HIDEREADONLY = 0x0004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x0200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

struct OPENFILENAME {
  HWND hwndOwner = nullptr;
  // Pairs of description and pattern, each NUL-terminated, the list ended by an empty text.
  const char* lpstrFilter = nullptr;
  DWORD nFilterIndex = 1;
  // The selection result: one path, or a directory and the picked names (see GetOpenFileName).
  // Its form: one full path, or the directory, NUL, each name followed by NUL, one more NUL.
  std::string* lpstrFile = nullptr;
  const char* lpstrInitialDir = nullptr;
  DWORD Flags = 0;
};

// Non-zero when the user confirmed a selection.
BOOL GetOpenFileName(OPENFILENAME* request);

// ---------------------------------------------------------------------------------------------
// Kernel

// Copies the running program's path (/proc/self/exe); returns its length, 0 on failure or
// when the path and its terminator do not fit capacity (the buffer is then left empty).
int GetModuleFileName(HINSTANCE instance, char* buffer, int capacity);
// Formats as vsnprintf does. Like the Windows call it trusts the caller's buffer to be large
// enough: it knows no capacity. New code should use FormatText.
int wsprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// wsprintf into a string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------------------------
// The three-dimensional control drawing

BOOL Ctl3dRegister(HINSTANCE instance);
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
BOOL Ctl3dUnregister(HINSTANCE instance);
