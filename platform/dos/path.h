// Path operations (full path, split, merge, lower-casing), written once for two path styles:
// the DOS style with the DOS rules kept exact, and the POSIX style of this host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vandrel::dos {

enum class PathStyle {
  Dos,    // drive letter and colon, "\" written, "\" and "/" read, widths 2/65/8/4 of 80 looked at
  Posix,  // no drive, "/" only, no widths: nothing that names a file is cut
};

struct PathParts {
  std::string drive;      // "c:" (DOS) or empty
  std::string directory;  // up to and including the last separator
  std::string name;
  std::string extension;  // with its dot
};

// Where relative paths are resolved from. DOS: a current directory per drive.
struct WorkingDirectory {
  char drive = 'C';                   // DOS current drive
  // DOS: the current directory of a drive (called with its upper-case letter), from the root,
  // such as "\src"; nullptr: every drive is at its root.
  std::string (*directoryOf)(char drive) = nullptr;
  std::string posixDirectory;         // POSIX: absolute; empty: the process's current directory
};

char Separator(PathStyle style);
bool IsSeparator(char c, PathStyle style);

// Both styles skip leading blanks and take a last component of one or two dots as directory;
// the extension runs from the last dot of the last component.
PathParts SplitPath(std::string_view path, PathStyle style);
// The same parts as views into path (cut to the DOS widths as SplitPath cuts them), for
// callers that only look at them.
struct PathPartViews {
  std::string_view drive;
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
};
PathPartViews SplitPathViews(std::string_view path, PathStyle style);
std::string MergePath(const PathParts& parts, PathStyle style);
// The absolute form, without a trailing separator except at the root. DOS keeps doubled
// backslashes as a DOS full path does; POSIX merges doubled slashes. nullopt when ".." climbs above the root or the result exceeds capacity
// (capacity counts the terminator, as a buffer size; 0 means no limit).
std::optional<std::string> FullPath(std::string_view path, PathStyle style,
                                    const WorkingDirectory& cwd = {}, std::size_t capacity = 0);
std::string LowerCase(std::string_view text);  // ASCII A-Z only
// The same into out, which has room for text.size() bytes; returns the end of what it wrote.
char* LowerCaseInto(std::string_view text, char* out);

}  // namespace vandrel::dos
