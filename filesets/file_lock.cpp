// flock(2) locks on the lock file beside the settings file and on the settings file itself,
// waited for in the kernel's queue for a bounded time and checked against renames: see
// file_lock.h.
#include "filesets/file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <thread>

namespace vandrel::filesets {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;  // never wait on a FIFO or device
constexpr std::chrono::milliseconds kLongestPause{20};   // between two tries of a lock

// For the whole process: set once at start (VANDREL_LOCK_TIMEOUT), it holds for every lock a run takes,
// however deep in the fileset or output code the lock is taken.
std::atomic<long long> lockWaitMilliseconds{kLockWait.count()};

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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

// Takes away the directories made for the lock file, innermost first, while they are empty.
void RemoveMadeDirectories(const std::string& path, const std::string& outermost) {
  if (outermost.empty()) return;
  for (std::string directory = DirectoryOf(path); rmdir(directory.c_str()) == 0 && directory != outermost;
       directory = DirectoryOf(directory)) {
  }
}

enum class LockResult {
  Locked,
  Unsupported,   // a file system without locks: the transaction goes on unlocked, as before locks
  TimedOut,
};

// The signal that ends a wait for a lock: sent by a timer of the waiting thread's own to that
// thread alone. Its handler does nothing; it is installed without SA_RESTART, so that the
// blocking flock returns EINTR. A real-time signal of its own, so that SIGALRM keeps its
// meaning for whoever uses alarm().
int WakeSignal() { return SIGRTMAX - 1; }
// After the deadline the timer fires again at this interval, so that a signal that came just
// before flock began to block cannot leave the wait without an end.
constexpr long kWakeRepeatNanoseconds = 5'000'000;

void IgnoreWakeSignal(int) {}

bool InstallWakeHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = IgnoreWakeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: the wait is interrupted
    return sigaction(WakeSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

// A timer that sends the wake signal to the calling thread at the deadline and every few
// milliseconds after it, until it is destroyed; the signal is unblocked in the thread meanwhile.
class WakeTimer {
 public:
  explicit WakeTimer(Clock::time_point deadline) {
    if (!InstallWakeHandler()) return;
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = gettid();   // glibc names the field only so (no sigev_notify_thread_id)
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    const auto left = std::max<Clock::duration>(deadline - Clock::now(), std::chrono::nanoseconds(1));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    struct itimerspec when {};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    when.it_interval.tv_nsec = kWakeRepeatNanoseconds;
    if (timer_settime(timer_, 0, &when, nullptr) != 0) {
      timer_delete(timer_);
      armed_ = false;
      return;
    }
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, &savedMask_);
  }
  ~WakeTimer() {
    if (!armed_) return;
    timer_delete(timer_);
    // A signal sent before the delete is taken here, by the handler that does nothing.
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;
  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  sigset_t savedMask_{};
  bool armed_ = false;
};

// How one try of a lock goes: it returns at once, or it blocks in the kernel's queue of waiters.
enum class LockTry { AtOnce, Queued };

// Takes a lock through tryLock(how) (true when taken; false with errno EWOULDBLOCK or EACCES
// when another holds it): at once when it is free; else waits in the kernel's queue of waiters
// for it (tryLock(LockTry::Queued) blocks), which serves waiters as the lock is given up instead of
// leaving them to catch it free by chance, until the deadline ends the wait. Polls where no
// timer can be had.
template <class TryLock>
LockResult WaitFor(TryLock tryLock, Clock::time_point deadline) {
  auto heldByAnother = [] { return errno == EWOULDBLOCK || errno == EACCES || errno == EINTR; };
  if (tryLock(LockTry::AtOnce)) return LockResult::Locked;
  if (!heldByAnother()) return LockResult::Unsupported;
  WakeTimer timer(deadline);
  if (!timer.armed()) {
    for (std::chrono::milliseconds pause{1};; pause = std::min(pause * 2, kLongestPause)) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return LockResult::TimedOut;
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      if (tryLock(LockTry::AtOnce)) return LockResult::Locked;
      if (!heldByAnother()) return LockResult::Unsupported;
    }
  }
  for (;;) {
    if (tryLock(LockTry::Queued)) return LockResult::Locked;
    if (errno != EINTR) return LockResult::Unsupported;
    if (Clock::now() >= deadline) return LockResult::TimedOut;
  }
}

LockResult LockBefore(int fd, int operation, Clock::time_point deadline) {
  return WaitFor(
      [&](LockTry how) { return flock(fd, operation | (how == LockTry::Queued ? 0 : LOCK_NB)) == 0; },
      deadline);
}

// The lock of one byte of the lock file (an open file description's lock, apart from its flock).
struct flock ByteLock(short type, off_t offset) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  return lock;
}

