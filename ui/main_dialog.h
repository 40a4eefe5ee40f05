// The main dialog's procedure and its own commands: opening, the dispatch of commands to their
// handlers, centring on the screen, the enabling rule of the four command buttons, removing the
// selected files and clearing the dialog.
#pragma once

#include <string_view>

#include "platform/dos/path.h"
#include "platform/win/winapi.h"

namespace vandrel::ui {

// The dialog procedure that DialogBox runs: 1 for a handled message, 0 otherwise.
BOOL VandrelDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the dialog to the middle of the screen, in 16-bit arithmetic as the screen size cache
// holds it (filled once, when its height is still 0).
void CenterDialog(HWND dialog);
// Enables "&Remove file", "Remove a&ll", "&Prototype!" and "&Save" from the dialog's contents.
void UpdateControls(HWND dialog);
// Deletes every selected item of the source list, from the last to the first.
void RemoveSelectedFiles(HWND dialog);
// Empties the list, the fileset name and the output name; selects the unsorted mode.
void ClearDialog(HWND dialog);

// True when the output file name text names a file: its split has a non-empty name.
bool HasNamePart(std::string_view outputText, dos::PathStyle style);

// Empties the screen size cache, so that the next centring reads the screen again: only the
// tests call it, to centre on screens of several sizes in one process.
void ForgetScreenSize();

}  // namespace vandrel::ui
