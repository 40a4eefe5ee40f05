// Walking a directory for the sources under it, as `vandrel-batch -r` does: every file whose
// name ends in one of the suffixes, in byte order of the path, hidden directories and excluded
// paths skipped, symbolic links to directories never followed (so no walk can loop).
#pragma once

#include <string>
#include <vector>

namespace vandrel::dos {

struct SourceTreeRules {
  std::vector<std::string> suffixes{".c"};   // a file is taken when its name ends in one of them
  // fnmatch(3) patterns, each tried on the path relative to the walked directory and on the
  // entry's own name: a directory that matches is not entered, a file that matches not taken.
  std::vector<std::string> excludes;
};

struct SourceTree {
  std::vector<std::string> files;         // root joined with each one's relative path, in byte order
  std::vector<std::string> directories;   // every directory read, root first
  // The first directory that could not be read, and its errno; empty when every one was.
  std::string failedDirectory;
  int error = 0;
};

// The sources under the directory root (named as given: "src", "src/", "."). A symbolic link
// to a regular file is taken as a file; one to a directory, or to nothing, is left out.
SourceTree WalkSourceTree(const std::string& root, const SourceTreeRules& rules);

// Whether the path names a directory (following symbolic links, as opening it would).
bool IsDirectory(const std::string& path);

}  // namespace vandrel::dos
