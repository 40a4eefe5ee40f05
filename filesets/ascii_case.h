// Letter-case folding of ASCII letters only, as the settings file and the fileset names need it:
// bytes 0x80-0xFF and everything but A-Z stay as they are, whatever the locale.
#pragma once

#include <string_view>

namespace vandrel::filesets {

constexpr char FoldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

}  // namespace vandrel::filesets
