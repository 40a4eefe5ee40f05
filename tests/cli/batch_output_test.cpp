// vandrel-batch in builds, end to end: an output left alone when its bytes are already there,
// --check, --lf, --depfile, @FILE, and the checks of the output made before any source is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/batch_process.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const char kNegSource[] = "long neg(long v) { return -v; }\n";
const char kAddNegOutput[] =
    "\r\n/* Prototypes for add.c */\r\n\r\nint  add(int a, int b);\r\n"
    "\r\n/* Prototypes for my neg.c */\r\n\r\nlong neg(long v);\r\n\r\n";

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

void MakeOld(const fs::path& path) {
  struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class BatchOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_ / "add.c", kAddSource);
    WriteBytes(dir_ / "my neg.c", kNegSource);
  }

  BatchOutcome Run(Args args) {
    args.insert(args.end(), {"add.c", "my neg.c"});
    return RunBatch(args, dir_.path());
  }
  void ExpectUsageError(const Args& args, const std::string& reason) {
    BatchOutcome outcome = RunBatch(args, dir_.path());
    EXPECT_EQ(outcome.exitCode, 2) << reason;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: " + reason + "\n" + kUsageHint);
  }

  ScratchDirectory dir_;
};

TEST_F(BatchOutput, a_second_run_with_the_same_inputs_leaves_the_output_alone) {
  for (const char* mode : {"--jobs=2", "--temp-file"}) {
    ASSERT_EQ(Run({mode, "-o", "proto.h"}).exitCode, 0);
    MakeOld(dir_ / "proto.h");
    struct stat before = StatOf(dir_ / "proto.h");
    BatchOutcome outcome = Run({mode, "-o", "proto.h"});
    EXPECT_EQ(outcome.exitCode, 0) << mode;
    EXPECT_EQ(outcome.standardError, "") << mode;
    struct stat after = StatOf(dir_ / "proto.h");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << mode;
    EXPECT_EQ(after.st_ino, before.st_ino) << mode;
  }
}

// The run compares its text with the output block by block as it makes it: an output of the
// right size that differs in one byte of any block, or in its last line end, is out of date.
TEST_F(BatchOutput, an_output_of_the_same_size_that_differs_in_any_block_is_rewritten) {
  const std::string expected = kAddNegOutput;
  for (std::size_t at : {std::size_t{0}, expected.find("neg("), expected.size() - 1}) {
    for (const char* mode : {"-j1", "-j2"}) {
      std::string stale = expected;
      stale[at] = '#';
      WriteBytes(dir_ / "proto.h", stale);
      EXPECT_EQ(Run({mode, "--check", "-o", "proto.h"}).standardError, "vandrel-batch: proto.h is out of date\n")
          << at;
      EXPECT_EQ(Run({mode, "-o", "proto.h"}).exitCode, 0) << at;
      EXPECT_EQ(ReadBytes(dir_ / "proto.h"), expected) << at << " " << mode;
    }
  }
}

TEST_F(BatchOutput, a_changed_input_replaces_the_output_keeping_its_mode) {
  ASSERT_EQ(Run({"-o", "proto.h"}).exitCode, 0);
  fs::permissions(dir_ / "proto.h", fs::perms(0640));
  ino_t inode = StatOf(dir_ / "proto.h").st_ino;
  WriteBytes(dir_ / "add.c", std::string(kAddSource) + "int sub(int a, int b) { return a - b; }\n");
  ASSERT_EQ(Run({"-o", "proto.h"}).exitCode, 0);
  EXPECT_NE(ReadBytes(dir_ / "proto.h").find("int  sub(int a, int b);\r\n"), std::string::npos);
  EXPECT_NE(StatOf(dir_ / "proto.h").st_ino, inode);
  EXPECT_EQ(StatOf(dir_ / "proto.h").st_mode & 07777, 0640u);
}

