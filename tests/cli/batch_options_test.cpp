// The command line of vandrel-batch: argument vectors to options, and to the exact reason of
// each usage error; argument files through a reader that answers from a table.
#include "cli/batch_options.h"

#include "engine/accurate_scanner.h"

#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

namespace vandrel::cli {
namespace {

using Args = std::vector<std::string>;
using engine::SortMode;

// Returning a value rules out ASSERT here, as that needs a void function. A usage error is
// therefore recorded as a non-fatal failure with its reason, and the caller goes on with default
// options.
BatchOptions ParseOk(const Args& args) {
  ParsedArguments parsed = ParseBatchArguments(args);
  EXPECT_TRUE(parsed.options.has_value()) << "usage error: " << parsed.usageError;
  // value_or keeps a failed parse from throwing on an empty optional, so the test still reports
  // its remaining expectations.
  return parsed.options.value_or(BatchOptions{});
}

TEST(BatchOptions, plain_run_leaves_every_option_to_its_default) {
  // The optional fields stay empty rather than holding a default value. That keeps "not given"
  // apart from "given with the usual value", which --header relies on when it fills in what the
  // command line left unset.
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
    // The label is the first argument of the failing spelling, enough to tell the five vectors
    // apart.
    EXPECT_EQ(ParseOk(args).output, "out.h") << args[0];
  }
  EXPECT_EQ(ParseOk({"-o", "-", "a.c"}).output, "-");
  // The first "=" ends the option's name and any later one belongs to the value: "--output=a=b"
  // splits into "--output" and "a=b".
  EXPECT_EQ(ParseOk({"--output=a=b", "a.c"}).output, "a=b");
  EXPECT_EQ(ParseOk({"-o", "--", "a.c"}).output, "--");  // a value is taken whatever it looks like
}

TEST(BatchOptions, a_long_option_may_be_shortened_while_only_one_begins_so) {
  // Each shortening goes just far enough to be unique: "--s" alone could begin --sort or
  // --settings, so "--so" is used, and "--no-a" leaves out --no-full-path and --no-warn.
  // "--out=o.h" and "--j=3" show that a shortened name still takes a value after "=".
  BatchOptions options = ParseOk({"--out=o.h", "--so", "name", "--no-a", "--fu", "--j=3", "--t", "--lf", "a.c"});
  EXPECT_EQ(options.output, "o.h");
  EXPECT_EQ(options.sort, SortMode::ByName);
  EXPECT_EQ(options.align, false);
  EXPECT_EQ(options.fullPath, true);
  EXPECT_EQ(options.jobs, 3u);
  EXPECT_TRUE(options.temporaryFile);
  EXPECT_TRUE(options.lfLineEnds);  // the whole name wins over the longer ones it begins
  // "--file" is shared by --fileset and --files-from, so the "se" after it decides. The value of
  // "--dep" comes from the next argument, as it would for the whole name.
  options = ParseOk({"--filese", "core", "--se=s.ini", "--dep", "x.d", "-o", "x"});   // not --files-from
  EXPECT_EQ(options.fileset, "core");
  EXPECT_EQ(options.settingsPath, "s.ini");
  EXPECT_EQ(options.depfile, "x.d");
  // The output file has to be named here, because --check is refused when the run would write to
  // standard output.
  EXPECT_TRUE(ParseOk({"--ch", "-o", "x", "a.c"}).check);
  // Listing filesets needs neither a source file nor an output, so this one argument is a complete
  // command line.
  EXPECT_EQ(ParseOk({"--li"}).action, BatchAction::ListFilesets);
  EXPECT_EQ(ParseOk({"--hel"}).action, BatchAction::ShowHelp);   // "--he" may be --header too
  EXPECT_EQ(ParseOk({"--ve"}).action, BatchAction::ShowVersion);   // "--v" may be --variables too
}

TEST(BatchOptions, sort_words_map_to_the_three_modes) {
  // The word "source" maps to the mode called Unsorted. The three lines also take the value in
  // three ways: as the next argument, joined to the short option, and after "=".
  EXPECT_EQ(ParseOk({"-s", "source", "-o", "o", "a.c"}).sort, SortMode::Unsorted);
  EXPECT_EQ(ParseOk({"-sname", "-o", "o", "a.c"}).sort, SortMode::ByName);
  EXPECT_EQ(ParseOk({"--sort=type", "-o", "o", "a.c"}).sort, SortMode::ByType);
}

TEST(BatchOptions, last_of_a_kind_wins) {
  // The spellings are mixed on purpose: "-s type" is replaced by "--sort name" and "-j 3" by
  // "-j2", so the short and long forms must set the same field.
  BatchOptions options = ParseOk({"--no-align", "--align", "--full-path", "--no-full-path",
                                  "-s", "type", "--sort", "name", "-j", "3", "-j2", "-o", "x",
                                  "--output", "y", "a.c"});
  EXPECT_EQ(options.align, true);
  EXPECT_EQ(options.fullPath, false);
  EXPECT_EQ(options.sort, SortMode::ByName);
  EXPECT_EQ(options.jobs, 2u);
  EXPECT_EQ(options.output, "y");
  // The switches come again in the opposite order, which shows that position decides and that
  // neither of a pair is stronger than the other.
  options = ParseOk({"--align", "--no-align", "--no-full-path", "--full-path", "-o", "x", "a.c"});
  EXPECT_EQ(options.align, false);
  EXPECT_EQ(options.fullPath, true);
}

TEST(BatchOptions, operands_are_kept_as_given_and_in_order) {
  // A lone "-" counts as an operand and not as an option. Names are neither sorted, changed in
  // case nor tidied: "./a.c" keeps its "./".
  EXPECT_EQ(ParseOk({"-o", "x", "-", "B.C", "./a.c"}).files, (Args{"-", "B.C", "./a.c"}));
  // The first "--" ends the options and is dropped. The second comes after that point, so it is a
  // file name like the others.
  EXPECT_EQ(ParseOk({"-o", "x", "--", "-j", "--help", "--"}).files, (Args{"-j", "--help", "--"}));
  // The "4" belongs to -j and must not be left among the files, even though operands and options
  // are interleaved.
  EXPECT_EQ(ParseOk({"-o", "x", "-j", "4", "a.c", "--temp-file", "b.c"}).files,
            (Args{"a.c", "b.c"}));
}

TEST(BatchOptions, without_output_and_fileset_the_run_writes_to_standard_output) {
  EXPECT_TRUE(WritesToStandardOutput(ParseOk({"a.c"})));
  // The output field stays empty when none is given. The destination is worked out from the
  // options by WritesToStandardOutput and not written back as "-".
  EXPECT_FALSE(ParseOk({"a.c"}).output.has_value());
  EXPECT_TRUE(WritesToStandardOutput(ParseOk({"-o", "-", "a.c"})));
  EXPECT_FALSE(WritesToStandardOutput(ParseOk({"-o", "x", "a.c"})));
  EXPECT_FALSE(WritesToStandardOutput(ParseOk({"-f", "core"})));  // the fileset names its output
  // An explicit "-" has priority over the output that the fileset names.
  EXPECT_TRUE(WritesToStandardOutput(ParseOk({"-f", "core", "-o", "-"})));
}

TEST(BatchOptions, temp_file_and_jobs) {
  BatchOptions options = ParseOk({"--temp-file", "-j", "1", "-o", "x", "a.c"});
  EXPECT_TRUE(options.temporaryFile);
  EXPECT_EQ(options.jobs, 1u);
  EXPECT_EQ(ParseOk({"--jobs=64", "-o", "x", "a.c"}).jobs, 64u);
}

TEST(BatchOptions, help_and_version_act_where_they_stand) {
  EXPECT_EQ(ParseOk({"--help"}).action, BatchAction::ShowHelp);
  // Parsing ends at -h, so the unknown option behind it is not reported. The last check of this
  // test has the opposite order, and there the error comes first and wins.
  EXPECT_EQ(ParseOk({"-h", "--bogus"}).action, BatchAction::ShowHelp);  // nothing after it counts
  // Of two options that end the parse, the one met first decides the action.
  EXPECT_EQ(ParseOk({"--version", "-h"}).action, BatchAction::ShowVersion);
  EXPECT_EQ(ParseOk({"-o", "x", "--help"}).action, BatchAction::ShowHelp);
  // After "--" the text "--help" is a file name, which leaves an ordinary run with one source.
  EXPECT_EQ(ParseOk({"-o", "x", "--", "--help"}).action, BatchAction::Run);
  EXPECT_FALSE(ParseBatchArguments({"--bogus", "--help"}).options.has_value());
}

TEST(BatchOptions, fileset_options_need_no_file_and_no_output) {
  // The name is kept exactly, with its space and capitals. The fileset supplies the sources and
  // the output, so neither has to be on the command line.
  BatchOptions options = ParseOk({"-f", "Core Files"});
  EXPECT_EQ(options.fileset, "Core Files");
  EXPECT_TRUE(options.files.empty());
  EXPECT_FALSE(options.output.has_value());
  EXPECT_EQ(ParseOk({"-fcore"}).fileset, "core");
  // Options given beside a fileset are kept with it, so the output and sort mode here are the
  // command line's.
  options = ParseOk({"--fileset=core", "--settings", "my.ini", "-o", "-", "-s", "type"});
  EXPECT_EQ(options.fileset, "core");
  EXPECT_EQ(options.settingsPath, "my.ini");
  EXPECT_EQ(options.output, "-");
  EXPECT_EQ(options.sort, SortMode::ByType);
  EXPECT_EQ(ParseOk({"--fileset", "a", "--fileset", "b"}).fileset, "b");
}

TEST(BatchOptions, list_filesets_takes_the_settings_given_after_it) {
  // Unlike --help, this action does not end the parse: the settings path after it is still read,
  // and a later --help still replaces the action.
  BatchOptions options = ParseOk({"--list-filesets", "--settings=other.ini"});
  EXPECT_EQ(options.action, BatchAction::ListFilesets);
  EXPECT_EQ(options.settingsPath, "other.ini");
  EXPECT_EQ(ParseOk({"--list-filesets", "--help"}).action, BatchAction::ShowHelp);
}

TEST(BatchOptions, build_options_check_depfile_and_lf) {
  BatchOptions options = ParseOk({"-o", "x", "a.c"});
  EXPECT_FALSE(options.check);
  EXPECT_FALSE(options.depfile.has_value());
  EXPECT_FALSE(options.lfLineEnds);
  options = ParseOk({"--check", "--lf", "-o", "x", "a.c"});
  EXPECT_TRUE(options.check);
  EXPECT_TRUE(options.lfLineEnds);
  EXPECT_EQ(ParseOk({"--depfile", "x.d", "-o", "x", "a.c"}).depfile, "x.d");
  EXPECT_EQ(ParseOk({"--depfile=a.d", "--depfile=b.d", "-o", "x", "a.c"}).depfile, "b.d");
  // The rule target stays empty when just the dependency file is given; the parser does not copy
  // the output's name into it.
  EXPECT_FALSE(ParseOk({"--depfile=a.d", "-o", "x", "a.c"}).ruleTarget.has_value());
  EXPECT_EQ(ParseOk({"--depfile=a.d", "--rule-target", "x.stamp", "-o", "x", "a.c"}).ruleTarget, "x.stamp");
  // --lf is accepted with standard output, where --check and --depfile are usage errors.
  EXPECT_EQ(ParseOk({"--lf", "-o", "-", "a.c"}).lfLineEnds, true);
  EXPECT_TRUE(ParseOk({"--check", "-f", "core"}).check);  // the fileset's output is a file
}

// Argument files from a table: path to bytes; a path not in it cannot be read.
ParsedArguments ParseWithFiles(const Args& args, const std::map<std::string, std::string>& files) {
  // The reader stands in for the file system. An empty first member means the file could not be
  // read, and the second member is then the reason that the parser puts at the end of its usage
  // error.
  return ParseBatchArguments(args, [&](const std::string& path) -> ArgumentFileContents {
    auto found = files.find(path);
    if (found == files.end()) return {std::nullopt, "No such file or directory"};
    return {found->second, {}};
  });
}

TEST(BatchOptions, an_argument_file_stands_for_its_lines_where_it_stands) {
  // A line is one argument, with no splitting at spaces and no quoting: "lf" holds the three
  // arguments "-o", "out.h" and "a b.c".
  const std::map<std::string, std::string> files = {
      {"lf", "-o\nout.h\na b.c\n"},
      {"crlf", "--sort\r\nname\r\n\r\n\r\nc.c\r\nd.c"},  // no line end after the last
      {"empty", ""},
      {"odd", "@lf\n--\n-x\n  \nx\ry.c\n"},  // lines are arguments as they stand
      {"value", "-o\n"},
  };
  // "@lf" sets the output and adds one file, "@empty" adds nothing, and "@crlf" gives "--sort",
  // "name", "c.c" and "d.c" once its blank lines are skipped. Options read from a file act just
  // like those typed.
  ParsedArguments parsed = ParseWithFiles({"first.c", "@lf", "@empty", "@crlf", "last.c"}, files);
  // The parse must have succeeded before the options are dereferenced below, so this check is
  // fatal where others are not.
  ASSERT_TRUE(parsed.options) << parsed.usageError;
  EXPECT_EQ(parsed.options->output, "out.h");
  EXPECT_EQ(parsed.options->sort, SortMode::ByName);
  EXPECT_EQ(parsed.options->files, (Args{"first.c", "a b.c", "c.c", "d.c", "last.c"}));

  // Expansion does not nest: the line "@lf" stays a file name. The "--" line ends the options,
  // making "-x" a file too. A line of two spaces is not empty and is kept, as is a CR in the
  // middle of a line.
  parsed = ParseWithFiles({"-o", "x", "@odd"}, files);
  ASSERT_TRUE(parsed.options) << parsed.usageError;
  EXPECT_EQ(parsed.options->files, (Args{"@lf", "-x", "  ", "x\ry.c"}));

  // After "--", as an option's value, and alone, "@" begins a name.
  parsed = ParseWithFiles({"-o", "@lf", "@value", "@out", "@", "--", "@lf"}, files);
  ASSERT_TRUE(parsed.options) << parsed.usageError;
  // The first -o takes "@lf" as its value unopened. The file "value" then ends in -o, which takes
  // the next command line argument, "@out", and being later it wins.
  EXPECT_EQ(parsed.options->output, "@out");
  EXPECT_EQ(parsed.options->files, (Args{"@", "@lf"}));

  // Short files one after another (their lines still read once the next file is in), a line
  // of a CR alone (empty once its CR LF is dropped), and a last line of a CR.
  const std::map<std::string, std::string> short_files = {{"s1", "a.c"}, {"s2", "b.c\r\n\r\n\r"}};
  // The end of "s1" also ends its last line, so "a.c" is not joined to the "b.c" of the next file.
  // Naming a file twice gives its lines twice, as duplicates are not removed.
  parsed = ParseWithFiles({"@s1", "@s2", "-o", "x", "@s1", "@s2"}, short_files);
  ASSERT_TRUE(parsed.options) << parsed.usageError;
  EXPECT_EQ(parsed.options->files, (Args{"a.c", "b.c", "a.c", "b.c"}));
}

// Many argument files, each one of the arguments given, and a last line of one of them that
// takes the next argument file's name as its value: every one is read once, in its place (the
// cost of a long list is vandrel-bench-scale's).
TEST(BatchOptions, many_argument_files_are_each_read_once_in_their_place) {
  // Large enough that mixing up the places or the lifetimes of the files' contents is likely to
  // show.
  constexpr int kFiles = 20000;
  Args args;
  std::map<std::string, std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    args.push_back("@f" + std::to_string(i));
    files["f" + std::to_string(i)] = "m" + std::to_string(i) + ".c\n";
  }
  // This replaces the entry made in the loop. Since -o takes "@f6" as plain text, f6 is not opened
  // and m6.c is missing from the files, which leaves 19999 names from 20000 arguments.
  files["f5"] = "m5.c\n-o\n";   // its last line takes "@f6" as the output
  std::map<std::string, int> reads;
  // The reader counts its calls by path. A path outside the table would make at() throw, so a
  // wrongly cut name cannot pass unnoticed.
  const ParsedArguments parsed = ParseBatchArguments(args, [&](const std::string& path) -> ArgumentFileContents {
    ++reads[path];
    return {files.at(path), {}};
  });
  ASSERT_TRUE(parsed.options) << parsed.usageError;
  EXPECT_EQ(parsed.options->output, "@f6");
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(parsed.options->files.size(), static_cast<std::size_t>(kFiles - 1));
  EXPECT_EQ(parsed.options->files[5], "m5.c");
  // Up to index 5 the place and the number in the name agree. From index 6 on they differ by one,
  // because m6.c was never read.
  EXPECT_EQ(parsed.options->files[6], "m7.c");
  EXPECT_EQ(parsed.options->files.back(), "m" + std::to_string(kFiles - 1) + ".c");
  // This counts distinct paths; the loop at the end shows that none of them was read twice.
  EXPECT_EQ(reads.size(), static_cast<std::size_t>(kFiles - 1));
  EXPECT_EQ(reads.count("f6"), 0u);
  for (const auto& [path, count] : reads) EXPECT_EQ(count, 1) << path;
}