LockResult LockByteBefore(int fd, off_t offset, Clock::time_point deadline) {
  struct flock lock = ByteLock(F_WRLCK, offset);
  return WaitFor(
      [&](LockTry how) {
        return fcntl(fd, how == LockTry::Queued ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
      },
      deadline);
}

void UnlockByte(int fd, off_t offset) {
  struct flock lock = ByteLock(F_UNLCK, offset);
  fcntl(fd, F_OFD_SETLK, &lock);
}

// The queue of writers in the lock file: its first 8 bytes count the tickets given, under the
// lock of byte 0; the writer of ticket t holds the lock of byte kFirstTurn + t % kTurns from
// its ticket to the end of its transaction (its descriptor's close, or its death).
constexpr off_t kTicketGuard = 0;
constexpr off_t kFirstTurn = off_t{1} << 20;
constexpr std::uint64_t kTurns = std::uint64_t{1} << 20;

off_t TurnByte(std::uint64_t ticket) { return kFirstTurn + static_cast<off_t>(ticket % kTurns); }

// Writers take their turns in the order they came: a ticket, then a wait for the writer of the
// ticket before to end (the lock of its byte given up). So the one that saved last waits behind
// every writer already waiting, however quickly it comes back. Unsupported where the lock file
// takes no byte locks or may not be written: the flock alone then, as before.
LockResult TakeTurn(int fd, Clock::time_point deadline) {
  const LockResult guarded = LockByteBefore(fd, kTicketGuard, deadline);
  if (guarded != LockResult::Locked) return guarded;
  std::uint64_t ticket = 0;
  if (pread(fd, &ticket, sizeof ticket, 0) != static_cast<ssize_t>(sizeof ticket)) ticket = 0;
  const std::uint64_t next = ticket + 1;
  struct flock mine = ByteLock(F_WRLCK, TurnByte(ticket));
  const bool queued = pwrite(fd, &next, sizeof next, 0) == static_cast<ssize_t>(sizeof next) &&
                      fcntl(fd, F_OFD_SETLK, &mine) == 0;
  UnlockByte(fd, kTicketGuard);
  if (!queued) return LockResult::Unsupported;
  const off_t before = TurnByte(ticket + kTurns - 1);
  const LockResult turn = LockByteBefore(fd, before, deadline);
  if (turn == LockResult::Locked) UnlockByte(fd, before);
  return turn;
}

int OperationOf(LockMode mode) { return mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH; }

}  // namespace

std::chrono::milliseconds LockWait() { return std::chrono::milliseconds(lockWaitMilliseconds.load()); }
void SetLockWait(std::chrono::milliseconds wait) { lockWaitMilliseconds = wait.count(); }

LockedFile::LockedFile(const std::string& path, LockMode mode) : path_(path) {
  Open(mode, Clock::now() + LockWait());
}

LockedFile::~LockedFile() { Release(); }

