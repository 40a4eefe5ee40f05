// The whole-file read: one read sized from fstat, more reads only when the file turns out
// longer (it grew) or a read came back short of the size (past 2 GiB, a signal).
#include "platform/dos/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

namespace vandrel::dos {
namespace {
constexpr int kNoDirectory = -2;   // the directory could not be opened: paths are opened whole
// Descriptors waiting to be closed at most: few enough for every thread of a run to hold its
// run within the usual limit of 1024 open files.
constexpr int kPendingCloses = 32;
}  // namespace

// ---------------------------------------------------------------------------------------------
// FileOpener

FileOpener::FileOpener(FileOpener&& other) noexcept { *this = std::move(other); }

FileOpener& FileOpener::operator=(FileOpener&& other) noexcept {
  if (this != &other) {
    CloseAll();
    directory_ = std::move(other.directory_);
    directoryDescriptor_ = std::exchange(other.directoryDescriptor_, -1);
    std::copy(std::begin(other.pending_), std::end(other.pending_), std::begin(pending_));
    std::fill(std::begin(other.pending_), std::end(other.pending_), PendingRun{});
    pendingCount_ = std::exchange(other.pendingCount_, 0);
    singleCloses_ = std::exchange(other.singleCloses_, 0);
  }
  return *this;
}

FileOpener::~FileOpener() { CloseAll(); }

void FileOpener::CloseAll() {
  ClosePending();
  ForgetDirectory();
  directory_.clear();
}

void FileOpener::ForgetDirectory() {
  if (directoryDescriptor_ >= 0) ::close(directoryDescriptor_);
  directoryDescriptor_ = -1;
}

// Every number of a run came from an open of this opener and is still open: no other
// descriptor can have that number, so closing the range closes only ours.
void FileOpener::ClosePending() {
  for (PendingRun& run : pending_) {
    if (run.first < 0) continue;
    if (::close_range(static_cast<unsigned>(run.first), static_cast<unsigned>(run.last), 0) != 0) {
      for (int descriptor = run.first; descriptor <= run.last; ++descriptor) ::close(descriptor);
    }
    run = PendingRun{};
  }
  pendingCount_ = 0;
}

void FileOpener::Close(int descriptor) {
  if (singleCloses_ > 0) {
    --singleCloses_;
    ::close(descriptor);
    return;
  }
  if (pendingCount_ >= kPendingCloses) ClosePending();
  PendingRun* free = nullptr;
  for (PendingRun& run : pending_) {
    if (run.first < 0) {
      if (free == nullptr) free = &run;
    } else if (descriptor == run.last + 1) {
      run.last = descriptor;
      ++pendingCount_;
      return;
    } else if (descriptor == run.first - 1) {
      run.first = descriptor;
      ++pendingCount_;
      return;
    }
  }
  if (free == nullptr) {   // every run is in use, and this descriptor joins none
    if (pendingCount_ < 2 * kPendingRuns) singleCloses_ = kSingleCloses;
    ClosePending();
    if (singleCloses_ > 0) {
      ::close(descriptor);
      return;
    }
    free = &pending_[0];
  }
  *free = PendingRun{descriptor, descriptor};
  ++pendingCount_;
}

// Descriptors waiting to be closed never make an open fail for want of descriptors.
int FileOpener::OpenOrMakeRoom(int directory, const char* name, int flags) {
  int descriptor = ::openat(directory, name, flags);
  if (descriptor < 0 && (errno == EMFILE || errno == ENFILE) && pendingCount_ > 0) {
    ClosePending();
    descriptor = ::openat(directory, name, flags);
  }
  return descriptor;
}

// The lookup relative to the directory's descriptor ends at the very file that the whole path
// names (the kernel resolves ".." and symbolic links in the directory that the walk reached,
// either way), and fails with the same errno: the directory part is looked up again whenever
// it changes, and a path the kernel would refuse as too long is opened whole. The first file of
// a directory is opened by its path; a second one in a row makes the directory's descriptor.
int FileOpener::Open(const char* path, int flags) {
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == whole.size() || whole.size() >= PATH_MAX) {
    return OpenOrMakeRoom(AT_FDCWD, path, flags);
  }
  const std::string_view directory = whole.substr(0, slash == 0 ? 1 : slash);
  if (directory != directory_) {
    ForgetDirectory();
    directory_.assign(directory);
    return OpenOrMakeRoom(AT_FDCWD, path, flags);
  }
  if (directoryDescriptor_ == -1) {
    directoryDescriptor_ = OpenOrMakeRoom(AT_FDCWD, directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directoryDescriptor_ < 0) directoryDescriptor_ = kNoDirectory;
  }
  if (directoryDescriptor_ == kNoDirectory) return OpenOrMakeRoom(AT_FDCWD, path, flags);
  return OpenOrMakeRoom(directoryDescriptor_, path + slash + 1, flags);
}

