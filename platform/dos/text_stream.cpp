// DOS text mode streams: the reading side removes CRs and stops at Ctrl-Z chunk by chunk, so
// that Get() and ReadLine() only copy bytes; the writing side expands LF while buffering.
#include "platform/dos/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/dos/byte_search.h"

namespace vandrel::dos {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Branch-free: in DOS text a CR stands in every line, too often for a branch to be predicted.
char* CopyWithoutCarriageReturns(const char* begin, const char* end, char* out) {
  const char* cr = static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
  if (cr == nullptr) cr = end;   // most sources: nothing to drop
  if (out != begin) std::memcpy(out, begin, static_cast<std::size_t>(cr - begin));
  char* write = out + (cr - begin);
  for (const char* read = cr; read < end; ++read) {
    const char c = *read;
    *write = c;
    write += (c != '\r');
  }
  return write;
}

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
  next_ = end_ = rawEnd_ = buffer_;
  ended_ = failed_ = false;
}

OpenStatus TextReader::Open(const char* path, char* buffer, std::size_t bufferSize) {
  Close();
  error_ = 0;
  // Look before opening: opening a FIFO or a device can block or have effects of its own.
  struct stat before {};
  if (::stat(path, &before) != 0) {
    error_ = errno;
    return OpenStatus::Failed;
  }
  if (!S_ISREG(before.st_mode)) {
    error_ = S_ISDIR(before.st_mode) ? EISDIR : 0;
    return OpenStatus::NotRegular;
  }
  int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error_ = errno;
    return OpenStatus::Failed;
  }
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
  error_ = descriptor < 0 ? EBADF : 0;
  if (descriptor < 0) return false;
  if (::lseek(descriptor, 0, SEEK_SET) != 0) {
    error_ = errno;
    ::close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  UseBuffer(buffer, bufferSize);
  return true;
}

// The next chunk of the file as read, cut at a Ctrl-Z; its CRs are still in it. False at the
// end of the text.
bool TextReader::ReadChunk() {
  next_ = end_ = rawEnd_ = buffer_;
  while (!ended_) {
    ssize_t got = ::read(descriptor_, buffer_, bufferSize_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed_ = got < 0;   // a read error counts as the end of the text, but is remembered
      if (failed_) error_ = errno;
      ended_ = true;
      break;
    }
    rawEnd_ = buffer_ + got;
    if (char* ctrlZ = static_cast<char*>(std::memchr(buffer_, kCtrlZ, got))) {
      rawEnd_ = ctrlZ;
      ended_ = true;
    }
    if (rawEnd_ != buffer_) return true;
  }
  return false;
}

bool TextReader::Refill() {
  do {
    end_ = rawEnd_ = CopyWithoutCarriageReturns(end_, rawEnd_, end_);
    if (next_ != end_) return true;
  } while (ReadChunk());
  return false;
}

// Lines take their bytes from the chunk as read and drop each CR on the way, so a chunk read
// for lines is never compacted: in the temporary file every line holds a CR.
std::size_t TextReader::ReadLine(char* destination, std::size_t limit) {
  std::size_t count = 0;
  while (count + 1 < limit) {
    if (next_ == rawEnd_ && !ReadChunk()) break;
    std::size_t wanted = std::min<std::size_t>(limit - 1 - count, rawEnd_ - next_);
    std::size_t readable = static_cast<std::size_t>(buffer_ + bufferSize_ - next_);
    std::size_t plain = FindFirstOf<'\n', '\r'>(std::string_view(next_, wanted), readable);
    std::memcpy(destination + count, next_, plain);
    next_ += plain;
    count += plain;
    if (plain == wanted) continue;
    if (*next_ == '\r') {
      ++next_;   // dropped wherever it stands; mostly right in front of the line's LF
      if (next_ == rawEnd_ || *next_ != '\n') continue;
    }
    ++next_;
    destination[count++] = '\n';
    break;
  }
  end_ = std::max(end_, next_);   // what lies behind next_ is handed out
  if (count > 0) destination[count] = '\0';
  return count;
}

void TextReader::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  next_ = end_ = rawEnd_ = buffer_;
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
  written_ = 0;
  failed_ = false;
  error_ = 0;
  return true;
}

void TextWriter::Write(const char* text, std::size_t length) {
  // Line by line: the bytes up to a LF are copied as they stand, the LF goes out as CR LF.
  while (length > 0) {
    if (next_ == limit_) Drain();
    std::size_t span = std::min<std::size_t>(length, limit_ - next_);
    std::size_t plain = FindFirstOf<'\n'>(std::string_view(text, span));
    std::memcpy(next_, text, plain);
    next_ += plain;
    text += plain;
    length -= plain;
    if (plain < span) {
      PutRaw('\r');
      PutRaw('\n');
      ++text;
      --length;
    }
  }
}

void TextWriter::Fail() {
  if (!failed_) error_ = errno;
  failed_ = true;
}

void TextWriter::WriteThrough(const char* bytes, std::size_t length) {
  if (next_ != buffer_) Drain();
  WriteOut(bytes, length);
}

void TextWriter::WriteOut(const char* bytes, std::size_t length) {
  const char* const end = bytes + length;
  while (bytes != end && !failed_) {
    ssize_t done = ::write(descriptor_, bytes, static_cast<std::size_t>(end - bytes));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;   // nothing written and no error: the device is full
      Fail();
      break;
    }
    bytes += done;
    written_ += static_cast<std::size_t>(done);
  }
}

void TextWriter::Drain() {
  WriteOut(buffer_, static_cast<std::size_t>(next_ - buffer_));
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
  if (::close(descriptor_) != 0) Fail();
  descriptor_ = -1;
  return !failed_;
}

int TextWriter::Release() {
  if (descriptor_ < 0) return -1;
  if (!Flush()) {
    Fail();
    ::close(descriptor_);
    descriptor_ = -1;
    return -1;
  }
  int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

}  // namespace vandrel::dos