TEST_F(BatchOutput, check_says_whether_the_output_is_up_to_date_and_writes_nothing) {
  BatchOutcome outcome = Run({"--check", "-o", "proto.h"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: proto.h does not exist\n");
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));

  ASSERT_EQ(Run({"-o", "proto.h"}).exitCode, 0);
  MakeOld(dir_ / "proto.h");
  outcome = Run({"--check", "-o", "./proto.h"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(Run({"--check", "--lf", "-o", "proto.h"}).standardError,
            "vandrel-batch: proto.h is out of date\n");  // the same prototypes, other line ends

  WriteBytes(dir_ / "add.c", std::string(kAddSource) + "int sub(int a, int b) { return a - b; }\n");
  outcome = Run({"--check", "--temp-file", "-o", "proto.h"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: proto.h is out of date\n");
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
  EXPECT_EQ(StatOf(dir_ / "proto.h").st_mtim.tv_sec, 1600000000);
}

TEST_F(BatchOutput, check_reports_unreadable_sources_and_outputs) {
  ASSERT_EQ(Run({"-o", "proto.h"}).exitCode, 0);
  BatchOutcome outcome = Run({"--check", "-o", "proto.h", "missing.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  // The bytes agree; the source is reported.
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open missing.c: No such file or directory\n");
  fs::create_directory(dir_ / "sub");
  outcome = Run({"--check", "-o", "sub"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open sub: Is a directory\n");
}

TEST_F(BatchOutput, lf_ends_the_lines_with_line_feeds_alone) {
  const std::string expected =
      "\n/* Prototypes for add.c */\n\nint  add(int a, int b);\n"
      "\n/* Prototypes for my neg.c */\n\nlong neg(long v);\n\n";
  ASSERT_EQ(Run({"--lf", "-o", "proto.h"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), expected);
  EXPECT_EQ(Run({"--lf", "--temp-file", "-o", "-"}).standardOutput, expected);
  EXPECT_EQ(Run({"--lf", "--check", "-o", "proto.h"}).exitCode, 0);
}

TEST_F(BatchOutput, depfile_names_the_output_and_its_sources_after_a_successful_run) {
  BatchOutcome outcome = Run({"--depfile", "deps/proto.d", "-o", "proto.h"});
  EXPECT_EQ(outcome.exitCode, 1);  // its directory is missing: found before any source is read
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file deps/proto.d: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));

  outcome = Run({"--depfile", "proto.d", "-o", "proto.h"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "proto.d"), "proto.h: add.c my\\ neg.c\nadd.c:\nmy\\ neg.c:\n");

  fs::remove(dir_ / "proto.d");
  outcome = Run({"--depfile", "proto.d", "-o", "proto.h", "missing.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir_ / "proto.d"));
}

TEST_F(BatchOutput, depfile_of_a_fileset_names_the_settings_file_too) {
  WriteBytes(dir_ / "my settings.ini",
             "[FileLists]\r\nFileList 1=Core\r\n[Core]\r\nOutput=core.h\r\nFile 1=add.c\r\n");
  BatchOutcome outcome =
      RunBatch({"--settings", "my settings.ini", "-f", "core", "--depfile=core.d"}, dir_.path());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "core.d"), "core.h: add.c my\\ settings.ini\nadd.c:\nmy\\ settings.ini:\n");
  ExpectUsageError(
      {"--settings", "my settings.ini", "-f", "core", "--depfile", "my settings.ini"},
      "the dependency file 'my settings.ini' is the file 'my settings.ini' that it names");
  ExpectUsageError(
      {"--settings", "my settings.ini", "-f", "core", "-o", "./my settings.ini"},
      "the output './my settings.ini' is the settings file: it would destroy the saved filesets");
  EXPECT_NE(ReadBytes(dir_ / "my settings.ini").find("[Core]"), std::string::npos);
}

TEST_F(BatchOutput, a_depfile_that_would_destroy_a_file_or_cannot_name_one_is_refused) {
  ExpectUsageError({"--depfile", "add.c", "-o", "proto.h", "add.c"},
                   "the dependency file 'add.c' is the file 'add.c' that it names");
  ExpectUsageError({"--depfile", "./proto.h", "-o", "proto.h", "add.c"},
                   "the dependency file './proto.h' is the output file");
  WriteBytes(dir_ / "line\nbreak.c", kNegSource);
  // The message stays one line: the console shows the line break as a blank.
  ExpectUsageError(
      {"--depfile", "proto.d", "-o", "proto.h", "line\nbreak.c"},
      "--depfile: the path 'line break.c' cannot be named in a dependency file: it holds a line break");
  EXPECT_EQ(ReadBytes(dir_ / "add.c"), kAddSource);
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
  EXPECT_FALSE(fs::exists(dir_ / "proto.d"));
}

TEST_F(BatchOutput, an_output_that_cannot_be_made_is_reported_before_any_source_is_read) {
  fs::create_directory(dir_ / "sub");
  const std::pair<std::string, std::string> cases[] = {  // output, the reason given
      {"add.c/proto.h", "Not a directory"},
      {"sub", "Is a directory"},
      {"missing/proto.h", "No such file or directory"},
  };
  for (const auto& [output, reason] : cases) {
    BatchOutcome outcome = RunBatch({"-o", output, "missing.c"}, dir_.path());
    EXPECT_EQ(outcome.exitCode, 1) << output;
    // No "Unable to open missing.c": the source was never opened.
    EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file " + output + ": " + reason + "\n");
  }
  EXPECT_EQ(ReadBytes(dir_ / "add.c"), kAddSource);
}

TEST_F(BatchOutput, an_argument_file_gives_options_and_files_with_blanks) {
  WriteBytes(dir_ / "args.txt", "-o\r\nproto.h\r\n\r\nadd.c\r\nmy neg.c\r\n");
  BatchOutcome outcome = RunBatch({"@args.txt"}, dir_.path());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
}

TEST_F(BatchOutput, an_argument_file_that_cannot_be_read_is_a_usage_error_with_the_reason) {
  // One byte past the limit, as a sparse file: refused by its size, never read.
  {
    WriteBytes(dir_ / "huge.txt", "");
    fs::resize_file(dir_ / "huge.txt", (64u << 20) + 1);
  }
  const std::pair<const char*, const char*> cases[] = {  // the argument, the reason given
      {"@missing.txt", "'missing.txt': No such file or directory"},
      {"@.", "'.': Is a directory"},
      {"@/dev/null", "'/dev/null': not a regular file or pipe"},
      {"@/dev/zero", "'/dev/zero': not a regular file or pipe"},  // it would never end
      {"@/dev/urandom", "'/dev/urandom': not a regular file or pipe"},
      {"@huge.txt", "'huge.txt': too large"},
  };
  for (const auto& [argument, reason] : cases) {
    ExpectUsageError({"-o", "proto.h", argument}, std::string("cannot read the argument file ") + reason);
  }
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
}

TEST_F(BatchOutput, an_argument_file_may_be_a_pipe) {
  // As a shell's <(...) or /dev/stdin hands it on: a pipe, which has no size to look at. A named
  // FIFO is read as any reader reads one: once a writer has opened it, up to its end.
  ASSERT_EQ(mkfifo((dir_ / "args.fifo").c_str(), 0600), 0);
  const char* scripts[] = {
      "printf -- '-o\\nproto.h\\nadd.c\\nmy neg.c\\n' | \"$0\" @/dev/stdin",
      "printf -- '-o\\nproto.h\\nadd.c\\nmy neg.c\\n' > args.fifo & exec \"$0\" @args.fifo",
  };
  for (const char* script : scripts) {
    fs::remove(dir_ / "proto.h");
    BatchOutcome outcome = RunProgram("/bin/sh", {"-c", script, BatchProgram().string()}, dir_.path());
    EXPECT_EQ(outcome.exitCode, 0) << script << ": " << outcome.standardError;
    EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput) << script;
  }
  if (access("/bin/bash", X_OK) == 0) {
    fs::remove(dir_ / "proto.h");
    const Args substituted = {"-c", "exec \"$0\" @<(printf -- '-o\\nproto.h\\nadd.c\\nmy neg.c\\n')",
                              BatchProgram().string()};
    BatchOutcome outcome = RunProgram("/bin/bash", substituted, dir_.path());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
  }
}

TEST_F(BatchOutput, a_pipe_that_gives_more_than_the_limit_is_too_large) {
  const Args script = {"-c", "head -c 67108865 /dev/zero | tr '\\0' 'a' | \"$0\" -o proto.h @/dev/stdin",
                       BatchProgram().string()};
  BatchOutcome outcome = RunProgram("/bin/sh", script, dir_.path());
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.standardError,
            std::string("vandrel-batch: cannot read the argument file '/dev/stdin': too large\n") + kUsageHint);
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
}

// Memory runs out in the middle of the run (here: the lines of a large argument file under a
// small address space): one message and exit 1, no abort.
TEST_F(BatchOutput, running_out_of_memory_is_one_message_and_exit_1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  std::string lines;
  for (int i = 0; i < (8 << 20); ++i) lines += "a\n";  // 16 MiB: eight million arguments
  WriteBytes(dir_ / "many.txt", lines);
  const Args script = {"-c", "ulimit -v 131072 && exec \"$0\" -o proto.h @many.txt", BatchProgram().string()};
  BatchOutcome outcome = RunProgram("/bin/sh", script, dir_.path());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: out of memory\n");
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
#endif
}

// Threads that cannot be made are fewer threads: the run writes what one thread writes. The
// limit on processes binds a user without root's override and counts all of that user's, so the
// program runs as a user id of its own (which takes root), allowed five threads beside its own.
TEST_F(BatchOutput, threads_that_cannot_be_made_are_fewer_threads) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/prlimit", X_OK) != 0) {
    GTEST_SKIP() << "needs root, setpriv and prlimit to run as a user of its own";
  }
  fs::permissions(dir_.path(), fs::perms(0755));
  Args files;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "f" + std::to_string(i) + ".c";
    WriteBytes(dir_ / name, "int f" + std::to_string(i) + "(void)\n{\n\treturn 0;\n}\n");
    files.push_back(name);
  }
  Args alone = {"-j", "1"};
  alone.insert(alone.end(), files.begin(), files.end());
  const BatchOutcome expected = RunBatch(alone, dir_.path());
  ASSERT_EQ(expected.exitCode, 0);
  const std::string user = std::to_string(200000 + getpid() % 100000);  // nobody else's
  Args args = {"--reuid=" + user,   "--regid=" + user,       "--clear-groups", "/usr/bin/prlimit",
               "--nproc=6", "--", BatchProgram().string(), "-j",           "40000"};
  args.insert(args.end(), files.begin(), files.end());
  const BatchOutcome outcome = RunProgram("/usr/bin/setpriv", args, dir_.path());
  if (outcome.standardError.find("Permission denied") != std::string::npos) {
    GTEST_SKIP() << "another user cannot run the built program here";
  }
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_TRUE(outcome.standardOutput == expected.standardOutput);
}

// An output or dependency file that is a FIFO nobody reads fails at once instead of waiting for
// a reader for ever (the run is bounded by timeout); with a reader, it gets the bytes.
TEST_F(BatchOutput, a_fifo_that_nothing_reads_is_reported_not_waited_on) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  const std::pair<Args, std::string> cases[] = {
      {{"-o", "fifo"}, "fifo"},
      {{"--depfile", "fifo", "-o", "proto.h"}, "fifo"},
  };
  for (const auto& [args, named] : cases) {
    Args bounded = {"20", BatchProgram().string()};
    bounded.insert(bounded.end(), args.begin(), args.end());
    bounded.insert(bounded.end(), {"add.c", "my neg.c"});
    BatchOutcome outcome = RunProgram("/usr/bin/timeout", bounded, dir_.path());
    EXPECT_EQ(outcome.exitCode, 1) << args[1];
    EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file " + named + ": nothing reads it\n");
  }
  // The reader starts in the background, and may open the FIFO after a run has looked for it:
  // such a run is told that nothing reads it, and the next one is made.
  const Args script = {"-c",
                       "cat fifo > got &\n"
                       "for try in $(seq 200); do\n"
                       "  \"$0\" -o fifo add.c 'my neg.c' 2>err; s=$?\n"
                       "  [ $s = 1 ] && grep -q 'nothing reads it' err || break\n"
                       "  sleep 0.05\n"
                       "done\n"
                       "cat err >&2; wait; exit $s",
                       BatchProgram().string()};
  BatchOutcome outcome = RunProgram("/usr/bin/timeout", {"20", "/bin/sh", script[0], script[1], script[2]}, dir_.path());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "got"), kAddNegOutput);
}

