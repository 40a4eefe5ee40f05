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
  std::string condition;   // the branches that lead to it, outermost first: "#if A > #else"
};

std::string BranchPath(const AccurateScanResult& result, std::uint32_t branch) {
  std::string path;
  for (; branch != 0; branch = result.conditions.at(branch).parent) {
    path.insert(0, (path.empty() ? "" : " > ") + std::string());
    path.insert(0, result.conditions.at(branch).directive);
  }
  return path;
}

std::vector<Found> Scan(std::string_view source) {
  AccurateScanResult result;
  ScanAccurately(source, "m.c", result);
  std::vector<Found> found;
  for (const PrototypeRecord& record : result.records) {
    found.push_back({record.text, record.line, BranchPath(result, record.condition)});
  }
  return found;
}

std::vector<std::string> Texts(std::string_view source) {
  std::vector<std::string> texts;
  for (const Found& found : Scan(source)) texts.push_back(found.text);
  return texts;
}

using Texts_ = std::vector<std::string>;

// A quote or brace taken at face value would shift the nesting depth and hide or invent a
// definition. The quotes in 1'000'000 belong to the number, and a backslash at the end of a line
// comment carries it over the next line's brace. A comment that never ends swallows the rest of
// the text, so that case expects no prototype.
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

// A branch never compiled (#if 0) is left out of the chain, so the #elif behind it opens it.
TEST(AccurateScanner, a_definition_stands_in_its_innermost_branch_nested_as_in_the_source) {
  std::vector<Found> found = Scan(
      "#if A /* comment */\n#  ifdef B\nint f(void) { }\n#  elifdef C\nint g(void) { }\n#  endif\n"
      "#elif   X  >  1\nint h(void) { }\n#else\n#if 0\nint never(void) { }\n#elif D\nint i(void) { }\n#endif\n#endif\n");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].condition, "#if A > #if defined(B)");
  EXPECT_EQ(found[1].condition, "#if A > #elif defined(C)");
  EXPECT_EQ(found[2].condition, "#elif X > 1");
  EXPECT_EQ(found[3].condition, "#else > #if D");
}

// A comment counts as white space, while a splice vanishes and joins the halves of a word. A blank
// is added before a star that touches the function name, and the name column then starts at that
// star: "char*f" becomes "char *f" with the column at "*f". Within the parameter list "char*b"
// stays as written. In "A(int) h(void)" the column belongs to h, not to the macro call.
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
    // Has to be fatal, because front() on an empty vector is undefined; a failure here also ends
    // the remaining cases.
    ASSERT_EQ(result.records.size(), 1u) << c.source;
    const PrototypeRecord& record = result.records.front();
    EXPECT_EQ(record.text, c.expected) << c.source;
    // rfind with position 0 can match only at the start, so this asks whether the text from the
    // name column begins with the expected name.
    EXPECT_EQ(record.text.substr(record.namePosition).rfind(c.name, 0), 0u) << c.source << ": " << record.text;
  }
}

TEST(AccurateScanner, each_definition_of_a_branch_keeps_the_condition_of_its_own_branch) {
  std::vector<Found> found = Scan(
      "int a(void) { }\n#ifdef X\nint b(void) { }\nint c(void) { }\n#else\nint d(void) { }\n#define Y\n"
      "int e(void) { }\n#endif\nint f(void) { }\n#if Z\nint g(void) { }\n#endif\n");
  std::vector<std::string> conditions;
  for (const Found& f : found) conditions.push_back(f.text + " " + f.condition);
  EXPECT_EQ(conditions, (Texts_{"int a(void); ", "int b(void); #if defined(X)", "int c(void); #if defined(X)",
                                "int d(void); #else", "int e(void); #else", "int f(void); ", "int g(void); #if Z"}));
}

