// What a user does to the dialog, as the platform turns it into model changes and
// notifications. The window back end calls these on real events; tests call them directly.
#pragma once

#include <string>

#include "platform/win/dialog_model.h"

namespace user_input {

// Push button: BN_CLICKED. Auto check box: toggles its mark first. Auto radio button: marks it
// and clears the others of its group first. Disabled controls ignore the click.
void Click(Dialog& dialog, int id);
// Edit field: new text, EN_CHANGE. Combo box edit field: new text, CBN_EDITCHANGE.
void TypeText(Dialog& dialog, int id, const std::string& text);
// List box (multiple selection): toggles one item's selection, LBN_SELCHANGE.
void ToggleListItem(Dialog& dialog, int id, int index);
// List box: a double click on an item (it toggles like a click, then LBN_DBLCLK).
void DoubleClickListItem(Dialog& dialog, int id, int index);
// Combo box: picks an item of its list (selection and edit text), CBN_SELCHANGE, CBN_SELENDOK.
void PickComboItem(Dialog& dialog, int id, int index);
// The window's close box or the system menu's Close: WM_SYSCOMMAND with SC_CLOSE.
void CloseWindow(Dialog& dialog);
// Escape: WM_COMMAND with IDCANCEL.
void PressEscape(Dialog& dialog);
// Enter: WM_COMMAND with the default push button's id.
void PressEnter(Dialog& dialog);

}  // namespace user_input
