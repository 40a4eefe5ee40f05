// vandrel-batch with saved filesets: -f NAME runs them with the same bytes as the command line
// that names the same files and options, --list-filesets lists them, and nothing is written to
// the settings file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "filesets/fileset_store.h"
#include "tests/cli/batch_process.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;


// Written by hand as a user might: values in any letter case, a gap in the slots that ends the
// list (Hidden is never listed), a fileset without files, one whose output has no file name.
const char kSettings[] =
    "; saved filesets\r\n"
    "[User Settings]\r\n"
    "Last Filelist=Plain\r\n"
    "\r\n"
    "[FileLists]\r\n"
    "FileList 1=Plain\r\n"
    "FileList 2=Mixed Case\r\n"
    "FileList 3=Empty\r\n"
    "FileList 4=NoName\r\n"
    "FileList 6=Hidden\r\n"
    "\r\n"
    "[Plain]\r\n"
    "Output=proto.h\r\n"
    "File 1=add.c\r\n"
    "File 2=neg.c\r\n"
    "\r\n"
    "[Mixed Case]\r\n"
    "Output=sub/sorted.h\r\n"
    "Sort=by FUNCTION name\r\n"
    "Align=false\r\n"
    "FullPath=TRUE\r\n"
    "File 1=neg.c\r\n"
    "File 2=ADD.C\r\n"
    "\r\n"
    "[Empty]\r\n"
    "Output=empty.h\r\n"
    "\r\n"
    "[NoName]\r\n"
    "Output=sub/\r\n"
    "File 1=add.c\r\n"
    "\r\n"
    "[Hidden]\r\n"
    "Output=hidden.h\r\n"
    "File 1=add.c\r\n";

class BatchFileset : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "sub");
    WriteBytes(dir_ / "add.c", "int add(int a, int b)\n{\n\treturn a + b;\n}\n");
    WriteBytes(dir_ / "ADD.C", "char *upper(char *s) { return s; }\n");
    WriteBytes(dir_ / "neg.c", "long neg(long v) { return -v; }\nint zero(void) { return 0; }\n");
    WriteBytes(dir_ / "settings.ini", kSettings);
  }

  BatchOutcome Run(Args args) { return RunBatch(args, dir_.path()); }
  BatchOutcome RunWithSettings(Args args) {
    args.insert(args.begin(), {"--settings", "settings.ini"});
    return Run(args);
  }
  void ExpectUsageError(const Args& args, const std::string& reason) {
    BatchOutcome outcome = RunWithSettings(args);
    EXPECT_EQ(outcome.exitCode, 2) << reason;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: " + reason + "\n" + kUsageHint);
    EXPECT_EQ(outcome.standardOutput, "");
  }

  ScratchDirectory dir_;
};

TEST_F(BatchFileset, a_fileset_runs_as_its_files_output_and_options_on_the_command_line) {
  ASSERT_EQ(Run({"-o", "expected.h", "add.c", "neg.c"}).exitCode, 0);
  BatchOutcome outcome = RunWithSettings({"-f", "Plain"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), ReadBytes(dir_ / "expected.h"));
}

TEST_F(BatchFileset, the_name_matches_ignoring_case_and_values_read_ignoring_case) {
  ASSERT_EQ(Run({"-o", "expected.h", "-s", "name", "--no-align", "--full-path", "neg.c", "ADD.C"}).exitCode, 0);
  BatchOutcome outcome = RunWithSettings({"--fileset=mIXED cASE"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "sub/sorted.h"), ReadBytes(dir_ / "expected.h"));
}

TEST_F(BatchFileset, options_on_the_command_line_override_the_filesets) {
  Args overrides = {"-o", "-", "-s", "type", "--align", "--no-full-path"};
  Args plain = overrides;
  plain.insert(plain.end(), {"neg.c", "ADD.C"});
  Args fileset = overrides;
  fileset.insert(fileset.end(), {"-f", "mixed case"});
  BatchOutcome expected = Run(plain);
  BatchOutcome outcome = RunWithSettings(fileset);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardOutput, expected.standardOutput);
  EXPECT_FALSE(fs::exists(dir_ / "sub/sorted.h"));
}

