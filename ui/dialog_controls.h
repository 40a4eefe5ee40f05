// The one way the dialog's steps read and set controls, over the Windows-named calls: a
// control's text, the items of a list box, the checked button of a group, and setting it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/run_options.h"
#include "filesets/fileset_store.h"
#include "platform/win/winapi.h"

namespace vandrel::ui {

// The whole text of a control, however long (names of files are never cut).
std::string ControlText(HWND dialog, int id);
// The text as a buffer of capacity characters takes it (GetDlgItemText): at most capacity - 1
// characters. For the reads whose cut is part of the behaviour: the fileset name (50 characters,
// capacity 51) and the settings values (capacity 4096).
std::string ControlText(HWND dialog, int id, std::size_t capacity);

// Every item of a list box in list order; an index that answers no text (LB_ERR) is skipped.
std::vector<std::string> ListItems(HWND dialog, int id);

// Whether a check box or radio button carries its mark (BST_CHECKED).
bool IsChecked(HWND dialog, int id);
// Marks a check box or radio button, or takes its mark away.
void SetChecked(HWND dialog, int id, bool checked);
// The first button of group, in the order given, that carries its mark; 0 when none does.
int CheckedButton(HWND dialog, std::initializer_list<int> group);
// Marks button and takes the mark from the group's other buttons.
void CheckGroupButton(HWND dialog, std::initializer_list<int> group, int button);

// The main dialog's sort buttons: the mode whose button is marked (Unsorted when neither
// "By name" nor "By type" is), and marking the button of a mode.
// The sort buttons, as the run takes their choice and as a fileset keeps it.
engine::SortMode CheckedSortMode(HWND dialog);
filesets::SortOrder CheckedSortOrder(HWND dialog);
void CheckSortButton(HWND dialog, filesets::SortOrder sort);

}  // namespace vandrel::ui