TEST(BatchOptions, an_argument_file_that_cannot_be_used_is_a_usage_error) {
  // The length 9 is needed: built from the literal alone, the string would stop at the NUL and
  // hold just "a.c\n". The count is three characters, a line end, the NUL, three more and a line
  // end.
  const std::map<std::string, std::string> files = {{"nul", std::string("a.c\n\0b.c\n", 9)}};
  EXPECT_EQ(ParseWithFiles({"-o", "x", "@missing"}, files).usageError,
            "cannot read the argument file 'missing': No such file or directory");
  EXPECT_EQ(ParseWithFiles({"-o", "x", "@nul"}, files).usageError,
            "the argument file 'nul' holds a NUL byte");
  // Without a reader, an argument file is refused with a reason of its own and is not taken as a
  // file name.
  EXPECT_EQ(ParseBatchArguments({"-o", "x", "@a"}).usageError,
            "cannot read the argument file 'a': no argument file is read here");
  // Argument files are opened as the parse reaches them, so --help in front means the missing one
  // is never asked for.
  EXPECT_EQ(ParseWithFiles({"--help", "@missing"}, files).options->action, BatchAction::ShowHelp);
}

// The reason is the whole message and is compared as text, so a change of wording in the parser
// has to be made in these tables too.
struct UsageCase {
  Args args;
  const char* reason;
};

