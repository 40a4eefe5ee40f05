// The temporary file of the two passes: "Proto%03d.$$$" in the current directory, its name
// chosen once per program start, the file always created new and removed only while its name
// still refers to the file this run made. It is held under an exclusive flock lock from its
// making to its removal: a file of one of the names that nobody holds, and that is this user's,
// is a leftover of a run that was killed, and counts as free (it is removed and its name
// taken).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/dos/text_stream.h"

namespace vandrel::engine {

inline constexpr int kTemporaryNameCount = 1000;   // Proto000.$$$ to Proto999.$$$

std::string TemporaryFileName(int number);

enum class TemporaryCreation {
  Created,
  Failed,        // the file cannot be made (no permission, no such directory, ...)
  NoFreeName,    // every name is taken
};

// A temporary file that was made by this program.
struct CreatedFile {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

class TemporaryFileNames {
 public:
  // The name in use, chosen at the first call, which first removes the leftovers under every
  // name: the first whose file does not exist, may not be written, or is a leftover. nullopt
  // when every file exists, may be written and is in use.
  std::optional<std::string> Current();
  // Creates the file new (never an existing file, never through a symbolic link) under the name
  // in use, and locks it (the lock goes with the descriptor's last close). A leftover under the
  // name is removed first; when another file of that name has come into being meanwhile, the
  // next name whose file can be made becomes the name in use. name receives the name tried last
  // (for messages).
  TemporaryCreation Create(dos::TextWriter& writer, char* buffer, std::string& name, CreatedFile& created);

 private:
  void Choose(int number);   // makes it the name in use

  std::mutex mutex_;
  int number_ = -1;    // -1: none chosen yet
  std::string name_;   // of number_, made once
};

// Removes the file when its name still refers to it; a file put in its place is left alone.
// Called before its descriptor is closed, so that it goes while it is still held.
void RemoveCreatedFile(const CreatedFile& file);

// Whether the file of that name is a leftover: a regular file of this user that nobody holds.
bool IsLeftoverTemporaryFile(const std::string& name);
// Removes it when it is a leftover; true when it was removed.
bool RemoveLeftoverTemporaryFile(const std::string& name);

}  // namespace vandrel::engine
