// Whole-file replacement: a temporary file beside the target made and renamed through the
// directory's descriptor, or the file rewritten in place where no new file can be made.
#include "platform/dos/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::dos {
namespace {

constexpr int kMostLinksFollowed = 40;   // as the kernel's own limit
constexpr int kTemporaryNameAttempts = 100;

// The temporary files beside a target: ".vandrel-" and 16 hexadecimal digits of a random
// number, ".tmp". Each is held under an exclusive flock lock from its making to its rename or
// removal, so that one nobody holds is a leftover of a run that was killed.
constexpr std::string_view kTemporaryPrefix = ".vandrel-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

// Random bits for a name: the kernel's, or where it gives none, the clock, the process and a
// counter mixed (names then stay unique, if no longer unguessable).
std::uint64_t RandomNumber() {
  std::uint64_t number = 0;
  if (getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number)) return number;
  static std::atomic<std::uint64_t> counter{0};
  number = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
  number ^= number >> 31;
  return number * 0xBF58476D1CE4E5B9ull;
}

std::string RandomTemporaryName() {
  char digits[kTemporaryDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(RandomNumber()));
  return std::string(kTemporaryPrefix) + digits + std::string(kTemporarySuffix);
}

// Keeps errno across a cleanup step.
class SavedErrno {
 public:
  SavedErrno() : error_(errno) {}
  ~SavedErrno() { errno = error_; }

 private:
  int error_;
};

int OpenDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be searched and written but not read still takes new files.
  if (fd < 0 && errno == EACCES) fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// Gives the new file the old one's owner and group where this process may (root may; another
