// Ordering and alignment of a table of records as whole texts: sorting by function name or by
// return type (module path first in both), then the names brought to one column. The run sorts
// and pads its own table as it writes (run_table.h); this is what tests hold its output to.
#pragma once

#include <string_view>
#include <vector>

#include "engine/ordering.h"
#include "engine/prototype_record.h"
#include "engine/run_options.h"

namespace vandrel::engine {

// Module paths, then the texts from the name position on.
int CompareByFunctionName(const PrototypeRecord& a, const PrototypeRecord& b);
// Module paths, then the whole texts (so, within a file, return types first).
int CompareByReturnType(const PrototypeRecord& a, const PrototypeRecord& b);

// Sorts for ByName and ByType; leaves the order of discovery for Unsorted. The sort is stable:
// records the comparator finds equal keep their order of discovery, so runs repeat exactly.
void SortPrototypes(std::vector<PrototypeRecord>& records, SortMode mode);

// The largest name column of the table: where Align names puts every name.
std::size_t AlignedNameColumn(const std::vector<PrototypeRecord>& records);

// Inserts blanks in front of every name token so that all names stand in the largest name
// column of the table (one column for the whole output). Texts may grow without limit.
void AlignNames(std::vector<PrototypeRecord>& records);

}  // namespace vandrel::engine
