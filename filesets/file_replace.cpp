// The settings layer's names for the shared whole-file replacement.
#include "filesets/file_replace.h"

namespace vandrel::filesets {

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileReplaceSteps* steps) {
  dos::ReplaceOptions options;
  options.makeDirectory = true;
  options.steps = steps;
  return dos::ReplaceFile(path, bytes, options);
}

}  // namespace vandrel::filesets