// user may keep a group of theirs), then its permission bits (after the owner: a change of
// owner clears the set-id bits).
bool TakeOverOwnerAndMode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Not permitted, or ids the file system cannot hold: the file stays this user's.
    }
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// A FIFO is opened without waiting for a reader: with none the open fails at once (EPIPE:
// nothing reads it) instead of blocking the run for ever. Its writes then wait as usual.
int OpenFifoForWriting(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO) errno = EPIPE;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    SavedErrno keep;
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A file that holds the lock from the moment it has a name: true when the name still leads to
// the file locked (a run that cleans up leftovers may have taken a name away just before).
bool LockedUnderName(int directory, const std::string& name, int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Where the kernel makes unnamed files and a process may name one: its descriptor is linked
// through /proc/self/fd (or, with the right to, through the descriptor itself).
bool UnnamedFilesCanBeNamed() { return access("/proc/self/fd", X_OK) == 0 || geteuid() == 0; }

bool LinkUnnamed(int fd, int directory, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size()) return false;
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  for (char c : name.substr(kTemporaryPrefix.size(), kTemporaryDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool RemoveIfLeftover(int directory, const std::string& name) {
  const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  bool removed = false;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      LockedUnderName(directory, name, fd)) {
    removed = unlinkat(directory, name.c_str(), 0) == 0;
  }
  close(fd);
  return removed;
}

int RemoveLeftoverTemporaryFiles(int directory) {
  const int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;   // a directory that may not be read: nothing to be found in it
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return 0;
  }
  std::vector<std::string> found;
  while (const dirent* entry = readdir(entries)) {
    if (IsTemporaryFileName(entry->d_name)) found.emplace_back(entry->d_name);
  }
  closedir(entries);
  int removed = 0;
  for (const std::string& name : found) removed += RemoveIfLeftover(directory, name) ? 1 : 0;
  return removed;
}

void LeftoverSweep::Once(int directory) {
  struct stat info {};
  if (fstat(directory, &info) != 0) return;
  const std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(swept_.begin(), swept_.end(), identity) != swept_.end()) return;
    swept_.push_back(identity);
  }
  RemoveLeftoverTemporaryFiles(directory);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MayFollowLink(uid_t follower, const LinkPlace& link) {
  if (link.owner == follower) return true;
  if ((link.directoryMode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.directoryOwner == link.owner;
}

std::optional<std::string> FollowLinks(const std::string& path, uid_t follower) {
  std::string current = path;
  for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    struct stat directory {};
    if (stat(DirectoryOf(current).c_str(), &directory) != 0) return path;
    if (!MayFollowLink(follower, LinkPlace{info.st_uid, directory.st_mode, directory.st_uid})) {
      errno = EACCES;
      return std::nullopt;
    }
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    std::string next(target.data(), static_cast<std::size_t>(length));
    // A relative target is relative to the link's own directory.
    if (next.empty() || next[0] != '/') next = DirectoryOf(current) + "/" + next;
    current = std::move(next);
  }
  return path;   // a loop: the replacement then fails on it as an open would
}

bool MakeDirectories(const std::string& directory) {
  struct stat info {};
  if (stat(directory.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::string parent = DirectoryOf(directory);
  if (parent != directory && !MakeDirectories(parent)) return false;
  return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

bool FileReplaceSteps::WriteAndFlush(int fd, std::string_view bytes) {
  return WriteAll(fd, bytes) && fsync(fd) == 0;
}

bool FileReplaceSteps::Rename(int directory, const std::string& from, const std::string& to) {
  return renameat(directory, from.c_str(), directory, to.c_str()) == 0;
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Begin(const std::string& path, const ReplaceOptions& options) {
  Abandon();
  static FileReplaceSteps realSteps;
  steps_ = options.steps != nullptr ? options.steps : &realSteps;
  const std::optional<std::string> followed = FollowLinks(path, geteuid());
  if (!followed) return false;   // EACCES: a link the kernel would not follow either
  const std::string& target = *followed;
  targetName_ = BaseNameOf(target);
  if (targetName_.empty()) {   // "" or "dir/": no file to name
    errno = path.empty() ? ENOENT : EISDIR;
    return false;
  }
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a FIFO is written as it stands: no rename could put a file in its place.
    way_ = ReplaceWay::Streamed;
    fd_ = S_ISFIFO(old.st_mode) ? OpenFifoForWriting(target)
                                : open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  if (exists) {
    // The file must allow writing: its directory allowing a new file is not enough. The
    // descriptor serves a rewrite in place.
    fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A program being run cannot be opened for writing (its permission already checked), but
    // may still be replaced.
    if (fd_ < 0 && errno != ETXTBSY) return false;
  }
  const std::string directory = DirectoryOf(target);
  if (options.makeDirectory && !MakeDirectories(directory)) {
    SavedErrno keep;
    CloseAll();
    return false;
  }
  directory_ = OpenDirectory(directory);
  if (directory_ < 0) {
    SavedErrno keep;
    CloseAll();
    return false;
  }
  if (options.sweep != nullptr) {
    options.sweep->Once(directory_);
  } else {
    RemoveLeftoverTemporaryFiles(directory_);
  }
  const int temporary = MakeTemporary(options.unnamedTemporary);
  if (temporary < 0) {
    temporaryName_.clear();
    if (exists && fd_ >= 0 && (errno == EACCES || errno == EPERM)) {
      way_ = ReplaceWay::InPlace;   // the file may be written, its directory takes no new file
      return true;
    }
    SavedErrno keep;
    CloseAll();
    return false;
  }
  way_ = ReplaceWay::Atomic;
  if (fd_ >= 0) close(fd_);
  fd_ = temporary;
  if (exists && !TakeOverOwnerAndMode(fd_, old)) {
    SavedErrno keep;
    Abandon();
    return false;
  }
  return true;
}

// The new file: unnamed where the file system makes such files (a kill leaves nothing then),
// else under a random name, locked from the start. -1 (errno telling why) when the directory
// takes no new file.
int FileReplacement::MakeTemporary(bool unnamed) {
  if (unnamed && UnnamedFilesCanBeNamed()) {
    const int fd = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {   // held once it is given a name
        unnamed_ = true;
        return fd;
      }
      close(fd);
    }
    // No unnamed files here (a file system without them, an old kernel): a named one.
  }
  // A short name, whatever the target's: the directory's descriptor takes any path's place.
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporaryName_ = RandomTemporaryName();
    const int fd = openat(directory_, temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    if (LockedUnderName(directory_, temporaryName_, fd)) return fd;
    close(fd);   // taken away at once by a run cleaning up: another name
  }
  SavedErrno keep;
  temporaryName_.clear();
  return -1;
}

bool FileReplacement::Finish(std::string_view bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  switch (way_) {
    case ReplaceWay::Atomic:
      if (!steps_->WriteAndFlush(fd_, bytes)) {
        SavedErrno keep;
        Abandon();
        return false;
      }
      return PutInPlace();
    case ReplaceWay::InPlace: return RewriteExisting(bytes);
    case ReplaceWay::Streamed: return WriteStream(bytes);
  }
  return false;
}

bool FileReplacement::FinishWritten() {
  if (way_ != ReplaceWay::Atomic || fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (fsync(fd_) != 0) {
    SavedErrno keep;
    Abandon();
    return false;
  }
  return PutInPlace();
}

bool FileReplacement::PutInPlace() {
  if (unnamed_) {
    // A name only now, to be renamed over the target at once: a kill before this left nothing.
    for (int attempt = 0; attempt < kTemporaryNameAttempts && temporaryName_.empty(); ++attempt) {
      const std::string name = RandomTemporaryName();
      if (LinkUnnamed(fd_, directory_, name)) {
        temporaryName_ = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (temporaryName_.empty()) {
      SavedErrno keep;
      Abandon();
      return false;
    }
  }
  // The lock stays with a second descriptor of the file until the rename is done, so that no
  // run takes the named file for a leftover; the first one's close still reports a late write
  // error before the file is put in place.
  const int holder = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  const bool closed = close(fd_) == 0;
  fd_ = holder;
  if (holder < 0 || !closed || !steps_->Rename(directory_, temporaryName_, targetName_)) {
    SavedErrno keep;
    Abandon();
    return false;
  }
  temporaryName_.clear();
  fsync(directory_);   // best effort: the rename is done either way (an O_PATH one cannot)
  CloseAll();
  return true;
}

bool FileReplacement::RewriteExisting(std::string_view bytes) {
  const off_t length = static_cast<off_t>(bytes.size());
  // Every block of the new length first, so that a full disk (or a file size limit) fails
  // before a byte of the old file is overwritten. posix_fallocate returns its error.
  int error = length > 0 ? posix_fallocate(fd_, 0, length) : 0;
  if (error == EOPNOTSUPP || error == EINVAL) error = 0;   // no reservation on this file system
  if (error == 0 && !steps_->WriteAndFlush(fd_, bytes)) error = errno != 0 ? errno : EIO;
  // A shorter file loses its old end only once the new bytes are on the disk.
  if (error == 0 && (ftruncate(fd_, length) != 0 || fsync(fd_) != 0)) error = errno;
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  CloseAll();
  errno = error;
  return error == 0;
}

bool FileReplacement::WriteStream(std::string_view bytes) {
  int error = WriteAll(fd_, bytes) ? 0 : errno;
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  CloseAll();
  errno = error;
  return error == 0;
}

void FileReplacement::Abandon() {
  SavedErrno keep;
  // Removed while still locked, so that no other run takes the name for a leftover meanwhile.
  if (!temporaryName_.empty() && directory_ >= 0) unlinkat(directory_, temporaryName_.c_str(), 0);
  temporaryName_.clear();
  unnamed_ = false;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  CloseAll();
}

void FileReplacement::CloseAll() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (directory_ >= 0) close(directory_);
  directory_ = -1;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  FileReplacement replacement;
  return replacement.Begin(path, options) && replacement.Finish(bytes);
}

}  // namespace vandrel::dos
