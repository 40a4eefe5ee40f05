// The built vandrel-batch end to end, in scratch directories: its output bytes in every mode,
// its messages and exit codes, and the outputs it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

#include "tests/cli/batch_process.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;


// Two files with known prototypes: the bytes below are what the dialog writes for them (the
// names aligned in one column across the whole output).
const char kNegSource[] = "/* negate */\nlong neg(long v) { return -v; }\n";
// Lines end in CR LF, an empty line stands before each header, and one more ends the output. "int"
// gets two spaces and "long" one, so both names start in column 6 although they belong to
// different source files. The comment in neg.c is not carried over.
const char kAddNegOutput[] =
    "\r\n/* Prototypes for add.c */\r\n\r\nint  add(int a, int b);\r\n"
    "\r\n/* Prototypes for neg.c */\r\n\r\nlong neg(long v);\r\n\r\n";

// googletest builds a new fixture object for each test, so every test starts with its own
// directory holding just add.c and neg.c and may overwrite, link or lock down these files without
// affecting another test.
class BatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_ / "add.c", kAddSource);
    WriteBytes(dir_ / "neg.c", kNegSource);
  }

  // The scratch directory is the working directory of the run, so the tests can use bare names
  // such as "add.c", and the messages and headers show those names rather than a path that changes
  // from run to run.
  BatchOutcome Run(const Args& args) { return RunBatch(args, dir_.path()); }

  ScratchDirectory dir_;
};

TEST_F(BatchCommand, writes_the_prototype_file_and_says_nothing) {
  BatchOutcome outcome = Run({"-o", "proto.h", "add.c", "neg.c"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
}

TEST_F(BatchCommand, output_dash_writes_the_same_bytes_to_standard_output) {
  // Each option set runs twice, first to proto.h and then to "-". The file run must come first,
  // because its bytes are the expected value, and proto.h is rewritten on each pass so that it
  // matches the options under test.
  for (const Args& options : {Args{}, Args{"--temp-file"}, Args{"-s", "name", "--full-path"}}) {
    Args toFile = options, toStdout = options;
    for (const char* a : {"-o", "proto.h", "add.c", "neg.c"}) toFile.push_back(a);
    for (const char* a : {"-o", "-", "add.c", "neg.c"}) toStdout.push_back(a);
    ASSERT_EQ(Run(toFile).exitCode, 0);
    BatchOutcome outcome = Run(toStdout);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.standardOutput, ReadBytes(dir_ / "proto.h"));
    // Guards against "-" being taken as an ordinary file name, which would leave a file of that
    // name in the working directory.
    EXPECT_FALSE(fs::exists(dir_ / "-"));
  }
}

TEST_F(BatchCommand, without_output_the_bytes_go_to_standard_output) {
  ASSERT_EQ(Run({"-o", "proto.h", "add.c", "neg.c"}).exitCode, 0);
  // The second list puts an option between two sources, so option parsing has to go on after the
  // first FILE, and "--temp-file" has to leave the bytes unchanged.
  for (const Args& args : {Args{"add.c", "neg.c"}, Args{"add.c", "--temp-file", "neg.c"}}) {
    BatchOutcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.standardOutput, kAddNegOutput);
  }
}

