// The sixteen-byte blocks of byte_search.h with NEON (part of every aarch64). Included by
// byte_search.h alone.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace vandrel::dos {

inline constexpr const char* kByteSearchKind = "neon";

struct Block16 {
  uint8x16_t bytes;
};
// One lane a byte: 0xFF where a test held, 0 elsewhere.
struct Lanes16 {
  uint8x16_t lanes;
};

inline Block16 Load16(const char* from) { return {vld1q_u8(reinterpret_cast<const std::uint8_t*>(from))}; }
inline void Store16(char* to, Block16 block) { vst1q_u8(reinterpret_cast<std::uint8_t*>(to), block.bytes); }

inline Lanes16 Equal(Block16 block, char c) { return {vceqq_u8(block.bytes, vdupq_n_u8(static_cast<std::uint8_t>(c)))}; }
// The bytes below limit, taken as unsigned; limit at most 0x80.
inline Lanes16 Below(Block16 block, unsigned char limit) { return {vcltq_u8(block.bytes, vdupq_n_u8(limit))}; }
// The bytes from low to high, taken as unsigned.
inline Lanes16 Between(Block16 block, unsigned char low, unsigned char high) {
  const uint8x16_t offset = vsubq_u8(block.bytes, vdupq_n_u8(low));
  return {vcleq_u8(offset, vdupq_n_u8(static_cast<std::uint8_t>(high - low)))};
}

inline Lanes16 operator|(Lanes16 a, Lanes16 b) { return {vorrq_u8(a.lanes, b.lanes)}; }
inline Lanes16 operator&(Lanes16 a, Lanes16 b) { return {vandq_u8(a.lanes, b.lanes)}; }
// The lanes of a that are not in b.
inline Lanes16 Without(Lanes16 a, Lanes16 b) { return {vbicq_u8(a.lanes, b.lanes)}; }

// Bit i set for lane i: each lane keeps its own bit of a byte, and each half's bytes are added.
inline unsigned Bits(Lanes16 lanes) {
  static constexpr std::uint8_t kLaneBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vandq_u8(lanes.lanes, vld1q_u8(kLaneBits));
  return static_cast<unsigned>(vaddv_u8(vget_low_u8(bits))) | (static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8);
}
inline bool Any(Lanes16 lanes) { return vmaxvq_u8(lanes.lanes) != 0; }

// The block with the bytes of the lanes made c.
inline Block16 WithLanesSet(Block16 block, Lanes16 lanes, char c) {
  return {vbslq_u8(lanes.lanes, vdupq_n_u8(static_cast<std::uint8_t>(c)), block.bytes)};
}
// The block with the bytes of the lanes xored with flip (a byte known to be one value made
// another: flip is the two xored).
inline Block16 WithLanesFlipped(Block16 block, Lanes16 lanes, char flip) {
  return {veorq_u8(block.bytes, vandq_u8(lanes.lanes, vdupq_n_u8(static_cast<std::uint8_t>(flip))))};
}

}  // namespace vandrel::dos
