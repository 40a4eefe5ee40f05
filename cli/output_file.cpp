// Output files of the batch command on a POSIX file system: the check before the run, the
// comparison with the bytes of the run, and the write, through the replacement every written
// file shares (platform/dos/file_replace.h).
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
      // All of it, in less than was asked for: the end, as a source's read takes it.
      if (!differs && compared == bytes.size() && count < sizeof block) break;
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

namespace {

// OutputMayBeWritten of a file that exists (fileMode: its st_mode); access(mode) asks the
// system whether the file allows mode.
template <class Access>
bool ExistingMayBeWritten(mode_t fileMode, Access access) {
  if (S_ISDIR(fileMode)) {
    errno = EISDIR;
    return false;
  }
  if (access(W_OK) == 0) return true;
  // A regular file that may be read but not written (mode 0444, a read-only file system)
  // may hold the run's bytes already: it is compared first, and only a needed write fails.
  const int error = errno;
  if (S_ISREG(fileMode) && (error == EACCES || error == EROFS) && access(R_OK) == 0) return true;
  errno = error;
  return false;
}

// Whether a new file may be made in directory (errno: why not).
bool TakesNewFiles(const std::string& directory) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return access(directory.c_str(), W_OK | X_OK) == 0;
}

// CompareWithFile of a file that stat could not look at (error: its errno).
FileComparison NotLookedAt(int error) {
  errno = error;
  return error == ENOENT || error == ENOTDIR ? FileComparison::Missing : FileComparison::Unreadable;
}

// CompareWithFile of a file that exists (info: what stat said of it); open() opens it for
// reading, a descriptor or -1.
template <class Open>
FileComparison CompareExisting(const struct stat& info, std::string_view bytes, unsigned jobs, Open open) {
  // Never read a FIFO or a device: it may block or answer something else each time.
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
    return FileComparison::Unreadable;
  }
  if (static_cast<std::size_t>(info.st_size) != bytes.size()) return FileComparison::Different;
  const int descriptor = open();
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

}  // namespace

bool OutputMayBeWritten(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    return ExistingMayBeWritten(info.st_mode, [&](int mode) { return access(path.c_str(), mode); });
  }
  // ENOTDIR: a part of the directory is a file; anything but ENOENT: the place is unusable.
  if (errno != ENOENT) return false;
  return TakesNewFiles(dos::DirectoryOf(path));
}

FileComparison CompareWithFile(const std::string& path, std::string_view bytes, unsigned jobs) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return NotLookedAt(errno);
  return CompareExisting(info, bytes, jobs, [&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
}

OutputDirectory::OutputDirectory(const std::string& directory, unsigned threads)
    : path_(directory), threadDescriptors_(std::max(1u, threads), -1) {
  // O_PATH: the directory is only searched, as the outputs' paths would search it.
  descriptor_ = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  openError_ = descriptor_ < 0 ? errno : 0;
  threadDescriptors_[0] = descriptor_;
  takesNewFiles_ = TakesNewFiles(directory);
  newFileError_ = takesNewFiles_ ? 0 : errno;
}

OutputDirectory::~OutputDirectory() {
  for (int descriptor : threadDescriptors_) {
    if (descriptor >= 0 && descriptor != descriptor_) close(descriptor);
  }
  if (descriptor_ >= 0) close(descriptor_);
}

int OutputDirectory::Descriptor(unsigned thread) const {
  if (descriptor_ < 0 || thread >= threadDescriptors_.size()) return descriptor_;
  int& descriptor = threadDescriptors_[thread];
  if (descriptor < 0) {
    const int error = errno;
    descriptor = open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) descriptor = descriptor_;
    errno = error;
  }
  return descriptor;
}

