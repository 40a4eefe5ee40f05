// Advisory locks on the settings file, so that a save never loses another process's save and
// a reader never sees a file half rewritten in place.
//
// Every transaction locks "PATH.lock", a file beside the settings file (a writer makes it, and
// the settings directory with it, when missing; a reader uses it when it is there), and then
// the settings file itself, the one lock there is where no file can be made beside it (a
// directory that takes no new file: the case where the file is rewritten in place, whose
// readers must wait). flock, not fcntl: an fcntl lock belongs to the process and goes when any
// descriptor of the file is closed, and it does not exclude a second transaction of the same
// process. Writers take turns in the order they came, through a queue kept in the lock file
// (a ticket counter in its first bytes, and a byte lock of an open file description for each
// ticket, held to the end of its transaction: a writer waits for the one before it), so that one
// that saved last waits behind every writer already waiting, and a killed writer's turn passes
// at its death. A writer gives the lock file up once it holds the settings file's own lock. A
// waiter blocks in the kernel's queue for the lock, for at most LockWait() (a timer
// of its thread's own interrupts the wait with a real-time signal whose handler does nothing): a writer
// that gets no lock writes nothing, a reader reads nothing (it reads as a file that cannot be
// read).
// Whoever gets a lock checks that the name still leads to the file it locked (a replacement
// renames a new file over the settings file; a lock file made by a transaction that wrote
// nothing is taken away again) and else locks the file the name leads to now.
#pragma once

#include <chrono>
#include <string>

#include "filesets/file_replace.h"

namespace vandrel::filesets {

inline constexpr std::chrono::milliseconds kLockWait{10000};
inline constexpr char kLockFileSuffix[] = ".lock";

// How long a transaction waits for its locks: kLockWait unless a test shortens it.
std::chrono::milliseconds LockWait();
void SetLockWait(std::chrono::milliseconds wait);

enum class LockMode {
  Shared,     // readers: many at a time, none while a writer holds the file
  Exclusive,  // a writer, for its whole transaction
};

// The settings file opened under its locks, until Release or the end of the object.
class LockedFile {
 public:
  // Opens path (a symbolic link leads to its target) and waits for the locks, for at most
  // LockWait().
  LockedFile(const std::string& path, LockMode mode);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // False when another transaction held a lock for the whole wait: nothing may be written.
  bool locked() const { return !timedOut_; }
  // The whole file, read through the locked descriptor. Failed gives the errno in error (0:
  // not a regular file; EWOULDBLOCK: the lock was not given in time).
  FileContents Read();
  // Gives up the locks; the lock file and the directories this lock made go again, unless
  // the transaction wrote the settings file (keepMadeFiles).
  void Release(bool keepMadeFiles = false);

 private:
  void Open(LockMode mode, std::chrono::steady_clock::time_point deadline);
  bool LockFileBeside(LockMode mode, std::chrono::steady_clock::time_point deadline);
  // True when the settings file itself is locked (it exists, is regular, and the file system
  // has locks).
  bool LockSettingsFile(LockMode mode, std::chrono::steady_clock::time_point deadline);

  std::string path_;
  int directory_ = -1;   // the settings file's directory
  int lockFd_ = -1;      // PATH.lock
  int fd_ = -1;          // the settings file
  int openError_ = 0;    // errno of the failed open of the settings file; 0 when open
  bool timedOut_ = false;
  bool madeLockFile_ = false;
  std::string madeDirectory_;  // the outermost directory made for the lock file, if any
};

}  // namespace vandrel::filesets
