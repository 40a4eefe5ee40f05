// Writes the make rule of a dependency file, and says which paths it cannot name. GNU make and
// ninja agree on "\ " (2N+1 backslashes for N in front of a blank), "\#", "\:" and "$$", and on
// a backslash in front of anything else, which both keep. They read more backslashes in front
// of '#' and ':' differently, and ninja ends a name at a character it has no escape for (a
// quote, '&', ';', '|', '*', ...): a path that needs one of these is refused, as is one that
// make reads as more than a file name (a wildcard, a variable assignment, a pattern, an archive
// member, a special target).
#include "cli/dependency_file.h"

#include <unordered_set>
#include <algorithm>
#include <iterator>

namespace vandrel::cli {
namespace {

// Why a character cannot stand in a name, or nullptr when it can.
const char* WhyNotInName(char c) {
  switch (c) {
    case '*':
    case '?': return "make expands it as a wildcard";
    case ';': return "make reads a recipe after it";
    case '|': return "make reads order-only prerequisites after it";
    case '=': return "make reads the rule as a variable assignment";
    case '%': return "make reads a name that holds it as a pattern";
    case '"':
    case '\'':
    case '&':
    case '<':
    case '>':
    case '^':
    case '`': return "ninja ends a name at it";
    default: return nullptr;
  }
}

std::string Quoted(char c) { return std::string("'") + c + "'"; }

// make's own targets, ".PHONY", ".POSIX", ".SUFFIXES" and the others: a dot and capitals.
bool IsSpecialTarget(std::string_view path) {
  return path.size() > 1 && path[0] == '.' &&
         std::all_of(path.begin() + 1, path.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

// The suffixes that GNU make knows without a makefile; ".c" or ".c.o" as a target is a suffix
// rule of them, not a file.
constexpr std::string_view kBuiltInSuffixes[] = {
    ".out", ".a",    ".ln",  ".o",   ".c",   ".cc",  ".C",       ".cpp",  ".p",      ".f",  ".F",  ".m",
    ".r",   ".y",    ".l",   ".ym",  ".yl",  ".s",   ".S",       ".mod",  ".sym",    ".def", ".h", ".info",
    ".dvi", ".tex",  ".texinfo", ".texi", ".txinfo", ".w", ".ch", ".web", ".sh", ".elc", ".el"};

bool IsBuiltInSuffix(std::string_view text) {
  return std::find(std::begin(kBuiltInSuffixes), std::end(kBuiltInSuffixes), text) != std::end(kBuiltInSuffixes);
}

bool IsSuffixRule(std::string_view path) {
  if (IsBuiltInSuffix(path)) return true;
  for (std::size_t dot = path.find('.', 1); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
    if (IsBuiltInSuffix(path.substr(0, dot)) && IsBuiltInSuffix(path.substr(dot))) return true;
  }
  return false;
}

// make reads "ARCHIVE(MEMBER)" as a member of an archive, and a '(' that no ')' follows as the
// start of such a list, which takes in the words after it.
std::string WhyArchiveSyntax(std::string_view path) {
  const std::size_t lastOpen = path.rfind('(');
  if (lastOpen == std::string_view::npos) return std::string();
  if (path.find(')', lastOpen) == std::string_view::npos) {
    return "it holds '(' with no ')' after it: make reads the names after it as members of an archive";
  }
  const std::size_t firstOpen = path.find('(');
  if (firstOpen > 0 && path.back() == ')' && path.size() - 1 > firstOpen + 1) {
    return "make reads NAME(MEMBER) as a member of an archive";
  }
  return std::string();
}

}  // namespace

std::string WhyDependencyFileCannotName(std::string_view path) {
  if (path.empty()) return "it is empty";
  if (path.find_first_of("\r\n") != std::string_view::npos) return "it holds a line break";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\t') return "it holds a tab: ninja keeps the backslash in front of it";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character: ninja ends a name at it";
    if (const char* why = WhyNotInName(c)) return "it holds " + Quoted(c) + ": " + why;
    if (c == '[' && path.find(']', i + 1) != std::string_view::npos) {
      return "it holds '[...]': make expands it as a wildcard";
    }
    const char next = i + 1 < path.size() ? path[i + 1] : '\0';
    if (c == '\\' && (next == '#' || next == ':' || next == '$')) {
      return "it holds a backslash in front of " + Quoted(next) + ": make and ninja read it differently";
    }
  }
  switch (path.back()) {
    case '\\': return "it ends in a backslash";
    case ' ': return "it ends in a blank: make drops it";
    case ':': return "it ends in ':': ninja reads it as the end of a target";
    default: break;
  }
  if (path[0] == '~') return "it starts with '~': make reads a home directory";
  if (path.substr(0, 2) == "-l") return "it starts with '-l': make looks it up as a library";
  if (std::string why = WhyArchiveSyntax(path); !why.empty()) return why;
  if (IsSpecialTarget(path)) return "make reads it as a special target";
  if (IsSuffixRule(path)) return "make reads it as a suffix rule";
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

std::string DependencyRules(const std::vector<DependencyRuleParts>& rules) {
  std::string text;
  std::vector<std::string_view> named;
  std::unordered_set<std::string_view> seen;
  for (const DependencyRuleParts& rule : rules) {
    text += EscapeForMake(rule.target) + ":";
    for (const std::string& prerequisite : rule.prerequisites) {
      text += " " + EscapeForMake(prerequisite);
      if (seen.insert(prerequisite).second) named.push_back(prerequisite);
    }
    text += "\n";
  }
  for (std::string_view prerequisite : named) text += EscapeForMake(prerequisite) + ":\n";
  return text;
}

}  // namespace vandrel::cli
