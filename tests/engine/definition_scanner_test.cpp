// The definition scanner over whole source texts: what counts as a definition, directive lines,
// continuation, the window's limits, and inputs that must stay inside every buffer. Each case
// runs through the reference's two passes and through the one-pass scan of both pass modes.
#include <cstring>
#include <gtest/gtest.h>

#include "engine/text_window.h"
#include "tests/reference/text_extraction.h"
#include "engine/work_areas.h"
#include "engine_test_support.h"

namespace vandrel::engine {
namespace {

using testing::TextsOf;
using Texts = std::vector<std::string>;

// Each TEST_P body below runs once for every route in kEveryClassicRoute, so one expected list has
// to hold for all routes; a rule that only one route keeps cannot be tested through this fixture.
class ScanDefinitions : public ::testing::TestWithParam<ClassicRoute> {
 protected:
  // Only the texts of the records are kept, so name positions go unchecked here. "m.c" is just the
  // file name handed to the extraction.
  Texts Prototypes(const std::string& source) const { return TextsOf(ExtractThrough(GetParam(), source, "m.c")); }
};

// The expected texts stand in source order, and an empty list means that the source must give no
// record at all.
struct ScanCase {
  std::string source;
  Texts expected;
  const char* shows;
};

// Many cases put a plain "void f(void)" behind the construct under test as a probe for the brace
// depth. In "#DEFINE X {" the brace is cut with its line, the depth stays 0 and f is found; in "#
// define X {" the brace counts, the depth is 1 and f is hidden. A case added without such a probe
// shows nothing about braces counted by mistake.
TEST_P(ScanDefinitions, finds_exactly_the_definitions_the_textual_rules_give) {
  const ScanCase cases[] = {
      {"int f(void)\n{\n}\nint g(void) {\n}\n", {"int f(void);", "int g(void);"}, "{ on the next line or the same"},
      {"struct s {\n int f(void) { }\n};\nint g(void)\n{\n}\n", {"int g(void);"}, "nothing inside a struct body"},
      {"int a[] = { 1 };\nvoid f(void)\n{\n}\n", {"void f(void);"}, "an initialiser gives no call"},
      {"int f(a, b)\nint a; char b;\n{\n}\n", {}, "a K&R definition is not found"},
      {"int f(void)\n#ifdef X\n{\n#endif\n}\n", {}, "a directive between ) and { leaves ;"},
      {"#DEFINE X {\nvoid f(void)\n{\n}\n", {"void f(void);"}, "directives match ignoring case and count no brace"},
      {"  #  define X {\nvoid f(void)\n{\n}\n", {}, "a blank after # makes no directive"},
      {"#elif defined(X)\n{\n}\n", {"elif defined(X);"}, "#elif is scanned like code"},
      {"#define M(x) \\\n  { x }\nvoid f(void)\n{\n}\n", {"void f(void);"}, "continuation lines go with the directive"},
      {"#define M \\\n\n{\nvoid f(void)\n{\n}\n", {"void f(void);"}, "an empty line after a backslash continues"},
      {"#define M \\ \t\n{\nvoid f(void)\n{\n}\n", {"void f(void);"}, "white space after the backslash"},
      {"char *s = \"{\";\nchar c = '{';\nvoid f(void)\n{\n}\n", {"void f(void);"}, "braces in strings and literals"},
      {"int a = '\\n'){\nvoid f(void)\n{\n}\n", {"void f(void);"}, "after a four-character literal two more pass"},
      {"s = \"a\\\"{\";\nvoid f(void)\n{\n}\n", {}, "a backslash does not protect a double quote"},
      {"extern \"C\" {\nvoid f(void)\n{\n}\n}\nvoid g(void)\n{\n}\n", {"void g(void);"}, "no call after a string"},
      {"}\nvoid f(void)\n{\n}\n{\nvoid g(void)\n{\n}\n", {"void g(void);"}, "a depth below 0"},
      {"void f(void) {", {"void f(void);"}, "a last line without a line feed"},
      {"f(){}", {"int f();"}, "a definition at the very first byte"},
      {"x = f(a)\n\n\n\n{\n}\n", {"int f(a);"}, "blank lines between ) and {; the declaration starts behind ="},
      {"void a(){}b(){}\n", {"void a();", "int b();"},
       "two definitions on one line: the second name stops at the end of the first declaration"},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(Prototypes(c.source), c.expected) << c.shows;
  }
}

TEST_P(ScanDefinitions, reads_long_lines_in_pieces_of_4095_characters) {
  // The second piece begins with #define and is cut like a directive line.
  std::string source = std::string(4095, 'x') + "#define y {\nvoid f(void)\n{\n}\n";
  // The 4095 x fill the first piece exactly, so the # opens the second one and its { is cut before
  // it can raise the depth.
  EXPECT_EQ(Prototypes(source), Texts{"void f(void);"});
  // With one x fewer the # is the 4095th character and ends the first piece. No piece then begins
  // with #define, the { raises the depth to 1 and f is hidden.
  std::string shorter = std::string(4094, 'x') + "#define y {\nvoid f(void)\n{\n}\n";
  EXPECT_EQ(Prototypes(shorter), Texts{});   // one piece: its { counts
}

TEST_P(ScanDefinitions, drops_the_window_start_beyond_8192_characters) {
  // "static" leaves the window before the rest of its declaration is read.
  std::string source = "static\n" + std::string(9000, '\n') + "int f(void)\n{\n}\n";
  // 9000 line feeds are more than the 8192 characters, so the record starts at "int".
  EXPECT_EQ(Prototypes(source), Texts{"int f(void);"});
  // The counter-check: after only 100 line feeds "static" is still there, and the whole run of
  // white space comes out as a single blank.
  EXPECT_EQ(Prototypes("static\n" + std::string(100, '\n') + "int f(void)\n{\n}\n"), Texts{"static int f(void);"});
}

TEST_P(ScanDefinitions, bounds_a_name_token_by_the_window_start) {
  // The token of opening parentheses reaches back past the window's first character.
  Texts prototypes = Prototypes(std::string(30000, '(') + ")){\n}\n");
  // This must be an ASSERT, since the lines after it index the first record.
  ASSERT_EQ(prototypes.size(), 1u);
  EXPECT_EQ(prototypes[0].substr(0, 6), "int ((");
  EXPECT_EQ(prototypes[0].substr(prototypes[0].size() - 3), "));");
  // The source holds 30000 opening parentheses, but the record, with the "int " supplied in front,
  // is bounded by the window and not by the length of the run.
  EXPECT_LT(prototypes[0].size(), kWindowSize);
}

TEST_P(ScanDefinitions, stays_inside_its_buffers_on_hostile_input) {
  // The NULs are appended as single characters because a std::string built from a plain literal
  // would end at the first one. Where a definition of g or f follows, it must still be found,
  // which shows that the scan goes on correctly after the bad input.
  const ScanCase cases[] = {
      {"f(void)" + std::string(9000, '\n') + "{\n}\nint g(void)\n{\n}\n", {"int g(void);"},
       "the ) shifted out of the window: no record"},
      {std::string(100000, 'x') + ";\nvoid f(void)\n{\n}\n", {"void f(void);"}, "one line of 100000 characters"},
      {std::string(100000, ')') + "{\n}\n", {}, "100000 parentheses with no ("},
      {"(" + std::string(30000, 'a') + "){\n}\n", {}, "a parameter list that begins before the window"},
      {std::string("int a;") + '\0' + " {\nvoid g(void)\n{\n}\n", {"void g(void);"},
       "a NUL ends the line's text: the { behind it is never seen"},
      {std::string("void f(") + '\0' + ")\n{\n}\n", {}, "a NUL inside a parameter list"},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(Prototypes(c.source), c.expected) << c.shows;
  }
}

// Each filler line is 4000 + 3 = 4003 characters long, below the 4095 of one read, so its
// backslash is always read together with its text. "last" has no backslash and so ends the logical
// line.
std::string ContinuedLines(const std::string& first, char fill, int count) {
  std::string text = first + " \\\n";
  for (int i = 0; i < count; ++i) text += std::string(4000, fill) + " \\\n";
  return text + "last\n";
}

// Twelve lines of 4000 braces make 48000. That is less than 65536, so the 16-bit depth cannot come
// round to 0 by chance: if the braces were counted instead of cut, f would be missing.
TEST_P(ScanDefinitions, a_continued_line_that_outgrows_the_window_never_writes_past_it) {
  // A directive keeps every continuation line, however many: all are cut with it.
  EXPECT_EQ(Prototypes(ContinuedLines("#define BIG", '{', 12) + "void f(void)\n{\n}\n"), Texts{"void f(void);"});
  // Code ends its logical line where the window is full; the rest is read as new lines.
  EXPECT_EQ(Prototypes(ContinuedLines("int x =", 'x', 12) + ";\nvoid f(void)\n{\n}\n"), Texts{"void f(void);"});
}

TEST_P(ScanDefinitions, keeps_every_definition_beyond_a_table_of_1023) {
  std::string source;
  // Every body is closed again, so each definition starts at depth 0 and none hides the next.
  for (int i = 0; i < 1500; ++i) source += "void f" + std::to_string(i) + "(void)\n{\n}\n";
  Texts prototypes = Prototypes(source);
  // The count shows that nothing was dropped, and the first and last texts show that the order was
  // kept. It is an ASSERT because front() and back() need a list that is not empty.
  ASSERT_EQ(prototypes.size(), 1500u);
  EXPECT_EQ(prototypes.front(), "void f0(void);");
  EXPECT_EQ(prototypes.back(), "void f1499(void);");
}

// The brace depth is a 16-bit count: 65 536 unclosed braces bring it round to file scope again,
// and 65 535 leave it one short.
TEST_P(ScanDefinitions, counts_the_brace_depth_in_16_bits_round_to_file_scope) {
  // 65537 braces leave a depth of 1, which shows that file scope is only passed through at 65536
  // and that the count goes on from there.
  const struct {
    std::size_t braces;
    Texts expected;
  } cases[] = {{65535, {}}, {65536, {"int f(void);"}}, {65537, {}}};
  for (const auto& c : cases) {
    std::string source;
    for (std::size_t i = 0; i < c.braces; ++i) source += "{\n";
    source += "int f(void)\n{\n}\n";
    EXPECT_EQ(Prototypes(source), c.expected) << c.braces;
  }
}

// GoogleTest needs a unique, non-empty, alphanumeric name for each parameter, so NameOf has to
// tell all routes apart.
INSTANTIATE_TEST_SUITE_P(EveryRoute, ScanDefinitions, ::testing::ValuesIn(kEveryClassicRoute),
                         [](const ::testing::TestParamInfo<ClassicRoute>& info) { return NameOf(info.param); });

// CutDirective is called directly here. It works in place: white space in front stays, and
// everything from the # on, line feed included, becomes "; ". So " \t#IfDef X\n" turns into " \t;
// " and the result is its new length, 4.
TEST(CutDirective, cuts_the_eight_prefixes_ignoring_case_after_white_space) {
  struct Case {
    const char* line;
    const char* after;   // nullptr: no directive
  } cases[] = {
      {"#include <x.h>\n", "; "}, {"#define X 1\n", "; "}, {"#defined\n", "; "},   // "#def" covers it
      {"#undef X\n", "; "},       {"#pragma once\n", "; "}, {"#ifndef X\n", "; "},
      {"#else\n", "; "},          {"#endif\n", "; "},       {" \t#IfDef X\n", " \t; "},
      {"#elif X\n", nullptr},     {"#error x\n", nullptr},  {"#line 1\n", nullptr},
      {"# define X\n", nullptr},  {"#", nullptr},           {"x #define\n", nullptr},
  };
  for (const Case& c : cases) {
    // The cut writes into the line, so each literal is copied to a writable buffer first. A new
    // case must fit in 64 bytes with its NUL.
    char line[64];
    std::strcpy(line, c.line);
    std::size_t end = CutDirective(line);
    if (c.after) {
      EXPECT_STREQ(line, c.after) << c.line;
      EXPECT_EQ(end, std::strlen(c.after));
    } else {
      // 0 can stand for "no directive" because even the shortest cut line, "; ", has length 2. The
      // text must then be left as it was.
      EXPECT_EQ(end, 0u) << c.line;
      EXPECT_STREQ(line, c.line);
    }
  }
}

}  // namespace
}  // namespace vandrel::engine
