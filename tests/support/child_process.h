// Running part of a test in a child process: for what the test's own process must not meet (a
// kill in the middle of a write, a limit on the size of files).
#pragma once

#include <sys/resource.h>

#include <functional>

namespace vandrel::testing {

// How a child process ended.
struct ChildEnd {
  bool exited = false;   // by _exit: code holds its status
  int code = -1;
  bool killed = false;   // by a signal
};

// Runs body in a forked child, whose exit status is what body returns, and waits for it.
ChildEnd RunInChildProcess(const std::function<int()>& body);

// Runs body in a child process for which the current directory takes new files or not
// (newFiles): a user's process gets it at mode 0700 or 0555; root, whom modes do not stop,
// becomes nobody, for whom the directory (root's) is at 0777 or 0755. The child's exit code,
// or -1; 77 where root cannot become nobody. The directory is at 0700 again afterwards.
int RunInChildWhereNewFiles(bool newFiles, const std::function<int()>& body);

// For the rest of this process, a write past bytes fails with EFBIG (instead of raising
// SIGXFSZ), as a full disk fails it. False when the limit cannot be set.
bool LimitFileSize(rlim_t bytes);

}  // namespace vandrel::testing
