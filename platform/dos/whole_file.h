// Reading a whole file into memory in as few system calls as a regular file allows: open
// (non-blocking, so that a FIFO or a device is never waited on), fstat, one read of its size
// and one byte more, close. The file's device and inode come with it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/dos/byte_search.h"
#include "platform/dos/text_stream.h"

namespace vandrel::dos {

// Which file a descriptor had open: equal for two names of one file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Opens the files of a run one after another with as little kernel work per file as the
// results allow. A file whose directory is the one of the file before it is opened relative
// to a descriptor of that directory, so that the kernel looks up one name instead of walking
// the whole path again; descriptors are closed in runs of consecutive numbers, one system call
// a run. Every open gives the descriptor or the errno that opening the path itself gives.
class FileOpener {
 public:
  FileOpener() = default;
  FileOpener(FileOpener&& other) noexcept;
  FileOpener& operator=(FileOpener&& other) noexcept;
  ~FileOpener();   // closes every descriptor still open

  // As ::open(path, flags): a descriptor, or -1 with errno set.
  int Open(const char* path, int flags);
  // The descriptor is closed now or with the run of descriptors it joins (before the next
  // open that the run's length or a failing open calls for, and at the latest by CloseAll).
  void Close(int descriptor);
  // Closes what waits to be closed and the directory's descriptor.
  void CloseAll();

 private:
  void ClosePending();
  void ForgetDirectory();
  int OpenOrMakeRoom(int directory, const char* name, int flags);

  // Descriptors first..last, all from this opener's opens and still open, that wait to be
  // closed. A few such runs: the kernel hands out the lowest free number, so the directory's
  // descriptor, or one of another thread, splits the numbers of one directory's files in two.
  struct PendingRun {
    int first = -1;
    int last = -1;
  };
  static constexpr int kPendingRuns = 4;
  // Closing a run pays where descriptors run on (one thread at work): where they do not, a
  // range gains nothing over close(2), which releases its file at once where a range's files
  // are released on the way back to user space, later and dearer. Once the runs closed hold
  // about one descriptor each, this many descriptors are closed one by one before runs are
  // tried again.
  static constexpr int kSingleCloses = 256;

  std::string directory_;          // the directory part of the last path opened
  int directoryDescriptor_ = -1;   // of directory_; -1 none yet, kNoDirectory: not to be opened
  PendingRun pending_[kPendingRuns];
  int pendingCount_ = 0;           // descriptors in pending_
  int singleCloses_ = 0;           // descriptors still to be closed one by one
};

// A buffer that keeps its memory from file to file (one per thread): the bytes of the last
// file read, with kSlack readable bytes behind them that are no part of them.
class WholeFileBuffer {
 public:
  // Bytes behind the text that a pass may load (never use): searches load sixteen at a time.
  static constexpr std::size_t kSlack = 64;
  static_assert(kSlack >= kBlockSlack, "a search of the text may load a whole block behind it");

  const char* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }

  // The most a pipe or FIFO source may hold: more fails the read with EFBIG.
  static constexpr std::size_t kMaxPipeBytes = std::size_t{64} << 20;

  // Reads the file at path (OpenStatus::NotRegular for anything but a regular file, which is
  // opened without waiting and not read; and for a pipe or FIFO, unless ReadPipesToTheirEnd).
  // identity, when given, gets the opened file's device and inode whenever it could be opened,
  // whatever it is.
  OpenStatus Read(const char* path, FileIdentity* identity = nullptr);
  // From now on a pipe or FIFO is read to its end, as cat reads it: a FIFO that no writer has
  // opened yet is waited for. Devices and directories stay refused.
  void ReadPipesToTheirEnd() { readsPipes_ = true; }
  // Reads a regular file's open descriptor from its start to its end, whatever its offset
  // (the descriptor stays open, its offset unchanged): one read when the file holds
  // expectedSize bytes.
  bool ReadDescriptor(int descriptor, std::size_t expectedSize);

  // Why the last Read or ReadDescriptor failed: its errno (EISDIR for a directory), or 0 for a
  // file that is not regular and no directory.
  int Error() const { return error_; }

  // For callers that have the bytes already (tests, the fuzzer).
  void Assign(const char* bytes, std::size_t size);

 private:
  void Reserve(std::size_t size);   // room for size bytes and the slack; keeps none of the text
  void Grow();
  bool ReadPipe(int descriptor);

  FileOpener opener_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;        // bytes of text the allocation holds besides the slack
  std::size_t size_ = 0;
  int error_ = 0;
  bool readsPipes_ = false;
};

}  // namespace vandrel::dos
