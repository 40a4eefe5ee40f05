// Golden files: every folder of tests/fixtures with an expected.txt is one case. Its sources are
// copied to a scratch directory and run through the generation core in each pass mode; the
// output file must equal expected.txt byte for byte. A mismatch leaves actual.txt beside it.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "engine/generation.h"
#include "engine_test_support.h"
#include "tests/support/golden_cases.h"

namespace vandrel::engine {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingReporter;
using testing::ScratchDirectory;

const fs::path kFixtures = VANDREL_FIXTURES;

// The case's run: `options` holds one option a line (sort source|name|type, align, no-align,
// full-path, no-full-path, file PATH, and the batch command's accurate, classic,
// static=keep|omit|only, locations, guard=NAME). Without file lines the list is every .c file.
RunRequest ReadCase(const fs::path& folder) {
  RunRequest request;
  request.outputPath = "out.txt";
  request.askBeforeOverwrite = false;
  std::ifstream options(folder / "options");
  for (std::string line; std::getline(options, line);) {
    if (line.empty()) continue;
    if (line == "align") request.options.align = true;
    else if (line == "no-align") request.options.align = false;
    else if (line == "full-path") request.options.fullPath = true;
    else if (line == "no-full-path") request.options.fullPath = false;
    else if (line == "sort source") request.options.sort = SortMode::Unsorted;
    else if (line == "sort name") request.options.sort = SortMode::ByName;
    else if (line == "sort type") request.options.sort = SortMode::ByType;
    else if (line.rfind("file ", 0) == 0) request.sources.push_back(line.substr(5));
    else if (line == "accurate") request.choices.recognizer = Recognizer::Accurate;
    else if (line == "classic") request.choices.recognizer = Recognizer::Classic;
    else if (line == "static=keep") request.choices.statics = StaticFilter::Keep;
    else if (line == "static=omit") request.choices.statics = StaticFilter::Omit;
    else if (line == "static=only") request.choices.statics = StaticFilter::Only;
    else if (line == "locations") request.choices.locations = true;
    else if (line.rfind("guard=", 0) == 0) request.choices.guard = line.substr(6);
    else ADD_FAILURE() << folder.filename() << ": unknown option " << line;
  }
  if (request.sources.empty()) request.sources = vandrel::testing::SourcesInFolder(folder);
  return request;
}

bool IsCaseFile(const fs::path& name) {
  return name == "expected.txt" || name == "actual.txt" || name == "options" || name == "README" ||
         name == "known-bug";
}

void CopySources(const fs::path& folder, const fs::path& to) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    fs::path relative = fs::relative(entry.path(), folder);
    if (entry.is_directory()) fs::create_directories(to / relative);
    else if (!IsCaseFile(relative)) fs::copy_file(entry.path(), to / relative);
  }
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string el, al;
  for (int line = 1;; ++line) {
    bool moreE = static_cast<bool>(std::getline(e, el)), moreA = static_cast<bool>(std::getline(a, al));
    if (!moreE && !moreA) return "no line differs";
    if (el != al || moreE != moreA) {
      return "line " + std::to_string(line) + ": expected \"" + (moreE ? el : "<end>") + "\", got \"" +
             (moreA ? al : "<end>") + "\"";
    }
  }
}

class GoldenFile : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenFile, gives_the_expected_bytes_in_every_pass_mode) {
  const fs::path folder = kFixtures / GetParam();
  const std::string expected = *ReadFile(folder / "expected.txt");
  const bool knownBug = fs::exists(folder / "known-bug");
  struct Mode {
    PassMode passMode;
    unsigned jobs;
    const char* name;
  } modes[] = {{PassMode::TemporaryFile, 1, "temporary file"},
               {PassMode::InMemory, 1, "in memory"},
               {PassMode::InMemory, 4, "in memory, 4 threads"}};
  for (const Mode& mode : modes) {
    ScratchDirectory scratch;
    CopySources(folder, scratch.path());
    RunRequest request = ReadCase(folder);
    request.passMode = mode.passMode;
    request.jobs = mode.jobs;
    RecordingReporter reporter;
    RunResult result = RunGeneration(request, reporter);
    EXPECT_TRUE(result.outputWritten && result.everySourceRead) << mode.name;
    std::string actual = ReadFile("out.txt").value_or("");
    if (actual == expected) {
      EXPECT_FALSE(knownBug) << "fixed: remove " << (folder / "known-bug");
      continue;
    }
    std::ofstream(folder / "actual.txt", std::ios::binary) << actual;
    if (knownBug) GTEST_SKIP() << "known bug: " << FirstDifference(expected, actual);
    ADD_FAILURE() << mode.name << ": " << FirstDifference(expected, actual) << " (see "
                  << (folder / "actual.txt") << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenFile, ::testing::ValuesIn(vandrel::testing::GoldenCases(kFixtures)),
                         vandrel::testing::GoldenCaseName);

}  // namespace
}  // namespace vandrel::engine