TEST(AccurateScanner, stray_branches_and_unclosed_groups_are_followed_without_harm) {
  EXPECT_EQ(Texts("#endif\n#else\nint f(void) { }\n#if A\nint g(void) { }\n"), (Texts_{"int f(void);", "int g(void);"}));
  std::vector<Found> found = Scan("#if A\nint g(void) { }\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].condition, "#if A");
}

// Braces that no reading of the branches balances: one warning at the line where they went
// astray, and the definitions behind it are still found.
TEST(AccurateScanner, braces_that_no_reading_balances_are_reported_where_they_went_astray) {
  const struct {
    const char* source;
    Texts_ expected;
    std::uint32_t warningLine;
    const char* what;
  } cases[] = {
      {"int f(void)\n{\n#ifdef A\n\tif (a) {\n#else\n\tif (b) {\n#endif\n\tg();\n}\n\n"
       "int after(int x)\n{\n\treturn x;\n}\nstatic char *\nlast(s) char *s; { return s; }\n",
       {"int f(void);", "int after(int x);", "static char * last(char *s);"}, 3,
       "both branches open a brace that one } closes: the group is where it went astray"},
      {"int f(void)\n{\n\tif (a) {\n\t\tg();\n}\nint after(void) {\n\treturn 0;\n}\n",
       {"int f(void);", "int after(void);"}, 2, "a body left open: its { is where it went astray"},
      {"int f(void) { }\n}\nint g(void) { }\n", {"int f(void);", "int g(void);"}, 2, "a } that closes nothing"},
  };
  for (const auto& c : cases) {
    AccurateScanResult result;
    ScanAccurately(c.source, "m.c", result);
    std::vector<std::string> texts;
    for (const PrototypeRecord& record : result.records) texts.push_back(record.text);
    EXPECT_EQ(texts, c.expected) << c.what;
    ASSERT_EQ(result.warnings.size(), 1u) << c.what;
    EXPECT_EQ(result.warnings[0].line, c.warningLine) << c.what;
  }
}

// Where the first branch scanned leaves the braces open, a reading that balances is looked for:
// the balanced branches first, then the first ones; neither gives a warning.
TEST(AccurateScanner, the_reading_that_balances_the_braces_is_taken_without_a_warning) {
  const char* sources[] = {
      // the first branch of each group: the balanced reading closes the function early
      "int f(void)\n{\n#if defined(A)\n\twhile (a) {\n#elif defined(B)\n\twhile (b) {\n#endif\n\tg();\n\t}\n}\n"
      "int after(void) { }\n",
      // the balanced one: the first branches open a brace that the #else of another group closes
      "int f(void)\n{\n#ifndef CB\n\twhile (1) {\n#endif\n#ifdef CB\n\treturn;\n#else\n\t}\n#endif\n}\n"
      "int after(void) { }\n",
      // one configuration for the file: the group that negates the first test follows its #else
      "#ifndef PLAIN\nvoid wrapped(void) {\n#endif\n\twork();\n#ifdef PLAIN\n\tmore();\n#else\n}\n#endif\n"
      "int after(void) { return 0; }\n",
      // a branch that holds #error is no reading, though it leaves the braces as they were; the
      // group behind it needs the balanced reading
      "int f(void)\n{\n#if defined(A)\n\twhile (a) {\n#elif defined(B)\n\twhile (b) {\n#else\n#error \"A or B\"\n"
      "#endif\n\tg();\n\t}\n#ifndef CB\n\twhile (1) {\n#endif\n#ifdef CB\n\treturn;\n#else\n\t}\n#endif\n}\n"
      "int after(void) { }\n",
  };
  for (const char* source : sources) {
    AccurateScanResult result;
    ScanAccurately(source, "m.c", result);
    EXPECT_EQ(result.records.size(), 2u) << source;
    EXPECT_TRUE(result.warnings.empty()) << source << result.warnings.front().text;
  }
}

// The function pointer member, the initialiser and the local declaration of h all look partly like
// a function, but only g has a body of its own at file level. The inner braces must not end g
// early. In the second source the typedef's braces are passed over and its name then serves as a
// return type.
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
      {"INLINE_BITS ( name ) DL_START (int x)\n{\n}\n", {"INLINE_BITS ( name ) DL_START (int x);"}, ""},
      {"static\nDECLARE_ATTR(1)\nint g(void)\n{\n}\n", {"static DECLARE_ATTR(1) int g(void);"}, ""},
      {"__attribute__((format(printf, 1, 2)))\nint say(const char *f, ...)\n{\n}\n",
       {"__attribute__((format(printf, 1, 2))) int say(const char *f, ...);"}, ""},
      {"value f CMP(==)\nvalue g CMP(!=)\nint h(void)\n{\n}\n", {"int h(void);"},
       "macro-definition macro-definition "},
      {"static inline _syscall0(int, pause)\nint k(void) { }\n", {"int k(void);"}, "macro-definition "},
      {"__libc_rwlock_define (, lock)\n#include \"x.h\"\nchar *\nf (a, n)\n\tconst char *a;\n\tlong n;\n{\n}\n",
       {"char * f (const char *a, long n);"}, ""},
      {"#ifndef CORE\n  EXTENSION_INIT1\n#else\n#endif\nstatic void g(int e)\n{\n}\n", {"static void g(int e);"}, ""},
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

// Bad input gives no declaration with a brace or a ";" of its own, and nothing that is no
// definition is declared.
TEST(AccurateScanner, bad_input_puts_no_brace_or_semicolon_into_a_declaration) {
  const struct {
    const char* source;
    Texts_ expected;
  } cases[] = {
      {"g ( ; f f )\n{\n}\nint h(void) { }\n", {"int h(void);"}},
      {"int f ( f ( x , name ; y ) )\n{\n}\n", {}},
      {"inline ( inline f { } char ) int g ( )\n{\n}\n", {}},
      {"int k(a, b) int (a, b); { }\n", {}},
      {"typedef int f(void) { }\nint h(void) { }\n", {"int h(void);"}},
      {"f\n( long )\ng( name )\nsizeof\nname ;\n{\n}\nint h(void) { }\n", {"int h(void);"}},
      {"FOO(a, { b; })\n{\n}\nint h(void) { }\n", {"int h(void);"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Texts(c.source), c.expected) << c.source;
}

// Old-style parameters take the type the default argument promotions give them: float to
// double, the small integer types to int; a complex type, long double and double keep theirs.
// Written out, behind an attribute, through a typedef (of a typedef, of an array); a pointer to
// a function keeps its declarator.
TEST(AccurateScanner, old_style_parameters_take_their_promoted_types) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"int f(c) float _Complex c; { }\n", "int f(float _Complex c);"},
      {"int f(c) double _Complex c; { }\n", "int f(double _Complex c);"},
      {"int f(c) long double c; { }\n", "int f(long double c);"},
      {"int f(c) float c; { }\n", "int f(double c);"},
      {"int f(b) _Bool b; { }\n", "int f(int b);"},
      {"int f(b) bool b; { }\n", "int f(int b);"},
      {"int f(c) unsigned char c; { }\n", "int f(int c);"},
      {"int f(c, b) float _Complex c; _Bool b; { }\n", "int f(float _Complex c, int b);"},
      {"typedef float _Complex fc;\nint f(c) fc c; { }\n", "int f(fc c);"},
      {"typedef _Bool flag;\nint f(b) flag b; { }\n", "int f(int b);"},
      {"typedef float real;\nint f(r) real r; { }\n", "int f(double r);"},
      {"typedef short small;\ntypedef small tiny;\nint f(t) tiny t; { }\n", "int f(int t);"},
      {"typedef char name[8];\nint f(n) name n; { }\n", "int f(name n);"},
      {"int f(c) __attribute__((unused)) char c; { }\n", "int f(int c);"},
      {"int f(fp) int (*fp)(int); { }\n", "int f(int (*fp)(int));"},
      {"int f(fp, n) int (*fp)(int), n; { }\n", "int f(int (*fp)(int), int n);"},
  };
  for (const auto& c : cases) {
    AccurateScanResult result;
    ScanAccurately(c.source, "m.c", result);
    Texts_ texts;
    for (const PrototypeRecord& record : result.records) texts.push_back(record.text);
    EXPECT_EQ(texts, Texts_{c.expected}) << c.source;
    EXPECT_TRUE(result.warnings.empty()) << c.source;
  }
}

