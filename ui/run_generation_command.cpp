// The dialog step over the generation core: controls in, message boxes and busy state out.
// Everything else happens in the core, which the batch command runs as well.
#include "ui/run_generation_command.h"

#include <string>
#include <vector>

#include "engine/generation.h"
#include "platform/dos/file_replace.h"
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

using Clock = std::chrono::steady_clock;

RunProgressTiming progressTiming;

// The dialog whose title says more than its own caption, and that caption.
struct TitleState {
  HWND dialog = nullptr;
  std::string caption;
};
TitleState title;

constexpr const char* kTitleSeparator = " \u2013 ";   // an en dash between blanks

void ShowInTitle(HWND dialog, const std::string& text) {
  if (title.dialog != dialog) {
    char caption[256];
    GetWindowText(dialog, caption, static_cast<int>(sizeof caption));
    title = {dialog, caption};
  }
  SetWindowText(dialog, (title.caption + kTitleSeparator + text).c_str());
}

// Told after each source: now and then it looks at the waiting input (Escape and the close
// request stop the run) and, once the run has taken long, shows how far it is in the title.
class DialogProgress : public engine::RunProgress {
 public:
  explicit DialogProgress(HWND dialog) : dialog_(dialog), start_(Clock::now()), lastPoll_(start_) {}

  bool SourcesDone(std::size_t done, std::size_t total) override {
    const Clock::time_point now = Clock::now();
    if (now - lastPoll_ < progressTiming.pollEvery && done != total) return true;
    lastPoll_ = now;
    if (now - start_ >= progressTiming.showAfter) {
      ShowInTitle(dialog_, std::to_string(done) + " of " + std::to_string(total) + " files");
    }
    return PollStopRequest(dialog_) == FALSE;
  }

 private:
  HWND dialog_;
  Clock::time_point start_;
  Clock::time_point lastPoll_;
};

std::string GroupedCount(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ' ');
  return digits;
}

RunOptions ReadRunOptions(HWND dialog) {
  RunOptions options;
  options.align = IsChecked(dialog, IDC_ALIGN);
  options.fullPath = IsChecked(dialog, IDC_FULL_PATH);
  options.sort = CheckedSortMode(dialog);
  return options;
}

}  // namespace

void SetRunProgressTiming(const RunProgressTiming& timing) { progressTiming = timing; }

void ForgetRunTitle(HWND dialog) {
  if (title.dialog != dialog) return;
  title.dialog = nullptr;
  char shown[256];
  GetWindowText(dialog, shown, static_cast<int>(sizeof shown));
  if (title.caption != shown) SetWindowText(dialog, title.caption.c_str());
}

std::string RunResultTitle(std::size_t prototypes, const std::string& outputPath) {
  return GroupedCount(prototypes) + (prototypes == 1 ? " prototype" : " prototypes") + " written to " +
         dos::BaseNameOf(outputPath);
}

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
  DialogProgress progress(dialog);
  request.progress = &progress;
  const engine::RunResult result = engine::RunGeneration(request, reporter);
  if (result.outputWritten) {
    ShowInTitle(dialog, RunResultTitle(result.prototypes, request.outputPath));
  } else {
    ForgetRunTitle(dialog);
  }
}

}  // namespace vandrel::ui
