// Helpers shared by the test suites: a scratch directory per test, and whole-file reads and
// writes of exact bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::testing {

// A new directory under the system's temporary directory, removed with all it holds when the
// object goes (read-only files and directories in it included).
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A scratch directory that is the current one for the object's life (a temporary file or a
// relative name lands there); the previous current directory comes back afterwards.
class WorkingScratchDirectory {
 public:
  WorkingScratchDirectory();
  ~WorkingScratchDirectory();
  WorkingScratchDirectory(const WorkingScratchDirectory&) = delete;
  WorkingScratchDirectory& operator=(const WorkingScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  // Names of the files in it, sorted.
  std::vector<std::string> Files() const;

 private:
  ScratchDirectory directory_;
  std::string path_ = directory_.path().string();
  std::filesystem::path previous_ = std::filesystem::current_path();
};

// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// The file's bytes; throws when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Creates or truncates the file with exactly these bytes; throws on failure.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vandrel::testing
