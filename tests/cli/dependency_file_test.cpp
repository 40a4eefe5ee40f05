// The make rule of --depfile: each path escaped so that make and ninja read back the name, and
// the paths that no dependency file can hold.
#include "cli/dependency_file.h"

#include <gtest/gtest.h>

namespace vandrel::cli {
namespace {

TEST(EscapeForMake, escapes_what_make_would_read_otherwise) {
  const std::pair<const char*, const char*> cases[] = {
      {"src/list.c", "src/list.c"},
      {"my util.c", "my\\ util.c"},
      {"two  blanks", "two\\ \\ blanks"},
      {"tab\there", "tab\\\there"},
      {"cost$1.c", "cost$$1.c"},
      {"$$", "$$$$"},
      {"issue#4.c", "issue\\#4.c"},
      {"c:/dos.c", "c\\:/dos.c"},
      {"a\\ b", "a\\\\\\ b"},        // the backslash in front of the blank doubled, then "\ "
      {"a\\\\#b", "a\\\\\\\\\\#b"},  // two in front of '#': four and one
      {"a\\b", "a\\b"},              // a backslash before anything else stays single
      {"a\\$b", "a\\$$b"},
      {"%()!'\"*;=", "%()!'\"*;="},  // no escape exists for these: written as gcc writes them
  };
  for (const auto& [path, word] : cases) EXPECT_EQ(EscapeForMake(path), word) << path;
}

TEST(DependencyRule, names_the_target_then_every_prerequisite_in_order_each_a_target_too) {
  EXPECT_EQ(DependencyRule("build/proto.h", {"a.c", "src/my b.c", "/etc/vandrel.INI"}),
            "build/proto.h: a.c src/my\\ b.c /etc/vandrel.INI\n"
            "a.c:\nsrc/my\\ b.c:\n/etc/vandrel.INI:\n");
  EXPECT_EQ(DependencyRule("out put.h", {}), "out\\ put.h:\n");
}

TEST(WhyMakeCannotNamePath, refuses_only_line_breaks_and_a_final_backslash) {
  EXPECT_EQ(WhyMakeCannotNamePath("line\nbreak.c"), "it holds a line break");
  EXPECT_EQ(WhyMakeCannotNamePath("carriage\rreturn.c"), "it holds a line break");
  EXPECT_EQ(WhyMakeCannotNamePath("ends\\"), "it ends in a backslash");
  for (const char* fine : {"a.c", "a b#c$d:e.c", "back\\slash.c", "semi;colon.c"}) {
    EXPECT_EQ(WhyMakeCannotNamePath(fine), "") << fine;
  }
}

}  // namespace
}  // namespace vandrel::cli
