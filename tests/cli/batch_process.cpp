// Runs the built vandrel-batch as a child process (fork, chdir, exec), its standard output
// and error going to files that are read back once it has ended.
#include "tests/cli/batch_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace vandrel::cli::testing {
namespace {

int OpenForChild(const std::filesystem::path& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

[[noreturn]] void ExecInChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& cwd, int out, int err) {
  int in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // In a cross build the program runs in the emulator that runs the tests (its words split at
  // "|"): the kernel here cannot run it itself.
  std::vector<std::string> emulator;
  for (std::string_view rest = VANDREL_BATCH_EMULATOR; !rest.empty();) {
    const std::size_t bar = std::min(rest.find('|'), rest.size());
    emulator.emplace_back(rest.substr(0, bar));
    rest.remove_prefix(std::min(bar + 1, rest.size()));
  }
  std::vector<char*> argv;
  for (std::string& word : emulator) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (emulator.empty()) execv(program.c_str(), argv.data());
  else execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

std::filesystem::path BatchProgram() { return VANDREL_BATCH_PATH; }

BatchOutcome RunBatch(const std::vector<std::string>& arguments, const std::filesystem::path& cwd) {
  return RunProgram(BatchProgram(), arguments, cwd);
}

BatchOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& cwd) {
  ScratchDirectory capture;
  int out = OpenForChild(capture / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
  int err = OpenForChild(capture / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
  pid_t child = fork();
  if (child == 0) ExecInChild(program, arguments, cwd, out, err);
  close(out);
  close(err);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) throw std::runtime_error("cannot run vandrel-batch");
  BatchOutcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.standardOutput = ReadBytes(capture / "stdout");
  outcome.standardError = ReadBytes(capture / "stderr");
  return outcome;
}

}  // namespace vandrel::cli::testing
