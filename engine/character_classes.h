// The character classes of the engine, in one place: white space, letters, digits and the
// characters a declaration is made of. ASCII only: bytes 0x80-0xFF belong to no class, and no
// locale is ever consulted.
#pragma once

#include <array>
#include <cstdint>

namespace vandrel::engine {

namespace character_class {
inline constexpr std::uint8_t kWhiteSpace = 1;    // tab, LF, VT, FF, CR, blank
inline constexpr std::uint8_t kLetter = 2;        // A-Z, a-z
inline constexpr std::uint8_t kDigit = 4;         // 0-9
inline constexpr std::uint8_t kDeclaration = 8;   // letters, digits, white space, _ $ *

constexpr std::array<std::uint8_t, 256> MakeTable() {
  std::array<std::uint8_t, 256> table{};
  for (int c : {'\t', '\n', '\v', '\f', '\r', ' '}) table[c] = kWhiteSpace | kDeclaration;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kLetter | kDeclaration;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = kLetter | kDeclaration;
  for (int c = '0'; c <= '9'; ++c) table[c] = kDigit | kDeclaration;
  for (int c : {'_', '$', '*'}) table[c] = kDeclaration;
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kTable = MakeTable();
}  // namespace character_class

constexpr bool Is(char c, std::uint8_t classes) {
  return (character_class::kTable[static_cast<unsigned char>(c)] & classes) != 0;
}
constexpr bool IsWhiteSpace(char c) { return Is(c, character_class::kWhiteSpace); }
constexpr bool IsLetter(char c) { return Is(c, character_class::kLetter); }
constexpr bool IsDigit(char c) { return Is(c, character_class::kDigit); }
// A byte of a word of a declaration: a letter, a digit, '_' or '$'.
constexpr bool IsWordByte(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; }
// What a declaration may hold when it is walked backwards from its name.
constexpr bool IsDeclarationCharacter(char c) { return Is(c, character_class::kDeclaration); }

// Folds ASCII upper-case letters to lower case; every other byte stays.
constexpr char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace vandrel::engine
