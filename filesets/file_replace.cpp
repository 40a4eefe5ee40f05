// The settings layer's names for the shared whole-file replacement.
#include "filesets/file_replace.h"

#include <cerrno>

namespace vandrel::filesets {

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileReplaceSteps* steps) {
  dos::ReplaceOptions options;
  options.makeDirectory = true;
  options.steps = steps;
  return dos::ReplaceFile(path, bytes, options);
}

bool ReplaceFileAtomicallyBy(const std::string& path, const std::function<bool(int fd)>& write) {
  dos::ReplaceOptions options;
  options.makeDirectory = true;
  dos::FileReplacement replacement;
  if (!replacement.Begin(path, options)) return false;
  if (replacement.Way() != dos::ReplaceWay::Atomic) {
    errno = EXDEV;
    return false;
  }
  if (!write(replacement.TemporaryDescriptor())) return false;   // the replacement takes it away
  return replacement.FinishWritten();
}

}  // namespace vandrel::filesets
