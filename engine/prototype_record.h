// One extracted prototype: the module it came from, its text and where its name begins.
// Made by extraction; the run keeps it compactly (run_table.h), the whole-table ordering and
// output functions take it as it is.
#pragma once

#include <cstddef>
#include <string>

namespace vandrel::engine {

struct PrototypeRecord {
  std::string modulePath;         // the source's list entry, lower-cased
  // The prototype as written: declaration with white space folded to single blanks, then ";".
  // Never cut, whatever its length.
  std::string text;
  // Index in text of the first character of the name token (the name column). An index, so it
  // stays valid when records move; Align names moves it when it inserts blanks.
  std::size_t namePosition = 0;
};

}  // namespace vandrel::engine
