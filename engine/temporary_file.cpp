// Choosing, creating and removing the temporary file. Creation is exclusive, so a file that
// appears under the chosen name is never written; removal checks it is still ours.
#include "engine/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/work_areas.h"

namespace vandrel::engine {

std::string TemporaryFileName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "Proto%03d.$$$", number % kTemporaryNameCount);
  return name;
}

std::optional<std::string> TemporaryFileNames::Current() {
  std::lock_guard lock(mutex_);
  if (number_ < 0) {
    for (int n = 0; n < kTemporaryNameCount; ++n) {
      if (::access(TemporaryFileName(n).c_str(), W_OK) != 0) {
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
  for (int tries = 0; tries < kTemporaryNameCount; ++tries) {
    name = name_;
    if (writer.Create(name.c_str(), dos::CreateMode::Exclusive, buffer, kFileBufferSize)) {
      struct stat info {};
      ::fstat(writer.Descriptor(), &info);
      created = {name, info.st_dev, info.st_ino};
      return TemporaryCreation::Created;
    }
    if (errno != EEXIST) return TemporaryCreation::Failed;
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
