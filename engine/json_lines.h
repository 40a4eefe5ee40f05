// The run's declarations as JSON Lines, one object a declaration in output order, for editors
// and tools (vandrel-batch --format=json): where each was found, its name and kind, the
// declaration as the header writes it, and the #if lines that the header puts it under.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/run_options.h"
#include "engine/run_table.h"

namespace vandrel::engine {

// One object a line, each line ending in LF. files: the list entries as given, by list index.
std::string FormatRunTableAsJsonLines(const RunTable& table, SortMode sort, const std::vector<std::string>& files);

// text as a JSON string, quotes included: '"', '\' and control characters escaped, every byte
// that is no part of valid UTF-8 written as U+FFFD.
std::string JsonString(std::string_view text);
// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace vandrel::engine
