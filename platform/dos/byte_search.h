// Looking at bytes sixteen at a time, the one place that does: the engine's hot loops and the
// DOS text streams find, classify and move their bytes through the blocks declared here. A
// block is SSE2 on x86-64, NEON on aarch64, and otherwise (or with VANDREL_BYTE_SEARCH_PORTABLE
// defined, as the build option VANDREL_SIMD=portable does) two 64-bit words tested with integer
// arithmetic. All three give the same bits for the same bytes:
//   Block16 Load16(const char*), void Store16(char*, Block16)   sixteen bytes, unaligned
//   Lanes16 Equal(block, c), Below(block, limit), Between(block, low, high)   byte tests
//   lanes | lanes, lanes & lanes, Without(a, b)                  combining tests
//   unsigned Bits(lanes)                                        bit i for byte i; Any(lanes)
//   WithLanesSet(block, lanes, c), WithLanesFlipped(block, lanes, flip)   changing bytes
// The texts searched are short (lines, runs between comment characters), so there is no
// library call per search.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(VANDREL_BYTE_SEARCH_PORTABLE)
#include "platform/dos/byte_search_portable.h"
#elif defined(__SSE2__)
#include "platform/dos/byte_search_sse2.h"
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "platform/dos/byte_search_neon.h"
#else
#include "platform/dos/byte_search_portable.h"
#endif

namespace vandrel::dos {

// How many bytes one step looks at.
inline constexpr std::size_t kSearchBlock = 16;
// How many bytes behind its text a loop of this layer's blocks may load (never use), and a
// copy may store: a step that begins at the text's last byte loads a whole block. Every buffer
// that such a loop reads keeps this many bytes of slack (static_asserts say so where they are
// declared).
inline constexpr std::size_t kBlockSlack = kSearchBlock;

// The bytes of a block equal to any of Values.
template <char... Values>
inline Lanes16 EqualToAny(Block16 block) {
  return (Equal(block, Values) | ...);
}

// Bit i set when byte i of the sixteen at text equals one of Values.
template <char... Values>
inline unsigned MatchesIn16(const char* text) {
  return Bits(EqualToAny<Values...>(Load16(text)));
}

namespace byte_search_detail {

template <char... Values>
inline std::size_t FindScalar(const char* text, std::size_t from, std::size_t size) {
  for (std::size_t i = from; i < size; ++i) {
    if (((text[i] == Values) || ...)) return i;
  }
  return size;
}

}  // namespace byte_search_detail

// Index of the first byte of text equal to one of Values; text.size() when none. readable: how
// many bytes from text's start may be loaded (at least text.size()): a short text inside a
// larger buffer is then searched in one step, the bytes past its end never matching.
template <char... Values>
inline std::size_t FindFirstOf(std::string_view text, std::size_t readable = 0) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (; i + kSearchBlock <= size; i += kSearchBlock) {
    if (unsigned hits = MatchesIn16<Values...>(data + i)) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
  if (i == size) return size;
  if (i + kSearchBlock <= readable) {   // the rest in one step, ignoring what lies past the end
    unsigned hits = MatchesIn16<Values...>(data + i) & ((1u << (size - i)) - 1);
    return hits ? i + static_cast<std::size_t>(std::countr_zero(hits)) : size;
  }
  if (size >= kSearchBlock) {   // the last sixteen again: the part already seen holds no match
    unsigned hits = MatchesIn16<Values...>(data + size - kSearchBlock);
    return hits ? size - kSearchBlock + static_cast<std::size_t>(std::countr_zero(hits)) : size;
  }
  return byte_search_detail::FindScalar<Values...>(data, i, size);
}

// The first byte in [from, end) equal to one of Values, else end; loads up to kBlockSlack
// bytes past end, never matching there.
template <char... Values>
inline const char* FindFirstOfWithSlack(const char* from, const char* end) {
  for (const char* p = from; p < end; p += kSearchBlock) {
    if (unsigned hits = MatchesIn16<Values...>(p)) return std::min(end, p + std::countr_zero(hits));
  }
  return end;
}

// Replaces every byte From by To in text, in place.
template <char From, char To>
inline void ReplaceByte(char* text, std::size_t size) {
  std::size_t i = 0;
  for (; i + kSearchBlock <= size; i += kSearchBlock) {
    const Block16 block = Load16(text + i);
    const Lanes16 equal = Equal(block, From);
    if (!Any(equal)) continue;   // most blocks: nothing to write back
    Store16(text + i, WithLanesFlipped(block, equal, static_cast<char>(From ^ To)));
  }
  for (; i < size; ++i) {
    if (text[i] == From) text[i] = To;
  }
}

// How many bytes past its count a line copy may load from its source and store at its
// destination: it moves whole blocks of sixteen.
inline constexpr std::size_t kLineCopySlack = kBlockSlack;

// Copies from source to destination up to and including the first LF, at most count bytes;
// returns how many were copied. Block by block, each block searched as it is moved; both
// sides must have kLineCopySlack bytes behind count (stored there: whatever follows). A later
// search of the copy that loads the same blocks gets them straight from the stores.
inline std::size_t CopyThroughLineFeed(char* destination, const char* source, std::size_t count) {
  for (std::size_t i = 0; i < count; i += kSearchBlock) {
    const Block16 block = Load16(source + i);
    Store16(destination + i, block);
    if (unsigned hits = Bits(Equal(block, '\n'))) {
      return std::min(count, i + static_cast<std::size_t>(std::countr_zero(hits)) + 1);
    }
  }
  return count;
}

}  // namespace vandrel::dos