// On a read-only file system an output that holds the run's bytes is up to date; a changed one
// cannot be written. The directory is made read-only in a mount namespace of the program's own.
TEST_F(BatchOutput, an_up_to_date_output_on_a_read_only_file_system_is_exit_0) {
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
  ASSERT_EQ(Run({"--depfile", "proto.d", "-o", "proto.h"}).exitCode, 0);
  auto runReadOnly = [&](const std::string& sources) {
    const std::string script = "mount --bind . . && mount -o remount,ro,bind . . && cd . && exec \"$0\" "
                               "--depfile proto.d -o proto.h " + sources;
    return RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, BatchProgram().string()}, dir_.path());
  };
  BatchOutcome outcome = runReadOnly("add.c 'my neg.c'");
  if (outcome.standardError.find("mount") != std::string::npos || outcome.standardError.find("unshare") != std::string::npos) {
    GTEST_SKIP() << "no mount namespace here: " << outcome.standardError;
  }
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardError, "");
  outcome = runReadOnly("add.c");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file proto.h: Read-only file system\n");
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
}

// Permissions bind only a user without root's override: as root, the program runs as nobody.
class BatchOutputAsUser : public BatchOutput {
 protected:
  void SetUp() override {
    BatchOutput::SetUp();
    if (geteuid() != 0) return;
    if (access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root, and no setpriv to become nobody";
    fs::permissions(dir_.path(), fs::perms(0755));
    asNobody_ = true;
    if (RunAsUser({"--version"}).exitCode != 0)
      GTEST_SKIP() << "nobody cannot run the built program here";
  }

  // The scratch directory is removed by its owner, who must be able to empty "locked".
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "locked", fs::perms(0755), ignored);
  }

  BatchOutcome RunAsUser(const Args& args) {
    if (!asNobody_) return RunBatch(args, dir_.path());
    Args withUser = {"--reuid=65534", "--regid=65534", "--clear-groups", BatchProgram().string()};
    withUser.insert(withUser.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", withUser, dir_.path());
  }

  bool asNobody_ = false;
};

