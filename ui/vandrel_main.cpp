// The dialog program: answers --help and --version, else opens the display through the FLTK
// back end, gives its windows the program's icon and runs WinMain on it.
// Every other argument is ignored; without a display the program says so and ends with 1.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/fltk/fltk_backend.h"
#include "platform/win/backend.h"
#include "resources/resources.h"
#include "ui/startup.h"

namespace {

// 0 when the whole text reached standard output (a full disk or a closed pipe gives 1).
int PrintText(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1; }

}  // namespace

int main(int argc, char** argv) {
  using vandrel::ui::StartRequest;
  switch (vandrel::ui::ReadCommandLine(argc, argv)) {
    case StartRequest::ShowHelp: return PrintText(vandrel::ui::HelpText());
    case StartRequest::ShowVersion: return PrintText(vandrel::ui::VersionText());
    case StartRequest::RunDialog: break;
  }
  std::string whyNot;
  std::unique_ptr<WinBackend> backend = CreateFltkBackend(&whyNot);
  if (!backend) {
    std::fprintf(stderr, "vandrel: cannot open the display: %s\n", whyNot.c_str());
    return 1;
  }
  SetWindowIcon(FindIcon(&kVandrelResources, "VANDRELICON"));
  InstallWinBackend(backend.get());
  const int exitCode = WinMain(&kVandrelResources, nullptr, "", 0);
  InstallWinBackend(nullptr);
  return exitCode;
}
