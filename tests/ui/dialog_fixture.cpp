// The main dialog test fixture.
#include "tests/ui/dialog_fixture.h"

#include <cstdlib>
#include <fstream>

#include "ui/settings_place.h"
#include "resources/control_ids.h"
#include "resources/resources.h"
#include "ui/main_dialog.h"

namespace vandrel::ui::testing {

BOOL RecordingBackend::GetOpenFileName(OPENFILENAME& request) {
  std::string filter;
  // An empty text ends the list, so "A\0*.c\0\0" is kept as "A\0*.c\0"; a null filter gives an
  // empty string.
  for (const char* pair = request.lpstrFilter; pair != nullptr && *pair != '\0';) {
    const std::string text(pair);
    filter += text + '\0';
    pair += text.size() + 1;
  }
  // Recorded before the base class handles the request, so it holds what the caller passed.
  // "(none)" tells a null initial directory from an empty one.
  openFileRequests.push_back({request.hwndOwner, filter, request.nFilterIndex,
                              request.lpstrInitialDir != nullptr ? request.lpstrInitialDir : "(none)",
                              request.Flags});
  return ScriptedBackend::GetOpenFileName(request);
}

void DialogTest::SetUp() {
  settingsPath = directory / "vandrel.INI";
  SetSettingsFilePath(settingsPath.string());
  // The back end is a member of the fixture, so TearDown must uninstall it before it goes.
  InstallWinBackend(&backend);
  ForgetScreenSize();
}

void DialogTest::TearDown() {
  // The dialog is destroyed while its back end is still installed.
  dialog.reset();
  InstallWinBackend(nullptr);
}

void DialogTest::WriteSettings(const std::string& text) {
  std::ofstream(settingsPath, std::ios::binary) << text;
}

void DialogTest::OpenMainDialog() {
  dialog = OpenDialogForTest(&kVandrelResources, "VandrelDlg", VandrelDlg);
  // This returns from the helper only; when called from SetUp, Google Test then skips the test
  // body.
  ASSERT_NE(dialog, nullptr);
}

void DialogTest::AddListItems(const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    SendDlgItemMessage(Handle(), IDC_SOURCE_LIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(item.c_str()));
  }
}

void DialogTest::SelectListItems(const std::vector<int>& indices) {
  for (int index : indices) user_input::ToggleListItem(*dialog, IDC_SOURCE_LIST, index);
}

bool DialogTest::Enabled(int id) const { return IsWindowEnabled(GetDlgItem(Handle(), id)) != 0; }

bool DialogTest::Checked(int id) const { return IsDlgButtonChecked(Handle(), id) != 0; }

// Find's result is used unchecked: id must name a control of the open dialog.
std::string DialogTest::Text(int id) const { return dialog->Find(id)->text; }

std::vector<std::string> DialogTest::Items(int id) const { return dialog->Find(id)->items; }

std::vector<std::string> DialogTest::SourceItems() const { return Items(IDC_SOURCE_LIST); }

std::vector<bool> DialogTest::CommandStates() const {
  return {Enabled(IDC_REMOVE_FILE), Enabled(IDC_REMOVE_ALL), Enabled(IDC_PROTOTYPE), Enabled(IDC_SAVE)};
}

}  // namespace vandrel::ui::testing
