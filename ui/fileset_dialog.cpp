// Fill fileset list, Load fileset and Save fileset on the main dialog's controls: each reads or
// sets the controls and leaves the settings file to filesets/fileset_store.cpp.
#include "ui/fileset_dialog.h"

#include <string>
#include <vector>

#include "engine/source_passes.h"
#include "filesets/fileset_store.h"
#include "resources/control_ids.h"
#include "ui/dialog_controls.h"
#include "ui/settings_place.h"

namespace vandrel::ui {
namespace {

using filesets::FilesetRecord;
using filesets::SaveOutcome;
using filesets::SaveStatus;

LPARAM TextArgument(const std::string& text) {
  return reinterpret_cast<LPARAM>(text.c_str());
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
  CheckSortButton(dialog, record.sort);
  SetChecked(dialog, IDC_ALIGN, record.align);
  SetChecked(dialog, IDC_FULL_PATH, record.fullPath);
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
  // The name as the store takes it (at most 50 characters), the output as a settings value.
  record.name = ControlText(dialog, IDC_FILESET, filesets::kNameCapacity);
  record.output = ControlText(dialog, IDC_OUTPUT_NAME, filesets::kValueCapacity);
  record.sort = CheckedSortOrder(dialog);
  record.align = IsChecked(dialog, IDC_ALIGN);
  record.fullPath = IsChecked(dialog, IDC_FULL_PATH);
  record.files = ListItems(dialog, IDC_SOURCE_LIST);
  const SaveOutcome outcome = filesets::SaveFilesetRecord(SettingsFilePath(), record);
  if (outcome.message.empty()) return;
  // A file that could not be written: why, on a line of its own below the message.
  const std::string text = outcome.status == SaveStatus::WriteFailed
                               ? outcome.message + "\n" + engine::FailureReason(outcome.error)
                               : outcome.message;
  MessageBox(dialog, text.c_str(), nullptr, MB_OK);
}

}  // namespace vandrel::ui
