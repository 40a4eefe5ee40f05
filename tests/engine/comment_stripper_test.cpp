// Pass 1: what the comment stripper writes for each kind of comment, string and byte, in one
// go, in small chunks, and against the byte-by-byte machine; the named cases also through the
// copy loop that the programs run.
#include "tests/reference/comment_stripper.h"

#include <gtest/gtest.h>
#include <random>

#include "reference_stripper.h"
#include "tests/reference/text_extraction.h"

namespace vandrel::engine {
namespace {

// One row of the table. shows is printed only when the comparison fails, so it has to name the
// rule the row stands for.
struct StripCase {
  std::string source;
  std::string expected;
  const char* shows;
};

// Gives 252 byte values in ascending order, NUL included. The double quote among them opens a
// string that never closes, which changes nothing because string text is copied too.
std::string EveryByteOutsideComments() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    // The four left out have rules of their own: CR is dropped, Ctrl-Z ends the source, a tab
    // becomes a blank and a slash may open a comment.
    if (c != '\r' && c != 0x1A && c != '/' && c != '\t') bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

// The two strippers: the reference machine, and the copy loop of the one-pass scan, whose text
// (as the temporary file holds it) has every line end as CR LF.
enum class Stripper { ReferenceMachine, CopyLoop };

std::string WithCrLf(const std::string& text) {
  std::string file;
  for (char c : text) file += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  return file;
}

class StripComments : public ::testing::TestWithParam<Stripper> {
 protected:
  void ExpectStripped(const std::string& source, const std::string& expected, const char* shows) const {
    if (GetParam() == Stripper::ReferenceMachine) {
      EXPECT_EQ(StripCommentsFromText(source), expected) << shows;
    } else {
      EXPECT_EQ(StripToTemporaryFile(source), WithCrLf(expected)) << shows;
    }
  }
};

TEST_P(StripComments, writes_everything_but_comments_as_the_classic_rules_do) {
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
  for (const StripCase& c : cases) ExpectStripped(c.source, c.expected, c.shows);
}

INSTANTIATE_TEST_SUITE_P(EachStripper, StripComments,
                         ::testing::Values(Stripper::ReferenceMachine, Stripper::CopyLoop),
                         [](const ::testing::TestParamInfo<Stripper>& info) {
                           return info.param == Stripper::ReferenceMachine ? "ReferenceMachine" : "CopyLoop";
                         });

// A sink that takes a few bytes at a time, as the in-memory pass's chunk does.
struct TinySink {
  std::string& text;
  // Unsigned and not checked: a write larger than Room() would wrap it to a huge value, and Full()
  // would stay false.
  std::size_t room = 0;
  void Put(char c) {
    text.push_back(c);
    --room;
  }
  void Write(const char* bytes, std::size_t count) {
    text.append(bytes, count);
    room -= count;
  }
  bool Full() const { return room == 0; }
  std::size_t Room() const { return room; }
};

// One stripper serves all chunks, since its state (inside a string, inside a comment) has to
// survive each stop. The room is refilled before every Run, and Run returns true while there is
// more to do.
std::string StripInChunks(const std::string& source, std::size_t chunk) {
  std::string chunked;
  MemoryTextSource in(source);
  CommentStripper<MemoryTextSource> stripper(in);
  TinySink sink{chunked};
  do sink.room = chunk;
  while (stripper.Run(sink));
  return chunked;
}

// The in-memory pass hands its text on in chunks; stopping and resuming must not change a byte.
TEST(CommentStripper, gives_the_same_bytes_when_run_in_small_chunks) {
  const std::string source = "int f(/* a */ int x) // y\n{ \"s // t\" /* u */ }\n/*/ z */ w\tv\n";
  for (std::size_t chunk : {1, 2, 3, 7}) EXPECT_EQ(StripInChunks(source, chunk), StripCommentsFromText(source));
}

// Random texts over the characters that matter, long enough to cross many plain runs.
TEST(CommentStripper, matches_the_byte_by_byte_machine_on_random_text) {
  const std::string alphabet = "/*\"\t\n a{}'\\";
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 300, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const std::string expected = testing::ReferenceStrip(text);
    ASSERT_EQ(StripCommentsFromText(text), expected) << text;
    ASSERT_EQ(StripInChunks(text, 1 + round % 5), expected) << text;
  }
}

}  // namespace
}  // namespace vandrel::engine
