// Control reads and writes over GetDlgItemText, SendDlgItemMessage and the button calls.
#include "ui/dialog_controls.h"

#include <optional>
#include <utility>

#include "resources/control_ids.h"

namespace vandrel::ui {
namespace {

// The number of items of a list box (0 for a control that is none).
std::size_t ListItemCount(HWND dialog, int id) {
  const LRESULT count = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
  // LB_ERR is negative and would turn into a huge count if it were cast directly, so it is tested
  // first.
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// One item of a list box, whole; nullopt when the index answers no length (LB_ERR).
std::optional<std::string> ListItem(HWND dialog, int id, std::size_t index) {
  const LRESULT length = SendDlgItemMessage(dialog, id, LB_GETTEXTLEN, index, 0);
  if (length < 0) return std::nullopt;
  // The length leaves out the terminating NUL, which LB_GETTEXT writes as well: "a.c" has length
  // 3, needs 4 characters here and is cut back to 3 below.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendDlgItemMessage(dialog, id, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

std::string ControlText(HWND dialog, int id) {
  const LRESULT length = SendMessage(GetDlgItem(dialog, id), WM_GETTEXTLENGTH, 0, 0);
  // One more than the length makes room for the NUL. An empty text, or a negative answer, gives
  // capacity 1, which holds the NUL alone and yields an empty string.
  return ControlText(dialog, id, length > 0 ? static_cast<std::size_t>(length) + 1 : 1);
}

std::string ControlText(HWND dialog, int id, std::size_t capacity) {
  std::string text(capacity, '\0');
  // The call returns the characters copied without the NUL, so the resize drops both the
  // terminator and the unused rest of the buffer.
  const int copied = GetDlgItemText(dialog, id, text.data(), static_cast<int>(capacity));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

std::vector<std::string> ListItems(HWND dialog, int id) {
  std::vector<std::string> items;
  const std::size_t count = ListItemCount(dialog, id);
  for (std::size_t index = 0; index < count; ++index) {
    // A skipped item closes the gap, so positions in the result can differ from list box indices.
    if (std::optional<std::string> item = ListItem(dialog, id, index)) items.push_back(std::move(*item));
  }
  return items;
}

// Compared with BST_CHECKED and not with zero, so a button in the indeterminate state counts as
// not checked.
bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void SetChecked(HWND dialog, int id, bool checked) {
  CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

int CheckedButton(HWND dialog, std::initializer_list<int> group) {
  for (int id : group) {
    if (IsChecked(dialog, id)) return id;
  }
  return 0;
}

void CheckGroupButton(HWND dialog, std::initializer_list<int> group, int button) {
  // CheckDlgButton changes just the one button, so the others are unmarked by hand. The button
  // gets its mark even if group does not list it.
  SetChecked(dialog, button, true);
  for (int id : group) {
    if (id != button) SetChecked(dialog, id, false);
  }
}

namespace {

// Each sort button with the order it stands for, in the run's terms and in a fileset's.
struct SortButton {
  int id;
  engine::SortMode mode;
  filesets::SortOrder order;
};
constexpr SortButton kSortButtons[] = {
    {IDC_UNSORTED, engine::SortMode::Unsorted, filesets::SortOrder::Unsorted},
    {IDC_SORT_BY_NAME, engine::SortMode::ByName, filesets::SortOrder::ByName},
    {IDC_SORT_BY_TYPE, engine::SortMode::ByType, filesets::SortOrder::ByType},
};

// The checked sort button; "Unsorted" when none of the others is.
const SortButton& CheckedSortButton(HWND dialog) {
  const int id = CheckedButton(dialog, {IDC_SORT_BY_NAME, IDC_SORT_BY_TYPE});
  for (const SortButton& button : kSortButtons) {
    if (button.id == id) return button;
  }
  return kSortButtons[0];
}

}  // namespace

engine::SortMode CheckedSortMode(HWND dialog) { return CheckedSortButton(dialog).mode; }
filesets::SortOrder CheckedSortOrder(HWND dialog) { return CheckedSortButton(dialog).order; }

void CheckSortButton(HWND dialog, filesets::SortOrder sort) {
  int checked = IDC_UNSORTED;
  for (const SortButton& button : kSortButtons) {
    if (button.order == sort) checked = button.id;
  }
  CheckGroupButton(dialog, {IDC_UNSORTED, IDC_SORT_BY_NAME, IDC_SORT_BY_TYPE}, checked);
}

}  // namespace vandrel::ui
