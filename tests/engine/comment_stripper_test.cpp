// Pass 1: what the comment stripper writes for each kind of comment, string and byte.
#include "engine/comment_stripper.h"

#include <gtest/gtest.h>

namespace vandrel::engine {
namespace {

struct StripCase {
  std::string source;
  std::string expected;
  const char* shows;
};

std::string EveryByteOutsideComments() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    if (c != '\r' && c != 0x1A && c != '/' && c != '\t') bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

TEST(StripComments, writes_everything_but_comments_as_the_original_did) {
  const StripCase cases[] = {
      {"x = 1; // note\nnext", "x = 1; \nnext", "a line comment keeps its blank before and its line feed"},
      {"x /* note */ y", "x  y", "the blanks on both sides of a block comment stay"},
      {"a /* one\ntwo\nthree */ b\n", "a  b\n", "line feeds inside a block comment go with it"},
      {"s = \"/* not */\";", "s = \"/* not */\";", "no block comment inside a string"},
      {"s = \"a // b\";\nc /* d */ e \"f\" /* g */\n", "s = \"a \nc /* d */ e \"f\" /* g */\n",
       "// cuts a string; the string stays open until the next double quote"},
      {"a /* b // c */ d\ne */ f", "a  f", "// inside a block comment hides its */"},
      {"/*/ a */", " a */", "/*/ is a whole comment"},
      {"c = '\"'; /* x */ y\"z\" /* w */\n", "c = '\"'; /* x */ y\"z\" /* w */\n",
       "a character literal with a double quote opens a string"},
      {"\tx\t\"\t\"\n", " x \" \"\n", "every tab becomes a blank, in strings too"},
      {"a\r\nb\rc\r\n", "a\nbc\n", "CR bytes are dropped wherever they stand"},
      {"ab\x1A" "cd /* x */", "ab", "Ctrl-Z ends the source"},
      {EveryByteOutsideComments(), EveryByteOutsideComments(), "every other byte value is copied"},
      {"", "", "an empty source"},
      {"x\n", "x\n", "a final line feed is written once"},
      {"x", "x", "the last character without a line feed is written"},
      {"a /* open", "a ", "a source that ends inside a block comment"},
      {"a // open", "a ", "a source that ends inside a line comment"},
      {"a */ b", "a */ b", "*/ outside a comment is text"},
      {"/* a *//b", "/b", "the character after */ pairs with the next one"},
      {"/**/x", "x", "an empty block comment"},
      {"//\n", "\n", "a line comment at the very start"},
      {"a/", "a/", "a slash as the last character"},
      {"\\\"/* c */\"", "\\\"/* c */\"", "a backslash does not protect a double quote"},
  };
  for (const StripCase& c : cases) {
    EXPECT_EQ(StripCommentsFromText(c.source), c.expected) << c.shows;
  }
}

// The in-memory pass hands its text on in chunks; stopping and resuming must not change a byte.
TEST(StripComments, gives_the_same_bytes_when_run_in_small_chunks) {
  const std::string source = "int f(/* a */ int x) // y\n{ \"s // t\" /* u */ }\n/*/ z */ w\n";
  struct TinySink {
    std::string& text;
    std::size_t room = 0;
    void Put(char c) {
      text.push_back(c);
      --room;
    }
    bool Full() const { return room == 0; }
  };
  std::string chunked;
  MemoryTextSource in(source);
  CommentStripper<MemoryTextSource> stripper(in);
  TinySink sink{chunked};
  do sink.room = 1;
  while (stripper.Run(sink));
  EXPECT_EQ(chunked, StripCommentsFromText(source));
}

}  // namespace
}  // namespace vandrel::engine
