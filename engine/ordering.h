// The byte order of the prototype table's sort: by function name or by return type, module path
// first in both.
#pragma once

#include <string_view>

namespace vandrel::engine {

// Byte by byte, each byte unsigned; a text that ends first comes first. -1, 0 or 1.
int CompareStrings(std::string_view a, std::string_view b);

}  // namespace vandrel::engine
