// Runs killed at points of their work: whatever temporary file a killed run leaves (the
// temporary file of the two passes in the current directory, the new output beside the old
// one) is removed by the next run, which writes the output as if nothing had happened.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "batch_process.h"

namespace vandrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::BatchOutcome;
using testing::BatchProgram;
using testing::ReadBytes;
using testing::RunBatch;
using testing::ScratchDirectory;
using testing::WriteBytes;

// The emulator's words of a cross build (one process with the program: a kill reaches both).
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
  const std::string joined = VANDREL_BATCH_EMULATOR;
  for (std::size_t start = 0; start < joined.size();) {
    const std::size_t bar = joined.find('|', start);
    const std::size_t end = bar == std::string::npos ? joined.size() : bar;
    if (end > start) words.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Starts vandrel-batch in cwd (its output thrown away), kills it with SIGKILL after delay, and
// waits for it; true when the kill came before it ended by itself.
bool RunAndKill(const std::vector<std::string>& arguments, const fs::path& cwd, std::chrono::microseconds delay) {
  std::vector<std::string> words = EmulatorWords();
  words.push_back(BatchProgram().string());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(120);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) return false;
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

// Our temporary files in a directory: the passes' "Proto%03d.$$$" and the outputs' ".vandrel-*".
std::vector<std::string> TemporaryFilesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with("Proto") && name.ends_with(".$$$")) || name.starts_with(".vandrel-")) names.push_back(name);
  }
  return names;
}

// Kills at delays spread over a whole run, in both pass modes: after each, the next run exits 0,
// writes the same output as a run never killed, and leaves no temporary file of ours.
TEST(KilledRuns, leave_nothing_that_the_next_run_does_not_remove) {
  ScratchDirectory dir;
  fs::create_directory(dir / "out");
  std::vector<std::string> sources;
  std::string text;
  for (int f = 0; f < 60; ++f) text += "int function_" + std::to_string(f) + "(int a, char *b)\n{\n\treturn a;\n}\n";
  for (int i = 0; i < 200; ++i) {
    sources.push_back("s" + std::to_string(i) + ".c");
    WriteBytes(dir / sources.back(), text);
  }
  for (const bool temporaryFile : {true, false}) {
    std::vector<std::string> arguments = {"-j1", "-o", "out/proto.h"};
    if (temporaryFile) arguments.push_back("--temp-file");
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunBatch(arguments, dir.path()).exitCode, 0);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const std::string expected = ReadBytes(dir / "out/proto.h");
    fs::remove(dir / "out/proto.h");
    int killed = 0;
    for (int k = 0; k < 24; ++k) {
      // A changed output as well as a new one: both are written through a new file beside it.
      if (k % 2 == 1) WriteBytes(dir / "out/proto.h", "old\r\n");
      killed += RunAndKill(arguments, dir.path(), runTime * k / 20) ? 1 : 0;
      const BatchOutcome next = RunBatch(arguments, dir.path());
      EXPECT_EQ(next.exitCode, 0) << next.standardError;
      EXPECT_EQ(ReadBytes(dir / "out/proto.h"), expected);
      EXPECT_EQ(TemporaryFilesIn(dir.path()), std::vector<std::string>{}) << temporaryFile << " kill " << k;
      EXPECT_EQ(TemporaryFilesIn(dir / "out"), std::vector<std::string>{}) << temporaryFile << " kill " << k;
      fs::remove(dir / "out/proto.h");
    }
    EXPECT_GT(killed, 0) << "no kill came before the run's end";
  }
}

}  // namespace
}  // namespace vandrel::cli
