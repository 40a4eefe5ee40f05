// Runs the built vandrel-batch as a child process (fork, chdir, exec), its standard output
// and error going to files that are read back once it has ended.
#include "tests/cli/batch_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vandrel::cli::testing {
namespace {

// Starts a program with its own arguments and working directory, then turns its end into an exit
// code and two byte strings. RunBatch hands its call on to RunProgram, which opens both capture
// files before fork, so that a failed open throws while there is still one process. The child
// leaves by execv or _exit, and a failed setup or exec reaches the caller as exit code 126 or 127.
int OpenForChild(const std::filesystem::path& path, int flags) {
  // O_CLOEXEC drops these descriptors at exec, while their dup2 copies on 1 and 2 stay open.
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

[[noreturn]] void ExecInChild(const std::vector<std::string>& command, const std::filesystem::path& cwd, int out,
                              int err) {
  int in = open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// In a cross build the tests run in an emulator, and so must the programs built with them: the
// kernel here runs neither. The emulator's words, split at "|"; none in a native build.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
  for (std::string_view rest = VANDREL_BATCH_EMULATOR; !rest.empty();) {
    const std::size_t bar = std::min(rest.find('|'), rest.size());
    words.emplace_back(rest.substr(0, bar));
    rest.remove_prefix(std::min(bar + 1, rest.size()));
  }
  return words;
}

// The machine an ELF file is built for (its e_machine), or -1 for anything else.
int ElfMachine(const std::filesystem::path& path) {
  unsigned char header[20] = {};
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, "\x7F" "ELF", 4) != 0) return -1;
  return header[5] == 1 ? header[18] | header[19] << 8 : header[18] << 8 | header[19];   // by its byte order
}

// The command that runs program with arguments. Under an emulator, a program of the tests'
// own machine (the batch command or a copy of it) is started through the emulator; a tool of
// this machine (sh, timeout, setpriv) is started itself, and each mention of the batch command
// in its arguments names instead a launcher script that starts it through the emulator.
std::vector<std::string> CommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = EmulatorWords();
  const bool emulated = !command.empty();
  const bool ownMachine = emulated && ElfMachine(program) == ElfMachine("/proc/self/exe");
  if (emulated && !ownMachine) command.clear();
  command.push_back(program.string());
  const std::string batch = BatchProgram().string();
  for (std::string argument : arguments) {
    if (emulated && !ownMachine) {
      for (std::size_t at = argument.find(batch); at != std::string::npos; at = argument.find(batch, at + 1)) {
        argument.replace(at, batch.size(), VANDREL_BATCH_LAUNCHER);
      }
    }
    command.push_back(std::move(argument));
  }
  return command;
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
  const std::vector<std::string> command = CommandLine(program, arguments);
  pid_t child = fork();
  if (child == 0) ExecInChild(command, cwd, out, err);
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
