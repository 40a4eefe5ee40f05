// The output file's text on hand-made records: module headers for any path (line feeds and
// "*/" in it), CR LF everywhere in CR LF text, aligned names, #if groups and locations, guard
// names. The fuzz target (tests/fuzz/output_fuzzer.cpp) checks the same on records it makes up.
#include "tests/reference/prototype_file.h"

#include <gtest/gtest.h>

namespace vandrel::engine {
namespace {

using dos::PathStyle;

PrototypeRecord Record(std::string module, std::string text, std::size_t namePosition, std::uint32_t condition = 0,
                       std::uint32_t moduleIndex = 0, std::uint32_t line = 1) {
  PrototypeRecord record;
  record.modulePath = std::move(module);
  record.text = std::move(text);
  record.namePosition = namePosition;
  record.condition = condition;
  record.module = moduleIndex;
  record.line = line;
  return record;
}

TEST(ModuleHeader, shows_the_path_or_its_name_and_never_ends_the_comment_early) {
  struct Case {
    const char* path;
    bool fullPath;
    PathStyle style;
    const char* header;
  };
  const Case cases[] = {
      {"src/list.c", false, PathStyle::Posix, "\n/* Prototypes for list.c */\n\n"},
      {"src/list.c", true, PathStyle::Posix, "\n/* Prototypes for src/list.c */\n\n"},
      {"c:\\src\\list.c", false, PathStyle::Dos, "\n/* Prototypes for list.c */\n\n"},
      {"odd*/dir/a*/b.c", true, PathStyle::Posix, "\n/* Prototypes for odd*\\/dir/a*\\/b.c */\n\n"},
      {"dir/x*", false, PathStyle::Posix, "\n/* Prototypes for x* */\n\n"},
      {"line\nbreak.c", true, PathStyle::Posix, "\n/* Prototypes for line\nbreak.c */\n\n"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(ModuleHeader(each.path, each.fullPath, each.style), each.header) << each.path;
    const HeaderStyle style{each.fullPath, each.style, LineEnds::Lf};
    EXPECT_EQ(ModuleHeaderSize(each.path, style), std::string(each.header).size()) << each.path;
  }
}

// Every LF of a CR LF text is CR LF, those of a module path or a location's file name too.
TEST(FormatPrototypeFile, writes_every_line_feed_as_cr_lf_in_cr_lf_text) {
  const std::vector<PrototypeRecord> records = {Record("a\nb.c", "int f(void);", 4)};
  const std::vector<std::string> files = {"a\nb.c"};
  TextLayout layout;
  layout.lineEnds = LineEnds::CrLf;
  layout.locationFiles = &files;
  EXPECT_EQ(FormatPrototypeFile(records, true, PathStyle::Posix, layout),
            "\r\n/* Prototypes for a\r\nb.c */\r\n\r\nint f(void); /* a\r\nb.c:1 */\r\n\r\n");
}

TEST(FormatPrototypeFile, aligns_names_groups_conditions_and_closes_them_before_a_header) {
  // Condition 0 is the empty entry, for records under no #if, so the first real group has index 1.
  const std::vector<ConditionBranch> conditions = {{}, {0, 1, 0, 1, "#if defined(UNIX)"}};
  // The name position of h is 6, behind its star, so it already stands at name column 6 and gets
  // no padding. The f at 4 needs two more blanks to reach it.
  const std::vector<PrototypeRecord> records = {
      Record("a.c", "int f(void);", 4, 1), Record("a.c", "long g(void);", 5, 1), Record("b.c", "char *h(void);", 6, 1),
      Record("b.c", "void k(void);", 5, 0)};
  TextLayout layout;
  layout.nameColumn = 6;
  layout.conditions = &conditions;
  // The third record has the same condition as the two before it, yet the group is closed and
  // opened again, so that the header for b.c stands outside any #if.
  EXPECT_EQ(FormatPrototypeFile(records, false, PathStyle::Posix, layout),
            "\n/* Prototypes for a.c */\n\n#if defined(UNIX)\nint   f(void);\nlong  g(void);\n#endif\n"
            "\n/* Prototypes for b.c */\n\n#if defined(UNIX)\nchar *h(void);\n#endif\nvoid  k(void);\n\n");
}

TEST(IncludeGuardName, makes_a_c_identifier_of_the_last_component) {
  // Bytes that cannot stand in an identifier become "_" one by one, so the two bytes of the
  // accented letter and the dot give three. A leading digit gets a "_" in front, and an empty last
  // component gives "_" alone.
  const std::pair<const char*, const char*> cases[] = {
      {"proto.h", "PROTO_H"}, {"build/2nd-try.h", "_2ND_TRY_H"}, {"-", "PROTOTYPES_H"},
      {"dir/", "_"},          {"caf\xc3\xa9.h", "CAF___H"},
  };
  for (const auto& [path, guard] : cases) {
    EXPECT_EQ(IncludeGuardName(path), guard) << path;
    EXPECT_TRUE(IsCIdentifier(IncludeGuardName(path))) << path;
  }
  // Without these rejections the identifier check above would prove nothing, as a function that
  // accepts any text would pass it too.
  for (const char* notOne : {"", "1a", "a-b", "a b"}) EXPECT_FALSE(IsCIdentifier(notOne)) << notOne;
}

TEST(WrapInIncludeGuard, wraps_the_text_with_an_extern_c_block_in_its_line_ends) {
  // The two __cplusplus blocks are separate so that a C compiler sees the declarations but neither
  // the extern "C" line nor its brace.
  EXPECT_EQ(WrapInIncludeGuard("int f(void);\r\n", "P_H", LineEnds::CrLf),
            "#ifndef P_H\r\n#define P_H\r\n#ifdef __cplusplus\r\nextern \"C\" {\r\n#endif\r\n"
            "int f(void);\r\n#ifdef __cplusplus\r\n}\r\n#endif\r\n#endif\r\n");
}

}  // namespace
}  // namespace vandrel::engine
