// One extracted prototype: the module it came from, its text and where its name begins.
// Made by extraction; the run keeps it compactly (run_table.h), the whole-table ordering and
// output functions take it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Set by the accurate recognizer only; the classic rules leave them 0.
  std::uint32_t line = 0;        // line where the definition starts, from 1
  std::uint32_t condition = 0;   // its #if condition: index into the run's table, 0 for none
  std::uint32_t module = 0;      // index of its source in the run's list
  bool variable = false;         // an extern declaration of a variable the file defines
  std::string comment = {};      // the comment above the definition, as it stands; empty: none
};

}  // namespace vandrel::engine
