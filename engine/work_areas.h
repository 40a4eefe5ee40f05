// The engine's process-wide work areas: the two file buffers that start-up lends for the
// whole program, and the scanner's directive table that start-up fills.
#pragma once

#include <array>
#include <cstddef>

#include "engine/character_classes.h"

namespace vandrel::engine {

// Size of each lent file buffer: the stream buffer of one open file.
inline constexpr std::size_t kFileBufferSize = 16384;

// Start-up lends two buffers of kFileBufferSize bytes for the rest of the program: the first
// serves the file being read, the second the temporary file being written. nullptr: none
// (the streams then use buffers of their own). A run on the calling thread uses them; worker
// threads always use their own.
void LendFileBuffers(char* first, char* second);
char* FirstFileBuffer();
char* SecondFileBuffer();

// The directive table: nine slots of nine characters, eight prefixes and an empty slot that
// ends the table. Start-up fills it once; the run fills it too when nobody did, so a caller
// that forgets cannot make preprocessor lines count as code. Safe to call from any thread.
inline constexpr int kDirectiveSlots = 9;
inline constexpr int kDirectiveWidth = 9;
void FillDirectiveTable();
// The table as filled (all slots empty before FillDirectiveTable).
const char (&DirectiveTable())[kDirectiveSlots][kDirectiveWidth];
// Whether some entry begins with this character, ignoring case: most lines are no directive,
// and this tells so at their first character. Inline: it is asked once a line.
namespace work_areas_detail {
extern std::array<bool, 256> directiveFirst;   // by folded first character; set with the table
}
inline bool MayBeginDirective(char c) {
  return work_areas_detail::directiveFirst[static_cast<unsigned char>(FoldCase(c))];
}

}  // namespace vandrel::engine
