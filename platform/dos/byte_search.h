// Finding bytes sixteen at a time with SSE2 (part of every x86-64); without SSE2 the same
// functions look at one byte at a time. The engine's hot loops and the DOS text streams use
// them; the texts searched are short (lines, runs between comment characters), so there is no
// library call per search.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vandrel::dos {

// How many bytes one step looks at, and so how far a search may load past its text when the
// caller allows it (see FindFirstOf).
inline constexpr std::size_t kSearchBlock = 16;

namespace byte_search_detail {

#if defined(__SSE2__)
// Bit i set when byte i of the sixteen at text equals one of Values.
template <char... Values>
inline unsigned MatchesIn16(const char* text) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  __m128i hits = _mm_setzero_si128();
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Values)))), ...);
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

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
#if defined(__SSE2__)
  using byte_search_detail::MatchesIn16;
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
#else
  (void)readable;
  return byte_search_detail::FindScalar<Values...>(data, 0, size);
#endif
}

// Replaces every byte From by To in text, in place.
template <char From, char To>
inline void ReplaceByte(char* text, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i from = _mm_set1_epi8(From);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(From ^ To));
  for (; i + kSearchBlock <= size; i += kSearchBlock) {
    __m128i* block = reinterpret_cast<__m128i*>(text + i);
    const __m128i bytes = _mm_loadu_si128(block);
    const __m128i equal = _mm_cmpeq_epi8(bytes, from);
    if (_mm_movemask_epi8(equal) == 0) continue;   // most blocks: nothing to write back
    _mm_storeu_si128(block, _mm_xor_si128(bytes, _mm_and_si128(equal, flip)));
  }
#endif
  for (; i < size; ++i) {
    if (text[i] == From) text[i] = To;
  }
}

// How many bytes past its count a line copy may load from its source and store at its
// destination: it moves whole blocks of sixteen.
inline constexpr std::size_t kLineCopySlack = kSearchBlock;

// Copies from source to destination up to and including the first LF, at most count bytes;
// returns how many were copied. Block by block, each block searched as it is moved; both
// sides must have kLineCopySlack bytes behind count (stored there: whatever follows). A later
// search of the copy that loads the same blocks gets them straight from the stores.
inline std::size_t CopyThroughLineFeed(char* destination, const char* source, std::size_t count) {
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  for (std::size_t i = 0; i < count; i += kSearchBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), block);
    if (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed)))) {
      return std::min(count, i + static_cast<std::size_t>(std::countr_zero(hits)) + 1);
    }
  }
  return count;
#else
  std::size_t taken = FindFirstOf<'\n'>(std::string_view(source, count));
  taken = taken < count ? taken + 1 : count;
  std::memcpy(destination, source, taken);
  return taken;
#endif
}

}  // namespace vandrel::dos
