// The sort's comparison over unsigned bytes.
#include "engine/ordering.h"

#include <algorithm>
#include <cstring>

namespace vandrel::engine {

// Both sort orders rest on one three-way byte comparison, applied first to the module path and
// then to the text or its tail from the name position. Sorting and padding change the caller's
// vector in place. Sort by type before aligning, because that order compares whole texts and
// inserted blanks would count.
int CompareStrings(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp must not get even for zero bytes.
  int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);   // memcmp: unsigned bytes
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vandrel::engine
