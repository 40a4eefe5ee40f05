// The accurate recognizer on texts in memory: which declarations it writes, where each
// definition starts, and under which condition, for the lexical forms a golden case would
// hide in a long file.
#include "engine/accurate_scanner.h"

#include <gtest/gtest.h>

namespace vandrel::engine {
namespace {

struct Found {
  std::string text;
  std::uint32_t line;
  std::string condition;
};

std::vector<Found> Scan(std::string_view source) {
  AccurateScanResult result;
  ScanAccurately(source, "m.c", result);
  std::vector<Found> found;
  for (const PrototypeRecord& record : result.records) {
    found.push_back({record.text, record.line, result.conditions.at(record.condition)});
  }
  return found;
}

std::vector<std::string> Texts(std::string_view source) {
  std::vector<std::string> texts;
  for (const Found& found : Scan(source)) texts.push_back(found.text);
  return texts;
}

using Texts_ = std::vector<std::string>;

TEST(AccurateScanner, literals_and_splices_never_open_or_close_anything) {
  const struct {
    const char* source;
    Texts_ expected;
    const char* what;
  } cases[] = {
      {"char q = '\\'';\nint f(void) { }\n", {"int f(void);"}, "an escaped quote in a character literal"},
      {"char q = '\"';\nint f(void) { }\n", {"int f(void);"}, "a double quote in a character literal"},
      {"const char *s = \"\\\\\";\nint f(void) { }\n", {"int f(void);"}, "a string ending in a backslash"},
      {"const char *s = u8\"{\" L\"}\" U\"(\";\nint f(void) { }\n", {"int f(void);"}, "prefixed strings"},
      {"int n = 1'000'000;\nint f(void) { return '}'; }\nint g(void) { }\n", {"int f(void);", "int g(void);"},
       "digit separators"},
      {"int f(void) { return 1'0; }\nint g(void) { }\n", {"int f(void);", "int g(void);"},
       "a digit separator inside a body"},
      {"int f(void) { // }\n}\nint g(void) { }\n", {"int f(void);", "int g(void);"}, "a brace in a line comment"},
      {"int f(void) { // a spliced \\\n } still a comment\n}\nint g(void) { }\n", {"int f(void);", "int g(void);"},
       "a line comment continued by a splice"},
      {"int f(int a) /* } */ { }\n", {"int f(int a);"}, "a brace in a block comment"},
      {"int f\\\n(void) { }\n", {"int f(void);"}, "a splice between the name and its list"},
      {"#define X \"unterminated\nint f(void) { }\n", {"int f(void);"}, "an unterminated string in a directive"},
      {"/* a comment that never ends int f(void) { }", {}, "an unterminated comment"},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(c.source), c.expected) << c.what;
}

TEST(AccurateScanner, lines_count_from_the_first_token_of_the_declaration) {
  std::vector<Found> found = Scan(
      "/* one\n   two */\nstatic int\nfirst(void)\n{\n}\n#define A \\\n  1\nint\n\\\nsecond(void) { }\n");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].line, 3u);
  EXPECT_EQ(found[1].line, 9u);
}

TEST(AccurateScanner, conditions_join_the_branches_that_lead_to_a_definition) {
  std::vector<Found> found = Scan(
      "#if A /* comment */\n#  ifdef B\nint f(void) { }\n#  elifdef C\nint g(void) { }\n#  endif\n"
      "#elif   X  >  1\nint h(void) { }\n#else\n#if 0\nint never(void) { }\n#elif D\nint i(void) { }\n#endif\n#endif\n");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].condition, "(A) && defined(B)");
  EXPECT_EQ(found[1].condition, "(A) && !defined(B) && defined(C)");
  EXPECT_EQ(found[2].condition, "!(A) && (X > 1)");
  EXPECT_EQ(found[3].condition, "!(A) && !(X > 1) && (D)");
}

TEST(AccurateScanner, white_space_between_tokens_folds_to_one_blank_and_the_name_column_follows) {
  const struct {
    const char* source;
    const char* expected;
    const char* name;   // what the record's name column starts with
  } cases[] = {
      {"static int f(int a, char *b) { }\n", "static int f(int a, char *b);", "f(int"},
      {"static\tint  f( int a ,char*b ) { }\n", "static int f( int a ,char*b );", "f("},
      {"int\n*\n g\n(void) { }\n", "int * g (void);", "g"},
      {"int /* c */ f(/**/void) { }\n", "int f( void);", "f("},
      {"unsig\\\nned lo\\\nng f(void) { }\n", "unsigned long f(void);", "f(void);"},
      {"char*f(void) { }\n", "char *f(void);", "*f(void);"},
      {"char  **  g  (void) { }\n", "char ** g (void);", "g"},
      {"#define A(x) x\nA(int) h(void) { }\n", "A(int) h(void);", "h(void);"},
  };
  for (const auto& c : cases) {
    AccurateScanResult result;
    ScanAccurately(c.source, "m.c", result);
    ASSERT_EQ(result.records.size(), 1u) << c.source;
    const PrototypeRecord& record = result.records.front();
    EXPECT_EQ(record.text, c.expected) << c.source;
    EXPECT_EQ(record.text.substr(record.namePosition).rfind(c.name, 0), 0u) << c.source << ": " << record.text;
  }
}

