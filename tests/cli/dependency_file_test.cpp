// The make rule of --depfile: each path escaped so that make and ninja read back the name, and
// the paths that no dependency file can hold refused before anything is written. The names are
// read back by the real GNU make and ninja, and by the models of both that the fuzz target uses.
#include "cli/dependency_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/batch_process.h"
#include "tests/support/dependency_readers.h"

namespace vandrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::BatchOutcome;
using testing::RunBatch;
using testing::RunProgram;
using vandrel::testing::ReadAsMake;
using vandrel::testing::ReadAsNinja;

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
      {"%()!'\"*;=", "%()!'\"*;="},  // no escape exists for these (such a path is refused)
  };
  for (const auto& [path, word] : cases) EXPECT_EQ(EscapeForMake(path), word) << path;
}

TEST(DependencyRule, names_the_target_then_every_prerequisite_in_order_each_a_target_too) {
  EXPECT_EQ(DependencyRule("build/proto.h", {"a.c", "src/my b.c", "/etc/vandrel.INI"}),
            "build/proto.h: a.c src/my\\ b.c /etc/vandrel.INI\n"
            "a.c:\nsrc/my\\ b.c:\n/etc/vandrel.INI:\n");
  EXPECT_EQ(DependencyRule("out put.h", {}), "out\\ put.h:\n");
}

// Hostile and awkward names, each with the reason it is refused (empty: it is written).
struct NameCase {
  const char* name;
  const char* refusal;
};
const NameCase kNames[] = {
    {"my util.c", ""},
    {"two  blanks.c", ""},
    {" leading blank.c", ""},
    {"cost$1.c", ""},
    {"$$.c", ""},
    {"issue#4.c", ""},
    {"#first.c", ""},
    {"a:b.c", ""},
    {"back\\slash.c", ""},
    {"back\\ blank.c", ""},
    {"two\\\\ back.c", ""},
    {"mid~tilde.c", ""},
    {"-minus.c", ""},
    {"x!y@z,w+v.c", ""},
    {"{braces}.c", ""},
    {"open[bracket.c", ""},
    {"close]bracket.c", ""},
    {"pa(ren).c", ""},
    {"(whole)", ""},
    {"empty().c", ""},
    {"export", ""},
    {".hidden.c", ""},
    {"caf\xc3\xa9.c", ""},
    {"x;touch${IFS}PWNED=.c", "it holds ';': make reads a recipe after it"},
    {"pipe|d.c", "it holds '|': make reads order-only prerequisites after it"},
    {"amp&", "it holds '&': ninja ends a name at it"},
    {"and&more.c", "it holds '&': ninja ends a name at it"},
    {"trailing ", "it ends in a blank: make drops it"},
    {"eq=.c", "it holds '=': make reads the rule as a variable assignment"},
    {"star*.c", "it holds '*': make expands it as a wildcard"},
    {"what?.c", "it holds '?': make expands it as a wildcard"},
    {"set[12].c", "it holds '[...]': make expands it as a wildcard"},
    {"dq\"x.c", "it holds '\"': ninja ends a name at it"},
    {"sq'x.c", "it holds ''': ninja ends a name at it"},
    {"lt<gt>.c", "it holds '<': ninja ends a name at it"},
    {"hat^.c", "it holds '^': ninja ends a name at it"},
    {"back`tick.c", "it holds '`': ninja ends a name at it"},
    {"tab\there.c", "it holds a tab: ninja keeps the backslash in front of it"},
    {"bell\x07.c", "it holds a control character: ninja ends a name at it"},
    {"back\\#hash.c", "it holds a backslash in front of '#': make and ninja read it differently"},
    {"back\\:colon.c", "it holds a backslash in front of ':': make and ninja read it differently"},
    {"back\\$dollar.c", "it holds a backslash in front of '$': make and ninja read it differently"},
    {"per%cent.c", "it holds '%': make reads a name that holds it as a pattern"},
    {"colon:", "it ends in ':': ninja reads it as the end of a target"},
    {"ends\\", "it ends in a backslash"},
    {"~home.c", "it starts with '~': make reads a home directory"},
    {"-lfoo", "it starts with '-l': make looks it up as a library"},
    {"lib(member)", "make reads NAME(MEMBER) as a member of an archive"},
    {"open(.c", "it holds '(' with no ')' after it: make reads the names after it as members of an archive"},
    {".POSIX", "make reads it as a special target"},
    {".c.o", "make reads it as a suffix rule"},
    {".h", "make reads it as a suffix rule"},
    {"line\nbreak.c", "it holds a line break"},
    {"", "it is empty"},
};