TEST_F(BatchFileset, what_makes_a_fileset_unusable_is_a_usage_error_that_says_which) {
  ExpectUsageError({"-f", "Nowhere"}, "no fileset named 'Nowhere' in 'settings.ini'");
  ExpectUsageError({"-f", "Hidden"}, "no fileset named 'Hidden' in 'settings.ini'");
  ExpectUsageError({"-f", "empty"}, "the fileset 'Empty' has no files");
  ExpectUsageError({"-f", "NoName"}, "the output 'sub/' of the fileset 'NoName' has no file name");
  ExpectUsageError({"-f", "Plain", "-o", ".h"}, "the output '.h' has no file name");
  ExpectUsageError({"-f", "Plain", "-o", "neg.c"},
                   "the output 'neg.c' is the source file 'neg.c': it would be overwritten before it is read");
  BatchOutcome outcome = Run({"--settings", "missing.ini", "-f", "Plain"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.standardError, std::string("vandrel-batch: the settings file 'missing.ini' does not exist\n") + kUsageHint);
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
  EXPECT_FALSE(fs::exists(dir_ / "missing.ini"));
}

// A fileset's batch keys give the run the options they name, as the command line would; an
// option on the command line wins over its key; a value that means nothing is a usage error
// that names the fileset and the key.
TEST_F(BatchFileset, a_filesets_batch_keys_are_options_that_the_command_line_overrides) {
  WriteBytes(dir_ / "parts.c", "static int helper(int x) { return x; }\n/* The one entry. */\nint api(int x) { return helper(x); }\n"
                                "int counter = 0;\n");
  struct Case {
    const char* keys;      // the section's lines after Output and File 1
    Args commandLine;      // options before -f
    Args equivalent;       // the options of the same run without a fileset
  };
  const Case cases[] = {
      {"Accurate=True\r\n", {}, {"--accurate"}},
      {"accurate=TRUE\r\nLineEnds=lf\r\nStatic=omit\r\nGuard=True\r\n", {},
       {"--accurate", "--lf", "--static=omit", "--guard"}},
      {"Accurate=True\r\nStatic=Only\r\nGuard=MY_GUARD\r\n", {}, {"--accurate", "--static=only", "--guard=MY_GUARD"}},
      {"LineEnds=CRLF\r\nGuard=False\r\nAccurate=False\r\n", {}, {}},
      {"Accurate=True\r\nStatic=omit\r\nGuard=FROM_FILESET\r\n", {"--classic", "--static=keep", "--guard=MINE"},
       {"--static=keep", "--guard=MINE"}},
      {"Accurate=True\r\n", {"--locations", "--strict"}, {"--accurate", "--locations", "--strict"}},
      {"Accurate=True\r\nVariables=True\r\ncomments=TRUE\r\n", {}, {"--accurate", "--variables", "--comments"}},
      {"Accurate=True\r\nVariables=False\r\nComments=False\r\n", {"--comments"}, {"--accurate", "--comments"}},
      // What --header implies is the command line's: the keys fill nothing it set.
      {"Accurate=False\r\nStatic=Keep\r\nGuard=False\r\nLineEnds=CRLF\r\n", {"--header"}, {"--header"}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "keys.ini", std::string("[FileLists]\r\nFileList 1=Keys\r\n[Keys]\r\nOutput=keys.h\r\n"
                                              "File 1=parts.c\r\n") + c.keys);
    Args plain = c.equivalent;
    plain.insert(plain.end(), {"-o", "keys.h", "parts.c"});   // the same output name: the guard's
    ASSERT_EQ(Run(plain).exitCode, 0) << c.keys;
    const std::string expected = ReadBytes(dir_ / "keys.h");
    fs::remove(dir_ / "keys.h");
    Args fileset = {"--settings", "keys.ini"};
    fileset.insert(fileset.end(), c.commandLine.begin(), c.commandLine.end());
    fileset.insert(fileset.end(), {"-f", "keys", "-o", "keys.h"});
    BatchOutcome outcome = Run(fileset);
    EXPECT_EQ(outcome.exitCode, 0) << c.keys << outcome.standardError;
    EXPECT_EQ(ReadBytes(dir_ / "keys.h"), expected) << c.keys;
  }

  const struct {
    const char* line;
    const char* reason;
  } refusals[] = {
      {"Accurate=yes", "the fileset 'Keys' has Accurate=yes: use True or False"},
      {"LineEnds=unix", "the fileset 'Keys' has LineEnds=unix: use CRLF or LF"},
      {"Static=never", "the fileset 'Keys' has Static=never: use Keep, Omit or Only"},
      {"Guard=1abc", "the fileset 'Keys' has Guard=1abc: use True, False or a C identifier"},
      {"Variables=some", "the fileset 'Keys' has Variables=some: use True or False"},
      {"Comments=1", "the fileset 'Keys' has Comments=1: use True or False"},
      {"Variables=True", "--variables needs --accurate: the classic rules find only functions"},
  };
  for (const auto& refusal : refusals) {
    WriteBytes(dir_ / "keys.ini", std::string("[FileLists]\r\nFileList 1=Keys\r\n[Keys]\r\nOutput=refused.h\r\n"
                                              "File 1=parts.c\r\n") + refusal.line + "\r\n");
    BatchOutcome outcome = Run({"--settings", "keys.ini", "-f", "Keys"});
    EXPECT_EQ(outcome.exitCode, 2) << refusal.line;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: " + std::string(refusal.reason) + "\n" + kUsageHint);
    EXPECT_FALSE(fs::exists(dir_ / "refused.h")) << refusal.line;
  }
  // Without Accurate in the fileset or on the command line, the accurate path's options are refused.
  ExpectUsageError({"-f", "Plain", "--locations"}, "--locations needs --accurate: the classic rules do not keep lines");
}

// A settings file that is there but cannot be read is a file not read (exit 1), not a usage
// error, and never taken for an empty one.
TEST_F(BatchFileset, a_settings_file_that_cannot_be_read_is_reported_with_the_reason) {
  fs::create_directory(dir_ / "dir.ini");
  ASSERT_EQ(mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {  // the settings file, the reason given
      {"dir.ini", "Is a directory"},
      {"fifo.ini", "not a regular file"},  // no writer: never waited for
      {"/dev/zero", "not a regular file"},  // never read: it would not end
  };
  for (const auto& [settings, reason] : cases) {
    for (const Args& action : {Args{"-f", "Plain"}, Args{"--list-filesets"}}) {
      Args args = {"--settings", settings};
      args.insert(args.end(), action.begin(), action.end());
      BatchOutcome outcome = Run(args);
      EXPECT_EQ(outcome.exitCode, 1) << settings;
      EXPECT_EQ(outcome.standardError,
                std::string("vandrel-batch: Unable to read settings file ") + settings + ": " + reason + "\n");
      EXPECT_EQ(outcome.standardOutput, "");
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
}

// Permissions bind only a user without root's override: as root, the program runs as nobody.
TEST_F(BatchFileset, a_settings_file_without_read_permission_is_reported_with_the_reason) {
  fs::permissions(dir_ / "settings.ini", fs::perms(0200));
  Args prefix;
  fs::path program = BatchProgram();
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root, and no setpriv to become nobody";
    fs::permissions(dir_.path(), fs::perms(0755));
    prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
    program = "/usr/bin/setpriv";
  }
  for (const Args& action : {Args{"-f", "Plain"}, Args{"--list-filesets"}}) {
    Args args = prefix;
    args.insert(args.end(), {"--settings", "settings.ini"});
    args.insert(args.end(), action.begin(), action.end());
    BatchOutcome outcome = RunProgram(program, args, dir_.path());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to read settings file settings.ini: Permission denied\n");
  }
}

// A save in progress holds the lock beside the settings file: a reader waits for it, at most
// ten seconds (VANDREL_LOCK_TIMEOUT sets the bound; here a short one), and then says it could
// not read rather than read a file being rewritten.
TEST_F(BatchFileset, a_settings_file_locked_longer_than_the_wait_is_reported_and_a_shorter_lock_is_waited_for) {
  const fs::path lockPath = dir_ / "settings.ini.lock";
  const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  ASSERT_EQ(setenv("VANDREL_LOCK_TIMEOUT", "0.3", 1), 0);
  const auto start = std::chrono::steady_clock::now();
  BatchOutcome outcome = RunWithSettings({"--list-filesets"});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  ASSERT_EQ(setenv("VANDREL_LOCK_TIMEOUT", "10", 1), 0);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError,
            "vandrel-batch: Unable to read settings file settings.ini: " + std::string(std::strerror(EWOULDBLOCK)) + "\n");
  EXPECT_EQ(outcome.standardOutput, "");
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    close(holder);
  });
  outcome = RunWithSettings({"-f", "Plain"});
  release.join();
  unsetenv("VANDREL_LOCK_TIMEOUT");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_TRUE(fs::exists(dir_ / "proto.h"));
}

