// The engine's work areas: the two file buffers a run may be lent, and the scanner's directive
// table, a constant.
#pragma once

#include <array>
#include <cstddef>

#include "engine/character_classes.h"

namespace vandrel::engine {

// Size of each lent file buffer: the stream buffer of one open file.
inline constexpr std::size_t kFileBufferSize = 16384;

// Two buffers of kFileBufferSize bytes that a run may be lent (the dialog's start-up has them
// for the whole program): the first serves the file being read, the second the temporary file
// being written. nullptr: none (the streams then use buffers of their own). A run uses them
// on its calling thread; worker threads always use their own.
struct FileBuffers {
  char* read = nullptr;
  char* write = nullptr;
};

// The directive table: nine slots of nine characters, eight prefixes and an empty slot that
// ends the table, in the order they are tried; each matches every text that begins with it
// ("#if" covers #ifdef and #ifndef, "#def" any word beginning so).
inline constexpr int kDirectiveSlots = 9;
inline constexpr int kDirectiveWidth = 9;
inline constexpr char kDirectiveTable[kDirectiveSlots][kDirectiveWidth] = {
    "#include", "#define", "#def", "#undef", "#pragma", "#if", "#else", "#endif", "",
};

// Start-up's step that readies the table. The table is a constant now, so it does nothing;
// start-up keeps the step in its place.
inline void FillDirectiveTable() {}
inline const char (&DirectiveTable())[kDirectiveSlots][kDirectiveWidth] { return kDirectiveTable; }

// Whether some entry begins with this character, ignoring case: most lines are no directive,
// and this tells so at their first character. Inline: it is asked once a line.
namespace work_areas_detail {
constexpr std::array<bool, 256> DirectiveFirstCharacters() {
  std::array<bool, 256> first{};
  for (int slot = 0; slot < kDirectiveSlots && kDirectiveTable[slot][0] != '\0'; ++slot) {
    first[static_cast<unsigned char>(FoldCase(kDirectiveTable[slot][0]))] = true;
  }
  return first;
}
inline constexpr std::array<bool, 256> kDirectiveFirst = DirectiveFirstCharacters();
}  // namespace work_areas_detail
inline bool MayBeginDirective(char c) {
  return work_areas_detail::kDirectiveFirst[static_cast<unsigned char>(FoldCase(c))];
}

}  // namespace vandrel::engine