TEST_F(BatchCommand, an_existing_output_is_overwritten_without_a_question) {
  WriteBytes(dir_ / "proto.h", "old contents that are longer than the new ones, by far\n");
  BatchOutcome outcome = Run({"-o", "proto.h", "add.c", "neg.c"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
}

// A pipe or FIFO source is read to its end, in every mode; a FIFO is waited for until its writer
// comes, as cat waits.
TEST_F(BatchCommand, a_source_from_a_pipe_or_fifo_is_read_to_its_end) {
  const std::string program = BatchProgram().string();
  for (const char* mode : {"--classic", "--accurate", "--temp-file"}) {
    BatchOutcome outcome = RunProgram(
        "/bin/sh", {"-c", "printf 'int add(int a, int b)\\n{\\n}\\n' | exec \"$0\" --lf $1 -o - /dev/stdin",
                    program, mode},
        dir_.path());
    EXPECT_EQ(outcome.exitCode, 0) << mode << outcome.standardError;
    EXPECT_EQ(outcome.standardOutput, "\n/* Prototypes for stdin */\n\nint add(int a, int b);\n\n") << mode;
  }
  ASSERT_EQ(mkfifo((dir_ / "late.c").c_str(), 0600), 0);
  BatchOutcome outcome = RunProgram(
      "/bin/sh", {"-c", "(sleep 0.2; printf 'int late(void)\\n{\\n}\\n' > late.c) & exec \"$0\" --lf -o - late.c", program},
      dir_.path());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardOutput, "\n/* Prototypes for late.c */\n\nint late(void);\n\n");
}

// -r walks a directory among the files for its sources, in byte order of their paths, and the
// dependency file lists the directories walked, so that a new source there reruns the rule;
// without -r a directory is a file that cannot be read.
TEST_F(BatchCommand, recursive_walks_a_directory_operand_and_its_depfile_lists_the_directories) {
  fs::create_directories(dir_ / "src/lib");
  fs::create_directories(dir_ / "src/.cache");
  WriteBytes(dir_ / "src/main.c", "int main(void)\n{\n}\n");
  WriteBytes(dir_ / "src/lib/list.c", "int list_length(void)\n{\n}\n");
  WriteBytes(dir_ / "src/lib/gen.c", "int generated(void)\n{\n}\n");
  WriteBytes(dir_ / "src/.cache/old.c", "int old(void)\n{\n}\n");
  BatchOutcome outcome =
      Run({"--lf", "-r", "--exclude=gen.c", "--depfile", "proto.d", "-o", "proto.h", "add.c", "src"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"),
            "\n/* Prototypes for add.c */\n\nint add(int a, int b);\n"
            "\n/* Prototypes for list.c */\n\nint list_length(void);\n"
            "\n/* Prototypes for main.c */\n\nint main(void);\n\n");
  EXPECT_EQ(ReadBytes(dir_ / "proto.d"),
            "proto.h: add.c src/lib/list.c src/main.c src src/lib\nadd.c:\nsrc/lib/list.c:\nsrc/main.c:\n"
            "src:\nsrc/lib:\n");

  outcome = Run({"-o", "plain.h", "add.c", "src"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open src: Is a directory\n");
  outcome = Run({"-r", "-o", "missing.h", "missing"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open missing: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "missing.h"));
}

TEST_F(BatchCommand, a_file_named_dash_is_a_source) {
  WriteBytes(dir_ / "-", kNegSource);
  // The two dashes mean different things: the one after "-o" is standard output, while the one
  // after "--", which ends the options, is the source file written above.
  BatchOutcome outcome = Run({"-o", "-", "--", "-"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardOutput, "\r\n/* Prototypes for - */\r\n\r\nlong neg(long v);\r\n\r\n");
}

TEST_F(BatchCommand, help_and_version_go_to_standard_output) {
  BatchOutcome help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.standardError, "");
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test: 0
  // means that the help text starts with the usage line, and the rest of the text is left open.
  EXPECT_EQ(help.standardOutput.rfind("Usage: vandrel-batch [OPTION]... [--] FILE...\n", 0), 0u);
  EXPECT_EQ(Run({"-h"}).standardOutput, help.standardOutput);
  BatchOutcome version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.standardOutput, std::string("vandrel-batch ") + VANDREL_VERSION + "\n");
}

TEST_F(BatchCommand, a_usage_error_gives_its_reason_and_the_hint_and_runs_nothing) {
  // Each entry pairs a command line with the reason expected after the program name. The --check
  // entry has no "-o", so its output would be standard output, which is what the message complains
  // about.
  const std::pair<Args, std::string> cases[] = {
      {{"--bogus", "-o", "proto.h", "add.c"}, "unrecognized option '--bogus'"},
      {{"-o", "proto.h"}, "no source FILE given"},
      {{"-s", "unsorted", "-o", "proto.h", "add.c"},
       "invalid sort mode 'unsorted': use source, name or type"},
      {{"--check", "add.c"}, "--check compares with an output file, not with standard output"},
  };
  for (const auto& [args, reason] : cases) {
    BatchOutcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 2) << reason;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: " + reason + "\n" + kUsageHint);
    EXPECT_EQ(outcome.standardOutput, "");
    // The fixture never creates proto.h, so finding it here would mean that the run had started in
    // spite of the usage error.
    EXPECT_FALSE(fs::exists(dir_ / "proto.h")) << reason;
  }
}

TEST_F(BatchCommand, an_output_that_names_a_source_is_refused_and_the_source_kept) {
  fs::create_directory(dir_ / "sub");
  fs::create_hard_link(dir_ / "add.c", dir_ / "hard.c");
  fs::create_symlink("add.c", dir_ / "soft.c");
  const std::pair<std::string, std::string> cases[] = {  // output, the source it names
      {"add.c", "add.c"},
      {"./add.c", "add.c"},
      {"sub/../add.c", "add.c"},
      {(dir_ / "add.c").string(), "add.c"},
      {"hard.c", "add.c"},
      {"soft.c", "add.c"},
      {"add.c", "soft.c"},
      {"missing.c", "./missing.c"},  // neither exists: the same path
  };
  // Both recognizers and pass modes, and the accurate path's other outputs, look at the
  // sources as they open them, holding the message of the missing file and the warning about
  // warn.c meanwhile: the same refusal every way.
  WriteBytes(dir_ / "warn.c", "int f CMP(==)\n{\n}\n");
  const Args modes[] = {{"-j1"},         {"-j3"},          {"--temp-file"},         {"--accurate", "-j1"},
                        {"--accurate", "-j3"}, {"--accurate", "--temp-file"}, {"--header", "--strict"},
                        {"--accurate", "--format=json"}, {"--accurate", "--check"}};
  for (const Args& mode : modes) {
    for (const auto& [output, source] : cases) {
      Args arguments = mode;
      for (const std::string& a : {std::string("-o"), output, std::string("neg.c"), std::string("missing2.c"),
                                   std::string("warn.c"), source}) {
        arguments.push_back(a);
      }
      BatchOutcome outcome = Run(arguments);
      EXPECT_EQ(outcome.exitCode, 2) << output << " " << mode[0];
      EXPECT_EQ(outcome.standardError, "vandrel-batch: the output '" + output + "' is the source file '" +
                                           source + "': it would be overwritten before it is read\n" +
                                           kUsageHint)
          << mode[0];
      EXPECT_EQ(ReadBytes(dir_ / "add.c"), kAddSource);
      EXPECT_FALSE(fs::exists(dir_ / "missing.c"));
    }
  }
}

TEST_F(BatchCommand, the_refusal_names_the_first_source_in_list_order_that_is_the_output) {
  fs::create_hard_link(dir_ / "add.c", dir_ / "hard.c");
  for (const char* recognizer : {"--classic", "--accurate"}) {
    std::vector<std::string> arguments = {recognizer, "-j4", "-o", "add.c"};
    for (int i = 0; i < 40; ++i) arguments.push_back("neg.c");
    for (const char* source : {"hard.c", "add.c", "./hard.c"}) arguments.push_back(source);
    BatchOutcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 2) << recognizer;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: the output 'add.c' is the source file 'hard.c': it would be "
                                     "overwritten before it is read\n" + std::string(kUsageHint))
        << recognizer;
  }
}

