// A main dialog on the dialog model, run by the scripted back end, with its settings file in a
// fresh temporary directory; small readers of the controls' state for the checks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/dialog_model.h"
#include "platform/win/scripted_backend.h"
#include "platform/win/user_input.h"
#include "tests/support/scratch_directory.h"

namespace vandrel::ui::testing {

// What the program gave the open-file dialog, copied at the call.
struct OpenFileRequest {
  HWND owner;
  std::string filter;  // the pairs with their NULs, up to the empty text that ends them
  DWORD filterIndex;
  std::string initialDirectory;
  DWORD flags;
};

// The scripted back end that also keeps each open-file request whole.
class RecordingBackend : public ScriptedBackend {
 public:
  BOOL GetOpenFileName(OPENFILENAME& request) override;
  std::vector<OpenFileRequest> openFileRequests;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the settings file before the dialog opens.
  void WriteSettings(const std::string& text);
  // Opens the main dialog (WM_INITDIALOG, no loop).
  void OpenMainDialog();

  // Appends items without a notification, as a loaded fileset would leave them.
  void AddListItems(const std::vector<std::string>& items);
  void SelectListItems(const std::vector<int>& indices);

  bool Enabled(int id) const;
  bool Checked(int id) const;
  std::string Text(int id) const;
  std::vector<std::string> Items(int id) const;
  std::vector<std::string> SourceItems() const;
  // The four command buttons, in the order Remove file, Remove all, Prototype!, Save.
  std::vector<bool> CommandStates() const;
  HWND Handle() const { return dialog.get(); }

  vandrel::testing::ScratchDirectory scratch;
  const std::filesystem::path& directory = scratch.path();  // the test's own temporary directory
  std::filesystem::path settingsPath;
  RecordingBackend backend;
  std::unique_ptr<Dialog> dialog;
};

}  // namespace vandrel::ui::testing
