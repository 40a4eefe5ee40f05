// The dialog step over the generation core: controls in, message boxes and busy state out.
// Everything else happens in the core, which the batch command runs as well.
#include "ui/run_generation_command.h"

#include <string>
#include <vector>

#include "engine/generation.h"
#include "resources/control_ids.h"

namespace vandrel::ui {
namespace {

using engine::PassMode;
using engine::RunOptions;
using engine::RunReporter;
using engine::RunRequest;
using engine::SortMode;

// The buttons a run disables, in the order it disables and enables them.
constexpr int kBusyButtons[] = {IDC_ADD_FILE, IDC_REMOVE_FILE, IDC_REMOVE_ALL, IDC_PROTOTYPE, IDC_EXIT};

class DialogReporter : public RunReporter {
 public:
  explicit DialogReporter(HWND dialog) : dialog_(dialog) {}

  bool ConfirmOverwrite(const std::string& question) override {
    return MessageBox(dialog_, question.c_str(), "Warning", MB_YESNO) != IDNO;
  }
  void OutputError(const std::string& message) override { MessageBox(dialog_, message.c_str(), nullptr, MB_OK); }
  // The passes' messages have no owner: task-modal, so every window of the program waits.
  void FileError(const std::string& message) override {
    MessageBox(nullptr, message.c_str(), nullptr, MB_TASKMODAL);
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

// The whole text of a control, however long (the output name names a file: never cut).
std::string ReadControlText(HWND dialog, int id) {
  LRESULT length = SendMessage(GetDlgItem(dialog, id), WM_GETTEXTLENGTH, 0, 0);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  int copied = GetDlgItemText(dialog, id, text.data(), static_cast<int>(text.size() + 1));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

std::vector<std::string> ReadSourceList(HWND dialog) {
  std::vector<std::string> entries;
  LRESULT count = SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETCOUNT, 0, 0);
  for (LRESULT index = 0; index < count; ++index) {   // signed: an error value reads nothing
    LRESULT length = SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETTEXTLEN, index, 0);
    std::vector<char> buffer(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
    SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
    entries.emplace_back(buffer.data());
  }
  return entries;
}

RunOptions ReadRunOptions(HWND dialog) {
  RunOptions options;
  options.align = IsDlgButtonChecked(dialog, IDC_ALIGN) != 0;
  options.fullPath = IsDlgButtonChecked(dialog, IDC_FULL_PATH) != 0;
  if (IsDlgButtonChecked(dialog, IDC_SORT_BY_NAME)) options.sort = SortMode::ByName;
  else if (IsDlgButtonChecked(dialog, IDC_SORT_BY_TYPE)) options.sort = SortMode::ByType;
  else options.sort = SortMode::Unsorted;
  return options;
}

}  // namespace

void RunGenerationCommand(HWND dialog) {
  RunRequest request;
  request.outputPath = ReadControlText(dialog, IDC_OUTPUT_NAME);
  request.options = ReadRunOptions(dialog);
  request.sources = ReadSourceList(dialog);
  request.pathStyle = dos::PathStyle::Posix;
  request.passMode = PassMode::TemporaryFile;
  request.jobs = 1;
  request.askBeforeOverwrite = true;
  DialogReporter reporter(dialog);
  engine::RunGeneration(request, reporter);
}

}  // namespace vandrel::ui
