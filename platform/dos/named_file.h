// Path identity: whether two paths, or a path and a file a run opened, name one file. An
// existing file is known by its device and inode; a missing one by the absolute path it would
// have once ".", ".." and symbolic links are resolved.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos/whole_file.h"

namespace vandrel::dos {

// What a path names: the file itself when it exists, else the place where it would be.
class NamedFile {
 public:
  explicit NamedFile(const std::string& path);

  // An existing file and a missing one are never the same: a path resolves the same way for
  // both, so equal paths would have found the same file.
  bool operator==(const NamedFile& other) const;

  // The same test against a file that a run opened as path (opened: its device and inode), or
  // could not open (nullptr): an existing file by device and inode, a missing one by path.
  bool IsOpenedFile(const std::string& path, const FileIdentity* opened) const;

 private:
  static std::string NormalisedPath(const std::string& path);

  std::string path_;
  struct stat stat_ {};
  bool exists_ = false;
};

// True when both paths name the same file, as NamedFile compares them.
bool NameSameFile(const std::string& first, const std::string& second);

}  // namespace vandrel::dos
