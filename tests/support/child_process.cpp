/*
 * Forks a child, runs the given body there and turns its wait status into a plain result, so that
 * lowered rights or limits end with the child. Limits on file size are set by the process they
 * apply to, so a body calls for them itself.
 */
#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace vandrel::testing {

ChildEnd RunInChildProcess(const std::function<int()>& body) {
  ChildEnd end;
  const pid_t child = fork();
  if (child < 0) return end;
  // _exit leaves out exit handlers and the flushing of stdio buffers copied from the parent. Only
  // the low 8 bits of the result arrive: 256 reads as 0.
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child) return end;
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.killed = WIFSIGNALED(status);
  return end;
}

int RunInChildWhereNewFiles(bool newFiles, const std::function<int()>& body) {
  const bool asNobody = geteuid() == 0;
  chmod(".", asNobody ? (newFiles ? 0777 : 0755) : (newFiles ? 0700 : 0555));
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The user id goes last: once it is dropped, the process may no longer change its groups.
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    if ((access(".", W_OK) == 0) != newFiles) _exit(78);
    _exit(body());
  }
  int status = 0;
  const bool waited = waitpid(child, &status, 0) == child;
  chmod(".", 0700);
  return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LimitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit drops too, so an unprivileged process cannot raise it again.
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace vandrel::testing
