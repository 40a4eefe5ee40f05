// Models of how GNU make (4.3) and ninja (1.11) read a dependency file of rule lines, written
// from what the real programs do with such files: the oracle of the dependency file's fuzz
// target and of its tests, checked against the real programs in the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::testing {

struct MakeRule {
  std::vector<std::string> targets;
  std::vector<std::string> prerequisites;
};

struct MakeReading {
  std::vector<MakeRule> rules;
  // What make would take as more than rules of plain file names (a recipe, a variable, a
  // wildcard, an archive member, a pattern or special target...); empty when nothing.
  std::string misread;
};

// GNU make reading text as an included makefile: comments, "$$", backslashes in front of '#',
// ':' and blanks (2N+1 give N and the character itself, 2N give N and its meaning), the words
// of each rule line, and the meanings make gives to some words.
MakeReading ReadAsMake(std::string_view text);

struct NinjaReading {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
};

// ninja's depfile parser: its escapes ("\ " as make's, any run of backslashes before '#' or a
// ':' inside a name loses one, "$$"), the characters it takes into a name, and its outputs and
// inputs (each once; a name seen as an input is no new output).
NinjaReading ReadAsNinja(std::string_view text);

}  // namespace vandrel::testing
