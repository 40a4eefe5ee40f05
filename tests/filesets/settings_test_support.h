// Helpers of the fileset tests: a fresh directory per test, whole-file reads and writes, and
// fixture settings files.
#pragma once

#include <string>

namespace vandrel::filesets::testing {

// A new directory under the system's temporary directory, removed with its contents at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);  // empty when missing
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::string FixtureText(const std::string& name);  // tests/fixtures/settings/<name>
int FileCountIn(const std::string& directory);

}  // namespace vandrel::filesets::testing
