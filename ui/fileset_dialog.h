// The dialog's fileset operations: thin steps that move a fileset record between the settings
// file (fileset_store.h) and the main dialog's controls, through the Windows-named calls.
#pragma once

#include "platform/win/winapi.h"

namespace vandrel::ui {

// Fills the fileset combo box from the slots and loads the fileset saved last, if any;
// otherwise clears the combo box's selection and edit field.
void FillFilesetList(HWND dialog);
// Loads the named fileset into the controls and selects its item in the combo box (or clears
// the selection when the list has none). Writes nothing.
void LoadFileset(HWND dialog, const char* name);
// Saves the controls' fileset under the combo box's text; a refusal or a failed write is shown
// in a message box owned by the dialog. The combo box's list stays as it is.
void SaveFileset(HWND dialog);

}  // namespace vandrel::ui
