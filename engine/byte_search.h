// Finding bytes eight at a time in the engine's hot loops, without a library call per search:
// the texts searched (lines, runs between comment characters) are short.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vandrel::engine {

namespace byte_search_detail {
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// 0x80 in the bytes of word equal to value (and maybe in bytes above such a byte: only the
// lowest flagged byte is exact, which is all a search needs).
constexpr std::uint64_t Equal(std::uint64_t word, unsigned char value) {
  std::uint64_t x = word ^ (kOnes * value);
  return (x - kOnes) & ~x & kHighs;
}
}  // namespace byte_search_detail

// Index of the first byte of text equal to one of values; text.size() when none.
template <class... Values>
inline std::size_t FindAnyOf(std::string_view text, Values... values) {
  using byte_search_detail::Equal;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      std::uint64_t flagged = (Equal(word, static_cast<unsigned char>(values)) | ...);
      if (flagged != 0) return i + static_cast<std::size_t>(std::countr_zero(flagged) / 8);
    }
  }
  for (; i < text.size(); ++i) {
    if (((text[i] == values) || ...)) return i;
  }
  return text.size();
}

inline std::size_t FindEither(std::string_view text, char a, char b) { return FindAnyOf(text, a, b); }
inline std::size_t FindByte(std::string_view text, char c) { return FindAnyOf(text, c); }

// Replaces every byte from by to in place, eight bytes a step: the exact zero-byte test marks
// the bytes equal to from, and XOR turns those alone into to.
inline void ReplaceByte(char* text, std::size_t size, char from, char to) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t repeatedFrom = kOnes * static_cast<unsigned char>(from);
  const std::uint64_t flip = static_cast<unsigned char>(from ^ to);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    std::uint64_t x = word ^ repeatedFrom;
    std::uint64_t equal = ~(((x & kLows) + kLows) | x | kLows);   // 0x80 where the byte equals from
    if (equal == 0) continue;
    word ^= (equal >> 7) * flip;
    std::memcpy(text + i, &word, 8);
  }
  for (; i < size; ++i) {
    if (text[i] == from) text[i] = to;
  }
}

}  // namespace vandrel::engine