TEST(AccurateScanner, each_definition_of_a_branch_keeps_the_condition_of_its_own_branch) {
  std::vector<Found> found = Scan(
      "int a(void) { }\n#ifdef X\nint b(void) { }\nint c(void) { }\n#else\nint d(void) { }\n#define Y\n"
      "int e(void) { }\n#endif\nint f(void) { }\n#if Z\nint g(void) { }\n#endif\n");
  std::vector<std::string> conditions;
  for (const Found& f : found) conditions.push_back(f.text + " " + f.condition);
  EXPECT_EQ(conditions, (Texts_{"int a(void); ", "int b(void); defined(X)", "int c(void); defined(X)",
                                "int d(void); !defined(X)", "int e(void); !defined(X)", "int f(void); ",
                                "int g(void); Z"}));
}

TEST(AccurateScanner, stray_branches_and_unclosed_groups_are_followed_without_harm) {
  EXPECT_EQ(Texts("#endif\n#else\nint f(void) { }\n#if A\nint g(void) { }\n"), (Texts_{"int f(void);", "int g(void);"}));
  std::vector<Found> found = Scan("#if A\nint g(void) { }\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].condition, "A");
}

TEST(AccurateScanner, declarations_inside_bodies_and_struct_braces_are_not_definitions) {
  EXPECT_EQ(Texts("struct s { int (*op)(int); } table = { f };\nint g(void) { int h(void); { } }\n"),
            (Texts_{"int g(void);"}));
  EXPECT_EQ(Texts("typedef struct { int x; } point;\npoint origin(void) { }\n"), (Texts_{"point origin(void);"}));
}

// A macro call that ends its line: the end of the item in front of a head of its own, else part
// of the head (an attribute in front of it, an annotation behind it, a type it makes).
TEST(AccurateScanner, a_macro_call_ending_its_line_ends_the_item_only_in_front_of_a_head_of_its_own) {
  const struct {
    const char* source;
    Texts_ expected;
    const char* warningNames;   // of the warnings, in order
  } cases[] = {
      {"static __printf(3, 4)\nvoid logf(const char *fmt, ...)\n{\n}\n",
       {"static __printf(3, 4) void logf(const char *fmt, ...);"}, ""},
      {"static int f(int *l)\n\t__acquires(l)\n\t__releases(l)\n{\n}\n", {"static int f(int *l);"}, ""},
      {"struct rq *lock(int p)\n\t__acquires(p->lock)\n\t__acquires(rq->lock)\n{\n}\n", {"struct rq *lock(int p);"}, ""},
      {"BTF_SET_START(set)\nBTF_ID_UNUSED\nBTF_ID(func, a)\nint g(void)\n{\n}\n", {"int g(void);"}, ""},
      {"STACK_OF(X509)\nget_certs(void)\n{\n}\n", {"STACK_OF(X509) get_certs(void);"}, ""},
      {"EXPORT_SYMBOL(a)\nSYSCALL_DEFINE1(b, int, x)\n{\n}\n", {"SYSCALL_DEFINE1(b, int, x);"}, ""},
      {"static\nDECLARE_ATTR(1)\nint g(void)\n{\n}\n", {"static DECLARE_ATTR(1) int g(void);"}, ""},
      {"__attribute__((format(printf, 1, 2)))\nint say(const char *f, ...)\n{\n}\n",
       {"__attribute__((format(printf, 1, 2))) int say(const char *f, ...);"}, ""},
      {"value f CMP(==)\nvalue g CMP(!=)\nint h(void)\n{\n}\n", {"int h(void);"},
       "macro-definition macro-definition "},
      {"static inline _syscall0(int, pause)\nint k(void) { }\n", {"int k(void);"}, "macro-definition "},
      {"__libc_rwlock_define (, lock)\n#include \"x.h\"\nchar *\nf (a, n)\n\tconst char *a;\n\tlong n;\n{\n}\n",
       {"char * f (const char *a, long n);"}, ""},
  };
  for (const auto& c : cases) {
    AccurateScanResult result;
    ScanAccurately(c.source, "m.c", result);
    Texts_ texts;
    for (const PrototypeRecord& record : result.records) texts.push_back(record.text);
    EXPECT_EQ(texts, c.expected) << c.source;
    std::string names;
    for (const ScanWarning& warning : result.warnings) names += std::string(warning.name) + " ";
    EXPECT_EQ(names, c.warningNames) << c.source;
  }
}

}  // namespace
}  // namespace vandrel::engine
