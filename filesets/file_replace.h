// Reading the settings file whole, and replacing it atomically: the new bytes go to a temporary
// file in the same directory, are flushed to disk, and the temporary file is renamed over the
// old one, so that a crash or a full disk leaves the old file whole. Where no temporary file
// can be made beside it, the file is rewritten in place instead, its new length reserved first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel::filesets {

enum class ReadStatus {
  Read,     // bytes holds the whole file
  Missing,  // no such file: reads as empty, may be created
  Failed,   // there is something, but it could not be read: must not be replaced
};

struct FileContents {
  ReadStatus status = ReadStatus::Missing;
  std::string bytes;
  int error = 0;  // Failed: the errno of the failure, 0 for a file that is not regular
};

// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);
// The file a symbolic link leads to, or the path itself when it is no link.
std::string ResolveLink(const std::string& path);
// Makes the directory and its missing parents (0700 each, as for a user's configuration).
bool MakeDirectories(const std::string& directory);

// The two steps of a replacement that can fail half-way, behind an interface so that tests can
// make them fail (a full disk, a process killed between the steps).
class FileReplaceSteps {
 public:
  virtual ~FileReplaceSteps() = default;
  // Writes every byte to the open file and flushes it to the disk.
  virtual bool WriteAndFlush(int fd, std::string_view bytes);
  virtual bool Rename(const std::string& from, const std::string& to);
};

// Replaces path (the file a symbolic link points to, when path is one) with bytes. An existing
// file keeps its permission bits; a new one gets 0666 less the umask, and a missing directory
// of it is made (0700, as for a user's configuration). False, with the old file as it was and
// no temporary file left, when any step fails; errno then tells why. steps nullptr: the real
// ones.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileReplaceSteps* steps = nullptr);
// The same, the new bytes written to the temporary file by write(fd) (every byte; false with
// errno set when it fails); the file is flushed here.
bool ReplaceFileAtomicallyBy(const std::string& path, const std::function<bool(int fd)>& write);

// Rewrites the existing file itself, for a file whose directory allows no temporary file. Every
// block of the new length is reserved first, so that a full disk (or a file size limit) fails
// before a byte of the old file is overwritten; then the file is written from its start, cut to
// the new length and flushed. False when any step fails (errno: why); only a failure after the
// reservation (an I/O error) can leave the file damaged. steps: the write's (nullptr: real).
bool RewriteFileInPlace(const std::string& path, std::string_view bytes, FileReplaceSteps* steps = nullptr);

}  // namespace vandrel::filesets
