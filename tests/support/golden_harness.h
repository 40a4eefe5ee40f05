// The one harness of the golden cases in tests/fixtures, shared by the engine's and the batch
// command's runners: which folders are cases, their `options` file, and the comparison with
// expected.txt (actual.txt left on a mismatch, the first differing line shown with its CR and
// LF, `known-bug` cases reported as skipped until they pass).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vandrel::testing {

// Every folder of fixtures that holds an expected.txt, by name.
std::vector<std::string> GoldenCases(const std::filesystem::path& fixtures);
// The folder name as a test name: every character but letters and digits becomes "_".
std::string GoldenCaseName(const ::testing::TestParamInfo<std::string>& info);
// A case's sources when its options name none: its .c files, by name.
std::vector<std::string> SourcesInFolder(const std::filesystem::path& folder);

// A case's `options` file, one option a line: `sort source|name|type`, `align`, `no-align`,
// `full-path`, `no-full-path`, `file PATH`, and the batchOptions below; empty lines are skipped. What a line leaves
// unsaid keeps the run's default.
struct GoldenOptions {
  std::optional<std::string> sort;   // "source", "name" or "type"
  std::optional<bool> align;
  std::optional<bool> fullPath;
  std::vector<std::string> sources;  // the `file` lines, else the folder's .c files by name
  // The batch command's choice of path and header shape: `accurate`, `classic`,
  // `static=keep|omit|only`, `locations`, `guard=NAME`, `inline=keep|omit`, `header`, `variables`, `comments`, each the
  // long option "--" + the line.
  std::vector<std::string> batchOptions;
};

// Whether the case is one of the batch command's alone: its options hold `header`, which the
// command expands (and which writes LF line ends), so the engine's runner leaves it out.
bool IsBatchCommandCase(const std::filesystem::path& folder);

// Reads folder/options; any other line is a test failure naming the folder and the line.
GoldenOptions ReadGoldenOptions(const std::filesystem::path& folder);

enum class GoldenVerdict {
  Same,       // the bytes are expected.txt's (a `known-bug` case then fails: remove the marker)
  Different,  // a failure was added: the first differing line, actual.txt written
  KnownBug,   // different in a `known-bug` case: the runner skips with the message
};

struct GoldenComparison {
  GoldenVerdict verdict = GoldenVerdict::Same;
  std::string message;   // the first differing line, for a KnownBug skip
};

// Compares a run's bytes with folder/expected.txt; label names the run in failure messages.
GoldenComparison CompareWithExpected(const std::filesystem::path& folder, const std::string& actual,
                                     const std::string& label);

// What the batch command writes to standard error for the case: folder/warnings.txt, or
// nothing when the case has none.
std::string ExpectedWarnings(const std::filesystem::path& folder);

// Where two texts first differ, by line: `line N: expected "...", got "..."`, each line with
// its ending, CR shown as \r, LF as \n and other control bytes as \xNN.
std::string FirstDifference(const std::string& expected, const std::string& actual);

}  // namespace vandrel::testing
