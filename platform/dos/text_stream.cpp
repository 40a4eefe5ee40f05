// DOS text mode streams: the reading side removes CRs and stops at Ctrl-Z chunk by chunk, so
// that Get() and ReadLine() only copy bytes; the writing side expands LF while buffering.
#include "platform/dos/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrel::dos {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes every CR from [begin, end) in place; returns the new end. Branch-free: in DOS text a
// CR stands in every line, too often for a branch to be predicted.
char* RemoveCarriageReturns(char* begin, char* end) {
  char* write = static_cast<char*>(std::memchr(begin, '\r', end - begin));
  if (write == nullptr) return end;
  for (char* read = write + 1; read != end; ++read) {
    char c = *read;
    *write = c;
    write += (c != '\r');
  }
  return write;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TextReader

TextReader::~TextReader() { Close(); }

void TextReader::UseBuffer(char* buffer, std::size_t bufferSize) {
  if (bufferSize == 0) bufferSize = kDefaultStreamBufferSize;
  if (buffer == nullptr) {
    ownBuffer_ = std::make_unique<char[]>(bufferSize);
    buffer = ownBuffer_.get();
  }
  buffer_ = buffer;
  bufferSize_ = bufferSize;
  next_ = end_ = buffer_;
  ended_ = failed_ = false;
}

OpenStatus TextReader::Open(const char* path, char* buffer, std::size_t bufferSize) {
  Close();
  // Look before opening: opening a FIFO or a device can block or have effects of its own.
  struct stat before {};
  if (::stat(path, &before) != 0) return OpenStatus::Failed;
  if (!S_ISREG(before.st_mode)) return OpenStatus::NotRegular;
  int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return OpenStatus::Failed;
  // The name may have been replaced between the two looks: check what was opened.
  struct stat opened {};
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(before, opened)) {
    ::close(descriptor);
    return OpenStatus::NotRegular;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  descriptor_ = descriptor;
  UseBuffer(buffer, bufferSize);
  return OpenStatus::Opened;
}

bool TextReader::Adopt(int descriptor, char* buffer, std::size_t bufferSize) {
  Close();
  if (descriptor < 0) return false;
  if (::lseek(descriptor, 0, SEEK_SET) != 0) {
    ::close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  UseBuffer(buffer, bufferSize);
  return true;
}

bool TextReader::Refill() {
  while (!ended_) {
    ssize_t got = ::read(descriptor_, buffer_, bufferSize_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed_ = got < 0;   // a read error counts as the end of the text, but is remembered
      ended_ = true;
      break;
    }
    char* end = buffer_ + got;
    if (char* ctrlZ = static_cast<char*>(std::memchr(buffer_, kCtrlZ, got))) {
      end = ctrlZ;
      ended_ = true;
    }
    end = RemoveCarriageReturns(buffer_, end);
    next_ = buffer_;
    end_ = end;
    if (next_ != end_) return true;
  }
  next_ = end_ = buffer_;
  return false;
}

std::size_t TextReader::ReadLine(char* destination, std::size_t limit) {
  std::size_t count = 0;
  while (count + 1 < limit) {
    if (next_ == end_ && !Refill()) break;
    std::size_t wanted = std::min<std::size_t>(limit - 1 - count, end_ - next_);
    const char* lineFeed = static_cast<const char*>(std::memchr(next_, '\n', wanted));
    std::size_t taken = lineFeed ? static_cast<std::size_t>(lineFeed - next_) + 1 : wanted;
    std::memcpy(destination + count, next_, taken);
    next_ += taken;
    count += taken;
    if (lineFeed) break;
  }
  if (count > 0) destination[count] = '\0';
  return count;
}

void TextReader::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  next_ = end_ = buffer_;
}

// ---------------------------------------------------------------------------------------------
// TextWriter

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Create(const char* path, CreateMode mode, char* buffer, std::size_t bufferSize) {
  Close();
  int flags = (mode == CreateMode::Exclusive)
                  ? O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC   // read back by pass 2
                  : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  int descriptor = ::open(path, flags, 0666);
  if (descriptor < 0) return false;
  if (bufferSize == 0) bufferSize = kDefaultStreamBufferSize;
  if (buffer == nullptr) {
    ownBuffer_ = std::make_unique<char[]>(bufferSize);
    buffer = ownBuffer_.get();
  }
  descriptor_ = descriptor;
  buffer_ = next_ = buffer;
  limit_ = buffer + bufferSize;
  failed_ = false;
  return true;
}

void TextWriter::Write(const char* text, std::size_t length) {
  // Each byte takes at most two places (LF becomes CR LF); branch-free, since a line feed
  // comes every few dozen bytes.
  while (length > 0) {
    if (limit_ - next_ < 2) Drain();
    std::size_t chunk = std::min<std::size_t>(length, static_cast<std::size_t>(limit_ - next_) / 2);
    char* out = next_;
    for (const char* end = text + chunk; text != end; ++text) {
      char c = *text;
      *out = '\r';
      out += (c == '\n');
      *out++ = c;
    }
    next_ = out;
    length -= chunk;
  }
}

void TextWriter::Drain() {
  const char* from = buffer_;
  while (from != next_ && !failed_) {
    ssize_t done = ::write(descriptor_, from, next_ - from);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      failed_ = true;
      break;
    }
    from += done;
  }
  next_ = buffer_;   // after a failure the rest is dropped: the file is reported as failed
}

bool TextWriter::Flush() {
  if (descriptor_ < 0) return !failed_;
  if (next_ != buffer_) Drain();
  return !failed_;
}

bool TextWriter::Close() {
  if (descriptor_ < 0) return !failed_;
  Flush();
  if (::close(descriptor_) != 0) failed_ = true;
  descriptor_ = -1;
  return !failed_;
}

int TextWriter::Release() {
  if (descriptor_ < 0) return -1;
  if (!Flush() || ::lseek(descriptor_, 0, SEEK_SET) != 0) {
    ::close(descriptor_);
    descriptor_ = -1;
    failed_ = true;
    return -1;
  }
  int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

}  // namespace vandrel::dos
