// Finding and naming the golden cases.
#include "tests/support/golden_cases.h"

#include <algorithm>
#include <cctype>

namespace vandrel::testing {

namespace fs = std::filesystem;

std::vector<std::string> GoldenCases(const fs::path& fixtures) {
  std::vector<std::string> cases;
  // A missing directory gives no cases, where directory_iterator would throw.
  if (!fs::is_directory(fixtures)) return cases;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    if (fs::exists(entry.path() / "expected.txt")) cases.push_back(entry.path().filename());
  }
  // directory_iterator has no fixed order, so sorting keeps the list the same between runs.
  std::sort(cases.begin(), cases.end());
  return cases;
}

std::string GoldenCaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  // Folders a-b and a_b would both become a_b, so names must differ in more than punctuation. The
  // cast keeps negative chars out of isalnum.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

std::vector<std::string> SourcesInFolder(const fs::path& folder) {
  std::vector<std::string> sources;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The match is exact: a.C is left out.
    if (entry.path().extension() == ".c") sources.push_back(entry.path().filename());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

}  // namespace vandrel::testing
