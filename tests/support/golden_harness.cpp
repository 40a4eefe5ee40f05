// Finding, reading and checking the golden cases.
#include "tests/support/golden_harness.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace vandrel::testing {

namespace fs = std::filesystem;

namespace {

// An unopenable file gives nullopt, while an empty one gives an empty string, so callers can tell
// the two apart. Binary mode keeps CR and LF as they are on disk, which the byte comparison with
// expected.txt depends on.
std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of text, each with its LF (the last one without, when the text does not end in LF).
std::vector<std::string> LinesWithEndings(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // From here end is one past the LF, so the LF stays with its line: "a\nb" gives "a\n" and "b",
    // and an empty text gives no lines.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string Visible(const std::string& line) {
  std::string shown;
  // Taken as unsigned, a byte such as 0xE9 prints as \xE9. As a negative char it would be widened
  // to more hex digits than the buffer holds.
  for (unsigned char c : line) {
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else if (c == '"' || c == '\\') shown += {'\\', static_cast<char>(c)};
    else if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return "\"" + shown + "\"";
}

}  // namespace

std::vector<std::string> GoldenCases(const fs::path& fixtures) {
  std::vector<std::string> cases;
  // The iterator below would throw on a missing folder; this way there are simply no cases.
  if (!fs::is_directory(fixtures)) return cases;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    if (fs::exists(entry.path() / "expected.txt")) cases.push_back(entry.path().filename());
  }
  // Directory iteration has no defined order, so sorting keeps the order of the tests the same
  // from run to run.
  std::sort(cases.begin(), cases.end());
  return cases;
}

std::string GoldenCaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  // GoogleTest accepts only letters, digits and underscores here and wants the names distinct:
  // "a-b" becomes "a_b", so a folder "a_b" beside it would clash. The cast is needed because
  // isalnum is undefined for negative values.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

std::vector<std::string> SourcesInFolder(const fs::path& folder) {
  std::vector<std::string> sources;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".c") sources.push_back(entry.path().filename());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

bool IsBatchCommandCase(const fs::path& folder) {
  // Without an options file the stream fails at once, the loop never runs and the case counts as
  // an ordinary one.
  std::ifstream in(folder / "options");
  for (std::string line; std::getline(in, line);) {
    if (line == "header") return true;
  }
  return false;
}

GoldenOptions ReadGoldenOptions(const fs::path& folder) {
  GoldenOptions options;
  std::ifstream in(folder / "options");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // Lines must match exactly, without trailing blanks. A later line overrides an earlier one for
    // sort, align and fullPath, while file lines and batch options add up in file order. Both
    // "sort " and "file " are five characters, hence substr(5); rfind(prefix, 0) == 0 tests for a
    // prefix.
    if (line == "align") options.align = true;
    else if (line == "no-align") options.align = false;
    else if (line == "full-path") options.fullPath = true;
    else if (line == "no-full-path") options.fullPath = false;
    else if (line == "sort source" || line == "sort name" || line == "sort type") options.sort = line.substr(5);
    else if (line.rfind("file ", 0) == 0) options.sources.push_back(line.substr(5));
    else if (line == "accurate" || line == "classic" || line == "locations" || line.rfind("static=", 0) == 0 ||
             line.rfind("guard=", 0) == 0 || line.rfind("inline=", 0) == 0 || line == "header" ||
             line == "variables" || line == "comments") {
      options.batchOptions.push_back(line);
    }
    else ADD_FAILURE() << folder.filename() << ": unknown option " << line;
  }
  // Done after the last line, so that a single file line replaces the folder's listing instead of
  // adding to it.
  if (options.sources.empty()) options.sources = SourcesInFolder(folder);
  return options;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = LinesWithEndings(expected);
  const std::vector<std::string> a = LinesWithEndings(actual);
  for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const bool moreE = i < e.size(), moreA = i < a.size();
    if (moreE && moreA && e[i] == a[i]) continue;
    return "line " + std::to_string(i + 1) + ": expected " + (moreE ? Visible(e[i]) : "<end>") + ", got " +
           (moreA ? Visible(a[i]) : "<end>");
  }
  return "no line differs";
}

std::string ExpectedWarnings(const fs::path& folder) {
  return ReadWholeFile(folder / "warnings.txt").value_or("");
}

GoldenComparison CompareWithExpected(const fs::path& folder, const std::string& actual, const std::string& label) {
  const std::optional<std::string> expected = ReadWholeFile(folder / "expected.txt");
  const bool knownBug = fs::exists(folder / "known-bug");
  if (!expected) {
    ADD_FAILURE() << label << ": cannot read " << (folder / "expected.txt");
    return {GoldenVerdict::Different, {}};
  }
  if (actual == *expected) {
    // This failure does not end the function, so a marked case that now matches still returns
    // Same, but its test fails until the marker is removed.
    EXPECT_FALSE(knownBug) << label << ": fixed: remove " << (folder / "known-bug");
    return {GoldenVerdict::Same, {}};
  }
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // message points to it. Known bugs get one too.
  std::ofstream(folder / "actual.txt", std::ios::binary) << actual;
  const std::string difference = FirstDifference(*expected, actual);
  // Returns before the failure is added; otherwise the runner could not report the case as
  // skipped.
  if (knownBug) return {GoldenVerdict::KnownBug, difference};
  ADD_FAILURE() << label << ": " << difference << " (see " << (folder / "actual.txt") << ")";
  return {GoldenVerdict::Different, difference};
}

}  // namespace vandrel::testing
