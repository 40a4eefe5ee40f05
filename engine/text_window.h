// The text window of pass 2 and its limits: the window's size, the shift that drops its start,
// the line read limit, line continuation and the directive cut. The one-pass scan works in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/character_classes.h"

namespace vandrel::engine {

// The text window's capacity; the scanner never writes past it.
inline constexpr std::size_t kWindowSize = 20480;
// When the window's text is longer than this, its first kShiftLength characters are dropped
// before the next line is read (at most once a logical line).
inline constexpr std::size_t kShiftThreshold = 8192;
inline constexpr std::size_t kShiftLength = 4096;

// Drops the window's first kShiftLength characters when its text (ending at textEnd, with the
// NUL after it) has grown past kShiftThreshold; both scanners do it before each logical line.
inline void ShiftTextWindow(char* window, std::size_t& textEnd) {
  if (textEnd <= kShiftThreshold) return;
  std::memmove(window, window + kShiftLength, textEnd - kShiftLength + 1);
  textEnd -= kShiftLength;
}
// One read takes fewer than this many characters (the limit counts the terminator).
inline constexpr std::size_t kLineReadLimit = 4096;

// The length of text[0, length) without the white space at its end.
inline std::size_t LengthWithoutTrailingWhiteSpace(const char* text, std::size_t length) {
  while (length > 0 && IsWhiteSpace(text[length - 1])) --length;
  return length;
}
// True when the last backslash of the text read so far is followed by nothing but white space
// (a line feed counts): the line goes on with the next read. Looked at from the new piece's
// end: the last byte that is not white space decides, since it is the last backslash exactly
// when only white space follows it. A piece of white space alone leaves the answer of the text
// before it.
inline bool ContinuesAfter(const char* piece, std::size_t length, bool continuedBefore) {
  const std::size_t end = LengthWithoutTrailingWhiteSpace(piece, length);
  if (end == 0) return continuedBefore;
  return piece[end - 1] == '\\';
}

// Bytes behind the window that searches may load and line reads may overwrite, never part of
// its text: a short line is then moved and searched in whole steps of sixteen bytes.
inline constexpr std::size_t kWindowSearchSlack = 16;

// The recent text of the current file as one NUL-terminated text, with a NUL in front of its
// first character that nothing writes: the backward scans of extraction end there.
struct TextWindow {
  char* Text() { return storage + 1; }
  char storage[1 + kWindowSize + kWindowSearchSlack];
  // The one-pass scan's notes on the current logical line: where its quotes and braces stand.
  std::uint16_t marks[kWindowSize];
  // Texts of records already stored, whose memory new records' texts take over: most
  // prototypes are longer than a string holds without memory of its own.
  std::vector<std::string> spareTexts;
};

// Cuts a directive line: when the text at line (after white space) begins with an entry of the
// directive table, ignoring case, writes "; " and a NUL there. Returns the cut text's end, or
// 0 when the line is no directive. line must be NUL-terminated.
std::size_t CutDirective(char* line);

}  // namespace vandrel::engine
