// The temporary file of the two passes: "Proto%03d.$$$" in the current directory, its name
// chosen once per program start, the file always created new and removed only while its name
// still refers to the file this run made.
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
  // The name in use, chosen at the first call: the first whose file does not exist or may not
  // be written. nullopt when every file exists and may be written.
  std::optional<std::string> Current();
  // Creates the file new (never an existing file, never through a symbolic link) under the name
  // in use. When a file of that name has come into being meanwhile, the next name whose file
  // can be made becomes the name in use. name receives the name tried last (for messages).
  TemporaryCreation Create(dos::TextWriter& writer, char* buffer, std::string& name, CreatedFile& created);

 private:
  void Choose(int number);   // makes it the name in use

  std::mutex mutex_;
  int number_ = -1;    // -1: none chosen yet
  std::string name_;   // of number_, made once
};

// Removes the file when its name still refers to it; a file put in its place is left alone.
void RemoveCreatedFile(const CreatedFile& file);

}  // namespace vandrel::engine
