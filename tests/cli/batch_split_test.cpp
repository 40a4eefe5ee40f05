// vandrel-batch --split=DIR: one header a source, each named after its source and guarded under
// its own name, written only when its bytes change and only when every source was read; the
// dependency file names each output with its source, and --check names each stale one.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/batch_process.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class BatchSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "src/lib");
    fs::create_directory(dir_ / "out");
    WriteBytes(dir_ / "src/main.c", "int main(void)\n{\n}\nstatic void usage(void)\n{\n}\n");
    WriteBytes(dir_ / "src/lib/list.c", "int list_length(void)\n{\n}\nint list_add(int x)\n{\n}\n");
  }
  BatchOutcome Run(const Args& args) { return RunBatch(args, dir_.path()); }

  ScratchDirectory dir_;
};

const char kListHeader[] =
    "#ifndef LIST_H\n#define LIST_H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
    "/* Prototypes for list.c */\n\nint list_add(int x);\nint list_length(void);\n\n"
    "#ifdef __cplusplus\n}\n#endif\n#endif\n";

TEST_F(BatchSplit, writes_one_header_a_source_each_sorted_and_guarded_on_its_own) {
  BatchOutcome outcome =
      Run({"--lf", "--accurate", "--guard", "-s", "name", "--no-align", "--split=out", "src/lib/list.c", "src/main.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(ReadBytes(dir_ / "out/list.h"), kListHeader);
  EXPECT_EQ(ReadBytes(dir_ / "out/main.h"),
            "#ifndef MAIN_H\n#define MAIN_H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
            "/* Prototypes for main.c */\n\nint main(void);\nstatic void usage(void);\n\n"
            "#ifdef __cplusplus\n}\n#endif\n#endif\n");

  // A file's own statics, as forward declarations beside it, under Vim's suffix.
  outcome = Run({"--lf", "--accurate", "--static=only", "--split=out/", "--split-suffix=.pro", "src/main.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "out/main.pro"), "\n/* Prototypes for main.c */\n\nstatic void usage(void);\n\n");
}

// The outputs' directory loses the leftovers of a killed run once, as one output's does.
TEST_F(BatchSplit, writing_the_outputs_removes_the_leftovers_beside_them) {
  const fs::path leftover = dir_ / "out/.vandrel-00000000000000aa.tmp";
  WriteBytes(leftover, "bytes");
  BatchOutcome outcome = Run({"--split=out", "src/lib/list.c", "src/main.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_TRUE(fs::exists(dir_ / "out/list.h"));
  EXPECT_TRUE(fs::exists(dir_ / "out/main.h"));
  EXPECT_FALSE(fs::exists(leftover));
}

// The sources after the first keep their #if lines and locations: each output is formatted from
// a table of its source alone, whose records still carry their index in the whole list.
TEST_F(BatchSplit, a_later_source_keeps_its_conditions_and_locations) {
  WriteBytes(dir_ / "src/wide.c", "#ifdef WIDE\nlong wide(void) { return 0; }\n#endif\n");
  BatchOutcome outcome = Run({"--lf", "--accurate", "--locations", "--split=out", "src/lib/list.c", "src/wide.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "out/wide.h"), "\n/* Prototypes for wide.c */\n\n#if defined(WIDE)\n"
                                             "long wide(void); /* src/wide.c:2 */\n#endif\n\n");
}

TEST_F(BatchSplit, an_output_keeps_its_time_when_its_bytes_stay_and_check_names_each_stale_one) {
  ASSERT_EQ(Run({"--lf", "--split=out", "src/lib/list.c", "src/main.c"}).exitCode, 0);
  struct stat before {};
  ASSERT_EQ(stat((dir_ / "out/list.h").c_str(), &before), 0);
  WriteBytes(dir_ / "src/main.c", "int main(int argc, char **argv)\n{\n}\n");
  BatchOutcome outcome = Run({"--lf", "--split=out", "--check", "src/lib/list.c", "src/main.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: out/main.h is out of date\n");
  fs::remove(dir_ / "out/list.h");
  outcome = Run({"--lf", "--split=out", "--check", "src/lib/list.c", "src/main.c"});
  EXPECT_EQ(outcome.standardError,
            "vandrel-batch: out/list.h does not exist\nvandrel-batch: out/main.h is out of date\n");

  ASSERT_EQ(Run({"--lf", "--split=out", "src/lib/list.c", "src/main.c"}).exitCode, 0);
  ASSERT_EQ(stat((dir_ / "out/list.h").c_str(), &before), 0);
  ASSERT_EQ(Run({"--lf", "--split=out", "src/lib/list.c", "src/main.c"}).exitCode, 0);
  struct stat after {};
  ASSERT_EQ(stat((dir_ / "out/list.h").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Run({"--lf", "--split=out", "--check", "src/lib/list.c", "src/main.c"}).exitCode, 0);
}

// An output of the size of its text whose bytes differ is compared byte for byte, not by size.
TEST_F(BatchSplit, an_output_of_the_right_size_with_other_bytes_is_stale) {
  ASSERT_EQ(Run({"--lf", "--split=out", "src/lib/list.c", "src/main.c"}).exitCode, 0);
  std::string bytes = ReadBytes(dir_ / "out/list.h");
  bytes[bytes.find("list_add")] = 'L';
  WriteBytes(dir_ / "out/list.h", bytes);
  BatchOutcome outcome = Run({"--lf", "--split=out", "--check", "src/lib/list.c", "src/main.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: out/list.h is out of date\n");
  EXPECT_EQ(Run({"--lf", "--split=out", "src/lib/list.c", "src/main.c"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "out/list.h").find("List_add"), std::string::npos);
  EXPECT_EQ(Run({"--lf", "--split=out", "--check", "src/lib/list.c", "src/main.c"}).exitCode, 0);
}

// A source that an output (or the dependency file) names, through a link or as itself, is
// refused before any output is written, ahead of a missing source and of an output that cannot
// be written; in each pass mode and on either path.
TEST_F(BatchSplit, a_source_that_an_output_names_is_refused_first) {
  fs::create_symlink("../src/main.c", dir_ / "out/main.h");
  fs::create_hard_link(dir_ / "src/lib/list.c", dir_ / "out/list.h");
  WriteBytes(dir_ / "src/wide.c", "long wide(void) { return 0; }\n");
  fs::create_directory(dir_ / "out/wide.h");   // an output that cannot be written
  const std::string mainRefused =
      "vandrel-batch: --split: the output 'out/main.h' is a file the run reads: it would be overwritten\n" +
      std::string(kUsageHint);
  const struct {
    Args files;
    std::string error;
  } cases[] = {
      {{"src/main.c"}, mainRefused},
      {{"src/wide.c", "src/missing.c", "src/main.c"}, mainRefused},
      {{"src/lib/list.c"},
       "vandrel-batch: --split: the output 'out/list.h' is a file the run reads: it would be overwritten\n" +
           std::string(kUsageHint)},
      {{"--depfile", "src/wide.c", "src/wide.c", "src/missing.c"},
       "vandrel-batch: the dependency file 'src/wide.c' is a file that it names\n" + std::string(kUsageHint)},
  };
  for (const Args& mode : {Args{}, Args{"--accurate"}, Args{"--temp-file"}, Args{"-j1"}}) {
    for (const auto& c : cases) {
      Args args = mode;
      args.push_back("--split=out");
      args.insert(args.end(), c.files.begin(), c.files.end());
      BatchOutcome outcome = Run(args);
      EXPECT_EQ(outcome.exitCode, 2) << args[0] << " " << c.files[0];
      EXPECT_EQ(outcome.standardError, c.error) << args[0] << " " << c.files[0];
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "out/main.h"));
  EXPECT_EQ(ReadBytes(dir_ / "src/main.c"), "int main(void)\n{\n}\nstatic void usage(void)\n{\n}\n");
  EXPECT_EQ(ReadBytes(dir_ / "src/lib/list.c"), "int list_length(void)\n{\n}\nint list_add(int x)\n{\n}\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "out/wide.h"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 3);
}

// Sets or clears a file's immutable or append-only flag (FS_IOC_SETFLAGS); false where the
// file system or the user may not.
bool SetFileFlag(const fs::path& path, int flag, bool on) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(descriptor);
  return done;
}

// An output that its permissions let be written but that is immutable fails the check before
// the run, though it holds its text already and opens for reading; an append-only one passes it,
// as access(2) has it, and the run goes on to its sources.
TEST_F(BatchSplit, an_immutable_output_fails_before_any_source_is_read) {
  ASSERT_EQ(Run({"--split=out", "src/main.c"}).exitCode, 0);
  const struct {
    int flag;
    std::string error;
  } cases[] = {
      {FS_IMMUTABLE_FL, "vandrel-batch: Unable to write to file out/main.h: Operation not permitted\n"},
      {FS_APPEND_FL, "vandrel-batch: Unable to open src/missing.c: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    if (!SetFileFlag(dir_ / "out/main.h", c.flag, true)) GTEST_SKIP() << "the file system or the user sets no such flag";
    BatchOutcome outcome = Run({"--split=out", "src/main.c", "src/missing.c"});
    EXPECT_TRUE(SetFileFlag(dir_ / "out/main.h", c.flag, false));
    EXPECT_EQ(outcome.exitCode, 1) << c.flag;
    EXPECT_EQ(outcome.standardError, c.error) << c.flag;
  }
}

TEST_F(BatchSplit, the_dependency_file_names_each_output_with_its_source) {
  BatchOutcome outcome = Run({"--lf", "-r", "--split=out", "--depfile", "out.d", "src"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "out.d"),
            "out/list.h: src/lib/list.c src src/lib\nout/main.h: src/main.c src src/lib\n"
            "src/lib/list.c:\nsrc:\nsrc/lib:\nsrc/main.c:\n");
  outcome = Run({"--lf", "--split=out", "--depfile", "out.d", "--rule-target", "split.stamp", "src/main.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "out.d"), "split.stamp: src/main.c\nsrc/main.c:\n");
}

// Nothing is written by a run that two sources of one name, a bad option or a failed source stop.
TEST_F(BatchSplit, refusals_and_failures_write_nothing) {
  WriteBytes(dir_ / "src/list.c", "int other(void)\n{\n}\n");
  const struct {
    Args args;
    int exitCode;
    std::string error;
  } cases[] = {
      {{"--split=out", "src/lib/list.c", "src/main.c", "src/list.c"}, 2,
       "vandrel-batch: --split: the sources 'src/lib/list.c' and 'src/list.c' would both write 'out/list.h'\n" +
           std::string(kUsageHint)},
      {{"--split=out", "-o", "x.h", "src/main.c"}, 2,
       "vandrel-batch: --split writes one output a source into its directory: it takes no --output\n" +
           std::string(kUsageHint)},
      {{"--split=out", "--guard=ONE", "src/main.c"}, 2,
       "vandrel-batch: --split names each include guard after its own output: give --guard without a NAME\n" +
           std::string(kUsageHint)},
      {{"--split-suffix=.pro", "src/main.c"}, 2, "vandrel-batch: --split-suffix needs --split\n" + std::string(kUsageHint)},
      {{"--split=out", "--split-suffix=a/b", "src/main.c"}, 2,
       "vandrel-batch: invalid --split-suffix 'a/b': use a file name ending such as .h or .pro\n" +
           std::string(kUsageHint)},
      {{"--split=src", "--split-suffix=.c", "src/main.c"}, 2,
       "vandrel-batch: --split: the output 'src/main.c' is a file the run reads: it would be overwritten\n" +
           std::string(kUsageHint)},
      {{"--split=out", "src/main.c", "src/missing.c"}, 1,
       "vandrel-batch: Unable to open src/missing.c: No such file or directory\n"},
      {{"--split=nowhere", "src/main.c"}, 1,
       "vandrel-batch: Unable to write to file nowhere/main.h: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    BatchOutcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args[1];
    EXPECT_EQ(outcome.standardError, c.error);
    EXPECT_TRUE(fs::is_empty(dir_ / "out")) << c.args[1];
  }
}

}  // namespace
}  // namespace vandrel::cli::testing
