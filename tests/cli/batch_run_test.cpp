// From the parsed options to the generation request: the defaults of the batch command.
#include "cli/batch_run.h"

#include "cli/batch_fileset.h"

#include <gtest/gtest.h>

namespace vandrel::cli {
namespace {

// Sets only the output and the files, so a test that changes nothing else sees the default of
// every other option.
BatchOptions Options(std::vector<std::string> files) {
  BatchOptions options;
  options.output = "proto.h";
  options.files = std::move(files);
  return options;
}

TEST(BuildRunRequest, defaults_are_the_dialogs_options_in_memory_on_every_core) {
  // A thousand entries keep the cap of one thread per file from hiding the default job count. The
  // repeated name also shows that duplicate sources are passed on, not merged.
  std::vector<std::string> many(1000, "a.c");
  engine::RunRequest request = BuildRunRequest(Options(many));
  EXPECT_EQ(request.outputPath, "proto.h");
  EXPECT_EQ(request.sources, many);
  EXPECT_EQ(request.options.sort, engine::SortMode::Unsorted);
  EXPECT_TRUE(request.options.align);
  EXPECT_FALSE(request.options.fullPath);
  EXPECT_EQ(request.passMode, engine::PassMode::InMemory);
  EXPECT_EQ(request.jobs, DefaultJobCount());
  EXPECT_EQ(request.pathStyle, dos::PathStyle::Posix);
  EXPECT_FALSE(request.askBeforeOverwrite);
}

TEST(BuildRunRequest, given_options_replace_the_defaults) {
  BatchOptions options = Options({"a.c", "b.c", "c.c"});
  options.sort = engine::SortMode::ByType;
  options.align = false;
  options.fullPath = true;
  // Below the three files given, so the file cap does not alter it.
  options.jobs = 2;
  engine::RunRequest request = BuildRunRequest(options);
  EXPECT_EQ(request.options.sort, engine::SortMode::ByType);
  EXPECT_FALSE(request.options.align);
  EXPECT_TRUE(request.options.fullPath);
  EXPECT_EQ(request.jobs, 2u);
}

TEST(BuildRunRequest, classic_keeps_every_definition_and_no_guard_by_default) {
  engine::RunRequest request = BuildRunRequest(Options({"a.c"}));
  EXPECT_EQ(request.choices.recognizer, engine::Recognizer::Classic);
  EXPECT_EQ(request.choices.statics, engine::StaticFilter::Keep);
  EXPECT_FALSE(request.choices.locations);
  // In the request an empty guard means none. In the options an unset guard gives that, while one
  // set to "" asks for a name made from the output.
  EXPECT_EQ(request.choices.guard, "");
}

// The name comes from the last path component in upper case, with an underscore for each byte that
// cannot stand in an identifier and one put before a leading digit. The two bytes of the accented
// letter and the dot therefore give the three underscores of CAF___H. A bare "-" is standard
// output and has no file name, so it gets a fixed guard; "./-" is a file whose one character
// becomes "_".
TEST(BuildRunRequest, a_guard_without_a_name_is_named_after_the_output) {
  const struct {
    const char* output;
    const char* guard;
  } cases[] = {
      {"proto.h", "PROTO_H"},          {"my-proto.h", "MY_PROTO_H"},   {"src/include/api.h", "API_H"},
      {"2d.h", "_2D_H"},               {"-", "PROTOTYPES_H"},          {"./-", "_"},
      {"caf\xc3\xa9.h", "CAF___H"},
  };
  for (const auto& c : cases) {
    BatchOptions options = Options({"a.c"});
    options.output = c.output;
    options.guard = "";
    EXPECT_EQ(BuildRunRequest(options).choices.guard, c.guard) << c.output;
  }
  BatchOptions named = Options({"a.c"});
  named.guard = "MINE";
  EXPECT_EQ(BuildRunRequest(named).choices.guard, "MINE");
}

TEST(BuildRunRequest, no_more_threads_than_files) {
  BatchOptions options = Options({"a.c", "b.c"});
  options.jobs = 8;
  EXPECT_EQ(BuildRunRequest(options).jobs, 2u);
}

TEST(BuildRunRequest, no_more_threads_than_four_for_each_core) {
  // So many files that only the limit per core can lower the 40000 jobs asked for.
  BatchOptions options = Options(std::vector<std::string>(100000, "a.c"));
  options.jobs = 40000;
  EXPECT_EQ(BuildRunRequest(options).jobs, 4 * DefaultJobCount());
  // One below the limit passes unchanged: the limit caps the request and does not round it.
  options.jobs = 4 * DefaultJobCount() - 1;
  EXPECT_EQ(BuildRunRequest(options).jobs, 4 * DefaultJobCount() - 1);
}

TEST(BuildRunRequest, temp_file_runs_on_one_thread) {
  // Two files would allow two threads, so the single job comes from the temporary-file mode.
  BatchOptions options = Options({"a.c", "b.c"});
  options.temporaryFile = true;
  options.jobs = 8;
  engine::RunRequest request = BuildRunRequest(options);
  EXPECT_EQ(request.passMode, engine::PassMode::TemporaryFile);
  EXPECT_EQ(request.jobs, 1u);
}

// Sort, align and full path all differ from the command's defaults, so a test can tell a value
// taken from the record from one left at its default.
filesets::FilesetRecord SavedFileset() {
  filesets::FilesetRecord record;
  record.name = "Core";
  record.output = "core.h";
  record.sort = filesets::SortOrder::ByName;
  record.align = false;
  record.fullPath = true;
  record.files = {"x.c", "y.c"};
  return record;
}

TEST(BuildRunRequest, a_fileset_gives_files_output_and_options) {
  BatchOptions options;
  options.fileset = "core";
  filesets::FilesetRecord record = SavedFileset();
  engine::RunRequest request = BuildRunRequest(options, &record);
  EXPECT_EQ(request.outputPath, "core.h");
  EXPECT_EQ(request.sources, record.files);
  EXPECT_EQ(request.options.sort, engine::SortMode::ByName);
  EXPECT_FALSE(request.options.align);
  EXPECT_TRUE(request.options.fullPath);
}

TEST(BuildRunRequest, the_command_line_overrides_the_fileset) {
  BatchOptions options;
  options.fileset = "core";
  // These values equal the defaults but differ from the record: an option that was given must win
  // even when it says what the default says.
  options.output = "-";
  options.sort = engine::SortMode::Unsorted;
  options.align = true;
  options.fullPath = false;
  filesets::FilesetRecord record = SavedFileset();
  engine::RunRequest request = BuildRunRequest(options, &record);
  EXPECT_EQ(request.outputPath, "-");
  EXPECT_EQ(request.options.sort, engine::SortMode::Unsorted);
  EXPECT_TRUE(request.options.align);
  EXPECT_FALSE(request.options.fullPath);
}

// On the command line "-" stays "-" and means standard output. From a record it becomes "./-",
// which names the same file without that meaning.
TEST(BuildRunRequest, a_filesets_output_named_dash_is_a_file_not_standard_output) {
  BatchOptions options;
  options.fileset = "core";
  filesets::FilesetRecord record = SavedFileset();
  record.output = "-";
  EXPECT_EQ(BuildRunRequest(options, &record).outputPath, "./-");
}

TEST(HasFileNamePart, as_the_dialog_decides_it_before_a_run) {
  // A name without an extension counts, but an extension alone does not, nor does a path ending in
  // a slash or in "..".
  const std::pair<const char*, bool> cases[] = {
      {"proto.h", true}, {"out", true}, {"/src/proto.h", true}, {"   proto.h", true}, {"-", true},
      {"", false}, {".h", false}, {"/src/", false}, {"..", false}, {"/src/..", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(HasFileNamePart(path), expected) << path;
}

}  // namespace
}  // namespace vandrel::cli
