// Helpers of the fileset tests: the shared scratch directory and file bytes, and the fixture
// settings files.
#pragma once

#include <string>

#include "tests/support/scratch_directory.h"

namespace vandrel::filesets::testing {

using vandrel::testing::ScratchDirectory;
using vandrel::testing::WriteBytes;

std::string ReadBytes(const std::string& path);  // empty when missing
bool FileExists(const std::string& path);
std::string FixtureText(const std::string& name);  // tests/fixtures/settings/<name>
int FileCountIn(const std::string& directory);

}  // namespace vandrel::filesets::testing