TEST_F(BatchCommand, an_output_that_is_a_source_is_refused_before_it_is_found_unwritable) {
  fs::permissions(dir_ / "add.c", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (::access((dir_ / "add.c").c_str(), W_OK) == 0) GTEST_SKIP() << "root may write any file";
  for (const char* recognizer : {"--classic", "--accurate"}) {
    BatchOutcome outcome = Run({recognizer, "-o", "add.c", "add.c"});
    EXPECT_EQ(outcome.exitCode, 2) << recognizer;
    EXPECT_EQ(ReadBytes(dir_ / "add.c"), kAddSource);
  }
}

TEST_F(BatchCommand, outputs_that_name_no_source_are_accepted) {
  WriteBytes(dir_ / "Add.c", kAddSource);  // file names differ by case here
  EXPECT_EQ(Run({"-o", "Add.c", "add.c"}).exitCode, 0);
  // Exit code 1 and not 2: the run was accepted, and then failed only because no source file "-"
  // exists in the directory.
  EXPECT_EQ(Run({"-o", "-", "-"}).exitCode, 1);  // standard output; the missing file "-" is not it
}

// Standard output cannot be taken back: it gets the prototypes of the sources that were read.
TEST_F(BatchCommand, a_missing_source_gives_one_message_and_the_others_are_written) {
  BatchOutcome outcome = Run({"-o", "-", "add.c", "missing.c", "neg.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open missing.c: No such file or directory\n");
  EXPECT_EQ(outcome.standardOutput, kAddNegOutput);
}

TEST_F(BatchCommand, a_missing_source_with_temp_file_gives_the_two_messages_of_the_dialog) {
  BatchOutcome outcome = Run({"--temp-file", "-o", "-", "add.c", "missing.c", "neg.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError,
            "vandrel-batch: Unable to open missing.c: No such file or directory\n"
            "vandrel-batch: Unable to open Proto000.$$$: No such file or directory\n");
  EXPECT_EQ(outcome.standardOutput, kAddNegOutput);
  EXPECT_FALSE(fs::exists(dir_ / "Proto000.$$$"));
}

TEST_F(BatchCommand, a_directory_as_source_is_reported_not_read) {
  fs::create_directory(dir_ / "dir.c");
  BatchOutcome outcome = Run({"-o", "-", "add.c", "dir.c", "neg.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open dir.c: Is a directory\n");
  EXPECT_EQ(outcome.standardOutput, kAddNegOutput);
}

// A run that fails for a source writes no output file and no dependency file: an existing one
// keeps its bytes and its time, a missing one is not made, so that the next build fails again.
TEST_F(BatchCommand, a_run_failed_for_a_source_leaves_the_output_files_as_they_were) {
  WriteBytes(dir_ / "macro.c", "struct { int x, y; }\norigin(void)\n{\n}\n");   // a warning of --accurate
  fs::create_directory(dir_ / "dir.c");
  const struct {
    Args options;
    const char* source;
  } cases[] = {
      {{}, "missing.c"},
      {{"--temp-file"}, "missing.c"},
      {{"-j1"}, "dir.c"},
      {{"--accurate"}, "missing.c"},
      {{"--accurate", "--strict"}, "macro.c"},
      {{"--accurate", "--strict", "--guard"}, "macro.c"},
  };
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& c : cases) {
    Args args = c.options;
    for (const char* a : {"--depfile", "proto.d", "-o", "proto.h", "add.c"}) args.push_back(a);
    args.push_back(c.source);
    const std::string what = args[0] + " " + c.source;

    fs::remove(dir_ / "proto.h");
    fs::remove(dir_ / "proto.d");
    EXPECT_EQ(Run(args).exitCode, 1) << what;
    EXPECT_FALSE(fs::exists(dir_ / "proto.h")) << what;
    EXPECT_FALSE(fs::exists(dir_ / "proto.d")) << what;

    WriteBytes(dir_ / "proto.h", "good\r\n");
    WriteBytes(dir_ / "proto.d", "proto.h: add.c\n");
    fs::last_write_time(dir_ / "proto.h", old);
    fs::last_write_time(dir_ / "proto.d", old);
    EXPECT_EQ(Run(args).exitCode, 1) << what;
    EXPECT_EQ(ReadBytes(dir_ / "proto.h"), "good\r\n") << what;
    EXPECT_EQ(ReadBytes(dir_ / "proto.d"), "proto.h: add.c\n") << what;
    EXPECT_EQ(fs::last_write_time(dir_ / "proto.h"), old) << what;
    EXPECT_EQ(fs::last_write_time(dir_ / "proto.d"), old) << what;
  }
  EXPECT_FALSE(fs::exists(dir_ / "Proto000.$$$"));
  EXPECT_EQ(Run({"--depfile", "proto.d", "-o", "proto.h", "add.c", "neg.c"}).exitCode, 0);   // then it is fixed
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
}

// --header with the options of a build: the guard named after the output, --check comparing
// the header's own bytes, --depfile naming its sources, and --strict failing on a local type.
TEST_F(BatchCommand, a_shared_header_is_checked_and_named_in_its_dependency_file_as_any_output) {
  fs::create_directories(dir_ / "include");
  WriteBytes(dir_ / "list.c", "struct node { struct node *next; };\nint length(struct node *n) { return 0; }\n");
  BatchOutcome outcome = Run({"--header", "--depfile", "proto.d", "-o", "include/proto.h", "list.c", "add.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(ReadBytes(dir_ / "include/proto.h"),
            "#ifndef PROTO_H\n#define PROTO_H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
            "\nstruct node;\n"
            "\n/* Prototypes for list.c */\n\nint length(struct node *n);\n"
            "\n/* Prototypes for add.c */\n\nint add(int a, int b);\n"
            "\n#ifdef __cplusplus\n}\n#endif\n#endif\n");
  EXPECT_EQ(ReadBytes(dir_ / "proto.d"), "include/proto.h: list.c add.c\nlist.c:\nadd.c:\n");

  EXPECT_EQ(Run({"--header", "--check", "-o", "include/proto.h", "list.c", "add.c"}).exitCode, 0);
  // With --split each header declares the tags of its own declarations.
  fs::create_directories(dir_ / "split");
  ASSERT_EQ(Run({"--header", "--split=split", "list.c", "add.c"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "split/list.h"),
            "#ifndef LIST_H\n#define LIST_H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
            "\nstruct node;\n"
            "\n/* Prototypes for list.c */\n\nint length(struct node *n);\n"
            "\n#ifdef __cplusplus\n}\n#endif\n#endif\n");
  EXPECT_EQ(ReadBytes(dir_ / "split/add.h").find("struct"), std::string::npos);
  // The same declarations without --header are other bytes.
  outcome = Run({"--accurate", "--guard", "--lf", "--check", "-o", "include/proto.h", "list.c", "add.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: include/proto.h is out of date\n");

  WriteBytes(dir_ / "list.c", "typedef struct node node_t;\nstruct node { node_t *next; };\n"
                              "int length(node_t *n) { return 0; }\n");
  outcome = Run({"--header", "--check", "-o", "include/proto.h", "list.c", "add.c"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError,
            "vandrel-batch: list.c:3: warning: 'length' uses 'node_t', a type this file defines that other files do "
            "not see: written all the same [local-type]\n"
            "vandrel-batch: include/proto.h is out of date\n");
  const std::string written = ReadBytes(dir_ / "include/proto.h");
  EXPECT_EQ(Run({"--header", "--strict", "-o", "include/proto.h", "list.c", "add.c"}).exitCode, 1);
  EXPECT_EQ(ReadBytes(dir_ / "include/proto.h"), written);
  EXPECT_EQ(Run({"--header", "--strict", "--no-warn=local-type", "-o", "include/proto.h", "list.c", "add.c"}).exitCode, 0);
  EXPECT_NE(ReadBytes(dir_ / "include/proto.h"), written);
}

// --variables beside the options that change what it writes: the static filter (a static
// variable is never declared, so --static=only leaves none), --lf, --check and --split.
TEST_F(BatchCommand, variables_meet_the_static_filter_line_ends_check_and_split) {
  WriteBytes(dir_ / "vars.c", "static int own;\nint shared = 1;\nstatic int helper(void) { return own; }\n"
                              "int api(void) { return helper(); }\n");
  const std::string block = "\n/* Prototypes for vars.c */\n\n";
  const struct {
    Args args;
    std::string expected;
  } cases[] = {
      {{"--static=keep"}, block + "static int helper(void);\nint        api(void);\nextern int shared;\n\n"},
      {{"--static=omit"}, block + "int        api(void);\nextern int shared;\n\n"},
      {{"--static=only"}, block + "static int helper(void);\n\n"},
  };
  for (const auto& c : cases) {
    Args args = {"--accurate", "--variables", "--lf", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("vars.c");
    BatchOutcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 0) << c.args[0];
    EXPECT_EQ(outcome.standardOutput, c.expected) << c.args[0];
  }
  // CR LF without --lf; --check tells an output written without the variables from one with them.
  ASSERT_EQ(Run({"--accurate", "--variables", "-o", "proto.h", "vars.c"}).exitCode, 0);
  EXPECT_NE(ReadBytes(dir_ / "proto.h").find("extern int shared;\r\n"), std::string::npos);
  EXPECT_EQ(Run({"--accurate", "--variables", "--check", "-o", "proto.h", "vars.c"}).exitCode, 0);
  BatchOutcome stale = Run({"--accurate", "--check", "-o", "proto.h", "vars.c"});
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_EQ(stale.standardError, "vandrel-batch: proto.h is out of date\n");
  // Each --split output declares its own source's variables.
  fs::create_directories(dir_ / "split");
  ASSERT_EQ(Run({"--accurate", "--variables", "--lf", "--split=split", "vars.c", "add.c"}).exitCode, 0);
  EXPECT_NE(ReadBytes(dir_ / "split/vars.h").find("extern int shared;\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir_ / "split/add.h").find("extern"), std::string::npos);
}

// --comments beside the options that change what it writes: a comment of many lines takes the
// output's line ends, --check tells an output without the comments from one with them, and
// each --split output keeps its own source's comments.
TEST_F(BatchCommand, comments_meet_line_ends_check_and_split) {
  WriteBytes(dir_ / "doc.c", "/*\n * Twice v.\n */\nint twice(int v) { return 2 * v; }\n");
  BatchOutcome outcome = Run({"--accurate", "--comments", "-o", "-", "doc.c"});
  EXPECT_EQ(outcome.standardOutput, "\r\n/* Prototypes for doc.c */\r\n\r\n/*\r\n * Twice v.\r\n */\r\nint twice(int v);\r\n\r\n");
  outcome = Run({"--accurate", "--comments", "--lf", "-o", "-", "doc.c"});
  EXPECT_EQ(outcome.standardOutput, "\n/* Prototypes for doc.c */\n\n/*\n * Twice v.\n */\nint twice(int v);\n\n");
  ASSERT_EQ(Run({"--accurate", "--comments", "-o", "proto.h", "doc.c"}).exitCode, 0);
  EXPECT_EQ(Run({"--accurate", "--comments", "--check", "-o", "proto.h", "doc.c"}).exitCode, 0);
  EXPECT_EQ(Run({"--accurate", "--check", "-o", "proto.h", "doc.c"}).exitCode, 1);
  fs::create_directories(dir_ / "split");
  ASSERT_EQ(Run({"--accurate", "--comments", "--lf", "--split=split", "doc.c", "neg.c"}).exitCode, 0);
  EXPECT_NE(ReadBytes(dir_ / "split/doc.h").find("/*\n * Twice v.\n */\nint twice(int v);\n"), std::string::npos);
  EXPECT_NE(ReadBytes(dir_ / "split/neg.h").find("/* negate */\nlong neg(long v);\n"), std::string::npos);
}

// Each message about a file ends in the system's reason, as GNU tools write it.
TEST_F(BatchCommand, a_message_about_a_file_names_the_reason) {
  BatchOutcome outcome = Run({"-o", "-", "/dev/zero", "add.c"});   // a device is never read
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to open /dev/zero: not a regular file\n");

  outcome = Run({"-o", "/dev/full", "add.c"});  // a device is written in place: the write fails
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file /dev/full: No space left on device\n");

  const std::string program = BatchProgram().string();
  for (const char* args : {" add.c", " --version"}) {
    outcome = RunProgram("/bin/sh", {"-c", "exec \"$0\"" + std::string(args) + " >/dev/full", program},
                         dir_.path());
    EXPECT_EQ(outcome.exitCode, 1) << args;
    EXPECT_EQ(outcome.standardError, "vandrel-batch: Unable to write to file -: No space left on device\n") << args;
  }
}

TEST_F(BatchCommand, an_output_in_a_missing_directory_is_reported_before_any_source_is_read) {
  for (const char* mode : {"--temp-file", "--jobs=2"}) {
    // missing.c is the probe: had the sources been opened first, its own message would show up in
    // standard error.
    BatchOutcome outcome = Run({mode, "-o", "nodir/proto.h", "add.c", "missing.c"});
    EXPECT_EQ(outcome.exitCode, 1) << mode;
    // No "Unable to open missing.c": the sources were never opened.
    EXPECT_EQ(outcome.standardError,
              "vandrel-batch: Unable to write to file nodir/proto.h: No such file or directory\n")
        << mode;
    EXPECT_FALSE(fs::exists(dir_ / "nodir"));
  }
}

// A file list names files, whatever they begin with: a source named like an option is read as
// a source, never taken as the option, from a file or from standard input (a pipe or a file).
TEST_F(BatchCommand, a_file_list_names_sources_that_look_like_options) {
  WriteBytes(dir_ / "--output=stolen.h", kNegSource);
  WriteBytes(dir_ / "@add.c", kAddSource);
  WriteBytes(dir_ / "list.txt", "@add.c\r\n\r\n--output=stolen.h\r\n");
  const std::string expected =
      "\r\n/* Prototypes for @add.c */\r\n\r\nint  add(int a, int b);\r\n"
      "\r\n/* Prototypes for --output=stolen.h */\r\n\r\nlong neg(long v);\r\n\r\n";
  const char* scripts[] = {
      "exec \"$0\" -o proto.h --files-from=list.txt",
      "exec \"$0\" -o proto.h --files-from - < list.txt",
      "cat list.txt | \"$0\" --files-from=- -o proto.h",
  };
  for (const char* script : scripts) {
    fs::remove(dir_ / "proto.h");
    BatchOutcome outcome = RunProgram("/bin/sh", {"-c", script, BatchProgram().string()}, dir_.path());
    EXPECT_EQ(outcome.exitCode, 0) << script << ": " << outcome.standardError;
    EXPECT_EQ(ReadBytes(dir_ / "proto.h"), expected) << script;
    EXPECT_FALSE(fs::exists(dir_ / "stolen.h")) << script;
  }
}

TEST_F(BatchCommand, a_file_list_that_cannot_be_read_is_a_usage_error_with_the_reason) {
  WriteBytes(dir_ / "huge.txt", "");
  fs::resize_file(dir_ / "huge.txt", (64u << 20) + 1);   // sparse: refused by its size, never read
  const std::pair<const char*, const char*> cases[] = {  // the command, the reason given
      {"--files-from=missing.txt", "'missing.txt': No such file or directory"},
      {"--files-from=.", "'.': Is a directory"},
      {"--files-from=/dev/zero", "'/dev/zero': not a regular file or pipe"},
      {"--files-from=huge.txt", "'huge.txt': too large"},
      {"--files-from=- < huge.txt", "standard input: too large"},
      {"--files-from=- < /dev/zero", "standard input: too large"},   // read up to the limit, then refused
      {"--files-from=- < .", "standard input: Is a directory"},
  };
  for (const auto& [command, reason] : cases) {
    const std::string script = "exec \"$0\" -o proto.h " + std::string(command);
    BatchOutcome outcome = RunProgram("/bin/sh", {"-c", script, BatchProgram().string()}, dir_.path());
    EXPECT_EQ(outcome.exitCode, 2) << command;
    EXPECT_EQ(outcome.standardError,
              "vandrel-batch: cannot read the file list " + std::string(reason) + "\n" + kUsageHint)
        << command;
  }
  EXPECT_FALSE(fs::exists(dir_ / "proto.h"));
}

// The dependency file's rule may make a stamp file instead of the output: the stamp is then
// refused as the output's own path would be when make cannot read it back.
TEST_F(BatchCommand, the_dependency_rule_may_name_a_stamp_file) {
  BatchOutcome outcome = Run({"--depfile=proto.d", "--rule-target=proto.stamp", "-o", "proto.h", "add.c", "neg.c"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  EXPECT_EQ(ReadBytes(dir_ / "proto.d"), "proto.stamp: add.c neg.c\nadd.c:\nneg.c:\n");
  EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput);
  EXPECT_FALSE(fs::exists(dir_ / "proto.stamp"));   // the build's own to touch

  outcome = Run({"--depfile=x.d", "--rule-target=bad\\", "-o", "x.h", "add.c"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.standardError.find("the path 'bad\\' cannot be named in a dependency file"), std::string::npos)
      << outcome.standardError;
  EXPECT_FALSE(fs::exists(dir_ / "x.h"));
}

// A directory this process cannot create files in. Root writes into any directory whatever
// its mode, so it gets /proc, where nobody can create a file.
fs::path UnwritableDirectory(const ScratchDirectory& scratch) {
  fs::path dir = scratch / "readonly";
  fs::create_directory(dir);
  // Read and execute permission stay, so that a process can still use the directory as its working
  // directory; only the creation of files is blocked.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(dir.c_str(), W_OK) == 0) return "/proc";
  return dir;
}

TEST_F(BatchCommand, standard_output_needs_no_writable_current_directory) {
  fs::path cwd = UnwritableDirectory(dir_);
  // The paths must be absolute because the run starts in another directory. The expected headers
  // still say just "add.c" and "neg.c", since --full-path is not given.
  Args sources = {(dir_ / "add.c").string(), (dir_ / "neg.c").string()};
  Args dash = {"-o", "-"};
  dash.insert(dash.end(), sources.begin(), sources.end());
  for (const Args& args : {dash, sources}) {
    BatchOutcome outcome = RunBatch(args, cwd);
    EXPECT_EQ(outcome.exitCode, 0) << args[0];
    EXPECT_EQ(outcome.standardError, "") << args[0];
    EXPECT_EQ(outcome.standardOutput, kAddNegOutput) << args[0];
  }
}

// The temporary-file mode, which cannot make its file there, runs the passes in memory as the
// default does: the same bytes, no message.
TEST_F(BatchCommand, both_modes_run_in_a_read_only_current_directory) {
  fs::path cwd = UnwritableDirectory(dir_);
  Args sources = {(dir_ / "add.c").string(), (dir_ / "neg.c").string()};
  for (const char* mode : {"--jobs=2", "--temp-file"}) {
    fs::remove(dir_ / "proto.h");
    Args args = {mode, "-o", (dir_ / "proto.h").string()};
    args.insert(args.end(), sources.begin(), sources.end());
    BatchOutcome outcome = RunBatch(args, cwd);
    EXPECT_EQ(outcome.exitCode, 0) << mode;
    EXPECT_EQ(outcome.standardError, "") << mode;
    EXPECT_EQ(ReadBytes(dir_ / "proto.h"), kAddNegOutput) << mode;
  }
  EXPECT_EQ(RunBatch({"--temp-file", "-o", "-", "missing.c"}, cwd).standardError,
            "vandrel-batch: Unable to open missing.c: No such file or directory\n");
}

// The accurate path's warnings: FILE as given and the line where the definition starts; the run
// still succeeds unless --strict, which fails it and writes standard output but no file.
TEST(BatchAccurate, warnings_name_file_and_line_and_fail_only_with_strict) {
  ScratchDirectory dir;
  WriteBytes(dir / "macro.c", "int good(void) { return 0; }\n\nstruct { int x, y; }\norigin(void)\n{\n}\n"
                              "int knr(n) size_t n; { return 0; }\n");
  const std::string warnings =
      "vandrel-batch: ./macro.c:3: warning: the return type is defined in front of the name: left out "
      "[defined-return-type]\n"
      "vandrel-batch: ./macro.c:7: warning: K&R definition of 'knr': size_t n: type not defined in this "
      "file, written as declared (not promoted) [knr-typedef]\n";
  const std::string prototypes =
      "\r\n/* Prototypes for macro.c */\r\n\r\nint good(void);\r\nint knr(size_t n);\r\n\r\n";
  BatchOutcome outcome = RunBatch({"--accurate", "--no-align", "-o", "-", "./macro.c"}, dir.path());
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, warnings);
  EXPECT_EQ(outcome.standardOutput, prototypes);

  outcome = RunBatch({"--accurate", "--strict", "--no-align", "-o", "-", "./macro.c"}, dir.path());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, warnings);
  EXPECT_EQ(outcome.standardOutput, prototypes);
  outcome = RunBatch({"--accurate", "--strict", "--no-align", "-o", "out.h", "./macro.c"}, dir.path());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, warnings);
  EXPECT_FALSE(fs::exists(dir / "out.h"));

  outcome = RunBatch({"--strict", "--no-align", "-o", "-", "./macro.c"}, dir.path());   // classic: no warnings
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.standardError,
            std::string("vandrel-batch: --strict needs --accurate: the classic rules give no warnings\n") + kUsageHint);
  EXPECT_EQ(outcome.standardOutput, "");
}

// --no-warn: the warnings named are neither shown nor counted by --strict; the others still are.
TEST(BatchAccurate, no_warn_silences_the_warnings_named_and_strict_counts_the_rest) {
  ScratchDirectory dir;
  WriteBytes(dir / "macro.c", "struct { int x, y; }\norigin(void)\n{\n}\nint knr(n) size_t n; { return 0; }\n");
  const std::string knr =
      "vandrel-batch: macro.c:5: warning: K&R definition of 'knr': size_t n: type not defined in this "
      "file, written as declared (not promoted) [knr-typedef]\n";
  BatchOutcome outcome =
      RunBatch({"--accurate", "--strict", "--no-warn=defined-return-type", "-o", "-", "macro.c"}, dir.path());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardError, knr);
  outcome = RunBatch({"--accurate", "--strict", "--no-warn=knr-typedef", "--no-warn=defined-return-type", "-o", "-",
                      "macro.c"}, dir.path());
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_NE(outcome.standardOutput.find("int knr(size_t n);"), std::string::npos);
}

// Input that is no C at all still gives output or warnings, exit 0 or 1, and ends.
TEST(BatchAccurate, bad_input_never_crashes_or_hangs) {
  ScratchDirectory dir;
  std::string random;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  unsigned state = 12345;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on. The
    // first step gives 3554416254; shifted right by 16 that is 54236, whose low byte is 0xDC.
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte is taken from bits
    // 16 to 23.
    random.push_back(static_cast<char>(state >> 16));
  }
  // The inputs are random bytes, an embedded NUL, comments and literals that never close,
  // unbalanced conditionals, and brackets nested 100000 deep. The deep ones would exhaust the
  // stack of a parser that recursed once per level.
  const struct {
    const char* name;
    // A std::string holds its length, so the NUL inside nul.c reaches the file instead of ending
    // the text.
    std::string bytes;
  } cases[] = {
      {"random.c", random},
      {"nul.c", std::string("int f(\0void) { }\nint g(void) { }\n", 32)},
      {"comment.c", "int f(void) { } /* never ends"},
      {"string.c", "int f(void) { return \"never ends"},
      {"char.c", "int f(void) { return '"},
      {"if.c", "#if X\nint f(void) { }\n#ifdef Y\n"},
      {"else.c", "#else\n#endif\n#elif 1\nint f(void) { }\n"},
      {"parens.c", "int f" + std::string(100000, '(') + std::string(100000, ')') + " { }\n"},
      {"open-parens.c", "int f" + std::string(100000, '(') + " { }\n"},
      {"braces.c", "int f(void) " + std::string(100000, '{') + std::string(100000, '}') + "\n"},
      {"open-braces.c", std::string(100000, '{') + "int f(void) { }\n"},
      {"close-braces.c", std::string(100000, '}') + "int f(void) { }\n"},
      {"declarator.c", "int " + std::string(100000, '(') + "*f(void)" + std::string(100000, ')') + "(int) { }\n"},
      {"groups.c", [] {
         std::string text;
         for (int i = 0; i < 100000; ++i) text += "#if A\n";
         return text + "int f(void) { }\n";
       }()},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    BatchOutcome outcome = RunBatch({"--accurate", "-o", "-", c.name}, dir.path());
    // Either code is accepted, because whether an input counts as a failure is not the point here;
    // any other value fails the test.
    EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 1) << c.name << ": " << outcome.exitCode;
    EXPECT_FALSE(outcome.standardOutput.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vandrel::cli::testing
