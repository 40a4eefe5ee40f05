/*
 * Runs a test body in a forked child and turns its wait status into a ChildEnd; a failed fork or
 * wait leaves the defaults.
 */
#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace vandrel::testing {

ChildEnd RunInChildProcess(const std::function<int()>& body) {
  ChildEnd end;
  const pid_t child = fork();
  if (child < 0) return end;
  // _exit skips the atexit handlers and stdio buffers copied from the parent.
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child) return end;
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.killed = WIFSIGNALED(status);
  return end;
}

bool LimitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace vandrel::testing
