// The block-at-a-time byte searches: the block tests of whichever implementation this build
// has (SSE2, NEON or the 64-bit words) against the plain byte comparisons for every byte value
// in every lane beside every kind of neighbour, every position of a match, texts shorter and
// longer than a block, loads past a short text that must not match, bytes above 0x7F, and the
// replacement that must touch the searched byte alone.
#include "platform/dos/byte_search.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vandrel::dos {
namespace {

using Bytes16 = std::array<unsigned char, 16>;

// Every block with one byte value at one lane and a neighbour value in all the others: the
// neighbours are the values where arithmetic on a whole word would carry or borrow into the
// byte beside it.
void ForEveryByteInEveryLane(const std::function<void(const Bytes16&)>& check) {
  // Gives the check 8 * 256 * 16 = 32768 blocks. Where the value equals the neighbour the block is
  // uniform, so all sixteen lanes matching at once is covered too.
  for (unsigned neighbour : {0x00u, 0x01u, 0x1Fu, 0x20u, 0x7Fu, 0x80u, 0xFEu, 0xFFu}) {
    for (unsigned value = 0; value < 256; ++value) {
      for (std::size_t lane = 0; lane < 16; ++lane) {
        Bytes16 bytes;
        bytes.fill(static_cast<unsigned char>(neighbour));
        bytes[lane] = static_cast<unsigned char>(value);
        check(bytes);
      }
    }
  }
}

Block16 LoadBytes(const Bytes16& bytes) { return Load16(reinterpret_cast<const char*>(bytes.data())); }

// The reference for Bits: the answer for byte i goes to bit i, so a block whose bytes 0 and 3 hold
// gives 0b1001.
unsigned ExpectedBits(const Bytes16& bytes, const std::function<bool(unsigned char)>& holds) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < 16; ++i) bits |= static_cast<unsigned>(holds(bytes[i])) << i;
  return bits;
}

// Bytes are shown as decimal numbers, since many are not printable. The space after the last one
// keeps it apart from the label that follows in a failure message.
std::string Shown(const Bytes16& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += std::to_string(c) + " ";
  return text;
}

TEST(ByteBlock, each_test_gives_the_bits_of_the_plain_comparison) {
  // Pairs a block test with the plain predicate it must agree with in every lane; the name only
  // labels failures.
  struct Case {
    const char* name;
    std::function<Lanes16(Block16)> test;
    std::function<bool(unsigned char)> holds;
  };
  std::vector<Case> cases;
  // The lambdas run after this loop has ended, so they capture c by value. The predicate compares
  // unsigned values while Equal gets a char, which may be negative from 0x80 up; both must still
  // pick the same bytes.
  for (unsigned c : {0x00u, 0x09u, 0x0Au, 0x0Du, 0x1Au, 0x22u, 0x2Fu, 0x5Cu, 0x7Bu, 0x7Fu, 0x80u, 0xC3u, 0xFFu}) {
    cases.push_back({"Equal", [c](Block16 b) { return Equal(b, static_cast<char>(c)); },
                     [c](unsigned char x) { return x == c; }});
  }
  // The limit itself is not below: 0x01 lets only 0 through. With 0x80, a signed comparison would
  // wrongly count 0x80 to 0xFF as below.
  for (unsigned limit : {0x01u, 0x20u, 0x7Fu, 0x80u}) {
    cases.push_back({"Below", [limit](Block16 b) { return Below(b, static_cast<unsigned char>(limit)); },
                     [limit](unsigned char x) { return x < limit; }});
  }
  // Both ends belong to the range, so 9 and 13 match while 8 and 14 do not.
  cases.push_back({"Between 9 13", [](Block16 b) { return Between(b, 9, 13); },
                   [](unsigned char x) { return x >= 9 && x <= 13; }});
  cases.push_back({"Between 0 0", [](Block16 b) { return Between(b, 0, 0); }, [](unsigned char x) { return x == 0; }});
  cases.push_back({"EqualToAny |", [](Block16 b) { return EqualToAny<'"', '\'', '{', '}'>(b); },
                   [](unsigned char x) { return x == '"' || x == '\'' || x == '{' || x == '}'; }});
  // 0x1F is below 0x20 but outside 9 to 13, so a union in place of the intersection would show
  // here.
  cases.push_back({"&", [](Block16 b) { return Below(b, 0x20) & Between(b, 9, 13); },
                   [](unsigned char x) { return x >= 9 && x <= 13; }});
  // The lanes of the second argument are taken out of the first: 0x1F stays, a tab goes, and 'A',
  // in neither, stays out.
  cases.push_back({"Without", [](Block16 b) { return Without(Below(b, 0x20), Equal(b, '\t') | Equal(b, '\n')); },
                   [](unsigned char x) { return x < 0x20 && x != '\t' && x != '\n'; }});
  for (const Case& testCase : cases) {
    int failures = 0;
    ForEveryByteInEveryLane([&](const Bytes16& bytes) {
      const Lanes16 lanes = testCase.test(LoadBytes(bytes));
      const unsigned expected = ExpectedBits(bytes, testCase.holds);
      // Any must agree with Bits on whether there is a match. The counter moves only on a
      // mismatch, so each case reports its first three at most.
      if ((Bits(lanes) != expected || Any(lanes) != (expected != 0)) && failures++ < 3) {
        ADD_FAILURE() << testCase.name << " of " << Shown(bytes) << ": " << Bits(lanes) << ", not " << expected;
      }
    });
  }
}

