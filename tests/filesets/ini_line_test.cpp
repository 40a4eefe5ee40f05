// Line classification of the settings file, and the lines this program writes reading back as
// written.
#include "filesets/ini_line.h"

#include <gtest/gtest.h>

namespace vandrel::filesets {
namespace {

// Checks the settings format one line at a time, in both directions. A table of texts goes through
// ParseIniLine, and the kind, name and value are compared; then values and section names are
// formatted as lines and parsed again, and must come back unchanged. The last two tests cover the
// predicates that tell which keys and texts cannot stand on a line as they are. Everything here is
// strings in memory, with no file and no state shared between tests.
struct LineCase {
  const char* text;
  IniLineKind kind;
  // Empty for a line without a name, but also for "[]" and "=value", so only kind tells those
  // apart.
  const char* name;
  const char* value;
  const char* shows;
};

// The first character that is not blank decides before any = is looked for: "; Output=x" is a
// comment and "[ x=y ]" a section, though both hold one. Quotes are dropped only as a pair, which
// takes two characters, so a lone quote is the value itself.
constexpr LineCase kLineCases[] = {
    {"", IniLineKind::Blank, "", "", "empty line"},
    {" \t ", IniLineKind::Blank, "", "", "blanks and tabs only"},
    {"; Output=x", IniLineKind::Comment, "", "", "a comment, even holding ="},
    {"   ;[FileLists]", IniLineKind::Comment, "", "", "comment after blanks"},
    {"[User Settings]", IniLineKind::Section, "User Settings", "", "section"},
    {"  [FileLists]  ", IniLineKind::Section, "FileLists", "", "blanks around the brackets"},
    {"[a]b]", IniLineKind::Section, "a]b", "", "the name runs to the last ]"},
    {"[;x]", IniLineKind::Section, ";x", "", "a name starting with ;"},
    {"[ x=y ]", IniLineKind::Section, " x=y ", "", "blanks and = inside the brackets kept"},
    {"[[x]", IniLineKind::Section, "[x", "", "a name starting with ["},
    {"[]", IniLineKind::Section, "", "", "empty section name"},
    {"[open", IniLineKind::Other, "", "", "no closing bracket"},
    {"Output=proto.h", IniLineKind::Key, "Output", "proto.h", "key and value"},
    {"  Sort = By return type  ", IniLineKind::Key, "Sort", "By return type", "trimmed"},
    {"File 1=a=b.c", IniLineKind::Key, "File 1", "a=b.c", "key ends at the first ="},
    {"Output=", IniLineKind::Key, "Output", "", "empty value"},
    {"Output=\"my file.h\"", IniLineKind::Key, "Output", "my file.h", "quotes dropped"},
    {"Output=\"\"", IniLineKind::Key, "Output", "", "empty quotes"},
    {"Output=\"", IniLineKind::Key, "Output", "\"", "a lone quote stays"},
    {"Output=\"a", IniLineKind::Key, "Output", "\"a", "an unmatched quote stays"},
    {"=value", IniLineKind::Key, "", "value", "empty key"},
    {"garbage line", IniLineKind::Other, "", "", "no = and no brackets"},
    {"\x01\xff\x7f", IniLineKind::Other, "", "", "control and high bytes"},
};

TEST(IniLineTest, classifies_each_kind_of_line) {
  for (const LineCase& c : kLineCases) {
    const IniLine line = ParseIniLine(c.text);
    EXPECT_EQ(line.kind, c.kind) << c.shows;
    EXPECT_EQ(line.name, c.name) << c.shows;
    EXPECT_EQ(line.value, c.value) << c.shows;
  }
}

TEST(IniLineTest, written_values_read_back_as_written) {
  // Parsing trims blanks and drops a pair of quotes, so these values would change if they were
  // written bare: " leading blank" would lose its blank, and "quoted" its own quotes.
  const char* values[] = {"",           "proto.h", " leading blank", "trailing tab\t", "   ",
                          "\"quoted\"", "\"",      "\"half",         "a=b;c[d]e",      "=",
                          ";x",         "[x]",     "two  blanks",    "\xe9t\xe9.c"};
  for (const char* value : values) {
    const std::string text = FormatKeyLine("File 1", value);
    const IniLine line = ParseIniLine(text);
    EXPECT_EQ(line.kind, IniLineKind::Key) << value;
    EXPECT_EQ(line.name, "File 1") << value;
    EXPECT_EQ(line.value, value);
  }
}

TEST(IniLineTest, written_section_names_read_back_as_written) {
  // A name is read up to the last ], so "x]]" between brackets, [x]]], gives "x]]" again; stopping
  // at the first ] would give "x".
  const char* names[] = {"Project", "a]b", "]",        "x]]",        "[x",
                         ";lead",   "a=b", " spaced ", "FileLists]", ""};
  for (const char* name : names) {
    const std::string text = FormatSectionLine(name);
    const IniLine line = ParseIniLine(text);
    EXPECT_EQ(line.kind, IniLineKind::Section) << name;
    EXPECT_EQ(line.name, name);
  }
}

TEST(IniLineTest, writable_keys_exclude_what_would_not_read_back) {
  EXPECT_TRUE(IsWritableKey("FileList 999"));
  EXPECT_FALSE(IsWritableKey(""));
  // With the value v the line would be a=b=v, which reads as key a with value b=v.
  EXPECT_FALSE(IsWritableKey("a=b"));
  // With a value ending in ] the line would read as a section.
  EXPECT_FALSE(IsWritableKey("[a"));
  EXPECT_FALSE(IsWritableKey(";a"));
  EXPECT_FALSE(IsWritableKey("\xEF\xBB\xBF" "a"));  // reading skips a mark at a line's start
  // Blanks around a key are trimmed, so this would read back as "a".
  EXPECT_FALSE(IsWritableKey(" a"));
  EXPECT_FALSE(IsWritableKey("a\n"));
}

TEST(IniLineTest, line_breaks_are_cr_and_lf) {
  EXPECT_TRUE(HoldsLineBreak("a\nb"));
  EXPECT_TRUE(HoldsLineBreak("a\rb"));
  EXPECT_FALSE(HoldsLineBreak("a\tb\f\v"));
}

}  // namespace
}  // namespace vandrel::filesets