TEST(WhyDependencyFileCannotName, refuses_every_name_that_make_or_ninja_would_misread) {
  for (const NameCase& each : kNames) EXPECT_EQ(WhyDependencyFileCannotName(each.name), each.refusal) << each.name;
}

// The models read every written name back as itself, and misread every refused one, first or
// last among the prerequisites.
TEST(WhyDependencyFileCannotName, agrees_with_the_models_of_make_and_ninja) {
  for (const NameCase& each : kNames) {
    const std::string name = each.name;
    bool readEverywhere = true;
    std::string how;
    for (const std::vector<std::string>& prerequisites : {std::vector<std::string>{name, "other.c"},
                                                          std::vector<std::string>{"other.c", name}}) {
      const std::string rule = DependencyRule("proto.h", prerequisites);
      const auto make = ReadAsMake(rule);
      const auto ninja = ReadAsNinja(rule);
      const bool makeReadsIt = make.misread.empty() && make.rules.size() == 3 &&
                               make.rules[0].targets == std::vector<std::string>{"proto.h"} &&
                               make.rules[0].prerequisites == prerequisites &&
                               make.rules[1].targets == std::vector<std::string>{prerequisites[0]} &&
                               make.rules[2].targets == std::vector<std::string>{prerequisites[1]} &&
                               make.rules[1].prerequisites.empty() && make.rules[2].prerequisites.empty();
      const bool ninjaReadsIt = ninja.outputs == std::vector<std::string>{"proto.h"} && ninja.inputs == prerequisites;
      readEverywhere = readEverywhere && makeReadsIt && ninjaReadsIt;
      how += std::string(" make ") + (make.misread.empty() ? (makeReadsIt ? "reads" : "splits") : make.misread) +
             ", ninja " + (ninjaReadsIt ? "reads;" : "misreads;");
    }
    EXPECT_EQ(readEverywhere, *each.refusal == '\0') << name << ":" << how;
  }
}

// The batch command refuses a name before anything is written, with --depfile in the message;
// for every other one, the real make and the real ninja read the file it writes back byte for
// byte. The sources are made under their own names, the output proto.h made old, so that make
// runs the rule that records $< and $^.
class RealReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/make", X_OK) != 0 || access("/usr/bin/ninja", X_OK) != 0) {
      GTEST_SKIP() << "needs GNU make and ninja";
    }
  }

  void MakeOld(const fs::path& path) {
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // What make reads: the first prerequisite of proto.h, and all of them.
  std::pair<std::string, std::string> MakeReads(const testing::ScratchDirectory& dir) {
    testing::WriteBytes(dir / "Makefile", "include proto.d\nproto.h: ; $(file >first.txt,$<)$(file >all.txt,$^)\n");
    MakeOld(dir / "proto.h");
    const BatchOutcome made = RunProgram("/usr/bin/make", {"-s", "-f", "Makefile", "proto.h"}, dir.path());
    EXPECT_EQ(made.exitCode, 0) << made.standardError;
    if (!fs::exists(dir / "first.txt")) return {};
    // $(file) ends what it writes with a line feed.
    auto written = [&](const char* file) {
      std::string text = testing::ReadBytes(dir / file);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      return text;
    };
    return {written("first.txt"), written("all.txt")};
  }

  // What ninja records from the dependency file, one input a line; empty when it failed.
  std::vector<std::string> NinjaReads(const testing::ScratchDirectory& dir) {
    testing::WriteBytes(dir / "build.ninja",
                        "rule copy\n  command = cp proto.d ninja.d && touch stamp\n  depfile = ninja.d\n"
                        "  deps = gcc\nbuild stamp: copy\n");
    std::error_code ignored;
    fs::remove(dir / ".ninja_deps", ignored);
    fs::remove(dir / ".ninja_log", ignored);
    fs::remove(dir / "stamp", ignored);
    const BatchOutcome built = RunProgram("/usr/bin/ninja", {"-C", dir.path().string()}, dir.path());
    if (built.exitCode != 0) return {};
    const BatchOutcome deps = RunProgram("/usr/bin/ninja", {"-C", dir.path().string(), "-t", "deps", "stamp"}, dir.path());
    std::vector<std::string> inputs;
    std::string_view text = deps.standardOutput;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      if (std::string_view line = text.substr(0, end); line.substr(0, 4) == "    ") inputs.emplace_back(line.substr(4));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    return inputs;
  }
};