// "#if" of a literal false or true: 0, (0) and false leave the branch out, 1, (1) and true
// compile it with no condition of its own; any other spelling is a condition written as it
// stands.
TEST(AccurateScanner, an_if_of_a_literal_false_or_true_leaves_its_branch_out_or_takes_it_alone) {
  const struct {
    const char* test;
    Texts_ expected;   // "f" under the #if, "g" under its #else
  } cases[] = {
      {"0", {"int g(void); "}},
      {"(0)", {"int g(void); "}},
      {"false", {"int g(void); "}},
      {"1", {"int f(void); "}},
      {"(1)", {"int f(void); "}},
      {"true", {"int f(void); "}},
      {"0x0", {"int f(void); #if 0x0", "int g(void); #else"}},
      {"( 0 )", {"int f(void); #if ( 0 )", "int g(void); #else"}},
      {"0L", {"int f(void); #if 0L", "int g(void); #else"}},
  };
  for (const auto& c : cases) {
    Texts_ found;
    for (const Found& f : Scan("#if " + std::string(c.test) + "\nint f(void) { }\n#else\nint g(void) { }\n#endif\n")) {
      found.push_back(f.text + " " + f.condition);
    }
    EXPECT_EQ(found, c.expected) << c.test;
  }
}

// An item of more tokens than the bound is dropped: at the bound its definition is declared,
// one past it the item is gone and the scan goes on behind its body.
TEST(AccurateScanner, an_item_at_its_token_bound_is_declared_and_one_past_it_dropped) {
  constexpr std::size_t kBound = std::size_t{1} << 20;
  constexpr std::size_t kHeadTokens = 5;   // int f ( void )
  const struct {
    std::size_t qualifiers;
    std::size_t records;
  } cases[] = {{kBound - kHeadTokens, 2}, {kBound - kHeadTokens + 1, 1}};
  for (const auto& c : cases) {
    std::string source;
    for (std::size_t i = 0; i < c.qualifiers; ++i) source += "const ";
    source += "int f(void) { }\nint g(void) { }\n";
    AccurateScanResult result;
    ScanAccurately(source, "m.c", result);
    ASSERT_EQ(result.records.size(), c.records) << c.qualifiers;
    EXPECT_EQ(result.records.back().text, "int g(void);");
    if (c.records == 2) {
      EXPECT_TRUE(result.records.front().text.ends_with("const int f(void);"));
    }
  }
}