// ---------------------------------------------------------------------------------------------
// WholeFileBuffer

void WholeFileBuffer::Reserve(std::size_t size) {
  if (size <= capacity_ && data_) return;
  // A first allocation that most sources fit: each new one maps memory, which stalls the page
  // faults of every other thread of the run.
  constexpr std::size_t kFirstCapacity = 1 << 20;
  std::size_t capacity = std::max({size, capacity_ + capacity_ / 2, kFirstCapacity});
  data_ = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
  capacity_ = capacity;
}

void WholeFileBuffer::Assign(const char* bytes, std::size_t size) {
  Reserve(size);
  if (size > 0) std::memcpy(data_.get(), bytes, size);
  size_ = size;
  std::memset(data_.get() + size_, 0, kSlack);
}

// Reads until the end of the file. The first read asks for one byte more than expected: a file
// of the size fstat gave is then read whole by it, and one that grew since shows it.
bool WholeFileBuffer::ReadDescriptor(int descriptor, std::size_t expectedSize) {
  size_ = 0;
  error_ = 0;
  Reserve(expectedSize + 1);
  for (;;) {
    if (size_ == capacity_) Grow();
    ssize_t got = ::pread(descriptor, data_.get() + size_, capacity_ - size_, static_cast<off_t>(size_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      size_ = 0;
      return false;
    }
    if (got == 0) break;
    size_ += static_cast<std::size_t>(got);
    if (size_ == expectedSize) break;   // all of it, in less than was asked for: the end
  }
  std::memset(data_.get() + size_, 0, kSlack);
  return true;
}

// Reads a pipe or FIFO opened without waiting to its end, at most kMaxPipeBytes. A FIFO reads
// as ended until a writer opens it, so each read waits in poll for bytes or the writer's close.
bool WholeFileBuffer::ReadPipe(int descriptor) {
  size_ = 0;
  error_ = 0;
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error_ = errno;
    return false;
  }
  for (;;) {
    pollfd ready{descriptor, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    if (size_ == capacity_) Grow();
    const std::size_t room = std::min(capacity_ - size_, kMaxPipeBytes + 1 - size_);
    const ssize_t got = ::read(descriptor, data_.get() + size_, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      break;
    }
    if (got == 0) {
      std::memset(data_.get() + size_, 0, kSlack);
      return true;
    }
    size_ += static_cast<std::size_t>(got);
    if (size_ > kMaxPipeBytes) {
      error_ = EFBIG;
      break;
    }
  }
  size_ = 0;
  return false;
}

// Doubles the room, keeping the bytes read so far.
void WholeFileBuffer::Grow() {
  const std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 4096);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

OpenStatus WholeFileBuffer::Read(const char* path, FileIdentity* identity) {
  size_ = 0;
  error_ = 0;
  // O_NONBLOCK changes nothing for a regular file and keeps a FIFO's open from waiting.
  int descriptor = opener_.Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error_ = errno;
    return OpenStatus::Failed;
  }
  struct stat info {};
  OpenStatus status = OpenStatus::Opened;
  if (::fstat(descriptor, &info) != 0) {
    error_ = errno;
    status = OpenStatus::Failed;
  } else {
    if (identity != nullptr) *identity = FileIdentity{info.st_dev, info.st_ino};
    if (S_ISFIFO(info.st_mode) && readsPipes_) {
      if (!ReadPipe(descriptor)) status = OpenStatus::Failed;
    } else if (!S_ISREG(info.st_mode)) {
      error_ = S_ISDIR(info.st_mode) ? EISDIR : 0;
      status = OpenStatus::NotRegular;
    } else if (!ReadDescriptor(descriptor, static_cast<std::size_t>(info.st_size))) {
      status = OpenStatus::Failed;
    }
  }
  opener_.Close(descriptor);
  if (status != OpenStatus::Opened) {
    const int error = error_;
    Assign(nullptr, 0);
    error_ = error;
  }
  return status;
}

}  // namespace vandrel::dos
