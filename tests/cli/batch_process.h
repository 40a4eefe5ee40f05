// Helpers of the end-to-end tests: run the built vandrel-batch in a directory and collect its
// exit code and output, and scratch directories with small files in them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::cli::testing {

struct BatchOutcome {
  int exitCode = -1;  // -1: the program did not end normally
  std::string standardOutput;
  std::string standardError;
};

// Runs vandrel-batch with these arguments in the directory cwd, standard input empty.
BatchOutcome RunBatch(const std::vector<std::string>& arguments, const std::filesystem::path& cwd);
// The same with a copy of the program placed elsewhere (it finds its settings file beside it).
BatchOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& cwd);

// Where the built vandrel-batch is.
std::filesystem::path BatchProgram();

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// A fresh directory under the system's temporary directory, removed with all it holds.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vandrel::cli::testing
