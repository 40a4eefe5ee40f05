// The dialog step over the generation core: controls in, message boxes and busy state out.
// Everything else happens in the core, which the batch command runs as well.
#include "ui/run_generation_command.h"

#include <string>
#include <vector>

#include "engine/generation.h"
#include "resources/control_ids.h"
#include "ui/dialog_controls.h"
#include "ui/startup.h"

namespace vandrel::ui {
namespace {

using engine::PassMode;
using engine::RunOptions;
using engine::RunReporter;
using engine::RunRequest;

// The buttons a run disables, in the order it disables and enables them.
constexpr int kBusyButtons[] = {IDC_ADD_FILE, IDC_REMOVE_FILE, IDC_REMOVE_ALL, IDC_PROTOTYPE, IDC_EXIT};

// The message as it stands, and below it, on a line of its own, why the system refused.
std::string WithReasonLine(const std::string& message, const std::string& reason) {
  if (reason.empty()) return message;
  return message + (!message.empty() && message.back() == '\n' ? "" : "\n") + reason;
}

class DialogReporter : public RunReporter {
 public:
  explicit DialogReporter(HWND dialog) : dialog_(dialog) {}

  bool ConfirmOverwrite(const std::string& question) override {
    return MessageBox(dialog_, question.c_str(), "Warning", MB_YESNO) != IDNO;
  }
  void OutputError(const std::string& message) override { MessageBox(dialog_, message.c_str(), nullptr, MB_OK); }
  void OutputErrorBecause(const std::string& message, const std::string& reason) override {
    OutputError(WithReasonLine(message, reason));
  }
  // The passes' messages have no owner: task-modal, so every window of the program waits.
  void FileError(const std::string& message) override {
    MessageBox(nullptr, message.c_str(), nullptr, MB_TASKMODAL);
  }
  void FileErrorBecause(const std::string& message, const std::string& reason) override {
    FileError(WithReasonLine(message, reason));
  }
  [[noreturn]] void FatalError(const std::string& message) override { FatalAppExit(0, message.c_str()); }
  void BusyChanged(bool busy) override {
    if (busy) SetCursor(LoadCursor(nullptr, IDC_WAIT));
    for (int id : kBusyButtons) EnableWindow(GetDlgItem(dialog_, id), busy ? FALSE : TRUE);
    if (!busy) SetCursor(LoadCursor(nullptr, IDC_ARROW));
  }

 private:
  HWND dialog_;
};

RunOptions ReadRunOptions(HWND dialog) {
  RunOptions options;
  options.align = IsChecked(dialog, IDC_ALIGN);
  options.fullPath = IsChecked(dialog, IDC_FULL_PATH);
  options.sort = CheckedSortMode(dialog);
  return options;
}

}  // namespace

engine::TemporaryFileNames& ProgramTemporaryFileNames() {
  static engine::TemporaryFileNames names;
  return names;
}

void RunGenerationCommand(HWND dialog) {
  RunRequest request;
  request.outputPath = ControlText(dialog, IDC_OUTPUT_NAME);
  request.options = ReadRunOptions(dialog);
  request.sources = ListItems(dialog, IDC_SOURCE_LIST);
  request.pathStyle = dos::PathStyle::Posix;
  request.passMode = PassMode::TemporaryFile;
  request.jobs = 1;
  request.askBeforeOverwrite = true;
  request.fileBuffers = ProgramFileBuffers();
  request.temporaryNames = &ProgramTemporaryFileNames();
  DialogReporter reporter(dialog);
  engine::RunGeneration(request, reporter);
}

}  // namespace vandrel::ui