// A settings file too large for the memory left: one message and exit 1, as for any run.
TEST_F(BatchFileset, a_settings_file_too_large_for_the_memory_is_one_message_and_exit_1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  std::string large = kSettings;
  large += "\r\n[Large]\r\n";
  while (large.size() < (64u << 20)) large += "k=v\r\n";
  WriteBytes(dir_ / "large.ini", large);
  WriteBytes(dir_ / "proto.h", "old\r\n");
  for (const char* action : {"--list-filesets", "-f Plain"}) {
    const Args script = {"-c", std::string("ulimit -v 131072 && exec \"$0\" --settings large.ini ") + action,
                         BatchProgram().string()};
    BatchOutcome outcome = RunProgram("/bin/sh", script, dir_.path());
    EXPECT_EQ(outcome.exitCode, 1) << action;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: out of memory\n") << action;
    EXPECT_EQ(outcome.standardOutput, "") << action;
  }
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), "old\r\n");
#endif
}

TEST_F(BatchFileset, list_filesets_prints_the_slots_in_order_up_to_the_first_empty_one) {
  BatchOutcome outcome = RunWithSettings({"--list-filesets"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.standardOutput, "Plain\nMixed Case\nEmpty\nNoName\n");
  outcome = Run({"--list-filesets", "--settings", "missing.ini"});
  EXPECT_EQ(outcome.exitCode, 2);
}

TEST_F(BatchFileset, the_settings_file_is_never_written) {
  struct stat before {};
  ASSERT_EQ(stat((dir_ / "settings.ini").c_str(), &before), 0);
  RunWithSettings({"-f", "Plain"});
  RunWithSettings({"-f", "mixed case", "--temp-file"});
  RunWithSettings({"-f", "Nowhere"});
  RunWithSettings({"--list-filesets"});
  struct stat after {};
  ASSERT_EQ(stat((dir_ / "settings.ini").c_str(), &after), 0);
  EXPECT_EQ(ReadBytes(dir_ / "settings.ini"), kSettings);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a rewritten copy either
}

// Without --settings, the dialog's settings file: a vandrel.INI beside the program when there is
// one (a portable copy), else the one in the configuration directory; none is ever made beside
// the program, although its directory may be written.
TEST_F(BatchFileset, without_settings_a_copy_beside_the_program_or_the_configuration_one_is_read) {
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "config" / "vandrel");
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1), 0);  // the child's too
  fs::path program = dir_ / "bin" / "vandrel-batch";
  fs::copy_file(BatchProgram(), program);
  BatchOutcome outcome = RunProgram(program, {"--list-filesets"}, dir_.path());
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(RunProgram(program, {"-f", "plain"}, dir_.path()).exitCode, 2);

  WriteBytes(dir_ / "config" / "vandrel" / "vandrel.INI", "[FileLists]\r\nFileList 1=Configured\r\n");
  EXPECT_EQ(RunProgram(program, {"--list-filesets"}, dir_.path()).standardOutput, "Configured\n");
  EXPECT_FALSE(fs::exists(dir_ / "bin" / "vandrel.INI"));

  fs::copy_file(dir_ / "settings.ini", dir_ / "bin" / "vandrel.INI");
  outcome = RunProgram(program, {"-f", "plain"}, dir_.path());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_TRUE(fs::exists(dir_ / "proto.h"));
  EXPECT_EQ(RunProgram(program, {"--list-filesets"}, dir_.path()).standardOutput,
            "Plain\nMixed Case\nEmpty\nNoName\n");
}

// A fileset as the store saves it (the dialog's "&Save") runs with the bytes of the dialog's
// own run, which goes through the temporary file.
TEST_F(BatchFileset, a_saved_fileset_gives_the_bytes_of_the_dialogs_run) {
  filesets::FilesetRecord record;
  record.name = "Saved [by] the=store";
  record.output = "saved.h";
  record.sort = filesets::SortOrder::ByType;
  record.align = true;
  record.fullPath = false;
  record.files = {"neg.c", "add.c", "ADD.C"};
  ASSERT_EQ(filesets::SaveFilesetRecord((dir_ / "saved.ini").string(), record).status,
            filesets::SaveStatus::Saved);
  ASSERT_EQ(Run({"--temp-file", "-o", "dialog.h", "-s", "type", "neg.c", "add.c", "ADD.C"}).exitCode, 0);
  BatchOutcome outcome = Run({"--settings", "saved.ini", "-f", "saved [BY] the=store"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "saved.h"), ReadBytes(dir_ / "dialog.h"));
}

}  // namespace
}  // namespace vandrel::cli::testing