TEST(ByteBlock, changes_the_bytes_of_its_lanes_alone_and_stores_them_in_order) {
  int failures = 0;
  ForEveryByteInEveryLane([&](const Bytes16& bytes) {
    const Block16 block = LoadBytes(bytes);
    const Lanes16 white = Between(block, 9, 13);
    const Lanes16 tabs = Equal(block, '\t');
    Bytes16 set, flipped, stored, expectedSet = bytes, expectedFlipped = bytes;
    Store16(reinterpret_cast<char*>(set.data()), WithLanesSet(block, white, ' '));
    // The mask is 0x09 ^ 0x20 = 0x29, and 0x09 ^ 0x29 = 0x20 turns a tab into a space. A flip in
    // any other lane would spoil its byte.
    Store16(reinterpret_cast<char*>(flipped.data()), WithLanesFlipped(block, tabs, '\t' ^ ' '));
    Store16(reinterpret_cast<char*>(stored.data()), block);
    for (unsigned char& c : expectedSet) c = (c >= 9 && c <= 13) ? ' ' : c;
    for (unsigned char& c : expectedFlipped) c = c == '\t' ? ' ' : c;
    if ((set != expectedSet || flipped != expectedFlipped || stored != bytes) && failures++ < 3) {
      ADD_FAILURE() << Shown(bytes) << "set: " << Shown(set) << "flipped: " << Shown(flipped);
    }
  });
}

TEST(ByteBlock, is_the_implementation_the_build_asked_for) {
  // Without this, a build that picked another implementation would pass the other tests and leave
  // the intended one untested.
  EXPECT_STREQ(kByteSearchKind, VANDREL_EXPECTED_BYTE_SEARCH);
}

TEST(ByteBlock, gives_bit_i_for_byte_i_of_memory) {
  const char text[] = "a\nbc\nd\n\nefghijk\nl";
  // The line feeds at 1, 4, 6, 7 and 15 set those bits; the 'l' at 16 is outside the block.
  EXPECT_EQ(Bits(Equal(Load16(text), '\n')), 0b1000000011010010u);
}

TEST(FindFirstOf, finds_the_first_match_at_every_position) {
  // Lengths 0 to 49 cover texts below one block, whole blocks and blocks with a rest. When at
  // equals length the text holds no match, and the answer is its length.
  for (std::size_t length = 0; length < 50; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, '\x80');
      if (at < length) text[at] = '{';
      if (at + 3 < length) text[at + 3] = '"';   // a later match must not win
      const std::string_view view(text);
      EXPECT_EQ((FindFirstOf<'"', '{', '}'>(view)), at) << length << " " << at;
      EXPECT_EQ(FindFirstOf<'{'>(view), at);
    }
  }
  // The length is given because a view made from the pointer alone would end at the NUL being
  // sought.
  EXPECT_EQ(FindFirstOf<'\0'>(std::string_view("ab\0cd", 5)), 2u);
  EXPECT_EQ((FindFirstOf<'/', '"'>("\x81\x7F\xFFx/")), 4u);
}

