// flock(2) locks on the settings file, checked against renames: see file_lock.h.
#include "filesets/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vandrel::filesets {
namespace {

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;  // never wait on a FIFO or device

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The outermost of the directories that path's parents lack; empty when all are there.
std::string OutermostMissingDirectory(const std::string& path) {
  std::string missing;
  for (std::string directory = DirectoryOf(path); !Exists(directory); directory = DirectoryOf(directory)) {
    missing = directory;
    if (DirectoryOf(directory) == directory) break;
  }
  return missing;
}

// A new empty file in place of a missing one (its directories made), so that a first save has
// something to lock.
int CreateEmptyFile(const std::string& path) {
  if (!MakeDirectories(DirectoryOf(path))) return -1;
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
}

// Takes away the directories that CreateEmptyFile made, innermost first, while they are empty.
void RemoveMadeDirectories(const std::string& path, const std::string& outermost) {
  if (outermost.empty()) return;
  for (std::string directory = DirectoryOf(path); rmdir(directory.c_str()) == 0 && directory != outermost;
       directory = DirectoryOf(directory)) {
  }
}

}  // namespace

LockedFile::LockedFile(const std::string& path, LockMode mode) : path_(path) { Open(mode); }

LockedFile::~LockedFile() { Release(); }

void LockedFile::Open(LockMode mode) {
  for (;;) {
    created_ = false;
    // A writer opens for writing where it may: some file systems (NFS) lock a file exclusively
    // only through a descriptor open for writing.
    int fd = mode == LockMode::Exclusive ? open(path_.c_str(), O_RDWR | kOpenFlags) : -1;
    if (fd < 0) fd = open(path_.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0 && errno == ENOENT && mode == LockMode::Exclusive) {
      madeDirectory_ = OutermostMissingDirectory(path_);
      fd = CreateEmptyFile(path_);
      created_ = fd >= 0;
      // EEXIST: another writer made it first (lock that one), or a dangling symbolic link, which
      // has nothing to lock: its replacement puts a file in the link's place.
      if (fd < 0 && errno == EEXIST && !IsSymbolicLink(path_)) continue;
      if (fd < 0 && errno == EEXIST) errno = ENOENT;
    }
    if (fd < 0) {
      openError_ = errno;
      return;
    }
    fd_ = fd;
    struct stat opened {};
    if (fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) return;  // Read says why
    const int operation = mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH;
    // A file system without locks leaves the transaction unlocked, as it was before locks.
    while (flock(fd_, operation) != 0 && errno == EINTR) {
    }
    struct stat named {};
    if (stat(path_.c_str(), &named) == 0 && SameFile(named, opened)) return;
    // Replaced (or removed) while this waited: the name leads to another file now.
    close(fd_);
    fd_ = -1;
  }
}

FileContents LockedFile::Read() {
  FileContents contents;
  if (fd_ < 0) {
    contents.status = openError_ == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    contents.error = openError_;
    return contents;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    contents.status = ReadStatus::Failed;
    contents.error = S_ISDIR(info.st_mode) ? EISDIR : 0;
    return contents;
  }
  contents.status = ReadStatus::Read;
  contents.bytes.reserve(static_cast<std::size_t>(info.st_size));  // read into one buffer, never grown by copies
  char chunk[65536];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(fd_, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      contents.status = ReadStatus::Failed;  // an I/O error
      contents.error = errno;
      contents.bytes.clear();
      break;
    }
    if (got == 0) break;
    contents.bytes.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
  return contents;
}

bool LockedFile::MustRewriteInPlace() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const std::string target = ResolveLink(path_);
  return access(DirectoryOf(target).c_str(), W_OK | X_OK) != 0 && access(target.c_str(), W_OK) == 0;
}

void LockedFile::Release(bool keepCreatedFile) {
  if (fd_ < 0) return;
  struct stat named {}, opened {};
  // Still the empty file this lock made, so nobody has written it: it goes, as if never made.
  if (created_ && !keepCreatedFile && stat(path_.c_str(), &named) == 0 && fstat(fd_, &opened) == 0 &&
      SameFile(named, opened) && named.st_size == 0 && unlink(path_.c_str()) == 0) {
    RemoveMadeDirectories(path_, madeDirectory_);
  }
  close(fd_);  // the lock goes with the last descriptor of this open file
  fd_ = -1;
  created_ = false;
}

}  // namespace vandrel::filesets
