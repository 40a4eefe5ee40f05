// The command line of vandrel-batch: argument vectors to options, and to the exact reason of
// each usage error.
#include "cli/batch_options.h"

#include <gtest/gtest.h>

namespace vandrel::cli {
namespace {

using Args = std::vector<std::string>;
using engine::SortMode;

BatchOptions ParseOk(const Args& args) {
  ParsedArguments parsed = ParseBatchArguments(args);
  EXPECT_TRUE(parsed.options.has_value()) << "usage error: " << parsed.usageError;
  return parsed.options.value_or(BatchOptions{});
}

TEST(BatchOptions, plain_run_leaves_every_option_to_its_default) {
  BatchOptions options = ParseOk({"-o", "proto.h", "a.c", "b.c"});
  EXPECT_EQ(options.action, BatchAction::Run);
  EXPECT_EQ(options.output, "proto.h");
  EXPECT_EQ(options.files, (Args{"a.c", "b.c"}));
  EXPECT_FALSE(options.sort.has_value());
  EXPECT_FALSE(options.align.has_value());
  EXPECT_FALSE(options.fullPath.has_value());
  EXPECT_FALSE(options.jobs.has_value());
  EXPECT_FALSE(options.temporaryFile);
}

TEST(BatchOptions, every_spelling_of_a_value_option_gives_the_value) {
  const Args spellings[] = {
      {"-o", "out.h", "a.c"}, {"-oout.h", "a.c"}, {"--output", "out.h", "a.c"},
      {"--output=out.h", "a.c"}, {"a.c", "-o", "out.h"},  // options after operands too
  };
  for (const Args& args : spellings) {
    EXPECT_EQ(ParseOk(args).output, "out.h") << args[0];
  }
  EXPECT_EQ(ParseOk({"-o", "-", "a.c"}).output, "-");
  EXPECT_EQ(ParseOk({"--output=a=b", "a.c"}).output, "a=b");
  EXPECT_EQ(ParseOk({"-o", "--", "a.c"}).output, "--");  // a value is taken whatever it looks like
}

TEST(BatchOptions, sort_words_map_to_the_three_modes) {
  EXPECT_EQ(ParseOk({"-s", "source", "-o", "o", "a.c"}).sort, SortMode::Unsorted);
  EXPECT_EQ(ParseOk({"-sname", "-o", "o", "a.c"}).sort, SortMode::ByName);
  EXPECT_EQ(ParseOk({"--sort=type", "-o", "o", "a.c"}).sort, SortMode::ByType);
}

TEST(BatchOptions, last_of_a_kind_wins) {
  BatchOptions options = ParseOk({"--no-align", "--align", "--full-path", "--no-full-path",
                                  "-s", "type", "--sort", "name", "-j", "3", "-j2", "-o", "x",
                                  "--output", "y", "a.c"});
  EXPECT_EQ(options.align, true);
  EXPECT_EQ(options.fullPath, false);
  EXPECT_EQ(options.sort, SortMode::ByName);
  EXPECT_EQ(options.jobs, 2u);
  EXPECT_EQ(options.output, "y");
  options = ParseOk({"--align", "--no-align", "--no-full-path", "--full-path", "-o", "x", "a.c"});
  EXPECT_EQ(options.align, false);
  EXPECT_EQ(options.fullPath, true);
}

TEST(BatchOptions, operands_are_kept_as_given_and_in_order) {
  EXPECT_EQ(ParseOk({"-o", "x", "-", "B.C", "./a.c"}).files, (Args{"-", "B.C", "./a.c"}));
  EXPECT_EQ(ParseOk({"-o", "x", "--", "-j", "--help", "--"}).files, (Args{"-j", "--help", "--"}));
  EXPECT_EQ(ParseOk({"-o", "x", "-j", "4", "a.c", "--temp-file", "b.c"}).files,
            (Args{"a.c", "b.c"}));
}

TEST(BatchOptions, temp_file_and_jobs) {
  BatchOptions options = ParseOk({"--temp-file", "-j", "1", "-o", "x", "a.c"});
  EXPECT_TRUE(options.temporaryFile);
  EXPECT_EQ(options.jobs, 1u);
  EXPECT_EQ(ParseOk({"--jobs=64", "-o", "x", "a.c"}).jobs, 64u);
}

TEST(BatchOptions, help_and_version_act_where_they_stand) {
  EXPECT_EQ(ParseOk({"--help"}).action, BatchAction::ShowHelp);
  EXPECT_EQ(ParseOk({"-h", "--bogus"}).action, BatchAction::ShowHelp);  // nothing after it counts
  EXPECT_EQ(ParseOk({"--version", "-h"}).action, BatchAction::ShowVersion);
  EXPECT_EQ(ParseOk({"-o", "x", "--help"}).action, BatchAction::ShowHelp);
  EXPECT_EQ(ParseOk({"-o", "x", "--", "--help"}).action, BatchAction::Run);
  EXPECT_FALSE(ParseBatchArguments({"--bogus", "--help"}).options.has_value());
}

TEST(BatchOptions, fileset_options_need_no_file_and_no_output) {
  BatchOptions options = ParseOk({"-f", "Core Files"});
  EXPECT_EQ(options.fileset, "Core Files");
  EXPECT_TRUE(options.files.empty());
  EXPECT_FALSE(options.output.has_value());
  EXPECT_EQ(ParseOk({"-fcore"}).fileset, "core");
  options = ParseOk({"--fileset=core", "--settings", "my.ini", "-o", "-", "-s", "type"});
  EXPECT_EQ(options.fileset, "core");
  EXPECT_EQ(options.settingsPath, "my.ini");
  EXPECT_EQ(options.output, "-");
  EXPECT_EQ(options.sort, SortMode::ByType);
  EXPECT_EQ(ParseOk({"--fileset", "a", "--fileset", "b"}).fileset, "b");
}

TEST(BatchOptions, list_filesets_takes_the_settings_given_after_it) {
  BatchOptions options = ParseOk({"--list-filesets", "--settings=other.ini"});
  EXPECT_EQ(options.action, BatchAction::ListFilesets);
  EXPECT_EQ(options.settingsPath, "other.ini");
  EXPECT_EQ(ParseOk({"--list-filesets", "--help"}).action, BatchAction::ShowHelp);
}

struct UsageCase {
  Args args;
  const char* reason;
};

TEST(BatchOptions, usage_errors_give_one_exact_reason) {
  const UsageCase cases[] = {
      {{}, "no source FILE given"},
      {{"-o", "x"}, "no source FILE given"},
      {{"-o", "x", "--"}, "no source FILE given"},
      {{"a.c"}, "no output file given: use -o PATH, or -o - for standard output"},
      {{"--bogus", "-o", "x", "a.c"}, "unrecognized option '--bogus'"},
      {{"--output-file=x", "a.c"}, "unrecognized option '--output-file'"},
      {{"-x", "a.c"}, "invalid option -- 'x'"},
      {{"-xh"}, "invalid option -- 'x'"},
      {{"a.c", "-o"}, "option requires an argument -- 'o'"},
      {{"a.c", "--output"}, "option '--output' requires an argument"},
      {{"--output=", "a.c"}, "the output file name is empty"},
      {{"-o", "", "a.c"}, "the output file name is empty"},
      {{"--align=yes", "-o", "x", "a.c"}, "option '--align' doesn't allow an argument"},
      {{"-s", "Name", "-o", "x", "a.c"}, "invalid sort mode 'Name': use source, name or type"},
      {{"-s", "N", "-o", "x", "a.c"}, "invalid sort mode 'N': use source, name or type"},
      {{"--sort=", "-o", "x", "a.c"}, "invalid sort mode '': use source, name or type"},
      {{"-j", "0", "-o", "x", "a.c"}, "invalid number of jobs '0': use a whole number of 1 or more"},
      {{"-j-1", "-o", "x", "a.c"}, "invalid number of jobs '-1': use a whole number of 1 or more"},
      {{"-j", "+2", "-o", "x", "a.c"}, "invalid number of jobs '+2': use a whole number of 1 or more"},
      {{"-j", "2x", "-o", "x", "a.c"}, "invalid number of jobs '2x': use a whole number of 1 or more"},
      {{"--jobs=", "-o", "x", "a.c"}, "invalid number of jobs '': use a whole number of 1 or more"},
      {{"-j", "99999999999", "-o", "x", "a.c"},
       "invalid number of jobs '99999999999': use a whole number of 1 or more"},
      {{"-f", "core", "a.c"}, "no FILE may be given with --fileset: its files are the fileset's"},
      {{"a.c", "--fileset=core"}, "no FILE may be given with --fileset: its files are the fileset's"},
      {{"--fileset"}, "option '--fileset' requires an argument"},
      {{"-f"}, "option requires an argument -- 'f'"},
      {{"--settings=", "-f", "core"}, "the settings file name is empty"},
      {{"--list-filesets", "a.c"}, "--list-filesets takes no FILE and no --fileset"},
      {{"--list-filesets", "-f", "core"}, "--list-filesets takes no FILE and no --fileset"},
      {{"--list-filesets=x"}, "option '--list-filesets' doesn't allow an argument"},
  };
  for (const UsageCase& c : cases) {
    ParsedArguments parsed = ParseBatchArguments(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    EXPECT_FALSE(parsed.options.has_value()) << shown;
    EXPECT_EQ(parsed.usageError, c.reason) << shown;
  }
}

TEST(BatchOptions, usage_text_lists_every_option) {
  std::string usage = BatchUsageText();
  for (const char* option : {"-o, --output PATH", "-s, --sort MODE", "--align", "--no-align",
                             "--full-path", "--no-full-path", "-j, --jobs N", "--temp-file",
                             "-h, --help", "--version", "-f, --fileset NAME",
                             "--settings PATH", "--list-filesets"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace vandrel::cli
