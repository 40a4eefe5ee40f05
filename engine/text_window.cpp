// The directive cut of a logical line in the text window.
#include "engine/text_window.h"

#include <cstring>

#include "engine/work_areas.h"

namespace vandrel::engine {
namespace {

// The first read of a logical line always fits: after at most one shift the text is no longer
// than the window less one read. Only continuation reads can run out of room.
static_assert(kShiftThreshold + kLineReadLimit <= kWindowSize);
static_assert((kWindowSize - 1 - kShiftLength) + kLineReadLimit <= kWindowSize);

bool MatchesIgnoringCase(const char* text, const char* entry) {
  for (; *entry != '\0'; ++text, ++entry) {
    if (FoldCase(*text) != FoldCase(*entry)) return false;   // a NUL of text never matches
  }
  return true;
}

}  // namespace

std::size_t CutDirective(char* line) {
  std::size_t at = 0;
  while (IsWhiteSpace(line[at])) ++at;
  if (!MayBeginDirective(line[at])) return 0;
  const auto& table = DirectiveTable();
  for (int slot = 0; slot < kDirectiveSlots && table[slot][0] != '\0'; ++slot) {
    if (MatchesIgnoringCase(line + at, table[slot])) {
      std::memcpy(line + at, "; ", 3);
      return at + 2;
    }
  }
  return 0;
}

}  // namespace vandrel::engine
