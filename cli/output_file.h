// The batch command's output files (the prototype file and the dependency file): asked before
// the run whether they may be written, compared with what the run made, and replaced only when
// their bytes change, whole or not at all.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_table.h"

#include "platform/dos/file_replace.h"

namespace vandrel::cli {

// Asked before any source is read: an existing file must allow writing (and not be a
// directory); a new one needs an existing directory that allows creating it. A regular file
// that may be read but not written passes: it may hold the run's bytes already, and the write
// that is then needed, if any, fails. When it may not be written, errno tells why.
bool OutputMayBeWritten(const std::string& path);

enum class FileComparison {
  Missing,     // no such file
  Equal,       // a regular file holding exactly the bytes
  Different,   // a regular file holding other bytes
  Unreadable,  // something that cannot be read or compared: a directory, a FIFO, no permission
};

// Unreadable leaves errno telling why: 0 for a file that is not regular and no directory. A large
// file is compared in parts on up to jobs threads of the run's worker pool.
FileComparison CompareWithFile(const std::string& path, std::string_view bytes, unsigned jobs = 1);

// What stat said of an output, looked at once for a run: the refusals, the check before the run
// and the comparison after it share the look.
struct OutputLook {
  int error = 0;          // stat's errno; 0: the file exists and the rest says what it is
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  // A regular file of the real user's own that its mode lets that user read and write and that
  // is not marked immutable: access(2) lets it through the check before the run (as the owner,
  // by the mode bits alone; on a read-only file system, by the read it allows).
  bool ownAndWritable = false;
};

// The directory of a run's many outputs (--split), opened once for each of the run's threads:
// each output in it is looked at, checked and compared by its name relative to the directory,
// so that the kernel looks up one name where a path would be walked again for each step. A
// descriptor a thread keeps the threads from taking turns at one open file's count of users.
// Every answer is the one the same call on the output's path gives. thread: the caller's index
// among the run's threads (0 to threads - 1).
class OutputDirectory {
 public:
  // directory: the part of the outputs' paths before their names (dos::DirectoryOf).
  OutputDirectory(const std::string& directory, unsigned threads);
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  // stat of the output name (a symbolic link followed).
  OutputLook Look(const char* name, unsigned thread) const;
  // OutputMayBeWritten of the output name that look describes (errno: why not).
  bool MayBeWritten(const char* name, const OutputLook& look, unsigned thread) const;
  // Opens the output name for reading, without waiting (it may have become a FIFO since it was
  // looked at): a descriptor, or -1 with errno set.
  int OpenToRead(const char* name, unsigned thread) const;

 private:
  // The directory's descriptor for thread (opened at its first use; the first thread's where
  // no other could be opened), or -1 when the directory could not be opened.
  int Descriptor(unsigned thread) const;

  std::string path_;
  int descriptor_ = -1;   // the first thread's
  int openError_ = 0;     // why the directory could not be opened
  mutable std::vector<int> threadDescriptors_;   // -1: not opened yet
  // Whether a missing output may be made in it, and errno when not: asked once, for all.
  bool takesNewFiles_ = false;
  int newFileError_ = 0;
};

// One output of an OutputDirectory compared with its text as a run makes it, part by part
// (engine::ExistingOutput): read whole at the first part, into a buffer lent by the thread that
// compares it, then compared in memory. An output that is unchanged costs no text of its own.
// Used by one thread at a time.
class LookedOutputFile : public engine::ExistingOutput {
 public:
  // directory, name and look outlive this.
  LookedOutputFile(const OutputDirectory& directory, const char* name, const OutputLook& look);
  // Whether there is a file to compare with (it exists and is regular); else Result tells why not.
  bool Comparable() const;
  // The buffer to read the file into, until the text is made, by the thread of that index.
  void Lend(std::string& buffer, unsigned thread) {
    buffer_ = &buffer;
    thread_ = thread;
  }

  std::size_t Size() const override;
  bool Holds(std::size_t offset, std::string_view bytes) const override;

  // What CompareWithFile would have answered, unchanged: whether the run found that the file
  // held the text. After Unreadable, Error() tells why (0: not a regular file).
  FileComparison Result(bool unchanged) const;
  int Error() const { return error_; }

 private:
  bool ReadWhole() const;

  const OutputDirectory& directory_;
  const char* name_;
  const OutputLook& look_;
  std::string* buffer_ = nullptr;
  unsigned thread_ = 0;
  mutable bool read_ = false;
  mutable std::size_t size_ = 0;   // bytes read
  // Equal until a part, the read or the look showed otherwise.
  mutable FileComparison found_ = FileComparison::Equal;
  mutable int error_ = 0;
};

// An existing regular output file, open for the run to compare its text with part by part on
// its threads (with pread, so that the parts need no order). Open gives nullptr for a file
// that is missing, not regular or unreadable: the run's text is then made and compared whole.
class ExistingOutputFile : public engine::ExistingOutput {
 public:
  static std::unique_ptr<ExistingOutputFile> Open(const std::string& path);
  ~ExistingOutputFile() override;
  std::size_t Size() const override { return size_; }
  bool Holds(std::size_t offset, std::string_view bytes) const override;

 private:
  ExistingOutputFile(int descriptor, std::size_t size) : descriptor_(descriptor), size_(size) {}
  int descriptor_;
  std::size_t size_;
};

enum class WriteResult {
  Unchanged,  // the file held the bytes already: not touched, its modification time kept
  Written,
  Failed,  // the old file, if any, is as it was (unless it had to be rewritten in place)
};

// Writes bytes to path unless it holds them already, through the shared replacement
// (platform/dos/file_replace.h): a regular file (a symbolic link's target, made when missing)
// is replaced atomically through a temporary file beside it, keeping its owner, group and
// permission bits; a new file gets 0666 less the umask. Other hard links keep the old bytes.
// Not atomic: a writable file in a directory that allows no new file (rewritten in place, its
// new length reserved first), a device or FIFO (written as opened). jobs: as CompareWithFile's;
// steps: the replacement's (nullptr: the real ones). After Failed, errno tells why.
WriteResult WriteIfChanged(const std::string& path, std::string_view bytes, unsigned jobs = 1,
                           dos::FileReplaceSteps* steps = nullptr);

// The writing half of WriteIfChanged, for bytes found to differ from the file's (never Unchanged).
// sweep: where many files are written, their directories' leftovers removed once for all.
WriteResult WriteChanged(const std::string& path, std::string_view bytes, dos::LeftoverSweep* sweep = nullptr);

// Writes a new output of size bytes, which fill writes part by part, as WriteIfChanged writes
// a changed file (replaced through a temporary file); nullopt where the file must be rewritten
// in place or is no regular file, which takes the bytes whole. After false, errno tells why.
std::optional<bool> ReplaceByParts(const std::string& path, std::size_t size,
                                   const std::function<bool(engine::OutputParts&)>& fill);

// Writes every byte to the stream and flushes it; false when any of it failed (errno: why).
bool WriteToStream(std::FILE* stream, std::string_view bytes);

}  // namespace vandrel::cli
