// Whole-file reading and atomic replacement of the settings file on a POSIX file system:
// temporary file beside the target, flushed, renamed over it.
#include "filesets/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace vandrel::filesets {
namespace {

// A new, exclusive temporary file beside the target. Returns its descriptor, or -1. A name
// taken (by a file left over, or by another replacement under way) moves on to the next one.
int CreateTemporaryFile(const std::string& target, std::string* temporaryPath) {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    *temporaryPath =
        target + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    const int fd = open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void FlushDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename is done either way
  close(fd);
}

}  // namespace

bool MakeDirectories(const std::string& directory) {
  struct stat info;
  if (stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string parent = DirectoryOf(directory);
  if (parent != directory && !MakeDirectories(parent)) return false;
  return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that a symbolic link names is the one replaced, so the link stays a link.
std::string ResolveLink(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool FileReplaceSteps::WriteAndFlush(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return fsync(fd) == 0;
}

bool FileReplaceSteps::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

bool ReplaceThroughTemporaryFile(const std::string& path, const std::function<bool(int fd)>& write,
                                 FileReplaceSteps& steps) {
  const std::string target = ResolveLink(path);
  const std::string directory = DirectoryOf(target);
  if (!MakeDirectories(directory)) return false;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return false;
  std::string temporaryPath;
  const int fd = CreateTemporaryFile(target, &temporaryPath);
  if (fd < 0) return false;
  bool done = !exists || fchmod(fd, old.st_mode & 07777) == 0;
  done = done && write(fd);
  done = (close(fd) == 0) && done;
  done = done && steps.Rename(temporaryPath, target);
  if (!done) {
    const int error = errno;  // the failed step's, for the caller's message
    unlink(temporaryPath.c_str());
    errno = error;
    return false;
  }
  FlushDirectory(directory);
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileReplaceSteps* steps) {
  FileReplaceSteps realSteps;
  if (steps == nullptr) steps = &realSteps;
  return ReplaceThroughTemporaryFile(path, [&](int fd) { return steps->WriteAndFlush(fd, bytes); }, *steps);
}

bool ReplaceFileAtomicallyBy(const std::string& path, const std::function<bool(int fd)>& write) {
  FileReplaceSteps realSteps;
  return ReplaceThroughTemporaryFile(path, [&](int fd) { return write(fd) && fsync(fd) == 0; }, realSteps);
}

bool RewriteFileInPlace(const std::string& path, std::string_view bytes, FileReplaceSteps* steps) {
  FileReplaceSteps realSteps;
  if (steps == nullptr) steps = &realSteps;
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t length = static_cast<off_t>(bytes.size());
  // posix_fallocate returns its error instead of setting errno.
  int error = length > 0 ? posix_fallocate(fd, 0, length) : 0;
  if (error == 0 && !steps->WriteAndFlush(fd, bytes)) error = errno != 0 ? errno : EIO;
  // A shorter file loses its old end only once the new bytes are on the disk.
  if (error == 0 && (ftruncate(fd, length) != 0 || fsync(fd) != 0)) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  errno = error;
  return error == 0;
}

}  // namespace vandrel::filesets
