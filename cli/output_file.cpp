// Output files of the batch command on a POSIX file system: the check before the run, the
// comparison with the bytes of the run, and the write, by atomic replacement (shared with the
// settings file) or in place where a rename would do harm.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "filesets/file_replace.h"

namespace vandrel::cli {
namespace {

// The temporary file's name is the target's name and up to 24 characters more; a longer name
// could not be made, so such a file is rewritten in place.
constexpr std::size_t kLongestReplacedName = NAME_MAX - 32;

// How much of an existing output is read at a time to compare it with a run's bytes.
constexpr std::size_t kComparisonBlockSize = 65536;

// True when a rename over the file would do harm or cannot be done (see WriteIfChanged).
bool MustRewriteInPlace(const std::string& path) {
  struct stat link {
  }, file{};
  const bool named = lstat(path.c_str(), &link) == 0;
  const bool exists = stat(path.c_str(), &file) == 0;
  if (named && !exists) return true;  // a dangling link: writing through it makes its target
  if (exists && (!S_ISREG(file.st_mode) || file.st_nlink > 1)) return true;
  const std::string target = exists ? filesets::ResolveLink(path) : path;
  if (std::filesystem::path(target).filename().string().size() > kLongestReplacedName) return true;
  return access(filesets::DirectoryOf(target).c_str(), W_OK | X_OK) != 0;
}

// Truncates and writes the file itself, so that its hard links keep sharing it. On failure,
// errno tells why (the first step that failed).
bool RewriteInPlace(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) return false;
  int error = WriteToStream(file, bytes) ? 0 : errno;
  struct stat info {};
  // Only a regular file has data to flush to the disk: fsync fails on a FIFO or a terminal.
  if (error == 0 && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && fsync(fileno(file)) != 0)
    error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  errno = error;
  return error == 0;
}

// Reads the open file a block at a time against bytes, without a copy of the whole file:
// the output of a run is compared on every run and is mostly unchanged. A difference does not
// end the read, so that a read error still counts as an unreadable file.
FileComparison CompareBlockByBlock(int descriptor, std::string_view bytes) {
  char block[kComparisonBlockSize];
  std::size_t compared = 0;
  bool differs = false;
  for (;;) {
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileComparison::Unreadable;   // a directory, an I/O error
    if (got == 0) break;
    const std::size_t count = static_cast<std::size_t>(got);
    if (!differs) {
      differs = count > bytes.size() - compared ||   // it grew
                std::memcmp(block, bytes.data() + compared, count) != 0;
      compared += count;
    }
  }
  return !differs && compared == bytes.size() ? FileComparison::Equal : FileComparison::Different;
}

}  // namespace

bool WriteToStream(std::FILE* stream, std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

bool OutputMayBeWritten(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return access(path.c_str(), W_OK) == 0;
    errno = EISDIR;
    return false;
  }
  // ENOTDIR: a part of the directory is a file; anything but ENOENT: the place is unusable.
  if (errno != ENOENT) return false;
  const std::string directory = filesets::DirectoryOf(path);
  if (stat(directory.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return access(directory.c_str(), W_OK | X_OK) == 0;
}

FileComparison CompareWithFile(const std::string& path, std::string_view bytes) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileComparison::Missing
                                               : FileComparison::Unreadable;
  }
  // Never read a FIFO or a device: it may block or answer something else each time.
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
    return FileComparison::Unreadable;
  }
  if (static_cast<std::size_t>(info.st_size) != bytes.size()) return FileComparison::Different;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno == ENOENT ? FileComparison::Missing   // it just went away
                           : FileComparison::Unreadable;
  }
  FileComparison result = CompareBlockByBlock(descriptor, bytes);
  const int error = errno;  // a failed read's
  close(descriptor);
  errno = error;
  return result;
}

WriteResult WriteIfChanged(const std::string& path, std::string_view bytes, filesets::FileReplaceSteps* steps) {
  if (CompareWithFile(path, bytes) == FileComparison::Equal) return WriteResult::Unchanged;
  const bool written = MustRewriteInPlace(path) ? RewriteInPlace(path, bytes)
                                                : filesets::ReplaceFileAtomically(path, bytes, steps);
  return written ? WriteResult::Written : WriteResult::Failed;
}

}  // namespace vandrel::cli
