// JSON strings of any bytes: escapes for what JSON requires, U+FFFD for every byte that is no
// part of valid UTF-8, and valid UTF-8 kept as it stands.
#include "engine/json_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel::engine {
namespace {

TEST(JsonLines, strings_escape_what_json_requires_and_mend_what_is_not_utf8) {
  const struct {
    std::string text;
    std::string json;
    bool valid;
  } cases[] = {
      {"plain.c", "\"plain.c\"", true},
      {"a \"quoted\" \\ name", "\"a \\\"quoted\\\" \\\\ name\"", true},
      {"line\nbreak\ttab\r\x01\x1f\x7f", "\"line\\nbreak\\ttab\\u000D\\u0001\\u001F\\u007F\"", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", true},
      {"bad\xff", "\"bad\\uFFFD\"", false},
      {"\xc3", "\"\\uFFFD\"", false},                             // cut short
      {"\xc0\xaf", "\"\\uFFFD\\uFFFD\"", false},                  // overlong '/'
      {"\xed\xa0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\"", false},       // a surrogate
      {"\xf4\x90\x80\x80", "\"\\uFFFD\\uFFFD\\uFFFD\\uFFFD\"", false},   // past U+10FFFF
      {"\xe2\x82", "\"\\uFFFD\\uFFFD\"", false},
      {std::string("nul\0byte", 8), "\"nul\\u0000byte\"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.json;
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.json;
  }
}

}  // namespace
}  // namespace vandrel::engine
