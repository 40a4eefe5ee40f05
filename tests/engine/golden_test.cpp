// Golden files: every folder of tests/fixtures with an expected.txt is one case. Its sources are
// copied to a scratch directory and run through the generation core in each pass mode; the
// output file must equal expected.txt byte for byte (the harness: tests/support/golden_harness.h).
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/generation.h"
#include "engine_test_support.h"
#include "tests/support/golden_harness.h"

namespace vandrel::engine {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingReporter;
using testing::ScratchDirectory;

const fs::path kFixtures = VANDREL_FIXTURES;

// The case's run, from its options (tests/support/golden_harness.h).
RunRequest ReadCase(const fs::path& folder) {
  RunRequest request;
  // The name is relative and the test body reads the same "out.txt" back, so the two have to
  // change together.
  request.outputPath = "out.txt";
  request.askBeforeOverwrite = false;
  const vandrel::testing::GoldenOptions options = vandrel::testing::ReadGoldenOptions(folder);
  // An option the case leaves out keeps the default that RunRequest was built with; the same goes
  // for a sort that matches none of the three names below.
  if (options.align) request.options.align = *options.align;
  if (options.fullPath) request.options.fullPath = *options.fullPath;
  if (options.sort == "name") request.options.sort = SortMode::ByName;
  else if (options.sort == "type") request.options.sort = SortMode::ByType;
  else if (options.sort == "source") request.options.sort = SortMode::Unsorted;
  request.sources = options.sources;
  // Lines are applied in order, so of "static=keep" followed by "static=only" the last one holds.
  // For "guard=X" the first six characters are cut off and "X" is kept. An unknown line records a
  // failure without ending the loop, so the lines after it still count.
  for (const std::string& line : options.batchOptions) {
    if (line == "accurate") request.choices.recognizer = Recognizer::Accurate;
    else if (line == "classic") request.choices.recognizer = Recognizer::Classic;
    else if (line == "static=keep") request.choices.statics = StaticFilter::Keep;
    else if (line == "static=omit") request.choices.statics = StaticFilter::Omit;
    else if (line == "static=only") request.choices.statics = StaticFilter::Only;
    else if (line == "locations") request.choices.locations = true;
    else if (line.rfind("guard=", 0) == 0) request.choices.guard = line.substr(6);
    else if (line == "inline=keep") request.choices.inlines = InlineFilter::Keep;
    else if (line == "inline=omit") request.choices.inlines = InlineFilter::Omit;
    else if (line == "variables") request.choices.variables = true;
    else if (line == "comments") request.choices.comments = true;
    else ADD_FAILURE() << folder.filename() << ": unknown option " << line;
  }
  return request;
}

// The whole relative path is compared, so these names are held back only at the top of the case's
// folder: "options" is left out, but "sub/options" is copied as a source.
bool IsCaseFile(const fs::path& name) {
  return name == "expected.txt" || name == "actual.txt" || name == "options" || name == "README" ||
         name == "known-bug" || name == "warnings.txt";
}

void CopySources(const fs::path& folder, const fs::path& to) {
  // The iterator gives a directory before its contents, so the target directory exists by the time
  // its files are copied. copy_file throws if the target file is already there, so the destination
  // must start without these files.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    fs::path relative = fs::relative(entry.path(), folder);
    if (entry.is_directory()) fs::create_directories(to / relative);
    else if (!IsCaseFile(relative)) fs::copy_file(entry.path(), to / relative);
  }
}

// The parameter is the case's folder, relative to kFixtures.
class GoldenFile : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenFile, gives_the_expected_bytes_in_every_pass_mode) {
  const fs::path folder = kFixtures / GetParam();
  struct Mode {
    PassMode passMode;
    unsigned jobs;
    const char* name;
  } modes[] = {{PassMode::TemporaryFile, 1, "temporary file"},
               {PassMode::InMemory, 1, "in memory"},
               {PassMode::InMemory, 4, "in memory, 4 threads"}};
  for (const Mode& mode : modes) {
    // Made anew for each mode, so that no mode can find the output of the one before it.
    ScratchDirectory scratch;
    CopySources(folder, scratch.path());
    RunRequest request = ReadCase(folder);
    request.passMode = mode.passMode;
    request.jobs = mode.jobs;
    RecordingReporter reporter;
    RunResult result = RunGeneration(request, reporter);
    EXPECT_TRUE(result.outputWritten && result.everySourceRead) << mode.name;
    // A missing output file is compared as empty text.
    const auto comparison = vandrel::testing::CompareWithExpected(folder, ReadFile("out.txt").value_or(""), mode.name);
    // The skip returns from the test body, so the modes after this one are not run.
    if (comparison.verdict == vandrel::testing::GoldenVerdict::KnownBug) {
      GTEST_SKIP() << "known bug: " << comparison.message;
    }
  }
}

// The cases the engine can run: those of --header are the batch command's alone.
std::vector<std::string> EngineCases() {
  std::vector<std::string> cases = vandrel::testing::GoldenCases(kFixtures);
  std::erase_if(cases, [](const std::string& name) { return vandrel::testing::IsBatchCommandCase(kFixtures / name); });
  return cases;
}

// The list is built when the tests are registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenFile, ::testing::ValuesIn(EngineCases()), vandrel::testing::GoldenCaseName);

}  // namespace
}  // namespace vandrel::engine
