// The whole-file read: one read sized from fstat, more reads only when the file turns out
// longer (it grew) or a read came back short of the size (past 2 GiB, a signal).
#include "platform/dos/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vandrel::dos {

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
    ssize_t got = ::read(descriptor, data_.get() + size_, capacity_ - size_);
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
  int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    if (!S_ISREG(info.st_mode)) {
      error_ = S_ISDIR(info.st_mode) ? EISDIR : 0;
      status = OpenStatus::NotRegular;
    } else if (!ReadDescriptor(descriptor, static_cast<std::size_t>(info.st_size))) {
      status = OpenStatus::Failed;
    }
  }
  ::close(descriptor);
  if (status != OpenStatus::Opened) {
    const int error = error_;
    Assign(nullptr, 0);
    error_ = error;
  }
  return status;
}

}  // namespace vandrel::dos
