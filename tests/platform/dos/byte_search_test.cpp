// The block-at-a-time byte searches: every position of a match, texts shorter and longer than
// a block, loads past a short text that must not match, bytes above 0x7F, and the replacement
// that must touch the searched byte alone.
#include "platform/dos/byte_search.h"

#include <gtest/gtest.h>
#include <string>

namespace vandrel::dos {
namespace {

TEST(FindFirstOf, finds_the_first_match_at_every_position) {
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
  EXPECT_EQ(FindFirstOf<'\0'>(std::string_view("ab\0cd", 5)), 2u);
  EXPECT_EQ((FindFirstOf<'/', '"'>("\x81\x7F\xFFx/")), 4u);
}

TEST(FindFirstOf, never_matches_the_bytes_it_may_load_past_the_text) {
  const std::string buffer = std::string(40, 'a') + std::string(40, '{');
  for (std::size_t start = 0; start < 40; ++start) {
    for (std::size_t length = 0; start + length <= 40; ++length) {
      std::string_view text(buffer.data() + start, length);
      EXPECT_EQ(FindFirstOf<'{'>(text, buffer.size() - start), length) << start << " " << length;
    }
  }
  std::string_view shortText(buffer.data() + 38, 5);   // a match inside, loads past the end
  EXPECT_EQ(FindFirstOf<'{'>(shortText, buffer.size() - 38), 2u);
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
  for (std::size_t offset = 0; offset < 17; ++offset) {
    std::string changed = text.substr(offset);
    ReplaceByte<'\t', ' '>(changed.data(), changed.size());
    EXPECT_EQ(changed, expected.substr(offset));
  }
}

}  // namespace
}  // namespace vandrel::dos
