// The batch command's output files (the prototype file and the dependency file): asked before
// the run whether they may be written, compared with what the run made, and replaced only when
// their bytes change, whole or not at all.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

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

// Writes a new output of size bytes, which fill writes part by part, as WriteIfChanged writes
// a changed file (replaced through a temporary file); nullopt where the file must be rewritten
// in place or is no regular file, which takes the bytes whole. After false, errno tells why.
std::optional<bool> ReplaceByParts(const std::string& path, std::size_t size,
                                   const std::function<bool(engine::OutputParts&)>& fill);

// Writes every byte to the stream and flushes it; false when any of it failed (errno: why).
bool WriteToStream(std::FILE* stream, std::string_view bytes);

}  // namespace vandrel::cli
