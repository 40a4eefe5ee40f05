// The dependency file that --depfile writes: a rule in the syntax of make, "OUTPUT: SOURCE...",
// with each path escaped as gcc -MD escapes it, so that GNU make and ninja read it back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::cli {

// Why GNU make or ninja could not read the path back from a dependency file as exactly that
// path (or would give it a meaning of its own: a wildcard, a variable, a pattern, an archive
// member, a special target); empty when both can.
std::string WhyDependencyFileCannotName(std::string_view path);

// The path as one word of a rule: a blank, a tab, '#' and ':' get a backslash (the backslashes
// in front of them doubled, as make halves them), '$' becomes "$$". Only a path that
// WhyDependencyFileCannotName accepts reads back as itself.
std::string EscapeForMake(std::string_view path);

// "TARGET: PREREQUISITE...", then "PREREQUISITE:" for each one, as gcc -MP adds them: a source
// deleted since (or renamed away) is then a target that is made, not "No rule to make target".
// Each line ends in a line feed.
std::string DependencyRule(std::string_view target, const std::vector<std::string>& prerequisites);

// The rules of several targets, each "TARGET: PREREQUISITE..." in order, then "PREREQUISITE:"
// once for each prerequisite any of them names, in the order they were first named.
struct DependencyRuleParts {
  std::string target;
  std::vector<std::string> prerequisites;
};
std::string DependencyRules(const std::vector<DependencyRuleParts>& rules);

}  // namespace vandrel::cli
