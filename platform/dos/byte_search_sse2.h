// The sixteen-byte blocks of byte_search.h with SSE2 (part of every x86-64). Included by
// byte_search.h alone.
#pragma once

#include <emmintrin.h>

namespace vandrel::dos {

inline constexpr const char* kByteSearchKind = "sse2";

struct Block16 {
  __m128i bytes;
};
// One lane a byte: 0xFF where a test held, 0 elsewhere.
struct Lanes16 {
  __m128i lanes;
};

inline Block16 Load16(const char* from) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))}; }
inline void Store16(char* to, Block16 block) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block.bytes); }

inline Lanes16 Equal(Block16 block, char c) { return {_mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(c))}; }
// The bytes below limit, taken as unsigned; limit at most 0x80.
inline Lanes16 Below(Block16 block, unsigned char limit) {
  const __m128i highest = _mm_set1_epi8(static_cast<char>(limit - 1));
  return {_mm_cmpeq_epi8(_mm_min_epu8(block.bytes, highest), block.bytes)};
}
// The bytes from low to high, taken as unsigned.
inline Lanes16 Between(Block16 block, unsigned char low, unsigned char high) {
  const __m128i offset = _mm_sub_epi8(block.bytes, _mm_set1_epi8(static_cast<char>(low)));
  const __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
  return {_mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset)};
}

inline Lanes16 operator|(Lanes16 a, Lanes16 b) { return {_mm_or_si128(a.lanes, b.lanes)}; }
inline Lanes16 operator&(Lanes16 a, Lanes16 b) { return {_mm_and_si128(a.lanes, b.lanes)}; }
// The lanes of a that are not in b.
inline Lanes16 Without(Lanes16 a, Lanes16 b) { return {_mm_andnot_si128(b.lanes, a.lanes)}; }

// Bit i set for lane i.
inline unsigned Bits(Lanes16 lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes.lanes)); }
inline bool Any(Lanes16 lanes) { return _mm_movemask_epi8(lanes.lanes) != 0; }

// The block with the bytes of the lanes made c.
inline Block16 WithLanesSet(Block16 block, Lanes16 lanes, char c) {
  return {_mm_or_si128(_mm_and_si128(lanes.lanes, _mm_set1_epi8(c)), _mm_andnot_si128(lanes.lanes, block.bytes))};
}
// The block with the bytes of the lanes xored with flip: a byte known to be one value made
// another (flip: the two xored) in one step less than WithLanesSet.
inline Block16 WithLanesFlipped(Block16 block, Lanes16 lanes, char flip) {
  return {_mm_xor_si128(block.bytes, _mm_and_si128(lanes.lanes, _mm_set1_epi8(flip)))};
}

}  // namespace vandrel::dos
