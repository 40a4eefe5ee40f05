// File helpers of the fileset tests; each test gets a scratch directory of its own, so tests
// never share a settings file.
#include "settings_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace vandrel::filesets::testing {

std::string ReadBytes(const std::string& path) {
  return vandrel::testing::ReadFileBytes(path).value_or(std::string());
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::string FixtureText(const std::string& name) {
  const std::string path = std::string(VANDREL_FIXTURES) + "/settings/" + name;
  if (!FileExists(path)) throw std::runtime_error("missing fixture " + path);
  return ReadBytes(path);
}

int FileCountIn(const std::string& directory) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

}  // namespace vandrel::filesets::testing
