#include "platform/dos/argument_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vandrel::dos {
namespace {

// The bytes of the open file up to limit; a file holding more is "too large", before more
// than limit + 1 bytes are read. Read straight into the text: a regular file in one read of
// its size and a byte more (expected), a pipe (no size to look at first) in growing pieces.
ArgumentFileContents ReadAtMost(int fd, std::size_t limit, std::size_t expected) {
  constexpr std::size_t kPiece = 65536;
  std::string bytes;
  std::size_t size = 0;
  while (size <= limit) {
    if (bytes.size() == size) bytes.resize(std::min(std::max(size + kPiece, expected + 1), limit + 1));
    const ssize_t got = read(fd, bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {std::nullopt, std::strerror(errno)};
    if (got == 0) {
      bytes.resize(size);
      return {std::move(bytes), std::string()};
    }
    size += static_cast<std::size_t>(got);
  }
  return {std::nullopt, "too large"};
}

// Where the descriptor came from: a named file must be a regular file or a pipe (a device
// could answer forever); standard input is read whatever it is, as the caller chose it.
enum class OpenedAs { NamedFile, StandardInput };

ArgumentFileContents ReadOpenArgumentFile(int fd, OpenedAs openedAs) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return {std::nullopt, std::strerror(errno)};
  if (S_ISDIR(info.st_mode)) return {std::nullopt, std::strerror(EISDIR)};
  if (openedAs == OpenedAs::NamedFile && !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return {std::nullopt, "not a regular file or pipe"};
  }
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kArgumentFileLimit) {
    return {std::nullopt, "too large"};
  }
  return ReadAtMost(fd, kArgumentFileLimit, S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0);
}

}  // namespace

ArgumentFileContents ReadArgumentFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, std::strerror(errno)};
  ArgumentFileContents contents = ReadOpenArgumentFile(fd, OpenedAs::NamedFile);
  close(fd);
  return contents;
}

ArgumentFileContents ReadFileList(const std::string& path) {
  if (path == "-") return ReadOpenArgumentFile(STDIN_FILENO, OpenedAs::StandardInput);
  return ReadArgumentFile(path);
}

}  // namespace vandrel::dos
