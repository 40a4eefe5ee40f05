// The directory from which source files were added last, kept in the settings file so that
// the open-file dialog starts there the next time.
#pragma once

#include <string>

namespace vandrel::filesets {

// Empty when missing. Read whole: a directory is a path, and paths are never cut here.
std::string ReadSourceDirectory(const std::string& settingsPath);
// Written as given; a directory holding a line break cannot be kept and is left unwritten.
void WriteSourceDirectory(const std::string& settingsPath, const std::string& directory);

}  // namespace vandrel::filesets
