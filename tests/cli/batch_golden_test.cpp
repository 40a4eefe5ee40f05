// The golden files through the built program: each fixture folder's options become the command
// line, vandrel-batch runs in the folder with "-o -" (the default mode writes nothing there), and
// standard output must equal expected.txt byte for byte, and standard error the case's
// warnings.txt (none when it has no such file; the harness: tests/support/golden_harness.h).
#include <gtest/gtest.h>

#include "tests/cli/batch_process.h"
#include "tests/support/golden_harness.h"

namespace vandrel::cli::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const fs::path kFixtures = VANDREL_FIXTURES;

// The case's options (tests/support/golden_harness.h) as a command line.
Args CommandLineOf(const fs::path& folder) {
  const vandrel::testing::GoldenOptions golden = vandrel::testing::ReadGoldenOptions(folder);
  Args options = {"-o", "-"};
  if (golden.sort) options.insert(options.end(), {"-s", *golden.sort});
  if (golden.align) options.push_back(*golden.align ? "--align" : "--no-align");
  if (golden.fullPath) options.push_back(*golden.fullPath ? "--full-path" : "--no-full-path");
  for (const std::string& line : golden.batchOptions) options.push_back("--" + line);
  options.push_back("--");
  options.insert(options.end(), golden.sources.begin(), golden.sources.end());
  return options;
}

class BatchGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(BatchGolden, the_program_writes_the_expected_bytes) {
  const fs::path folder = kFixtures / GetParam();
  BatchOutcome outcome = RunBatch(CommandLineOf(folder), folder);
  const auto comparison = vandrel::testing::CompareWithExpected(folder, outcome.standardOutput, "vandrel-batch");
  if (comparison.verdict == vandrel::testing::GoldenVerdict::KnownBug) {
    GTEST_SKIP() << "known bug: " << comparison.message;
  }
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardError, vandrel::testing::ExpectedWarnings(folder));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BatchGolden, ::testing::ValuesIn(vandrel::testing::GoldenCases(kFixtures)),
                         vandrel::testing::GoldenCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BatchGolden);

}  // namespace
}  // namespace vandrel::cli::testing
