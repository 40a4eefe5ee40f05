// The golden cases of tests/fixtures, shared by the engine's and the batch command's runners:
// which folders are cases, their test names, and their default list of sources.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::testing {

// Every folder of fixtures that holds an expected.txt, by name.
std::vector<std::string> GoldenCases(const std::filesystem::path& fixtures);
// The folder name as a test name: every character but letters and digits becomes "_".
std::string GoldenCaseName(const ::testing::TestParamInfo<std::string>& info);
// A case's sources when its options name none: its .c files, by name.
std::vector<std::string> SourcesInFolder(const std::filesystem::path& folder);

}  // namespace vandrel::testing
