// The dialog model: every control of a dialog with its text, enabled state, mark, items and
// selection. The program's messages act on this model; a back end shows it (a real window) or
// records it (tests). The model is the truth; a window only mirrors it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/winapi.h"

// Window classes of a dialog template.
enum class ControlClass { Button, Edit, Static, ListBox, ComboBox };

// One control of a dialog template, in dialog units.
struct DialogItemTemplate {
  ControlClass controlClass;
  int id;               // -1: a static that nothing addresses
  const char* text;     // nullptr: none
  int x, y, cx, cy;     // dialog units
  DWORD style;
};

struct DialogTemplate {
  const char* name;     // as the program asks for it, matched ignoring case
  const char* caption;
  int pointSize;
  const char* faceName;
  int x, y, cx, cy;     // dialog units
  DWORD style;
  const DialogItemTemplate* items;
  int itemCount;
};

// A 32 by 32, 16-colour image: one palette index (0-15) a pixel, rows top to bottom.
struct IconImage {
  const char* name;
  std::uint32_t palette[16];   // 0xRRGGBB
  std::uint8_t pixels[32][32];
};

struct ResourceTable {
  const DialogTemplate* const* dialogs;
  int dialogCount;
  const IconImage* const* icons;
  int iconCount;
};

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name);
const IconImage* FindIcon(HINSTANCE instance, const char* name);

// Style bits the model and the back ends look at.
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_BLACKRECT = 0x4;
constexpr DWORD SS_TYPEMASK = 0xF;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;

struct Dialog;

struct WindowObject {
  virtual ~WindowObject() = default;
  bool enabled = true;
};

struct Control : WindowObject {
  Dialog* dialog = nullptr;
  const DialogItemTemplate* item = nullptr;
  int id = -1;
  ControlClass controlClass = ControlClass::Static;
  DWORD style = 0;
  std::string text;                 // caption, edit text, or the combo box's edit field
  UINT checked = BST_UNCHECKED;     // check boxes and radio buttons
  std::vector<std::string> items;   // list box and combo box
  std::vector<bool> selected;       // list box: one flag an item
  int currentSelection = -1;        // combo box
  void* view = nullptr;             // the back end's widget, if any
};

struct Dialog : WindowObject {
  const DialogTemplate* dialogTemplate = nullptr;
  DLGPROC procedure = nullptr;
  std::vector<std::unique_ptr<Control>> controls;   // template order
  std::string caption;              // the template's, until SetWindowText changes it
  RECT rect;                        // screen pixels, set by the back end
  bool ended = false;
  int result = 0;
  void* view = nullptr;             // the back end's window, if any

  Control* Find(int id) const;      // nullptr when no control has that id
};

// Builds the model of a template (no window yet): every control with the template's text and
// style, enabled unless WS_DISABLED, unmarked, empty lists.
std::unique_ptr<Dialog> CreateDialogModel(const DialogTemplate& dialogTemplate, DLGPROC procedure);

// Sends WM_COMMAND (id, MAKELPARAM(0, notification)) to the dialog procedure, as a control
// notifies its dialog; returns the procedure's result (0 without a procedure).
BOOL NotifyDialog(Dialog& dialog, int id, WORD notification);