TEST_F(RealReaders, read_back_every_name_written_and_never_see_a_refused_one) {
  for (const NameCase& each : kNames) {
    const std::string name = each.name;
    if (name.empty()) continue;
    testing::ScratchDirectory dir;
    testing::WriteBytes(dir / name, "int f(void) { return 0; }\n");
    testing::WriteBytes(dir / "other.c", "int g(void) { return 0; }\n");
    const BatchOutcome outcome = RunBatch({"--depfile", "proto.d", "-o", "proto.h", "--", name, "other.c"}, dir.path());
    if (*each.refusal != '\0') {
      EXPECT_EQ(outcome.exitCode, 2) << name;
      std::string shown = name;
      for (char& c : shown) c = c == '\n' ? ' ' : c;
      EXPECT_EQ(outcome.standardError.substr(0, outcome.standardError.find('\n') + 1),
                "vandrel-batch: --depfile: the path '" + shown + "' cannot be named in a dependency file: " +
                    each.refusal + "\n");
      EXPECT_FALSE(fs::exists(dir / "proto.h")) << name;
      EXPECT_FALSE(fs::exists(dir / "proto.d")) << name;
      continue;
    }
    ASSERT_EQ(outcome.exitCode, 0) << name << ": " << outcome.standardError;
    const auto [first, all] = MakeReads(dir);
    EXPECT_EQ(first, name) << "make";
    EXPECT_EQ(all, name + " other.c") << "make";
    EXPECT_EQ(NinjaReads(dir), (std::vector<std::string>{name, "other.c"})) << name;
    EXPECT_FALSE(fs::exists(dir / "PWNED")) << name;
  }
}

// The ninja model against the real ninja, on every name, refused ones too (written as they
// would be): the fuzz target's oracle for ninja is only as good as this agreement.
TEST_F(RealReaders, ninja_reads_what_its_model_reads) {
  for (const NameCase& each : kNames) {
    const std::string name = each.name;
    testing::ScratchDirectory dir;
    const std::string rule = DependencyRule("proto.h", {name, "other.c"});
    testing::WriteBytes(dir / "proto.d", rule);
    const std::vector<std::string> real = NinjaReads(dir);
    if (real.empty()) continue;   // ninja refused the file itself
    EXPECT_EQ(real, ReadAsNinja(rule).inputs) << name;
  }
}

TEST_F(RealReaders, an_output_that_cannot_be_named_is_refused_too) {
  testing::ScratchDirectory dir;
  testing::WriteBytes(dir / "a.c", "int f(void) { return 0; }\n");
  const BatchOutcome outcome = RunBatch({"--depfile", "proto.d", "-o", "proto=1.h", "a.c"}, dir.path());
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.standardError.substr(0, outcome.standardError.find('\n') + 1),
            "vandrel-batch: --depfile: the path 'proto=1.h' cannot be named in a dependency file: it holds '=': "
            "make reads the rule as a variable assignment\n");
  EXPECT_FALSE(fs::exists(dir / "proto=1.h"));
}

}  // namespace
}  // namespace vandrel::cli
