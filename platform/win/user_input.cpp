// What a user does to the dialog, turned into model changes and the notifications Windows
// sends for them. A disabled control, or a control of a disabled dialog, ignores the user.
#include "platform/win/user_input.h"

#include <stdexcept>

#include "platform/win/backend.h"

namespace user_input {
namespace {

// An id that names no control, or an action the control's class cannot take, is a fault of
// the caller (a test or the window back end).
[[noreturn]] void Misuse(const char* action, int id, const char* why) {
  throw std::invalid_argument(std::string("user_input::") + action + ": control " + std::to_string(id) + " " + why);
}

Control& FindOrThrow(Dialog& dialog, const char* action, int id) {
  Control* control = dialog.Find(id);
  if (control == nullptr) Misuse(action, id, "does not exist");
  return *control;
}

bool Accepts(const Dialog& dialog, const Control& control) { return dialog.enabled && control.enabled; }

void ShowChange(Control& control) { CurrentWinBackend().ControlChanged(control); }

DWORD ButtonType(const Control& control) { return control.style & BS_TYPEMASK; }

bool IsAutoRadioButton(const Control& control) {
  return control.controlClass == ControlClass::Button && ButtonType(control) == BS_AUTORADIOBUTTON;
}

// A group runs from a control with WS_GROUP up to the next one with WS_GROUP; the first
// control of the dialog starts a group too.
void ClearRadioGroup(Dialog& dialog, const Control& chosen) {
  std::size_t at = 0;
  while (dialog.controls[at].get() != &chosen) ++at;
  std::size_t first = at;
  while (first > 0 && (dialog.controls[first]->style & WS_GROUP) == 0) --first;
  for (std::size_t i = first; i < dialog.controls.size(); ++i) {
    Control& other = *dialog.controls[i];
    if (i > first && (other.style & WS_GROUP) != 0) break;
    if (&other != &chosen && IsAutoRadioButton(other) && other.checked != BST_UNCHECKED) {
      other.checked = BST_UNCHECKED;
      ShowChange(other);
    }
  }
}

Control& ListItemOrThrow(Dialog& dialog, const char* action, int id, int index) {
  Control& box = FindOrThrow(dialog, action, id);
  if (box.controlClass != ControlClass::ListBox) Misuse(action, id, "is not a list box");
  if (index < 0 || index >= static_cast<int>(box.items.size())) Misuse(action, id, "has no such item");
  return box;
}

// Multiple selection: a click toggles the item; single selection: the item becomes the only one.
void ToggleSelection(Control& box, int index) {
  if ((box.style & LBS_MULTIPLESEL) != 0) {
    box.selected[index] = !box.selected[index];
  } else {
    for (std::size_t i = 0; i < box.selected.size(); ++i) box.selected[i] = (static_cast<int>(i) == index);
  }
  ShowChange(box);
}

// A list box tells its dialog about the user's clicks only when it has LBS_NOTIFY.
void NotifyFromListBox(Dialog& dialog, const Control& box, WORD notification) {
  if ((box.style & LBS_NOTIFY) != 0) NotifyDialog(dialog, box.id, notification);
}

}  // namespace

void Click(Dialog& dialog, int id) {
  Control& button = FindOrThrow(dialog, "Click", id);
  if (button.controlClass != ControlClass::Button) Misuse("Click", id, "is not a button");
  if (!Accepts(dialog, button)) return;
  if (ButtonType(button) == BS_AUTOCHECKBOX) {
    button.checked = button.checked == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
    ShowChange(button);
  } else if (ButtonType(button) == BS_AUTORADIOBUTTON) {
    ClearRadioGroup(dialog, button);
    button.checked = BST_CHECKED;
    ShowChange(button);
  }
  NotifyDialog(dialog, id, BN_CLICKED);
}

void TypeText(Dialog& dialog, int id, const std::string& text) {
  Control& field = FindOrThrow(dialog, "TypeText", id);
  WORD notification = EN_CHANGE;
  if (field.controlClass == ControlClass::ComboBox) {
    notification = CBN_EDITCHANGE;
  } else if (field.controlClass != ControlClass::Edit) {
    Misuse("TypeText", id, "has no edit field");
  }
  if (!Accepts(dialog, field)) return;
  field.text = text;
  ShowChange(field);
  NotifyDialog(dialog, id, notification);
}

void ToggleListItem(Dialog& dialog, int id, int index) {
  Control& box = ListItemOrThrow(dialog, "ToggleListItem", id, index);
  if (!Accepts(dialog, box)) return;
  ToggleSelection(box, index);
  NotifyFromListBox(dialog, box, LBN_SELCHANGE);
}

void DoubleClickListItem(Dialog& dialog, int id, int index) {
  ListItemOrThrow(dialog, "DoubleClickListItem", id, index);
  ToggleListItem(dialog, id, index);
  SecondPressOfDoubleClick(dialog, id, index);
}

void SecondPressOfDoubleClick(Dialog& dialog, int id, int index) {
  Control& box = ListItemOrThrow(dialog, "SecondPressOfDoubleClick", id, index);
  if (!Accepts(dialog, box)) return;
  NotifyFromListBox(dialog, box, LBN_DBLCLK);
}

void PickComboItem(Dialog& dialog, int id, int index) {
  Control& combo = FindOrThrow(dialog, "PickComboItem", id);
  if (combo.controlClass != ControlClass::ComboBox) Misuse("PickComboItem", id, "is not a combo box");
  if (index < 0 || index >= static_cast<int>(combo.items.size())) Misuse("PickComboItem", id, "has no such item");
  if (!Accepts(dialog, combo)) return;
  combo.currentSelection = index;
  combo.text = combo.items[index];
  ShowChange(combo);
  NotifyDialog(dialog, id, CBN_SELCHANGE);
  NotifyDialog(dialog, id, CBN_SELENDOK);
}

// A procedure that does not handle the Close command gets Cancel, as from the default
// dialog handling of Windows.
void CloseWindow(Dialog& dialog) {
  if (dialog.procedure == nullptr) return;
  if (dialog.procedure(&dialog, WM_SYSCOMMAND, SC_CLOSE, 0) == FALSE) NotifyDialog(dialog, IDCANCEL, BN_CLICKED);
}

void PressEscape(Dialog& dialog) { NotifyDialog(dialog, IDCANCEL, BN_CLICKED); }

// The default push button's id; IDOK when there is none. A disabled default button ignores it.
void PressEnter(Dialog& dialog) {
  for (const auto& control : dialog.controls) {
    if (control->controlClass == ControlClass::Button && ButtonType(*control) == BS_DEFPUSHBUTTON) {
      if (Accepts(dialog, *control)) NotifyDialog(dialog, control->id, BN_CLICKED);
      return;
    }
  }
  NotifyDialog(dialog, IDOK, BN_CLICKED);
}

}  // namespace user_input
