// The settings file read whole, and the whole-file replacement it shares with every file the
// programs write (platform/dos/file_replace.h): a temporary file beside it, flushed and renamed
// over it; in place only where its directory takes no new file.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/file_replace.h"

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

using dos::DirectoryOf;
using dos::FileReplaceSteps;
using dos::MakeDirectories;

// Replaces path (the file a symbolic link leads to, made when missing) with bytes, the missing
// directories of a new file made (0700, as for a user's configuration). An existing file keeps
// its owner, group and permission bits (the owner and group where this process may set them);
// a new one gets 0666 less the umask. In place only for a writable file in a directory that
// takes no new file (see platform/dos/file_replace.h). False, with the old file as it was and
// no temporary file left, when any step fails; errno then tells why. steps nullptr: the real
// ones.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileReplaceSteps* steps = nullptr);

}  // namespace vandrel::filesets