TEST(FindFirstOf, never_matches_the_bytes_it_may_load_past_the_text) {
  const std::string buffer = std::string(40, 'a') + std::string(40, '{');
  for (std::size_t start = 0; start < 40; ++start) {
    for (std::size_t length = 0; start + length <= 40; ++length) {
      std::string_view text(buffer.data() + start, length);
      // The second argument counts the bytes readable from the start of the text, here to the end
      // of the buffer. The '{' bytes from 40 on may be loaded but must not count, even directly
      // behind the text.
      EXPECT_EQ(FindFirstOf<'{'>(text, buffer.size() - start), length) << start << " " << length;
    }
  }
  std::string_view shortText(buffer.data() + 38, 5);   // a match inside, loads past the end
  EXPECT_EQ(FindFirstOf<'{'>(shortText, buffer.size() - 38), 2u);
}

TEST(FindFirstOfWithSlack, finds_the_first_match_and_none_behind_the_end) {
  const std::string buffer = std::string(40, 'a') + std::string(40, '\n');
  for (std::size_t start = 0; start < 40; ++start) {
    for (std::size_t length = 0; start + length <= 40; ++length) {
      const char* from = buffer.data() + start;
      // No match is reported as the end pointer, though line feeds follow from byte 40 on.
      EXPECT_EQ((FindFirstOfWithSlack<'\n', '\x1A'>(from, from + length)), from + length) << start << " " << length;
    }
  }
  std::string text(45, 'x');
  text.append(16, '\0');
  for (std::size_t at = 0; at < 45; ++at) {
    std::string withStop = text;
    withStop[at] = '\x1A';
    EXPECT_EQ((FindFirstOfWithSlack<'\n', '\x1A'>(withStop.data(), withStop.data() + 45)), withStop.data() + at);
  }
}

TEST(CopyThroughLineFeed, copies_through_the_first_line_feed_or_count_bytes) {
  for (std::size_t count = 0; count < 40; ++count) {
    for (std::size_t feed = 0; feed < 40; ++feed) {
      std::array<char, 40 + kLineCopySlack> source;
      source.fill('x');
      source[feed] = '\n';
      source[feed + 1] = '\n';   // a later one must not count
      std::array<char, 40 + kLineCopySlack> destination;
      destination.fill('-');
      const std::size_t copied = CopyThroughLineFeed(destination.data(), source.data(), count);
      // The line feed is copied too: with it at 3, a count of 10 copies 4 bytes, but a count of 3
      // stops just before it.
      const std::size_t expected = std::min(count, feed + 1);
      // Stops here on a wrong count, since the views below take their length from it. Only the
      // copied bytes are compared; what lies behind them in the destination is left open.
      ASSERT_EQ(copied, expected) << count << " " << feed;
      EXPECT_EQ(std::string_view(destination.data(), copied), std::string_view(source.data(), copied));
    }
  }
}

TEST(ReplaceByte, changes_exactly_the_bytes_equal_to_the_one_replaced) {
  std::string text;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  }
  std::string expected = text;
  for (char& c : expected) {
    if (c == '\t') c = ' ';
  }
  // The tabs are at 9, 265 and 521, all lane 9 of their blocks. Dropping 0 to 16 leading bytes
  // moves them through every lane and varies the length of the rest after the last whole block.
  for (std::size_t offset = 0; offset < 17; ++offset) {
    std::string changed = text.substr(offset);
    ReplaceByte<'\t', ' '>(changed.data(), changed.size());
    EXPECT_EQ(changed, expected.substr(offset));
  }
}

}  // namespace
}  // namespace vandrel::dos
