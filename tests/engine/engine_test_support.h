// Helpers of the engine tests: a scratch directory to work in, whole-file reads and writes, and
// a reporter that records what a run tells its user.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/generation.h"
#include "engine/prototype_record.h"
#include "tests/support/scratch_directory.h"

namespace vandrel::engine::testing {

// A fresh scratch directory that becomes the current one (the temporary file lands there) for
// the object's life; removed with everything in it afterwards.
using ScratchDirectory = vandrel::testing::WorkingScratchDirectory;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  vandrel::testing::WriteBytes(path, bytes);
}
inline std::optional<std::string> ReadFile(const std::string& path) {
  return vandrel::testing::ReadFileBytes(path);
}

struct FatalRunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Records every call as one line ("FileError Unable to open x\n" keeps its line feed).
class RecordingReporter : public RunReporter {
 public:
  std::deque<bool> overwriteAnswers;   // empty: yes
  std::vector<std::string> calls;

  bool ConfirmOverwrite(const std::string& question) override;
  void OutputError(const std::string& message) override;
  void FileError(const std::string& message) override;
  [[noreturn]] void FatalError(const std::string& message) override;
  void BusyChanged(bool busy) override;
  std::vector<std::string> FileErrors() const;
};

std::vector<std::string> TextsOf(const std::vector<PrototypeRecord>& records);

// bytes with control and non-ASCII bytes as \xNN, for failure messages.
std::string PrintableBytes(const std::string& bytes);

// Files under temporary names that other runs have in use: each made and held under its lock
// for the life of the object.
class HeldFiles {
 public:
  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  ~HeldFiles();
  // Makes the file (bytes) and takes its lock; false when it cannot.
  bool Hold(const std::string& name, const std::string& bytes = "");
  // Every temporary name; false where the process may not open that many files (the caller
  // then skips).
  bool HoldEveryTemporaryName();

 private:
  std::vector<int> descriptors_;
};

}  // namespace vandrel::engine::testing
