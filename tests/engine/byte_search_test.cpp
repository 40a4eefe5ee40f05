// The word-at-a-time byte searches: every position of a match, bytes above 0x7F, and the
// replacement that must touch the searched byte alone.
#include "engine/byte_search.h"

#include <gtest/gtest.h>
#include <string>

namespace vandrel::engine {
namespace {

TEST(FindAnyOf, finds_the_first_match_at_every_position) {
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, '\x80');
      if (at < length) text[at] = '{';
      if (at + 3 < length) text[at + 3] = '"';   // a later match must not win
      EXPECT_EQ(FindAnyOf(text, '"', '{', '}'), at) << length << " " << at;
      EXPECT_EQ(FindByte(text, '{'), at);
    }
  }
  EXPECT_EQ(FindByte(std::string("ab\0cd", 5), '\0'), 2u);
  EXPECT_EQ(FindEither("\x81\x7F\xFFx/", '/', '"'), 4u);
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
  for (std::size_t offset = 0; offset < 9; ++offset) {
    std::string changed = text.substr(offset);
    ReplaceByte(changed.data(), changed.size(), '\t', ' ');
    EXPECT_EQ(changed, expected.substr(offset));
  }
}

}  // namespace
}  // namespace vandrel::engine
