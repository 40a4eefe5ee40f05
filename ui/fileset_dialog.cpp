// Fill fileset list, Load fileset and Save fileset on the main dialog's controls: each reads or
// sets the controls and leaves the settings file to filesets/fileset_store.cpp.
#include "ui/fileset_dialog.h"

#include <string>
#include <vector>

#include "filesets/fileset_store.h"
#include "filesets/settings_file.h"
#include "resources/control_ids.h"

namespace vandrel::ui {
namespace {

using filesets::FilesetRecord;
using filesets::SaveOutcome;
using filesets::SettingsFilePath;

LPARAM TextArgument(const std::string& text) {
  return reinterpret_cast<LPARAM>(text.c_str());
}

std::string DialogText(HWND dialog, int id, std::size_t capacity) {
  std::vector<char> buffer(capacity, '\0');
  const int length = GetDlgItemText(dialog, id, buffer.data(), static_cast<int>(capacity));
  return std::string(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<std::string> SourceListItems(HWND dialog) {
  std::vector<std::string> items;
  const LRESULT count = SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto index = static_cast<WPARAM>(i);
    const LRESULT length = SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETTEXTLEN, index, 0);
    if (length < 0) continue;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETTEXT, index,
                       reinterpret_cast<LPARAM>(buffer.data()));
    items.emplace_back(buffer.data());
  }
  return items;
}

engine::SortMode CheckedSortMode(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_SORT_BY_NAME) == BST_CHECKED) return engine::SortMode::ByName;
  if (IsDlgButtonChecked(dialog, IDC_SORT_BY_TYPE) == BST_CHECKED) return engine::SortMode::ByType;
  return engine::SortMode::Unsorted;
}

int SortButton(engine::SortMode sort) {
  switch (sort) {
    case engine::SortMode::ByName:
      return IDC_SORT_BY_NAME;
    case engine::SortMode::ByType:
      return IDC_SORT_BY_TYPE;
    case engine::SortMode::Unsorted:
      break;
  }
  return IDC_UNSORTED;
}

UINT Mark(bool on) {
  return on ? BST_CHECKED : BST_UNCHECKED;
}

}  // namespace

void FillFilesetList(HWND dialog) {
  SendDlgItemMessage(dialog, IDC_FILESET, CB_RESETCONTENT, 0, 0);
  for (const std::string& name : filesets::ListFilesetNames(SettingsFilePath())) {
    SendDlgItemMessage(dialog, IDC_FILESET, CB_ADDSTRING, 0, TextArgument(name));
  }
  const std::string last = filesets::ReadLastFilesetName(SettingsFilePath());
  if (!last.empty()) {
    LoadFileset(dialog, last.c_str());
  } else {
    SendDlgItemMessage(dialog, IDC_FILESET, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

void LoadFileset(HWND dialog, const char* name) {
  const std::string fileset = name ? name : "";
  const FilesetRecord record = filesets::ReadFileset(SettingsFilePath(), fileset);
  SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_RESETCONTENT, 0, 0);
  SetDlgItemText(dialog, IDC_OUTPUT_NAME, record.output.c_str());
  for (int id : {IDC_UNSORTED, IDC_SORT_BY_NAME, IDC_SORT_BY_TYPE}) {
    CheckDlgButton(dialog, id, BST_UNCHECKED);
  }
  CheckDlgButton(dialog, SortButton(record.sort), BST_CHECKED);
  CheckDlgButton(dialog, IDC_ALIGN, Mark(record.align));
  CheckDlgButton(dialog, IDC_FULL_PATH, Mark(record.fullPath));
  for (const std::string& file : record.files) {
    SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_ADDSTRING, 0, TextArgument(file));
  }
  // -1 as the start searches the whole list; not found (-1) clears the selection and the text.
  const LRESULT index = SendDlgItemMessage(dialog, IDC_FILESET, CB_FINDSTRINGEXACT,
                                           static_cast<WPARAM>(-1), TextArgument(fileset));
  SendDlgItemMessage(dialog, IDC_FILESET, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void SaveFileset(HWND dialog) {
  FilesetRecord record;
  record.name = DialogText(dialog, IDC_FILESET, filesets::kNameCapacity);
  record.output = DialogText(dialog, IDC_OUTPUT_NAME, filesets::kValueCapacity);
  record.sort = CheckedSortMode(dialog);
  record.align = IsDlgButtonChecked(dialog, IDC_ALIGN) == BST_CHECKED;
  record.fullPath = IsDlgButtonChecked(dialog, IDC_FULL_PATH) == BST_CHECKED;
  record.files = SourceListItems(dialog);
  const SaveOutcome outcome = filesets::SaveFilesetRecord(SettingsFilePath(), record);
  if (!outcome.message.empty()) MessageBox(dialog, outcome.message.c_str(), nullptr, MB_OK);
}

}  // namespace vandrel::ui
