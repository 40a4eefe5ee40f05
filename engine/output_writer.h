// The pieces of the output file's text that the run writes: module headers ("\n/* Prototypes for
// %s */\n\n", from the module path or its file name), the include guard's name, and the check
// of a name given for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prototype_record.h"
#include "platform/dos/path.h"

namespace vandrel::engine {

// How the text is laid out beyond the records themselves.
enum class LineEnds {
  Lf,     // the text as the DOS text writer takes it
  CrLf,   // the bytes the DOS text writer would put in the file: every LF as CR LF
};

// A module header, "\n/* Prototypes for %s */\n\n": the module path whole (FullPath on), or the
// name and extension of its path split in the run's path style (POSIX keeps the whole file
// name). Written straight into the output's bytes: its size first (where the block after it
// starts), then the bytes, with no text of its own.
struct HeaderStyle {
  bool fullPath = false;
  dos::PathStyle style = dos::PathStyle::Posix;
  LineEnds lineEnds = LineEnds::Lf;   // CR LF: every LF of the header, those of the path too
};
std::size_t ModuleHeaderSize(std::string_view modulePath, const HeaderStyle& style);
// Writes the ModuleHeaderSize bytes at out; returns their end.
char* WriteModuleHeader(char* out, std::string_view modulePath, const HeaderStyle& style);
// The guard name an output file gives: its last path component upper-cased, every byte but
// ASCII letters and digits made "_", a "_" in front of a leading digit. "-" (standard output)
// gives PROTOTYPES_H.
std::string IncludeGuardName(const std::string& outputPath);
// Whether text is a C identifier (ASCII letters, digits, "_", not starting with a digit).
bool IsCIdentifier(const std::string& text);

}  // namespace vandrel::engine
