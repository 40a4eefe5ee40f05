// The sixteen-byte blocks of byte_search.h in plain C++, for any other machine (and for the
// build that checks this code on x86-64): two 64-bit words, eight bytes each tested at once
// with integer arithmetic that never carries from one byte into the next. Included by
// byte_search.h alone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vandrel::dos {

inline constexpr const char* kByteSearchKind = "portable";

// Byte i of the block is byte i % 8 of word i / 8, counted from the word's low end.
struct Block16 {
  std::uint64_t words[2];
};
// One lane a byte: its high bit (0x80) set where a test held, every other bit clear.
struct Lanes16 {
  std::uint64_t words[2];
};

namespace byte_block_detail {

inline constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

constexpr std::uint64_t Repeated(unsigned char c) { return kOnes * c; }

inline std::uint64_t InMemoryOrder(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
  return word;
}

// High bit set in each byte of word equal to c (c below 0x80): the low seven bits xored with
// c's are zero exactly when adding 0x7F leaves the high bit clear, and a byte with its own
// high bit set equals no such c.
inline std::uint64_t EqualLanes(std::uint64_t word, unsigned char c) {
  const std::uint64_t differs = ((word & kLowBits) ^ Repeated(c)) + kLowBits;
  return ~(differs | word) & kHighBits;
}
// High bit set in each byte below limit (at most 0x80): adding 0x80 - limit to the low seven
// bits reaches the high bit exactly when the byte is limit or more.
inline std::uint64_t BelowLanes(std::uint64_t word, unsigned char limit) {
  const std::uint64_t atLeast = (word & kLowBits) + Repeated(static_cast<unsigned char>(0x80 - limit));
  return ~(atLeast | word) & kHighBits;
}
// Bit i of the result for the high bit of byte i: the high bits, moved to each byte's low
// bit, are gathered into the top byte by one multiplication (no two products meet).
inline unsigned GatherHighBits(std::uint64_t lanes) {
  return static_cast<unsigned>(((lanes >> 7) * 0x0102040810204080ULL) >> 56);
}
// The lanes as whole bytes: 0xFF for a lane set.
inline std::uint64_t WholeBytes(std::uint64_t lanes) { return (lanes >> 7) * 0xFF; }

}  // namespace byte_block_detail

inline Block16 Load16(const char* from) {
  Block16 block;
  std::memcpy(block.words, from, sizeof block.words);
  block.words[0] = byte_block_detail::InMemoryOrder(block.words[0]);
  block.words[1] = byte_block_detail::InMemoryOrder(block.words[1]);
  return block;
}
inline void Store16(char* to, Block16 block) {
  block.words[0] = byte_block_detail::InMemoryOrder(block.words[0]);
  block.words[1] = byte_block_detail::InMemoryOrder(block.words[1]);
  std::memcpy(to, block.words, sizeof block.words);
}

// The bytes equal to c. A byte of 0x80 or more is never ASCII: it is compared as itself.
inline Lanes16 Equal(Block16 block, char c) {
  using namespace byte_block_detail;
  const auto value = static_cast<unsigned char>(c);
  if (value >= 0x80) {
    const Block16 flipped{{block.words[0] ^ kHighBits, block.words[1] ^ kHighBits}};
    return {{EqualLanes(flipped.words[0], value ^ 0x80), EqualLanes(flipped.words[1], value ^ 0x80)}};
  }
  return {{EqualLanes(block.words[0], value), EqualLanes(block.words[1], value)}};
}
// The bytes below limit, taken as unsigned; limit at most 0x80.
inline Lanes16 Below(Block16 block, unsigned char limit) {
  using byte_block_detail::BelowLanes;
  return {{BelowLanes(block.words[0], limit), BelowLanes(block.words[1], limit)}};
}
// The bytes from low to high, taken as unsigned (high below 0x80).
inline Lanes16 Between(Block16 block, unsigned char low, unsigned char high) {
  using byte_block_detail::BelowLanes;
  const auto past = static_cast<unsigned char>(high + 1);
  return {{BelowLanes(block.words[0], past) & ~BelowLanes(block.words[0], low),
           BelowLanes(block.words[1], past) & ~BelowLanes(block.words[1], low)}};
}

inline Lanes16 operator|(Lanes16 a, Lanes16 b) { return {{a.words[0] | b.words[0], a.words[1] | b.words[1]}}; }
inline Lanes16 operator&(Lanes16 a, Lanes16 b) { return {{a.words[0] & b.words[0], a.words[1] & b.words[1]}}; }
// The lanes of a that are not in b.
inline Lanes16 Without(Lanes16 a, Lanes16 b) { return {{a.words[0] & ~b.words[0], a.words[1] & ~b.words[1]}}; }

// Bit i set for lane i.
inline unsigned Bits(Lanes16 lanes) {
  using byte_block_detail::GatherHighBits;
  return GatherHighBits(lanes.words[0]) | (GatherHighBits(lanes.words[1]) << 8);
}
inline bool Any(Lanes16 lanes) { return (lanes.words[0] | lanes.words[1]) != 0; }

// The block with the bytes of the lanes made c.
inline Block16 WithLanesSet(Block16 block, Lanes16 lanes, char c) {
  using namespace byte_block_detail;
  const std::uint64_t value = Repeated(static_cast<unsigned char>(c));
  Block16 result;
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t whole = WholeBytes(lanes.words[i]);
    result.words[i] = (block.words[i] & ~whole) | (value & whole);
  }
  return result;
}
// The block with the bytes of the lanes xored with flip (a byte known to be one value made
// another: flip is the two xored).
inline Block16 WithLanesFlipped(Block16 block, Lanes16 lanes, char flip) {
  const auto value = static_cast<unsigned char>(flip);
  return {{block.words[0] ^ ((lanes.words[0] >> 7) * value), block.words[1] ^ ((lanes.words[1] >> 7) * value)}};
}

}  // namespace vandrel::dos