// The brace depth does not wrap: 65 536 unclosed braces leave a line that starts with a
// definition to be taken at file scope, with a warning at the first; an indented one stays
// inside the braces.
TEST(AccurateScanner, a_brace_depth_past_16_bits_still_counts_as_inside_braces) {
  const struct {
    const char* definition;
    Texts_ expected;
  } cases[] = {{"int f(void) { }\n", {"int f(void);"}}, {"  int f(void) { }\n", {}}};
  for (const auto& c : cases) {
    std::string source;
    for (int i = 0; i < 65536; ++i) source += "{\n";
    source += c.definition;
    AccurateScanResult result;
    ScanAccurately(source, "m.c", result);
    Texts_ texts;
    for (const PrototypeRecord& record : result.records) texts.push_back(record.text);
    EXPECT_EQ(texts, c.expected) << c.definition;
    ASSERT_EQ(result.warnings.size(), 1u) << c.definition;
    EXPECT_EQ(result.warnings[0].name, warning::kUnbalancedBranches);
    EXPECT_EQ(result.warnings[0].line, 1u);
  }
}

// Words in a group of their own in front of a head are left out of its declaration: it holds
// what every branch has.
TEST(AccurateScanner, specifiers_written_under_a_condition_are_left_out_of_the_declaration) {
  const struct {
    const char* source;
    Texts_ expected;
  } cases[] = {
      {"#ifdef X\nstatic\n#endif\nint f(void) {}\n", {"int f(void); "}},
      {"#if defined(__GNUC__)\n__attribute__((used))\n#endif\nint f(void) {}\n", {"int f(void); "}},
      {"static\n#ifdef X\ninline\n#endif\nint f(void) {}\n", {"static int f(void); "}},
  };
  for (const auto& c : cases) {
    Texts_ found;
    for (const Found& f : Scan(c.source)) found.push_back(f.text + " " + f.condition);
    EXPECT_EQ(found, c.expected) << c.source;
  }
}

