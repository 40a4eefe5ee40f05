// vandrel-batch: prototypes from C files for builds and scripts, on the console back end.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "filesets/file_lock.h"
#include "platform/win/backend.h"

namespace {

// VANDREL_LOCK_TIMEOUT: how many seconds to wait for the settings file's lock (a decimal number
// above 0 and at most a day); anything else leaves the 10 seconds.
void TakeLockTimeoutFromEnvironment() {
  const char* text = std::getenv("VANDREL_LOCK_TIMEOUT");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) return;
  vandrel::filesets::SetLockWait(std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000))));
}

}  // namespace

int main(int argc, char** argv) {
  SetConsoleProgramName(vandrel::cli::kProgramName);
  TakeLockTimeoutFromEnvironment();
  return vandrel::cli::RunBatchCommand(argc, argv);
}
