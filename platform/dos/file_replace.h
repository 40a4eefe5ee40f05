// Replacing a file whole on a POSIX file system, for every file the programs write (the
// prototype file of both programs, the dependency file, the settings file).
//
// A regular file (or a new one) is replaced atomically: the new bytes go to a temporary file
// made beside it through the directory's descriptor, flushed to the disk, given the old file's
// owner, group and permission bits, and renamed over it; the file then appears whole or not at
// all, and a symbolic link stays a link (its target, made when missing, is the file replaced).
// Other hard links of the old file keep its old bytes. The temporary file is unnamed
// (O_TMPFILE) where the file system allows it, and gets a name only to be renamed; elsewhere
// it has a short random name (so that any path the host allows can be replaced, and no one can
// make its name beforehand). It is held under an flock lock while it has a name, and a
// replacement that begins removes the temporary files in its directory that nobody holds
// (leftovers of killed runs), when they are its user's. Not atomic:
// - an existing regular file that may be written in a directory that allows no new file: it is
//   rewritten in place once the whole new text is known, its new length reserved first
//   (posix_fallocate, where the file system supports it), so that a full disk fails before a
//   byte is overwritten; only a fault after that (an I/O error, a kill) can leave it damaged;
// - a file that is not regular (a device, a FIFO): opened for writing and written; a FIFO that
//   nothing reads fails at once (EPIPE) instead of waiting for a reader.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::dos {

// The directory part of a path ("." when it has none, "/" for a file in the root).
std::string DirectoryOf(const std::string& path);
// The last component of a path.
std::string BaseNameOf(const std::string& path);
// Where a symbolic link lies: its owner, and the mode and owner of its directory.
struct LinkPlace {
  uid_t owner = 0;
  mode_t directoryMode = 0;
  uid_t directoryOwner = 0;
};
// The kernel's rule for protected symbolic links (fs.protected_symlinks): in a directory that
// is sticky and writable by all (/tmp), a link is followed only by its owner, or when its owner
// owns the directory too. Applied to the links followed by hand, whatever the system's setting.
bool MayFollowLink(uid_t follower, const LinkPlace& link);

// The file that path names once every symbolic link at its end is followed, also when the
// last one leads to no file (a dangling link: its target is the file to be made). The path
// itself when it is no link, or when the links cannot be followed (a loop). nullopt, errno
// EACCES, when one of the links may not be followed by follower (MayFollowLink).
std::optional<std::string> FollowLinks(const std::string& path, uid_t follower);
// Makes the directory and its missing parents (0700 each, as for a user's configuration).
bool MakeDirectories(const std::string& directory);

// The steps of a replacement that can fail half-way, behind an interface so that tests can
// make them fail (a full disk, a process killed between the steps).
class FileReplaceSteps {
 public:
  virtual ~FileReplaceSteps() = default;
  // Writes every byte to the open file (from its current offset) and flushes it to the disk.
  virtual bool WriteAndFlush(int fd, std::string_view bytes);
  // Renames from to to, both names in the directory open as directory.
  virtual bool Rename(int directory, const std::string& from, const std::string& to);
};

enum class ReplaceWay {
  Atomic,     // a temporary file beside the target, renamed over it
  InPlace,    // the existing regular file rewritten, its new length reserved first
  Streamed,   // not a regular file: written as opened
};

// The directories whose leftovers have been removed, for many replacements in one run: each
// directory is listed once, not once a file (which made writing N files in one directory cost
// N listings of it). Shared between threads.
class LeftoverSweep {
 public:
  // Removes the leftovers of the directory (a descriptor) unless this sweep already did.
  void Once(int directory);

 private:
  std::mutex mutex_;
  std::vector<std::pair<dev_t, ino_t>> swept_;
};

struct ReplaceOptions {
  bool makeDirectory = false;   // make the target's missing directories first (0700)
  // Where the leftovers beside the target are removed once for many replacements; nullptr:
  // this replacement removes them itself.
  LeftoverSweep* sweep = nullptr;
  FileReplaceSteps* steps = nullptr;   // nullptr: the real steps
  // The new bytes go to an unnamed file (O_TMPFILE) where the file system allows it; false:
  // always to a named one (the way of the file systems without, for tests).
  bool unnamedTemporary = true;
};

// Whether name is one of the names the replacement gives its temporary files.
bool IsTemporaryFileName(std::string_view name);
// Removes the temporary file of that name in directory (a descriptor) when it is a leftover:
// a regular file of this user that nobody holds locked. True when it was removed.
bool RemoveIfLeftover(int directory, const std::string& name);
// Removes every leftover temporary file in directory; gives how many. A replacement does it in
// its target's directory as it begins.
int RemoveLeftoverTemporaryFiles(int directory);

// One replacement, from the moment the file is known to be writable to the moment its new
// bytes are in place. Begin makes the temporary file (or opens the file to be rewritten), so a
// file that may not be written is found before any work is done; the temporary file is taken
// away again by Abandon, by a failed Finish and by the destructor, so that no way out (an
// exception unwinding through included) leaves it behind.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False, errno telling why, when the file may not be written: an existing file that this
  // process may not write (never replaced just because its directory allows it), a missing
  // one whose directory allows no new file, a directory, a symbolic link that the rule of
  // MayFollowLink forbids to follow (EACCES).
  bool Begin(const std::string& path, const ReplaceOptions& options = {});
  ReplaceWay Way() const { return way_; }
  // The temporary file, open for writing, in the Atomic way (-1 otherwise): a caller may write
  // the new bytes itself (at any offsets) and then call FinishWritten.
  int TemporaryDescriptor() const { return way_ == ReplaceWay::Atomic ? fd_ : -1; }

  // Writes bytes as the whole new file and puts it in place. False, errno telling why, with the
  // old file as it was (but see InPlace) and no temporary file left.
  bool Finish(std::string_view bytes);
  // The Atomic way, the bytes written through TemporaryDescriptor: flushes and renames.
  bool FinishWritten();
  // Gives the replacement up: the temporary file goes, the old file stays as it was.
  void Abandon();

 private:
  int MakeTemporary(bool unnamed);
  bool PutInPlace();   // the temporary file flushed and renamed over the target
  bool RewriteExisting(std::string_view bytes);
  bool WriteStream(std::string_view bytes);
  void CloseAll();

  FileReplaceSteps* steps_ = nullptr;
  ReplaceWay way_ = ReplaceWay::Atomic;
  int directory_ = -1;
  int fd_ = -1;               // the temporary file, or the file itself
  std::string temporaryName_;  // in directory_; empty when there is none to take away
  bool unnamed_ = false;       // fd_ is an unnamed file, named only to be renamed
  std::string targetName_;
};

// Begin and Finish in one: the whole file replaced by bytes.
bool ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options = {});

}  // namespace vandrel::dos
