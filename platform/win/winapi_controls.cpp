// The control operations of winapi.h on the dialog model: texts, marks, enabled states and the
// list box and combo box messages. Every change is shown through the back end; only
// SetDlgItemText on an edit field notifies the dialog, as on Windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/backend.h"
#include "platform/win/dialog_model.h"

namespace {

// {==================================== helpers =====================================}

Dialog* AsDialog(HWND window) { return dynamic_cast<Dialog*>(window); }
Control* AsControl(HWND window) { return dynamic_cast<Control*>(window); }

Control* FindControl(HWND dialog, int id) {
  Dialog* model = AsDialog(dialog);
  return model != nullptr ? model->Find(id) : nullptr;
}

void ShowChange(Control& control) { CurrentWinBackend().ControlChanged(control); }

// A message this layer does not emulate is a fault in the program: stop with a clear text
// rather than answer something plausible.
[[noreturn]] void NotEmulated(const Control& control, UINT message) {
  std::fprintf(stderr, "winapi: message 0x%04X is not emulated for control %d\n", message, control.id);
  std::abort();
}

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// <0, 0, >0 as strcmp, ASCII letters folded, bytes unsigned.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto x = static_cast<unsigned char>(FoldCase(a[i]));
    auto y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Sorted combo box order: ignoring case, ties in byte order.
bool SortsBefore(const std::string& a, const std::string& b) {
  int folded = CompareIgnoringCase(a, b);
  if (folded != 0) return folded < 0;
  return std::memcmp(a.data(), b.data(), a.size()) < 0;  // equal lengths here
}

// The index a wParam names, or -1 when it names no item.
int ItemIndex(const Control& control, WPARAM wParam) {
  auto index = static_cast<std::intptr_t>(wParam);
  return (index >= 0 && index < static_cast<std::intptr_t>(control.items.size())) ? static_cast<int>(index) : -1;
}

const char* TextParameter(LPARAM lParam) { return reinterpret_cast<const char*>(lParam); }

// As Windows: the search starts after item `start` and wraps; a start of -1 (or past the end)
// searches the whole list from item 0.
LRESULT FindStringExact(const Control& control, WPARAM start, LPARAM lParam) {
  const char* wanted = TextParameter(lParam);
  int count = static_cast<int>(control.items.size());
  if (wanted == nullptr || count == 0) return LB_ERR;
  int startIndex = ItemIndex(control, start);
  int first = startIndex < 0 ? 0 : (startIndex + 1) % count;
  for (int k = 0; k < count; ++k) {
    int i = (first + k) % count;
    if (CompareIgnoringCase(control.items[i], wanted) == 0) return i;
  }
  return LB_ERR;
}

// Copies item `index` with its terminator into lParam's buffer; its length, or LB_ERR.
LRESULT CopyItemText(const Control& control, WPARAM index, LPARAM lParam) {
  int i = ItemIndex(control, index);
  char* buffer = reinterpret_cast<char*>(lParam);
  if (i < 0 || buffer == nullptr) return LB_ERR;
  const std::string& item = control.items[i];
  std::memcpy(buffer, item.c_str(), item.size() + 1);
  return static_cast<LRESULT>(item.size());
}

LRESULT ItemTextLength(const Control& control, WPARAM index) {
  int i = ItemIndex(control, index);
  return i < 0 ? LB_ERR : static_cast<LRESULT>(control.items[i].size());
}

// {==================================== list box ====================================}

LRESULT ListBoxMessage(Control& box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING: {  // appends: these list boxes are not sorted
      if (TextParameter(lParam) == nullptr) return LB_ERR;
      box.items.emplace_back(TextParameter(lParam));
      box.selected.push_back(false);
      ShowChange(box);
      return static_cast<LRESULT>(box.items.size() - 1);
    }
    case LB_DELETESTRING: {
      int i = ItemIndex(box, wParam);
      if (i < 0) return LB_ERR;
      box.items.erase(box.items.begin() + i);
      box.selected.erase(box.selected.begin() + i);
      ShowChange(box);
      return static_cast<LRESULT>(box.items.size());
    }
    case LB_RESETCONTENT:
      box.items.clear();
      box.selected.clear();
      ShowChange(box);
      return 0;
    case LB_GETSEL: {
      int i = ItemIndex(box, wParam);
      return i < 0 ? LB_ERR : (box.selected[i] ? 1 : 0);
    }
    case LB_GETTEXT:
      return CopyItemText(box, wParam, lParam);
    case LB_GETTEXTLEN:
      return ItemTextLength(box, wParam);
    case LB_GETCOUNT:
      return static_cast<LRESULT>(box.items.size());
    case LB_GETSELCOUNT:  // as Windows: only a multiple-selection list box counts
      if ((box.style & LBS_MULTIPLESEL) == 0) return LB_ERR;
      return std::count(box.selected.begin(), box.selected.end(), true);
    case LB_FINDSTRINGEXACT:
      return FindStringExact(box, wParam, lParam);
    default:
      NotEmulated(box, message);
  }
}

