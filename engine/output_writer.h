// The output file's text: one module header whenever the module path changes, one prototype
// a line, one empty line at the end. LF line ends here; the DOS text writer makes them CR LF.
#pragma once

#include <string>
#include <vector>

#include "engine/prototype_record.h"
#include "platform/dos/path.h"

namespace vandrel::engine {

// "\n/* Prototypes for %s */\n\n": the module path whole (FullPath on), or the name and
// extension of its path split in the run's path style (POSIX keeps the whole file name).
std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style);

// How the text is laid out beyond the records themselves.
enum class LineEnds {
  Lf,     // the text as the DOS text writer takes it
  CrLf,   // the bytes the DOS text writer would put in the file: every LF as CR LF
};
struct TextLayout {
  LineEnds lineEnds = LineEnds::Lf;
  // Blanks in front of each name token up to this column, as Align names would insert them;
  // 0 leaves the records as they stand.
  std::size_t nameColumn = 0;
};

// The records in table order, as the output file holds them.
std::string FormatPrototypeFile(const std::vector<PrototypeRecord>& records, bool fullPath, dos::PathStyle style,
                                const TextLayout& layout = {});

}  // namespace vandrel::engine