// File lists (--files-from) from a table as ParseWithFiles reads argument files; "-" is one
// more name in it, as the real reader takes it for standard input.
ParsedArguments ParseWithLists(const Args& args, const std::map<std::string, std::string>& lists) {
  // The argument file reader is null, so the table can be reached through --files-from and not
  // through "@".
  return ParseBatchArguments(args, nullptr, [&](const std::string& path) -> ArgumentFileContents {
    auto found = lists.find(path);
    if (found == lists.end()) return {std::nullopt, "No such file or directory"};
    return {found->second, {}};
  });
}

TEST(BatchOptions, a_file_list_gives_file_names_in_its_place_never_options) {
  // The lines of "hostile" would each mean something on a command line: an option with a value, an
  // option waiting for one, an argument file, the end of options. From a list they must all come
  // out as names, unchanged.
  const std::map<std::string, std::string> lists = {
      {"lf", "a.c\nb c.c\n"},
      {"crlf", "c.c\r\n\r\n\r\nd.c"},   // empty lines skipped; no line end after the last
      {"empty", ""},
      {"hostile", "--output=stolen.h\n-o\n@lf\n--\n-\n  \nx\ry.c\n"},
      {"-", "stdin.c\n"},
  };
  const struct {
    Args args;
    Args files;
  } cases[] = {
      {{"first.c", "--files-from=lf", "last.c"}, {"first.c", "a.c", "b c.c", "last.c"}},
      {{"--files-from", "crlf", "--files-from=empty", "--files-from=lf"}, {"c.c", "d.c", "a.c", "b c.c"}},
      {{"--files-from=hostile"}, {"--output=stolen.h", "-o", "@lf", "--", "-", "  ", "x\ry.c"}},
      {{"--files-from=-", "--", "--files-from=lf"}, {"stdin.c", "--files-from=lf"}},
      {{"--files-f=lf"}, {"a.c", "b c.c"}},   // an abbreviation
  };
  for (const auto& c : cases) {
    // The output is set before the list is read. If a line such as "--output=stolen.h" were
    // obeyed, the later value would win and the check on the output below would fail.
    Args args = {"-o", "out.h"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ParsedArguments parsed = ParseWithLists(args, lists);
    ASSERT_TRUE(parsed.options) << c.args[0] << ": " << parsed.usageError;
    EXPECT_EQ(parsed.options->files, c.files) << c.args[0];
    EXPECT_EQ(parsed.options->output, "out.h") << c.args[0];
  }
}

TEST(BatchOptions, a_file_list_that_cannot_be_used_is_a_usage_error) {
  // The list "empty" is not without bytes: it holds one CR LF line and one LF line, both blank, so
  // it is read successfully and gives no names.
  const std::map<std::string, std::string> lists = {
      {"nul", std::string("a.c\n\0b.c\n", 9)}, {"empty", "\r\n\n"}};
  // A list that gives no names counts as no operand, hence "no source FILE given". The name "-"
  // appears in the message as standard input, without quotes. In the last case the empty list
  // before the fileset raises nothing, so the NUL in the later list is what gets reported.
  const UsageCase cases[] = {
      {{"--files-from=missing", "-o", "x"}, "cannot read the file list 'missing': No such file or directory"},
      {{"--files-from=nul", "-o", "x"}, "the file list 'nul' holds a NUL byte"},
      {{"--files-from=-", "-o", "x"}, "cannot read the file list standard input: No such file or directory"},
      {{"--files-from=", "-o", "x"}, "the file list name is empty"},
      {{"-o", "x", "--files-from"}, "option '--files-from' requires an argument"},
      {{"--files-from=empty", "-o", "x"}, "no source FILE given"},
      {{"--files-from=empty", "-f", "core", "--files-from=nul"}, "the file list 'nul' holds a NUL byte"},
  };
  for (const UsageCase& c : cases) {
    ParsedArguments parsed = ParseWithLists(c.args, lists);
    EXPECT_FALSE(parsed.options.has_value()) << c.args[0];
    EXPECT_EQ(parsed.usageError, c.reason) << c.args[0];
  }
  // Lists have a missing-reader reason of their own, worded differently from the one for argument
  // files.
  EXPECT_EQ(ParseBatchArguments({"--files-from=a", "-o", "x"}).usageError,
            "cannot read the file list 'a': no file list is read here");
  // A file list is no argument file, nor the other way round.
  EXPECT_EQ(ParseWithFiles({"--files-from=a", "-o", "x"}, {{"a", "a.c\n"}}).usageError,
            "cannot read the file list 'a': no file list is read here");
}

TEST(BatchOptions, usage_errors_give_one_exact_reason) {
  // Messages give a long option by its whole name even if it was shortened: "--al=yes" is reported
  // as '--align'. A job count must be plain digits, so "+2" and "2x" fail; 99999999999 is above
  // 4294967295, the largest 32-bit unsigned number, and is refused rather than wrapped. Several
  // cases break a rule between options, such as --locations without --accurate, and there the
  // order of the two does not matter.
  const UsageCase cases[] = {
      {{}, "no source FILE given"},
      {{"-o", "x"}, "no source FILE given"},
      {{"-o", "x", "--"}, "no source FILE given"},
      {{"--check", "a.c"}, "--check compares with an output file, not with standard output"},
      {{"--depfile=x.d", "a.c"}, "--depfile names an output file, not standard output"},
      {{"--bogus", "-o", "x", "a.c"}, "unrecognized option '--bogus'"},
      {{"--output-file=x", "a.c"}, "unrecognized option '--output-file'"},
      {{"-x", "a.c"}, "invalid option -- 'x'"},
      {{"--exclude=build", "src"}, "--exclude needs --recursive: only a walk chooses files"},
      {{"--format=json", "a.c"}, "--format=json needs --accurate: the classic rules do not keep lines"},
      {{"--format=xml", "a.c"}, "invalid output format 'xml': use header or json"},
      {{"--accurate", "--format=json", "--guard", "a.c"}, "--format=json writes no header: it takes no --guard"},
      {{"--accurate", "--format=json", "--locations", "a.c"},
       "--format=json gives every line already: it takes no --locations"},
      {{"--accurate", "--format=json", "--split=out", "a.c"}, "--format=json writes one output: it takes no --split"},
      {{"--ext=.c", "src"}, "--ext needs --recursive: only a walk chooses files"},
      {{"-r", "--ext=.c,,.h", "src"}, "invalid file name ending '' in --ext: use a list such as .c,.h.in"},
      {{"-r", "--ext=sub/.c", "src"}, "invalid file name ending 'sub/.c' in --ext: use a list such as .c,.h.in"},
      {{"-r", "--exclude=", "src"}, "the --exclude pattern is empty"},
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
      {{"--check", "-o", "-", "a.c"}, "--check compares with an output file, not with standard output"},
      {{"--depfile", "x.d", "-o", "-", "a.c"}, "--depfile names an output file, not standard output"},
      {{"-f", "core", "-o", "-", "--depfile=x.d"}, "--depfile names an output file, not standard output"},
      {{"--check", "--depfile", "x.d", "-o", "x", "a.c"}, "--check writes nothing: it takes no --depfile"},
      {{"--depfile=", "-o", "x", "a.c"}, "the dependency file name is empty"},
      {{"--depfile"}, "option '--depfile' requires an argument"},
      {{"--rule-target=x.stamp", "-o", "x", "a.c"}, "--rule-target names the target of the --depfile rule: it needs --depfile"},
      {{"--rule-target=", "--depfile=x.d", "-o", "x", "a.c"}, "the dependency rule's target is empty"},
      {{"--lf=yes", "-o", "x", "a.c"}, "option '--lf' doesn't allow an argument"},
      {{"--no", "-o", "x", "a.c"}, "option '--no' is ambiguous; possibilities: '--no-align' '--no-full-path' '--no-warn'"},
      {{"--l", "-o", "x", "a.c"}, "option '--l' is ambiguous; possibilities: '--list-filesets' '--lf' '--locations'"},
      {{"--s=name", "-o", "x", "a.c"}, "option '--s' is ambiguous; possibilities: '--sort' '--settings' '--strict' '--static' '--split' '--split-suffix'"},
      {{"a.c", "--f", "x"}, "option '--f' is ambiguous; possibilities: '--full-path' '--fileset' '--files-from' '--format'"},
      {{"a.c", "--file", "x"}, "option '--file' is ambiguous; possibilities: '--fileset' '--files-from'"},
      {{"--he", "-o", "x", "a.c"}, "option '--he' is ambiguous; possibilities: '--help' '--header'"},
      {{"--al=yes", "-o", "x", "a.c"}, "option '--align' doesn't allow an argument"},  // its whole name
      {{"a.c", "--out"}, "option '--output' requires an argument"},
      {{"-o", "x", "a.c", "--help=me"}, "option '--help' doesn't allow an argument"},
      {{"-o", "x", "a.c", "--nothing", "@missing"}, "unrecognized option '--nothing'"},  // in order
      {{"--accurate=yes", "-o", "x", "a.c"}, "option '--accurate' doesn't allow an argument"},
      {{"--static=hidden", "-o", "x", "a.c"}, "invalid static filter 'hidden': use keep, omit or only"},
      {{"-o", "x", "a.c", "--static"}, "option '--static' requires an argument"},
      {{"--guard=my-proto.h", "-o", "x", "a.c"}, "invalid include guard name 'my-proto.h': use a C identifier"},
      {{"--guard=9LIVES", "-o", "x", "a.c"}, "invalid include guard name '9LIVES': use a C identifier"},
      {{"--guard=", "-o", "x", "a.c"}, "invalid include guard name '': use a C identifier"},
      {{"--locations", "-o", "x", "a.c"}, "--locations needs --accurate: the classic rules do not keep lines"},
      {{"--accurate", "--classic", "--locations", "-o", "x", "a.c"},
       "--locations needs --accurate: the classic rules do not keep lines"},
      {{"--no-warn=knr-typedef", "-o", "x", "a.c"}, "--no-warn needs --accurate: the classic rules give no warnings"},
      {{"--inline=omit", "-o", "x", "a.c"},
       "--inline needs --accurate: only it tells an inline definition from an external one"},
      {{"--inline=drop", "--accurate", "-o", "x", "a.c"}, "invalid inline filter 'drop': use keep or omit"},
      {{"--variables", "-o", "x", "a.c"}, "--variables needs --accurate: the classic rules find only functions"},
      {{"--comments", "-o", "x", "a.c"}, "--comments needs --accurate: the classic rules do not keep comments"},
      {{"--header", "--classic", "-o", "x", "a.c"}, "--header writes what only --accurate finds: it takes no --classic"},
      {{"--classic", "--header", "-o", "x", "a.c"}, "--header writes what only --accurate finds: it takes no --classic"},
      {{"--header=yes", "-o", "x", "a.c"}, "option '--header' doesn't allow an argument"},
      {{"--format=json", "--header", "-o", "x", "a.c"}, "--header writes a header: it takes no --format=json"},
      {{"--strict", "-o", "x", "a.c"}, "--strict needs --accurate: the classic rules give no warnings"},
      {{"--accurate", "--strict", "--classic", "-f", "core"}, "--strict needs --accurate: the classic rules give no warnings"},
  };
  for (const UsageCase& c : cases) {
    // No readers are passed. The case with "@missing" would give a different reason if the parse
    // got that far, so it shows that the first error in order is the one returned.
    ParsedArguments parsed = ParseBatchArguments(c.args);
    // The label is built from all the arguments because the first case has none, and indexing it
    // would be invalid. Brackets make an empty argument visible: "-o", "" and "a.c" read as "[-o]
    // [] [a.c] ".
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    EXPECT_FALSE(parsed.options.has_value()) << shown;
    EXPECT_EQ(parsed.usageError, c.reason) << shown;
  }
}

// --no-warn takes every warning's name, and nothing else: an unknown one is refused with the list.
TEST(BatchOptions, no_warn_takes_the_names_of_the_warnings) {
  // Collects the names in table order, joined by a comma and a space, which is how the error
  // message ends. The second loop compares against it, so the first must have run to its end.
  std::string known;
  for (std::string_view name : engine::kWarningNames) {
    known += (known.empty() ? "" : ", ") + std::string(name);
    EXPECT_EQ(ParseOk({"--accurate", "--no-warn=" + std::string(name), "a.c"}).silencedWarnings,
              (Args{std::string(name)}));
  }
  // Names must match exactly: no shortening as for options, no brackets as in the manual, no other
  // case and no space in front.
  for (const char* value : {"knr", "", "[knr-typedef]", "KNR-TYPEDEF", " knr-typedef"}) {
    // Each bad value is tried alone and after a good one, so a valid first name cannot hide the
    // second. With the empty value the lists are "" and "knr-typedef,", and both are refused for
    // an empty name.
    for (const std::string& list : {std::string(value), "knr-typedef," + std::string(value)}) {
      ParsedArguments parsed = ParseBatchArguments({"--accurate", "--no-warn=" + list, "a.c"});
      EXPECT_FALSE(parsed.options.has_value()) << list;
      EXPECT_EQ(parsed.usageError, "unknown warning '" + std::string(value) + "' in --no-warn: use " + known);
    }
  }
}

// The manual page lists every warning by the name that ends its text.
TEST(BatchOptions, the_manual_lists_every_warning_name) {
  std::ifstream file(VANDREL_BATCH_MANUAL);
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function instead of a string.
  std::string manual((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A manual that cannot be opened reads as empty, so the test stops here with one failure instead
  // of one for each warning.
  ASSERT_FALSE(manual.empty());
  std::string plain;   // "\%[knr\-typedef]" as it reads: "[knr-typedef]"
  for (std::size_t i = 0; i < manual.size(); ++i) {
    // The bound on i + 1 keeps a backslash at the very end of the file from reading past it; such
    // a backslash is copied like any other character.
    if (manual[i] == '\\' && i + 1 < manual.size() && (manual[i + 1] == '-' || manual[i + 1] == '%')) {
      // The increment steps over the second character, so both are consumed: "\-" leaves a hyphen
      // and "\%" leaves nothing. Other escapes keep their backslash.
      if (manual[++i] == '-') plain.push_back('-');
    } else {
      plain.push_back(manual[i]);
    }
  }
  for (std::string_view name : engine::kWarningNames) {
    // The brackets are part of the search, so a name that is merely the beginning of a longer one,
    // or is used in running text, does not count.
    EXPECT_NE(plain.find("[" + std::string(name) + "]"), std::string::npos) << name;
  }
}

TEST(BatchOptions, recognizer_static_filter_guard_and_locations) {
  BatchOptions plain = ParseOk({"-o", "o", "a.c"});
  EXPECT_FALSE(plain.recognizer.has_value());
  EXPECT_FALSE(plain.statics.has_value());
  EXPECT_FALSE(plain.guard.has_value());
  EXPECT_FALSE(plain.strict || plain.locations);

  // A bare --guard does not take the next argument, so "--locations" after it is still read as an
  // option. The guard is then present but empty, which differs from not being given at all.
  BatchOptions options = ParseOk({"--classic", "--accurate", "--static=omit", "--static", "only", "--guard",
                                  "--locations", "--strict", "-o", "o", "a.c"});
  EXPECT_EQ(options.recognizer, engine::Recognizer::Accurate);   // the last one given wins
  EXPECT_EQ(options.statics, engine::StaticFilter::Only);
  EXPECT_EQ(options.guard, "");   // named after the output when the run is built
  EXPECT_TRUE(options.locations && options.strict);
  // The reverse order of the vector above, showing that neither recognizer is preferred over the
  // other.
  EXPECT_EQ(ParseOk({"--accurate", "--classic", "-o", "o", "a.c"}).recognizer, engine::Recognizer::Classic);
  EXPECT_EQ(ParseOk({"--guard=PROTO_H", "-o", "o", "a.c"}).guard, "PROTO_H");
  EXPECT_EQ(ParseOk({"--static=keep", "-o", "o", "a.c"}).statics, engine::StaticFilter::Keep);
  // --no-warn: the names of every one given, in order.
  EXPECT_EQ(ParseOk({"--accurate", "--no-warn=knr-typedef,unknown-name", "--no-warn", "file-too-large", "-o", "o",
                     "a.c"}).silencedWarnings,
            (Args{"knr-typedef", "unknown-name", "file-too-large"}));
  // "--guard NAME" is not a value: NAME is a file.
  EXPECT_EQ(ParseOk({"--guard", "x.c", "-o", "o"}).files, (Args{"x.c"}));
}

// --header fills what it implies and the command line left unset, wherever it stands.
TEST(BatchOptions, header_implies_a_shared_headers_options_where_none_is_given) {
  // None of the implied options is on this command line, so the values below come from --header
  // itself.
  BatchOptions header = ParseOk({"--header", "-o", "o", "a.c"});
  EXPECT_TRUE(header.header);
  EXPECT_EQ(header.recognizer, engine::Recognizer::Accurate);
  EXPECT_EQ(header.guard, "");
  EXPECT_EQ(header.statics, engine::StaticFilter::Omit);
  EXPECT_EQ(header.inlines, engine::InlineFilter::Omit);
  EXPECT_TRUE(header.lfLineEnds);
  // Both orders are needed: if --header set its values at the moment it was met, the second vector
  // would still pass, but in the first it would overwrite what was given before it.
  for (const Args& args : {Args{"--static=keep", "--guard=API_H", "--inline=keep", "--header", "a.c"},
                           Args{"--header", "--static=keep", "--guard=API_H", "--inline=keep", "a.c"}}) {
    // --inline is refused without --accurate, yet neither vector names that option. The recognizer
    // implied by --header has to be filled in before that rule is checked.
    BatchOptions given = ParseOk(args);
    EXPECT_EQ(given.statics, engine::StaticFilter::Keep);
    EXPECT_EQ(given.guard, "API_H");
    EXPECT_EQ(given.inlines, engine::InlineFilter::Keep);
  }
  // --accurate alone does not bring the inline filter with it; the field stays empty until
  // --inline or --header sets it.
  EXPECT_FALSE(ParseOk({"--accurate", "-o", "o", "a.c"}).inlines.has_value());
  EXPECT_EQ(ParseOk({"--accurate", "--inline=omit", "--inline=keep", "a.c"}).inlines, engine::InlineFilter::Keep);
}

TEST(BatchOptions, usage_text_lists_every_option) {
  std::string usage = BatchUsageText();
  // The placeholders are part of the expected text, so renaming PATH or NAME in the usage text
  // means changing it here as well.
  for (const char* option : {"-o, --output PATH", "-s, --sort MODE", "--align", "--no-align",
                             "--full-path", "--no-full-path", "-j, --jobs N", "--temp-file",
                             "-h, --help", "--version", "-f, --fileset NAME",
                             "--settings PATH", "--list-filesets", "--check", "--depfile FILE",
                             "--lf", "@FILE", "--accurate", "--classic", "--strict", "--static=WHICH",
                             "--guard[=NAME]", "--locations", "--no-warn=NAMES", "--files-from FILE",
                             "--rule-target NAME", "--inline=WHICH", "--header"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The text carries its own final line end, and code that prints it may depend on that.
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace vandrel::cli
