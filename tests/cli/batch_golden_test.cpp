// The golden files through the built program: each fixture folder's options become the command
// line, vandrel-batch runs in the folder with "-o -" (the default mode writes nothing there), and
// standard output must equal expected.txt byte for byte.
#include <fstream>
#include <gtest/gtest.h>

#include "tests/cli/batch_process.h"
#include "tests/support/golden_cases.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const fs::path kFixtures = VANDREL_FIXTURES;

// One option a line: sort source|name|type, align, no-align, full-path, no-full-path, file PATH.
// Without file lines the sources are the folder's .c files by name.
Args CommandLineOf(const fs::path& folder) {
  Args options = {"-o", "-"};
  Args files;
  std::ifstream in(folder / "options");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("sort ", 0) == 0) options.insert(options.end(), {"-s", line.substr(5)});
    else if (line.rfind("file ", 0) == 0) files.push_back(line.substr(5));
    else if (!line.empty()) options.push_back("--" + line);
  }
  if (files.empty()) files = vandrel::testing::SourcesInFolder(folder);
  options.push_back("--");
  options.insert(options.end(), files.begin(), files.end());
  return options;
}

class BatchGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(BatchGolden, the_program_writes_the_expected_bytes) {
  const fs::path folder = kFixtures / GetParam();
  if (fs::exists(folder / "known-bug")) GTEST_SKIP() << "known bug, see " << folder;
  BatchOutcome outcome = RunBatch(CommandLineOf(folder), folder);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_TRUE(outcome.standardOutput == ReadBytes(folder / "expected.txt"))
      << "output differs from " << (folder / "expected.txt");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BatchGolden, ::testing::ValuesIn(vandrel::testing::GoldenCases(kFixtures)),
                         vandrel::testing::GoldenCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BatchGolden);

}  // namespace
}  // namespace vandrel::cli::testing
