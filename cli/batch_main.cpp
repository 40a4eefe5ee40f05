// vandrel-batch: prototypes from C files for builds and scripts, on the console back end.
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "platform/win/backend.h"

int main(int argc, char** argv) {
  SetConsoleProgramName(vandrel::cli::kProgramName);
  return vandrel::cli::RunBatchCommand(argc, argv);
}
