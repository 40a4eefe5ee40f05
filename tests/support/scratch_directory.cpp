// Scratch directories and whole-file bytes for the tests.
#include "tests/support/scratch_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vandrel::testing {

// By now the members are set in declaration order: the directory exists and previous_ holds the
// old current directory, read before this change.
WorkingScratchDirectory::WorkingScratchDirectory() { std::filesystem::current_path(path_); }

WorkingScratchDirectory::~WorkingScratchDirectory() {
  std::error_code ignored;
  // Runs before directory_ is destroyed, so the process has left the directory when it is removed.
  // The error_code form keeps the destructor from throwing.
  std::filesystem::current_path(previous_, ignored);
}

std::vector<std::string> WorkingScratchDirectory::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern then holds the
  // real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Tests take write permission away to provoke errors: give it back so that all can go.
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added before increment steps into the directory, which needs them. Symlinks are
    // skipped because permissions would follow them to a target that may lie outside.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The walk yields only entries below path_, not path_ itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return *bytes;
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Small writes stay in the stream's buffer; flushing here brings a failure to light, which the
  // destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vandrel::testing
