// The output file's text: one module header whenever the module path changes, one prototype
// a line, one empty line at the end. LF line ends here; the DOS text writer makes them CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/condition_tree.h"
#include "engine/prototype_record.h"
#include "platform/dos/path.h"

namespace vandrel::engine {

// How the text is laid out beyond the records themselves.
enum class LineEnds {
  Lf,     // the text as the DOS text writer takes it
  CrLf,   // the bytes the DOS text writer would put in the file: every LF as CR LF
};

// "\n/* Prototypes for %s */\n\n": the module path whole (FullPath on), or the name and
// extension of its path split in the run's path style (POSIX keeps the whole file name).
std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style);

// The same header as a run's output holds it, written straight into the output's bytes: its
// size first (where the block after it starts), then the bytes, with no text of its own.
struct HeaderStyle {
  bool fullPath = false;
  dos::PathStyle style = dos::PathStyle::Posix;
  LineEnds lineEnds = LineEnds::Lf;   // CR LF: every LF of the header, those of the path too
};
std::size_t ModuleHeaderSize(std::string_view modulePath, const HeaderStyle& style);
// Writes the ModuleHeaderSize bytes at out; returns their end.
char* WriteModuleHeader(char* out, std::string_view modulePath, const HeaderStyle& style);
struct TextLayout {
  LineEnds lineEnds = LineEnds::Lf;
  // Blanks in front of each name token up to this column, as Align names would insert them;
  // 0 leaves the records as they stand.
  std::size_t nameColumn = 0;
  // The accurate path's additions; without them the text is the classic one.
  // conditions[record.condition] is the #if branch a record stands in ([0]: file scope), of
  // one table for all records.
  const std::vector<ConditionBranch>* conditions = nullptr;
  // " /* FILE:LINE */" after each prototype, FILE = (*locationFiles)[record.module].
  const std::vector<std::string>* locationFiles = nullptr;
};

// The records in table order, as the output file holds them.
std::string FormatPrototypeFile(const std::vector<PrototypeRecord>& records, bool fullPath, dos::PathStyle style,
                                const TextLayout& layout = {});

// text inside "#ifndef NAME", "#define NAME" ... "#endif", with an extern "C" block for C++.
std::string WrapInIncludeGuard(const std::string& text, const std::string& name, LineEnds lineEnds);
// The guard name an output file gives: its last path component upper-cased, every byte but
// ASCII letters and digits made "_", a "_" in front of a leading digit. "-" (standard output)
// gives PROTOTYPES_H.
std::string IncludeGuardName(const std::string& outputPath);
// Whether text is a C identifier (ASCII letters, digits, "_", not starting with a digit).
bool IsCIdentifier(const std::string& text);

}  // namespace vandrel::engine
