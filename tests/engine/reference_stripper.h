// The comment stripper's machine one step a byte, exactly as the classic rules describe it: the
// oracle that the engine's stripper (which passes plain runs in one go) is checked against.
#pragma once

#include <string>
#include <string_view>

namespace vandrel::engine::testing {

// dosText: the bytes as a DOS text read gives them (no CR, nothing after a Ctrl-Z).
inline std::string ReferenceStrip(std::string_view dosText) {
  std::size_t next = 0;
  auto read = [&]() -> int {
    if (next == dosText.size()) return -1;
    char c = dosText[next++];
    return c == '\t' ? ' ' : static_cast<unsigned char>(c);
  };
  std::string out;
  int current = read();
  if (current < 0) return out;
  bool inString = false, inBlock = false, atEnd = false;
  while (!atEnd) {
    int previous = current;
    current = read();
    atEnd = current < 0;
    if (previous == '/' && current == '/') {
      do current = read(); while (current != '\n' && current >= 0);
      atEnd = current < 0;
      continue;
    }
    if (inBlock && previous == '*' && current == '/') {
      current = read();
      atEnd = current < 0;
      inBlock = false;
      continue;
    }
    if (!inString && previous == '/' && current == '*') inBlock = true;
    if (!inBlock) {
      if (previous == '"') inString = !inString;
      out.push_back(static_cast<char>(previous));
    }
  }
  return out;
}

}  // namespace vandrel::engine::testing