void LockedFile::Open(LockMode mode, Clock::time_point deadline) {
  const std::string directory = DirectoryOf(path_);
  if (mode == LockMode::Exclusive) {
    // The lock file is made with the settings directory, as the first save makes both.
    madeDirectory_ = OutermostMissingDirectory(path_);
    if (!MakeDirectories(directory)) madeDirectory_.clear();
  }
  directory_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0 && errno == EACCES) directory_ = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!LockFileBeside(mode, deadline)) {
    timedOut_ = true;
    return;
  }
  if (LockSettingsFile(mode, deadline) && mode == LockMode::Exclusive && lockFd_ >= 0) {
    // The settings file's own lock now keeps every other transaction out. Giving the lock file
    // up at once lets the next writer queue on the settings file, and leaves the ones after it
    // waiting for the lock file: a writer that has just saved joins them there, instead of
    // taking the lock again before the writers it woke have run.
    close(lockFd_);
    lockFd_ = -1;
  }
}

bool LockedFile::LockFileBeside(LockMode mode, Clock::time_point deadline) {
  if (directory_ < 0) return true;   // nothing beside it to lock: the settings file's lock serves
  const std::string name = dos::BaseNameOf(path_) + kLockFileSuffix;
  for (;;) {
    madeLockFile_ = false;
    int fd = -1;
    if (mode == LockMode::Exclusive) {
      fd = openat(directory_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
      madeLockFile_ = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = openat(directory_, name.c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags);
    }
    const bool writable = fd >= 0;   // a writer's, open for writing: it queues in the file
    // Another user's lock file, or a reader's: flock needs no right to write.
    if (fd < 0) fd = openat(directory_, name.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
    if (fd < 0) return true;   // none there, none to be made (no new file in the directory)
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      madeLockFile_ = false;
      return true;
    }
    if ((writable && TakeTurn(fd, deadline) == LockResult::TimedOut) ||
        LockBefore(fd, OperationOf(mode), deadline) == LockResult::TimedOut) {
      close(fd);
      return false;
    }
    struct stat named {};
    if (fstatat(directory_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened)) {
      lockFd_ = fd;
      return true;
    }
    close(fd);   // taken away while this waited: lock the one that is there now
  }
}

bool LockedFile::LockSettingsFile(LockMode mode, Clock::time_point deadline) {
  for (;;) {
    // A writer opens for writing where it may: some file systems (NFS) lock a file exclusively
    // only through a descriptor open for writing.
    int fd = mode == LockMode::Exclusive ? open(path_.c_str(), O_RDWR | kOpenFlags) : -1;
    if (fd < 0) fd = open(path_.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) {
      openError_ = errno;   // ENOENT: a first save, guarded by the lock file
      return false;
    }
    fd_ = fd;
    struct stat opened {};
    if (fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) return false;  // Read says why
    const LockResult result = LockBefore(fd_, OperationOf(mode), deadline);
    if (result == LockResult::TimedOut) {
      close(fd_);
      fd_ = -1;
      timedOut_ = true;
      return false;
    }
    struct stat named {};
    if (stat(path_.c_str(), &named) == 0 && SameFile(named, opened)) return result == LockResult::Locked;
    // Replaced (or removed) while this waited: the name leads to another file now.
    close(fd_);
    fd_ = -1;
  }
}

FileContents LockedFile::Read() {
  FileContents contents;
  if (timedOut_) {
    contents.status = ReadStatus::Failed;
    contents.error = EWOULDBLOCK;
    return contents;
  }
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

void LockedFile::Release(bool keepMadeFiles) {
  if (madeLockFile_ && !keepMadeFiles && directory_ >= 0) {
    // Whoever waits for it finds the name gone and starts again; one that took it since this
    // writer gave it up is still kept apart by the settings file's own lock.
    const std::string name = dos::BaseNameOf(path_) + kLockFileSuffix;
    if (unlinkat(directory_, name.c_str(), 0) == 0) RemoveMadeDirectories(path_, madeDirectory_);
  }
  madeLockFile_ = false;
  madeDirectory_.clear();
  for (int* fd : {&fd_, &lockFd_, &directory_}) {
    if (*fd >= 0) close(*fd);   // a lock goes with the last descriptor of its open file
    *fd = -1;
  }
}

}  // namespace vandrel::filesets
