// Output files of the batch command on a POSIX file system: the check before the run, the
// comparison with the bytes of the run, and the write, through the replacement every written
// file shares (platform/dos/file_replace.h).
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/parallel_work.h"
#include "platform/dos/file_replace.h"

namespace vandrel::cli {
namespace {

// How much of an existing output is read at a time to compare it with a run's bytes.
constexpr std::size_t kComparisonBlockSize = 65536;

// Reads the open file a block at a time against bytes, without a copy of the whole file:
// the output of a run is compared on every run and is mostly unchanged. A difference does not
// end the read, so that a read error still counts as an unreadable file.
FileComparison CompareBlockByBlock(int descriptor, std::string_view bytes) {
  char block[kComparisonBlockSize];
  std::size_t compared = 0;
  bool differs = false;
  for (;;) {
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileComparison::Unreadable;   // a directory, an I/O error
    if (got == 0) break;
    const std::size_t count = static_cast<std::size_t>(got);
    if (!differs) {
      differs = count > bytes.size() - compared ||   // it grew
                std::memcmp(block, bytes.data() + compared, count) != 0;
      compared += count;
    }
  }
  return !differs && compared == bytes.size() ? FileComparison::Equal : FileComparison::Different;
}

// A large output is compared in parts of this size, on threads of their own.
constexpr std::size_t kParallelComparisonPart = 4 << 20;

// The file's bytes [offset, offset + part.size()) against part, with pread: Equal, Different
// (also when the file ends early), or Unreadable.
FileComparison ComparePart(int descriptor, std::size_t offset, std::string_view part) {
  char block[kComparisonBlockSize];
  while (!part.empty()) {
    const std::size_t want = std::min(part.size(), kComparisonBlockSize);
    const ssize_t got = pread(descriptor, block, want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FileComparison::Unreadable;
    if (got == 0) return FileComparison::Different;
    const std::size_t count = static_cast<std::size_t>(got);
    if (std::memcmp(block, part.data(), count) != 0) return FileComparison::Different;
    part.remove_prefix(count);
    offset += count;
  }
  return FileComparison::Equal;
}

// A file of the expected size compared part by part on up to jobs threads of the run's pool, so
// that the time does not grow on one thread with the output. Unreadable wins over Different.
FileComparison CompareInParallel(int descriptor, std::string_view bytes, unsigned jobs) {
  const std::size_t parts = (bytes.size() + kParallelComparisonPart - 1) / kParallelComparisonPart;
  std::vector<FileComparison> results(parts, FileComparison::Equal);
  std::vector<int> errors(parts, 0);   // errno is each thread's own
  engine::TaskCounter next(parts);
  engine::RunOnThreads(static_cast<unsigned>(std::min<std::size_t>(jobs, parts)), [&](unsigned) {
    for (std::size_t p; next.Next(p);) {
      const std::size_t offset = p * kParallelComparisonPart;
      results[p] = ComparePart(descriptor, offset, bytes.substr(offset, kParallelComparisonPart));
      errors[p] = errno;
    }
  });
  FileComparison result = FileComparison::Equal;
  for (std::size_t p = 0; p < parts; ++p) {
    if (results[p] == FileComparison::Unreadable) {
      errno = errors[p];
      return results[p];
    }
    if (results[p] == FileComparison::Different) result = results[p];
  }
  if (result != FileComparison::Equal) return result;
  // Nothing may follow: a file that grew meanwhile differs.
  char extra;
  const ssize_t got = pread(descriptor, &extra, 1, static_cast<off_t>(bytes.size()));
  if (got < 0) return FileComparison::Unreadable;
  return got == 0 ? FileComparison::Equal : FileComparison::Different;
}

}  // namespace

bool WriteToStream(std::FILE* stream, std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

bool OutputMayBeWritten(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (access(path.c_str(), W_OK) == 0) return true;
    // A regular file that may be read but not written (mode 0444, a read-only file system)
    // may hold the run's bytes already: it is compared first, and only a needed write fails.
    const int error = errno;
    if (S_ISREG(info.st_mode) && (error == EACCES || error == EROFS) && access(path.c_str(), R_OK) == 0) {
      return true;
    }
    errno = error;
    return false;
  }
  // ENOTDIR: a part of the directory is a file; anything but ENOENT: the place is unusable.
  if (errno != ENOENT) return false;
  const std::string directory = dos::DirectoryOf(path);
  if (stat(directory.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return access(directory.c_str(), W_OK | X_OK) == 0;
}

FileComparison CompareWithFile(const std::string& path, std::string_view bytes, unsigned jobs) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? FileComparison::Missing
                                               : FileComparison::Unreadable;
  }
  // Never read a FIFO or a device: it may block or answer something else each time.
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
    return FileComparison::Unreadable;
  }
  if (static_cast<std::size_t>(info.st_size) != bytes.size()) return FileComparison::Different;
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno == ENOENT ? FileComparison::Missing   // it just went away
                           : FileComparison::Unreadable;
  }
  FileComparison result = bytes.size() >= 2 * kParallelComparisonPart ? CompareInParallel(descriptor, bytes, jobs)
                                                                      : CompareBlockByBlock(descriptor, bytes);
  const int error = errno;  // a failed read's
  close(descriptor);
  errno = error;
  return result;
}