// {==================================== combo box ===================================}

void SelectComboItem(Control& combo, int index) {
  combo.currentSelection = index;
  combo.text = index < 0 ? std::string() : combo.items[index];
  ShowChange(combo);
}

LRESULT AddComboItem(Control& combo, LPARAM lParam) {
  const char* text = TextParameter(lParam);
  if (text == nullptr) return CB_ERR;
  auto place = combo.items.end();
  if ((combo.style & CBS_SORT) != 0) {
    place = std::upper_bound(combo.items.begin(), combo.items.end(), std::string(text), SortsBefore);
  }
  int index = static_cast<int>(place - combo.items.begin());
  combo.items.insert(place, text);
  if (combo.currentSelection >= index) ++combo.currentSelection;  // the selection stays on its item
  ShowChange(combo);
  return index;
}

LRESULT ComboBoxMessage(Control& combo, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CB_ADDSTRING:
      return AddComboItem(combo, lParam);
    case CB_GETCOUNT:
      return static_cast<LRESULT>(combo.items.size());
    case CB_GETCURSEL:
      return combo.currentSelection;
    case CB_GETLBTEXT:
      return CopyItemText(combo, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return ItemTextLength(combo, wParam);
    case CB_RESETCONTENT:  // empties the list and the edit field, as Windows does
      combo.items.clear();
      SelectComboItem(combo, -1);
      return 0;
    case CB_SETCURSEL: {  // -1 or a bad index clears the selection and the edit field
      int i = ItemIndex(combo, wParam);
      SelectComboItem(combo, i);
      return i < 0 ? CB_ERR : i;
    }
    case CB_FINDSTRINGEXACT:
      return FindStringExact(combo, wParam, lParam);
    case CB_GETEDITSEL: {  // the model keeps no caret: it reports one after the last character
      auto end = static_cast<WORD>(combo.text.size());
      return MAKELPARAM(end, end);
    }
    default:
      NotEmulated(combo, message);
  }
}

}  // namespace

// {================================= the public calls ===============================}

HWND GetDlgItem(HWND dialog, int id) { return FindControl(dialog, id); }

BOOL EnableWindow(HWND window, BOOL enable) {
  if (window == nullptr) return FALSE;
  BOOL wasDisabled = window->enabled ? FALSE : TRUE;
  window->enabled = enable != FALSE;
  if (Control* control = AsControl(window)) ShowChange(*control);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) { return (window != nullptr && window->enabled) ? TRUE : FALSE; }

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  Control* button = FindControl(dialog, id);
  if (button == nullptr) return FALSE;
  button->checked = check;
  ShowChange(*button);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  Control* button = FindControl(dialog, id);
  return button != nullptr ? button->checked : BST_UNCHECKED;
}

// A combo box gives the text of its edit field.
int GetDlgItemText(HWND dialog, int id, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  Control* control = FindControl(dialog, id);
  std::size_t length = control != nullptr ? control->text.size() : 0;
  length = std::min(length, static_cast<std::size_t>(capacity - 1));
  if (length > 0) std::memcpy(buffer, control->text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  Control* control = FindControl(dialog, id);
  if (control == nullptr) return FALSE;
  control->text = text != nullptr ? text : "";
  ShowChange(*control);
  // The edit field's change notification arrives before this call returns (also for an
  // unchanged text), so the dialog's rules run nested inside the caller.
  if (control->controlClass == ControlClass::Edit) NotifyDialog(*control->dialog, id, EN_CHANGE);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Control* control = FindControl(dialog, id);
  if (control == nullptr) return LB_ERR;  // no such control
  return SendMessage(control, message, wParam, lParam);
}

// A message to the dialog goes to its procedure; one to a control acts on the model.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Dialog* dialog = AsDialog(window)) {
    return dialog->procedure != nullptr ? dialog->procedure(dialog, message, wParam, lParam) : 0;
  }
  Control* control = AsControl(window);
  if (control == nullptr) return LB_ERR;
  if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(control->text.size());
  switch (control->controlClass) {
    case ControlClass::ListBox:
      return ListBoxMessage(*control, message, wParam, lParam);
    case ControlClass::ComboBox:
      return ComboBoxMessage(*control, message, wParam, lParam);
    default:
      NotEmulated(*control, message);
  }
}
