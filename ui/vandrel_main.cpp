// The dialog program: opens the display through the FLTK back end, gives its windows the
// program's icon and runs WinMain on it.
// The command line is ignored; without a display the program says so and ends with 1.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/fltk/fltk_backend.h"
#include "platform/win/backend.h"
#include "resources/resources.h"
#include "ui/startup.h"

int main() {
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
