// Advisory locks on the settings file, so that a save never loses another process's save and
// a reader never sees a file half rewritten in place.
//
// The lock is a flock(2) lock on the settings file itself, the file other tools would lock too.
// flock, not fcntl: an fcntl lock belongs to the process and goes when any descriptor of the
// file is closed (the in-place rewrite opens one of its own), and it does not exclude a second
// transaction of the same process. A replacement renames a new file over the locked one, so
// the lock would guard a file that no longer has the name: whoever gets the lock checks that
// the name still leads to the file it locked, and else locks the new file again. The writer
// holds its lock until the rename is done, so the next writer always reads what it wrote.
// A missing file has nothing to lock: a writer makes it empty first (and takes it away again,
// with the directories it made for it, when its transaction writes nothing); a reader reads it
// as empty without a lock.
#pragma once

#include <string>
#include <string_view>

#include "filesets/file_replace.h"

namespace vandrel::filesets {

enum class LockMode {
  Shared,     // readers: many at a time, none while a writer holds the file
  Exclusive,  // a writer, for its whole transaction
};

// The settings file opened under a lock, until Release or the end of the object.
class LockedFile {
 public:
  // Opens path (a symbolic link leads to its target) and waits for the lock. A file that is
  // not there, cannot be opened, or is not a regular file is not locked: Read then says so.
  LockedFile(const std::string& path, LockMode mode);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // The whole file, read through the locked descriptor. Failed gives the errno in error (0:
  // not a regular file).
  FileContents Read();
  // True when the file can only be rewritten in place: it is there and may be written, but
  // its directory allows no new file, so no temporary file can be renamed over it.
  bool MustRewriteInPlace() const;
  // Gives up the lock (and takes away the empty file this lock made, unless kept).
  void Release(bool keepCreatedFile = false);

 private:
  void Open(LockMode mode);

  std::string path_;
  int fd_ = -1;
  int openError_ = 0;  // errno of the failed open; 0 when open
  bool created_ = false;
  std::string madeDirectory_;  // the outermost directory made with the file, if any
};

}  // namespace vandrel::filesets