TEST_F(BatchOutputAsUser, an_output_that_may_not_be_written_stops_the_run_before_it_reads) {
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms(0555));
  fs::create_directory(dir_ / "closed");
  WriteBytes(dir_ / "closed/proto.h", "unreadable\r\n");
  fs::permissions(dir_ / "closed/proto.h", fs::perms(0));   // nothing to compare with either
  for (const char* output : {"locked/proto.h", "closed/proto.h"}) {
    BatchOutcome outcome = RunAsUser({"-o", output, "add.c", "missing.c"});
    EXPECT_EQ(outcome.exitCode, 1) << output;
    EXPECT_EQ(outcome.standardError,
              std::string("vandrel-batch: Unable to write to file ") + output + ": Permission denied\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "locked/proto.h"));
}

// A read-only output is compared with the run's bytes first: holding them already, it is up to
// date (exit 0, not touched); only a write that is needed fails.
TEST_F(BatchOutputAsUser, a_read_only_output_fails_only_when_it_must_change) {
  const Args args = {"--depfile", "proto.d", "-o", "proto.h", "add.c", "my neg.c"};
  ASSERT_EQ(RunBatch(args, dir_.path()).exitCode, 0);
  const std::string depfile = ReadBytes(dir_ / "proto.d");
  for (const char* file : {"proto.h", "proto.d"}) {
    fs::permissions(dir_ / file, fs::perms(0444));
    MakeOld(dir_ / file);
  }
  for (const char* mode : {"--jobs=1", "--jobs=4"}) {
    Args withMode = args;
    withMode.insert(withMode.begin(), mode);
    BatchOutcome outcome = RunAsUser(withMode);
    EXPECT_EQ(outcome.exitCode, 0) << mode << ": " << outcome.standardError;
    EXPECT_EQ(outcome.standardError, "") << mode;
    EXPECT_EQ(StatOf(dir_ / "proto.h").st_mtim.tv_sec, 1600000000) << mode;
    EXPECT_EQ(StatOf(dir_ / "proto.d").st_mtim.tv_sec, 1600000000) << mode;
  }
  BatchOutcome outcome = RunAsUser({"--depfile", "proto.d", "-o", "proto.h", "add.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file proto.h: Permission denied\n");
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
  EXPECT_EQ(ReadBytes(dir_ / "proto.d"), depfile);
  EXPECT_EQ(RunAsUser({"--check", "-o", "proto.h", "add.c"}).standardError,
            "vandrel-batch: proto.h is out of date\n");  // a check needs no write permission
}

// --split takes a regular file of the user's own with its owner's read and write bits to be
// writable without asking the file system; any other output is asked, as one output is: one of
// the user's own without those bits, and (as root, run as nobody) another user's that only its
// owner may read and write, are found before a source is read, ahead of a missing source.
TEST_F(BatchOutputAsUser, a_split_output_that_may_not_be_written_stops_the_run_before_it_reads) {
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(RunBatch({"--split=out", "add.c", "my neg.c"}, dir_.path()).exitCode, 0);
  fs::permissions(dir_ / "out", fs::perms(0777));
  fs::permissions(dir_ / "out/add.h", fs::perms(0));
  fs::permissions(dir_ / "out/my neg.h", fs::perms(0600));
  if (asNobody_) {
    ASSERT_EQ(chown((dir_ / "out/add.h").c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> refused = {"add"};
  if (asNobody_) refused.push_back("my neg");   // root's
  for (const std::string& name : refused) {
    BatchOutcome outcome = RunAsUser({"--split=out", name + ".c", "missing.c"});
    EXPECT_EQ(outcome.exitCode, 1) << name;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file out/" + name + ".h: Permission denied\n");
  }
}

TEST_F(BatchOutputAsUser, a_writable_output_in_a_locked_directory_is_rewritten_in_place) {
  fs::create_directory(dir_ / "locked");
  WriteBytes(dir_ / "locked/proto.h", "old\r\n");
  fs::permissions(dir_ / "locked/proto.h", fs::perms(0666));
  fs::permissions(dir_ / "locked", fs::perms(0555));
  BatchOutcome outcome = RunAsUser({"-o", "locked/proto.h", "add.c", "my neg.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "locked/proto.h"), kAddNegOutput);
}

}  // namespace
}  // namespace vandrel::cli::testing
