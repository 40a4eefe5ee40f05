// The input of vandrel-bench: C files named on the command line (files, directories, @lists),
// or a generated tree of C files when none are named.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::bench {

struct BenchInput {
  std::vector<std::string> files;  // in a fixed order: directory contents sorted by path
  std::uint64_t bytes = 0;
};

// Each argument is a .c file, a directory (every .c file below it) or @LIST (one path a line,
// relative paths taken from the list's own directory). Throws std::runtime_error on a path
// that names nothing.
BenchInput CollectInput(const std::vector<std::string>& arguments);

// The same files without their sizes (bytes stays 0): no look at any of them.
BenchInput CollectPaths(const std::vector<std::string>& arguments);

// Writes about totalBytes of varied C (functions, comments, strings, preprocessor lines,
// structs) into fileCount files under directory, the same bytes on every run.
BenchInput GenerateInput(const std::filesystem::path& directory, std::uint64_t totalBytes,
                         int fileCount);

}  // namespace vandrel::bench
