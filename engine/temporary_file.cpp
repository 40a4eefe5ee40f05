// Choosing, creating and removing the temporary file. Creation is exclusive, so a file that
// appears under the chosen name is never written; removal checks it is still ours. The file is
// held under an flock lock while it is in use, so that a file of the name that nobody holds is
// a leftover of a killed run, to be removed and its name taken.
#include "engine/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/work_areas.h"

namespace vandrel::engine {
namespace {

// Takes the lock of the open file; true when it was free and the name still leads to it.
bool LockedUnderName(int fd, const std::string& name) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Opens the file of that name when it is a leftover: a regular file of this user that nobody
// holds. Its descriptor, locked (-1 when it is none).
int OpenLeftover(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && LockedUnderName(fd, name)) {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

bool IsLeftoverTemporaryFile(const std::string& name) {
  const int fd = OpenLeftover(name);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool RemoveLeftoverTemporaryFile(const std::string& name) {
  const int fd = OpenLeftover(name);
  if (fd < 0) return false;
  const bool removed = ::unlink(name.c_str()) == 0;   // while locked: no one else takes it for one
  ::close(fd);
  return removed;
}

std::string TemporaryFileName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "Proto%03d.$$$", number % kTemporaryNameCount);
  return name;
}

std::optional<std::string> TemporaryFileNames::Current() {
  std::lock_guard lock(mutex_);
  if (number_ < 0) {
    // What killed runs left under any of the names goes first, so that none stays behind
    // because a lower name was free.
    for (int n = 0; n < kTemporaryNameCount; ++n) {
      const std::string name = TemporaryFileName(n);
      struct stat info {};
      if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) RemoveLeftoverTemporaryFile(name);
    }
    for (int n = 0; n < kTemporaryNameCount; ++n) {
      const std::string name = TemporaryFileName(n);
      if (::access(name.c_str(), W_OK) != 0 || IsLeftoverTemporaryFile(name)) {
        Choose(n);
        break;
      }
    }
  }
  if (number_ < 0) return std::nullopt;
  return name_;
}

void TemporaryFileNames::Choose(int number) {
  number_ = number;
  name_ = TemporaryFileName(number);
}

TemporaryCreation TemporaryFileNames::Create(dos::TextWriter& writer, char* buffer, std::string& name,
                                             CreatedFile& created) {
  std::lock_guard lock(mutex_);
  if (number_ < 0) Choose(0);
  // Each try either takes a name, removes a leftover under it, or moves on to the next name.
  for (int tries = 0; tries < 2 * kTemporaryNameCount; ++tries) {
    name = name_;
    if (writer.Create(name.c_str(), dos::CreateMode::Exclusive, buffer, kFileBufferSize)) {
      if (LockedUnderName(writer.Descriptor(), name)) {
        struct stat info {};
        ::fstat(writer.Descriptor(), &info);
        created = {name, info.st_dev, info.st_ino};
        return TemporaryCreation::Created;
      }
      // Taken away at once by a run that took it for a leftover: the next name.
      writer.Close();
    } else if (errno != EEXIST) {
      return TemporaryCreation::Failed;
    } else if (RemoveLeftoverTemporaryFile(name)) {
      continue;   // a killed run's file: the name is free again
    }
    Choose((number_ + 1) % kTemporaryNameCount);   // taken since it was chosen: the next one
  }
  return TemporaryCreation::NoFreeName;
}

void RemoveCreatedFile(const CreatedFile& file) {
  struct stat info {};
  if (::lstat(file.name.c_str(), &info) != 0) return;
  if (info.st_dev == file.device && info.st_ino == file.inode) ::unlink(file.name.c_str());
}

}  // namespace vandrel::engine