// Directives as they may be spelt: "%:" for "#", a comment or a splice between "#" and the
// keyword, a comment behind the test, "%:" inside a body; and a splice that joins a "#" to the
// line before it, where it begins no directive. None of them leaves the braces astray.
TEST(AccurateScanner, directives_are_found_however_they_are_spelt_and_only_at_a_line_start) {
  const struct {
    const char* source;
    Texts_ expected;
  } cases[] = {
      {"%:ifdef X\nint f(void) { }\n%:endif\n", {"int f(void); #if defined(X)"}},
      {"%:define D 1\nint f(void)\n{\n%:if 0\n}\n%:endif\n}\nint g(void) { }\n", {"int f(void); ", "int g(void); "}},
      {"# /* c */ ifdef X\nint f(void) { }\n#endif\n", {"int f(void); #if defined(X)"}},
      {"#\\\nifdef X\nint f(void) { }\n#endif\n", {"int f(void); #if defined(X)"}},
      {"#ifdef X // the X build\nint f(void) { }\n#endif\n", {"int f(void); #if defined(X)"}},
      {"#if A /* note */ // more\nint f(void) { }\n#endif\n", {"int f(void); #if A"}},
      {"int f(void)\n{\n\tg(); \\\n#if 0\n}\nint h(void) { }\n", {"int f(void); ", "int h(void); "}},
      {"int x = 4 / 2;\nint f(void) { }\n", {"int f(void); "}},
  };
  for (const auto& c : cases) {
    Texts_ found;
    for (const Found& f : Scan(c.source)) found.push_back(f.text + " " + f.condition);
    EXPECT_EQ(found, c.expected) << c.source;
    AccurateScanResult result;
    ScanAccurately(c.source, "m.c", result);
    EXPECT_TRUE(result.warnings.empty()) << c.source;
  }
}

// Behind braces gone astray a line is taken at file scope only where it reads as a definition
// head: comments in the head are passed over; a statement, a label or an assignment is none.
TEST(AccurateScanner, behind_braces_gone_astray_only_a_definition_head_resumes_file_scope) {
  const struct {
    const char* lines;
    Texts_ expected;
  } cases[] = {
      {"int g(void) /* a = b; } */ {\n}\n", {"int f(void);", "int g(void);"}},
      {"int g(void) // a = b;\n{\n}\n", {"int f(void);", "int g(void);"}},
      {"while (x) {\n}\n", {"int f(void);"}},
      {"label: g(x) {\n}\n", {"int f(void);"}},
      {"x = g(x) {\n}\n", {"int f(void);"}},
      {"g(x); {\n}\n", {"int f(void);"}},
  };
  for (const auto& c : cases) {
    const std::string source = std::string("int f(void)\n{\n\tif (a) {\n}\n") + c.lines;
    EXPECT_EQ(Texts(source), c.expected) << c.lines;
  }
}

}  // namespace
}  // namespace vandrel::engine
