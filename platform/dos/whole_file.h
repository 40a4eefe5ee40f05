// Reading a whole file into memory in as few system calls as a regular file allows: open
// (non-blocking, so that a FIFO or a device is never waited on), fstat, one read of its size
// and one byte more, close. The file's device and inode come with it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "platform/dos/text_stream.h"

namespace vandrel::dos {

// Which file a descriptor had open: equal for two names of one file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A buffer that keeps its memory from file to file (one per thread): the bytes of the last
// file read, with kSlack readable bytes behind them that are no part of them.
class WholeFileBuffer {
 public:
  // Bytes behind the text that a pass may load (never use): searches load sixteen at a time.
  static constexpr std::size_t kSlack = 64;

  const char* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }

  // Reads the file at path (OpenStatus::NotRegular for anything but a regular file, which is
  // opened without waiting and not read). identity, when given, gets the opened file's
  // device and inode whenever it could be opened, whatever it is.
  OpenStatus Read(const char* path, FileIdentity* identity = nullptr);
  // Reads an open descriptor from its current offset to the end (the descriptor stays open).
  bool ReadDescriptor(int descriptor, std::size_t expectedSize);

  // Why the last Read or ReadDescriptor failed: its errno (EISDIR for a directory), or 0 for a
  // file that is not regular and no directory.
  int Error() const { return error_; }

  // For callers that have the bytes already (tests, the fuzzer).
  void Assign(const char* bytes, std::size_t size);

 private:
  void Reserve(std::size_t size);   // room for size bytes and the slack; keeps none of the text
  void Grow();

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;        // bytes of text the allocation holds besides the slack
  std::size_t size_ = 0;
  int error_ = 0;
};

}  // namespace vandrel::dos