// statx, for what stat does not say: whether the file is marked immutable.
OutputLook OutputDirectory::Look(const char* name, unsigned thread) const {
  OutputLook look;
  const int directory = Descriptor(thread);
  struct statx info {};
  if (directory < 0) {
    look.error = openError_;
  } else if (statx(directory, name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE,
                   &info) != 0) {
    look.error = errno;
  } else {
    look.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    look.inode = info.stx_ino;
    look.mode = info.stx_mode;
    look.size = info.stx_size;
    static const uid_t realUser = getuid();
    look.ownAndWritable = S_ISREG(info.stx_mode) && info.stx_uid == realUser &&
                          (info.stx_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR) &&
                          (info.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0 &&
                          (info.stx_attributes & STATX_ATTR_IMMUTABLE) == 0;
  }
  return look;
}

bool OutputDirectory::MayBeWritten(const char* name, const OutputLook& look, unsigned thread) const {
  if (look.ownAndWritable) return true;   // what access(2) would answer, without asking it
  if (look.error == 0) {
    const int directory = Descriptor(thread);
    return ExistingMayBeWritten(look.mode, [&](int mode) { return faccessat(directory, name, mode, 0); });
  }
  errno = look.error;
  if (look.error != ENOENT) return false;
  errno = newFileError_;
  return takesNewFiles_;
}

int OutputDirectory::OpenToRead(const char* name, unsigned thread) const {
  const int directory = Descriptor(thread);
  if (directory < 0) {
    errno = openError_;
    return -1;
  }
  return openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

LookedOutputFile::LookedOutputFile(const OutputDirectory& directory, const char* name, const OutputLook& look)
    : directory_(directory), name_(name), look_(look) {
  if (look.error != 0) {
    found_ = NotLookedAt(look.error);
    error_ = look.error;
  } else if (!S_ISREG(look.mode)) {
    // Never read a FIFO or a device: it may block or answer something else each time.
    found_ = FileComparison::Unreadable;
    error_ = S_ISDIR(look.mode) ? EISDIR : 0;
  }
}

bool LookedOutputFile::Comparable() const { return look_.error == 0 && S_ISREG(look_.mode); }

std::size_t LookedOutputFile::Size() const { return static_cast<std::size_t>(look_.size); }

bool LookedOutputFile::Holds(std::size_t offset, std::string_view bytes) const {
  if (!read_) {
    read_ = true;
    if (!ReadWhole()) return false;
  }
  if (found_ != FileComparison::Equal) return false;
  if (offset > size_ || bytes.size() > size_ - offset ||
      (!bytes.empty() && std::memcmp(buffer_->data() + offset, bytes.data(), bytes.size()) != 0)) {
    found_ = FileComparison::Different;
    return false;
  }
  return true;
}

// The file as it is now, of the size it was looked at with: one read, asking for a byte more
// than that, takes a file that has not changed since whole, and shows one that grew.
bool LookedOutputFile::ReadWhole() const {
  const int descriptor = directory_.OpenToRead(name_, thread_);
  if (descriptor < 0) {
    error_ = errno;
    found_ = error_ == ENOENT ? FileComparison::Missing : FileComparison::Unreadable;   // it just went away
    return false;
  }
  const std::size_t expected = Size();
  if (buffer_->size() < expected + 1) buffer_->resize(expected + 1);
  size_ = 0;
  for (;;) {
    if (size_ == buffer_->size()) buffer_->resize(2 * buffer_->size());
    const std::size_t asked = buffer_->size() - size_;
    const ssize_t got = read(descriptor, buffer_->data() + size_, asked);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      found_ = FileComparison::Unreadable;
      break;
    }
    if (got == 0) break;
    size_ += static_cast<std::size_t>(got);
    if (size_ == expected && static_cast<std::size_t>(got) < asked) break;   // all of it, in less than asked: the end
  }
  close(descriptor);
  if (found_ == FileComparison::Equal && size_ != expected) found_ = FileComparison::Different;
  return found_ == FileComparison::Equal;
}

FileComparison LookedOutputFile::Result(bool unchanged) const {
  if (unchanged) return FileComparison::Equal;
  // A text that was made although every part compared held: the size told it apart.
  return found_ == FileComparison::Equal ? FileComparison::Different : found_;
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

namespace {

WriteResult Replace(const std::string& path, std::string_view bytes, dos::FileReplaceSteps* steps,
                    dos::LeftoverSweep* sweep = nullptr) {
  dos::ReplaceOptions options;
  options.steps = steps;
  options.sweep = sweep;
  return dos::ReplaceFile(path, bytes, options) ? WriteResult::Written : WriteResult::Failed;
}

}  // namespace

WriteResult WriteIfChanged(const std::string& path, std::string_view bytes, unsigned jobs,
                           dos::FileReplaceSteps* steps) {
  if (CompareWithFile(path, bytes, jobs) == FileComparison::Equal) return WriteResult::Unchanged;
  return Replace(path, bytes, steps);
}

WriteResult WriteChanged(const std::string& path, std::string_view bytes, dos::LeftoverSweep* sweep) {
  return Replace(path, bytes, nullptr, sweep);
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
