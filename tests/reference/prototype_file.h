// The output file's text from a table of records as whole texts: one module header whenever
// the module path changes, one prototype a line, one empty line at the end, and the include
// guard around it. LF line ends here; the DOS text writer makes them CR LF. The run writes its
// own table straight into the output's bytes (run_table.h); this is what tests hold it to.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/condition_tree.h"
#include "engine/output_writer.h"
#include "engine/prototype_record.h"
#include "platform/dos/path.h"

namespace vandrel::engine {

// "\n/* Prototypes for %s */\n\n": the module path whole (FullPath on), or the name and
// extension of its path split in the run's path style (POSIX keeps the whole file name).
std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style);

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

}  // namespace vandrel::engine
