// What a user does to the dialog, as the platform turns it into model changes and
// notifications. The window back end calls these on real events; tests call them directly.
// Every model change is also reported with ControlChanged (the acted-on control included), so
// a back end must accept being told a value its widget already shows. An id that names no
// control, or an action its class cannot take, throws std::invalid_argument.
#pragma once

#include <string>

#include "platform/win/dialog_model.h"

namespace user_input {

// Push button: BN_CLICKED. Auto check box: toggles its mark first. Auto radio button: marks it
// and clears the others of its group first. Disabled controls ignore the click.
void Click(Dialog& dialog, int id);
// Edit field: new text, EN_CHANGE. Combo box edit field: new text, CBN_EDITCHANGE.
void TypeText(Dialog& dialog, int id, const std::string& text);
// List box (multiple selection): toggles one item's selection, LBN_SELCHANGE. A single-selection
// box selects the item alone. List box notifications go out only with LBS_NOTIFY.
void ToggleListItem(Dialog& dialog, int id, int index);
// List box: a whole double click on an item. Its first press toggles the item as a click does
// (LBN_SELCHANGE); its second press only notifies LBN_DBLCLK, as on Windows.
void DoubleClickListItem(Dialog& dialog, int id, int index);
// List box: the second press of a double click alone, for a back end that has already handed
// on the first press as a click: LBN_DBLCLK, the selection stays as it is.
void SecondPressOfDoubleClick(Dialog& dialog, int id, int index);
// Combo box: picks an item of its list (selection and edit text), CBN_SELCHANGE, CBN_SELENDOK.
void PickComboItem(Dialog& dialog, int id, int index);
// The window's close box or the system menu's Close: WM_SYSCOMMAND with SC_CLOSE; when the
// procedure does not handle it, WM_COMMAND with IDCANCEL, as Windows' default handling.
void CloseWindow(Dialog& dialog);
// Escape: WM_COMMAND with IDCANCEL.
void PressEscape(Dialog& dialog);
// Enter: WM_COMMAND with the default push button's id (IDOK without one); nothing when that
// button is disabled.
void PressEnter(Dialog& dialog);

}  // namespace user_input