std::unique_ptr<ExistingOutputFile> ExistingOutputFile::Open(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;   // never a FIFO's open
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<ExistingOutputFile>(new ExistingOutputFile(descriptor, static_cast<std::size_t>(info.st_size)));
}

ExistingOutputFile::~ExistingOutputFile() { close(descriptor_); }

bool ExistingOutputFile::Holds(std::size_t offset, std::string_view bytes) const {
  if (offset > size_ || bytes.size() > size_ - offset) return false;
  return ComparePart(descriptor_, offset, bytes) == FileComparison::Equal;
}

WriteResult WriteIfChanged(const std::string& path, std::string_view bytes, unsigned jobs,
                           dos::FileReplaceSteps* steps) {
  if (CompareWithFile(path, bytes, jobs) == FileComparison::Equal) return WriteResult::Unchanged;
  dos::ReplaceOptions options;
  options.steps = steps;
  return dos::ReplaceFile(path, bytes, options) ? WriteResult::Written : WriteResult::Failed;
}

namespace {

// Parts written with pwrite from any thread; the first failure's errno is kept.
class DescriptorParts : public engine::OutputParts {
 public:
  explicit DescriptorParts(int descriptor) : descriptor_(descriptor) {}
  bool WriteAt(std::size_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        int expected = 0;
        error_.compare_exchange_strong(expected, written < 0 ? errno : EIO);
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
      offset += static_cast<std::size_t>(written);
    }
    return true;
  }
  int Error() const { return error_.load(); }

 private:
  int descriptor_;
  std::atomic<int> error_{0};
};

}  // namespace

std::optional<bool> ReplaceByParts(const std::string& path, std::size_t size,
                                   const std::function<bool(engine::OutputParts&)>& fill) {
  // A device or a FIFO is never opened here: the whole text goes to it in one write.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return std::nullopt;
  dos::FileReplacement replacement;
  if (!replacement.Begin(path)) return false;
  if (replacement.Way() != dos::ReplaceWay::Atomic) return std::nullopt;   // in place: the text whole
  const int descriptor = replacement.TemporaryDescriptor();
  // The whole length first, so that the parts land in a file of its final size.
  if (ftruncate(descriptor, static_cast<off_t>(size)) != 0) return false;
  DescriptorParts parts(descriptor);
  if (!fill(parts)) {
    errno = parts.Error() != 0 ? parts.Error() : EIO;
    return false;   // the replacement takes its temporary file away
  }
  return replacement.FinishWritten();
}

}  // namespace vandrel::cli
