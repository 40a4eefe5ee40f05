// Writes the make rule of a dependency file. GNU make and ninja agree on "\ " (with 2N+1
// backslashes for N), "\#", "\:" and "$$"; they read backslashes in front of '#' and ':'
// differently, and here make's reading is followed. Characters that neither escapes (';' and
// '=' for make, quotes and '*' for ninja) are written as they are, as gcc writes them.
#include "cli/dependency_file.h"

namespace vandrel::cli {

std::string WhyMakeCannotNamePath(std::string_view path) {
  if (path.find_first_of("\r\n") != std::string_view::npos) return "it holds a line break";
  if (!path.empty() && path.back() == '\\') return "it ends in a backslash";
  return std::string();
}

std::string EscapeForMake(std::string_view path) {
  std::string word;
  std::size_t backslashes = 0;  // the run of backslashes just written
  for (char c : path) {
    switch (c) {
      case ' ':
      case '\t':
      case '#':
      case ':':
        word.append(backslashes + 1, '\\');
        break;
      case '$':
        word += '$';
        break;
      default:
        break;
    }
    word += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return word;
}

std::string DependencyRule(std::string_view target, const std::vector<std::string>& prerequisites) {
  std::string rule = EscapeForMake(target) + ":";
  for (const std::string& prerequisite : prerequisites) rule += " " + EscapeForMake(prerequisite);
  rule += "\n";
  // A rule of its own for each prerequisite, so that make takes a deleted one as made.
  for (const std::string& prerequisite : prerequisites) rule += EscapeForMake(prerequisite) + ":\n";
  return rule;
}

}  // namespace vandrel::cli
