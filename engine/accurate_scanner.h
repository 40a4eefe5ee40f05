// The accurate recognizer: one pass over a source's bytes that follows comments, literals,
// preprocessor lines and conditional groups, and makes every function definition into a
// declaration that a C compiler accepts for it. It stands beside the classic scanner and gives
// the same records, with their line and #if condition.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/condition_tree.h"
#include "engine/prototype_record.h"

namespace vandrel::engine {

// A definition left out, or one written with a doubt about it.
struct ScanWarning {
  std::uint32_t line;   // where the definition starts
  std::string text;
};

struct AccurateScanResult {
  std::vector<PrototypeRecord> records;   // in source order; condition: its innermost branch
  std::vector<ConditionBranch> conditions;   // the #if branches, [0] file scope
  std::vector<ScanWarning> warnings;      // in source order
};

// text: the source as a DOS text read gives it (no CR, nothing after a Ctrl-Z). Fills result
// afresh. modulePath is kept for the callers' sake; the records leave theirs empty (the run
// keeps it once per list entry).
void ScanAccurately(std::string_view text, const std::string& modulePath, AccurateScanResult& result);

}  // namespace vandrel::engine
