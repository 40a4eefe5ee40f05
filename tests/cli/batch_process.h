// Helpers of the end-to-end tests: run the built vandrel-batch in a directory and collect its
// exit code and output; the shared scratch directories and file bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace vandrel::cli::testing {

// The line that ends every usage error, after its reason.
inline constexpr char kUsageHint[] = "Try 'vandrel-batch --help' for more information.\n";
// A small source, input of several end-to-end tests.
inline constexpr char kAddSource[] = "int add(int a, int b)\n{\n\treturn a + b;\n}\n";

struct BatchOutcome {
  int exitCode = -1;  // -1: the program did not end normally
  std::string standardOutput;
  std::string standardError;
};

// Runs vandrel-batch with these arguments in the directory cwd, standard input empty.
BatchOutcome RunBatch(const std::vector<std::string>& arguments, const std::filesystem::path& cwd);
// The same with a copy of the program placed elsewhere (a vandrel.INI beside it is its own).
BatchOutcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& cwd);

// Where the built vandrel-batch is.
std::filesystem::path BatchProgram();

using vandrel::testing::ReadBytes;
using vandrel::testing::ScratchDirectory;
using vandrel::testing::WriteBytes;

}  // namespace vandrel::cli::testing
