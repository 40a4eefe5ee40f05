// The two readers of a dependency file, as models: see dependency_readers.h.
#include "tests/support/dependency_readers.h"

#include <algorithm>
#include <cstddef>

namespace vandrel::testing {
namespace {

// A character of a make line, and whether an escape made it plain text.
struct MarkedChar {
  char c;
  // Set for a '#' behind a backslash and for the '$' of "$$". Such a character joins its word
  // without passing the switch over separators in ReadMakeLine.
  bool escaped;
};
using MarkedLine = std::vector<MarkedChar>;

// The line up to its comment: 2N+1 backslashes in front of '#' give N and a '#', 2N give N and
// the comment's start; other backslashes stay as they are.
MarkedLine WithoutComment(std::string_view line) {
  MarkedLine out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '#') return out;
    if (line[i] != '\\') {
      out.push_back({line[i++], false});
      continue;
    }
    std::size_t run = 0;
    while (i + run < line.size() && line[i + run] == '\\') ++run;
    const bool beforeHash = i + run < line.size() && line[i + run] == '#';
    // Three backslashes and a '#' give one backslash and a plain '#'. Two give one backslash, and
    // the line ends there as a comment.
    out.insert(out.end(), beforeHash ? run / 2 : run, MarkedChar{'\\', false});
    i += run;
    if (!beforeHash) continue;
    if (run % 2 == 0) return out;
    out.push_back({'#', true});
    ++i;
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What make makes of one word of a rule beyond its name, or an empty text.
std::string MeaningOfWord(const std::string& word, bool target) {
  if (word.find_first_of("*?") != std::string::npos) return "a wildcard in '" + word + "'";
  // A '[' counts only with a ']' somewhere behind it; alone it is an ordinary character.
  if (const std::size_t open = word.find('['); open != std::string::npos && word.find(']', open) != std::string::npos) {
    return "a wildcard in '" + word + "'";
  }
  if (word[0] == '~') return "a home directory in '" + word + "'";
  if (!target && word.rfind("-l", 0) == 0) return "a library in '" + word + "'";
  // An archive member "LIB(MEMBER)", or a member list that goes on in the next word.
  const std::size_t open = word.find('(');
  if (open != std::string::npos) {
    // No ')' behind the last '(' means the list is still open at the word's end, as in "lib(a".
    if (word.find(')', word.rfind('(')) == std::string::npos) return "an archive member list in '" + word + "'";
    // "lib(m)" has 3 characters from the '(' on and passes; "lib()" has 2 and does not, nor does
    // "(m)", which lacks a library name.
    if (open != 0 && word.back() == ')' && word.size() - open > 2) return "an archive member in '" + word + "'";
  }
  if (!target) return std::string();
  if (word.find('%') != std::string::npos) return "a pattern rule of '" + word + "'";
  if (word.size() > 1 && word[0] == '.' &&
      word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", 1) == std::string::npos) {
    return "the special target '" + word + "'";
  }
  // Suffix rules: a target made of one or two of the suffixes make knows without a makefile.
  static const std::vector<std::string> suffixes = {
      "out", "a", "ln", "o", "c", "cc", "C", "cpp", "p", "f", "F", "m", "r", "y", "l", "ym", "yl", "s",
      "S", "mod", "sym", "def", "h", "info", "dvi", "tex", "texinfo", "texi", "txinfo", "w", "ch", "web",
      "sh", "elc", "el"};
  auto known = [&](const std::string& suffix) {
    return std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end();
  };
  if (word[0] == '.') {
    const std::string rest = word.substr(1);
    const std::size_t dot = rest.find('.');
    // Without a second dot the whole rest must be a known suffix, as in ".c". With one, both
    // halves must be known and no third dot may follow: ".c.o" splits into "c" and "o".
    if (dot == std::string::npos ? known(rest)
                                 : rest.find('.', dot + 1) == std::string::npos && known(rest.substr(0, dot)) &&
                                       known(rest.substr(dot + 1))) {
      return "the suffix rule '" + word + "'";
    }
  }
  return std::string();
}

// One rule line, read into reading (or its misreading noted).
void ReadMakeLine(std::string_view line, MakeReading& reading) {
  if (line.empty()) return;
  if (line[0] == '\t') {
    reading.misread = "a recipe line";
    return;
  }
  std::size_t ending = 0;
  while (ending < line.size() && line[line.size() - 1 - ending] == '\\') ++ending;
  // Backslashes pair up, so only an odd count leaves one to join the next line. This is tested
  // before the comment is cut, so a comment ending in a backslash counts too.
  if (ending % 2 == 1) {
    reading.misread = "a line that goes on in the next";
    return;
  }
  MarkedLine chars = WithoutComment(line);
  while (!chars.empty() && !chars.back().escaped && IsBlank(chars.back().c)) chars.pop_back();
  // Blank lines and lines of comment alone add no rule and are no misreading.
  if (chars.empty()) return;
  // "$$" is a '$'; any other '$' starts a variable reference.
  MarkedLine expanded;
  // Runs after the comment is gone, so a '$' inside a comment is not reported. "a$$b" becomes
  // "a$b"; in "$$$" the third '$' has no partner and is reported.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].c != '$') {
      expanded.push_back(chars[i]);
    } else if (i + 1 < chars.size() && chars[i + 1].c == '$') {
      expanded.push_back({'$', true});
      ++i;
    } else {
      reading.misread = "a variable reference";
      return;
    }
  }
  MakeRule rule;
  bool afterColon = false;
  std::string word;
  bool inWord = false;
  // Files the word under the side of the colon that afterColon names at this moment. Words filed
  // are never empty, which the later back() and word[0] rely on.
  auto endWord = [&] {
    if (inWord) (afterColon ? rule.prerequisites : rule.targets).push_back(word);
    word.clear();
    inWord = false;
  };
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    const MarkedChar m = expanded[i];
    if (m.escaped) {
      word += m.c;
      inWord = true;
      continue;
    }
    if (m.c == '\\') {
      std::size_t run = 0;
      while (i + run < expanded.size() && expanded[i + run].c == '\\' && !expanded[i + run].escaped) ++run;
      const std::size_t next = i + run;
      const bool quotes = next < expanded.size() && !expanded[next].escaped &&
                          (IsBlank(expanded[next].c) || expanded[next].c == ':');
      word.append(quotes ? run / 2 : run, '\\');
      inWord = true;
      // One short of the next character, as the loop's own step follows. After an odd run the
      // quoted character is already in the word and is passed over as well.
      i = next - 1;
      if (quotes && run % 2 == 1) {
        word += expanded[next].c;
        i = next;
      }
      continue;
    }
    switch (m.c) {
      case ' ':
      case '\t': endWord(); break;
      case ':':
        if (afterColon) {
          reading.misread = "a second ':' (a static pattern rule)";
          return;
        }
        // Must come before afterColon is set, or the last target would land among the
        // prerequisites. The '&' test below also needs that word filed.
        endWord();
        if (i + 1 < expanded.size() && expanded[i + 1].c == ':' && !expanded[i + 1].escaped) {
          reading.misread = "a double-colon rule";
          return;
        }
        if (!rule.targets.empty() && rule.targets.back().back() == '&') {
          reading.misread = "grouped targets";
          return;
        }
        afterColon = true;
        break;
      case ';': reading.misread = "a recipe after ';'"; return;
      case '=': reading.misread = "a variable assignment"; return;
      case '|': reading.misread = "order-only prerequisites"; return;
      default:
        word += m.c;
        inWord = true;
        break;
    }
  }
  endWord();
  if (!afterColon || rule.targets.empty()) {
    reading.misread = "a line that is no rule";
    return;
  }
  // The words are judged after unquoting, and the first one with a further meaning rejects the
  // whole rule, so no partly plain rule is stored.
  for (const auto& [words, target] : {std::pair{&rule.targets, true}, std::pair{&rule.prerequisites, false}}) {
    for (const std::string& each : *words) {
      if (std::string meaning = MeaningOfWord(each, target); !meaning.empty()) {
        reading.misread = meaning;
        return;
      }
    }
  }
  reading.rules.push_back(std::move(rule));
}

// The characters ninja takes into a name as they stand.
bool IsNinjaPlain(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // '#', '$' and the backslash are left out: ReadAsNinja treats the backslash and "$$" itself, and
  // a bare '#' or single '$' ends the name.
  return std::string_view("+,/_:.~()}{%=@[]!-").find(c) != std::string_view::npos;
}

bool IsNinjaSpace(char c) { return c == '\0' || c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

MakeReading ReadAsMake(std::string_view text) {
  MakeReading reading;
  // Stops at the first misreading; rules read before it stay in the result.
  while (!text.empty() && reading.misread.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    ReadMakeLine(text.substr(0, end), reading);
    // The last line may lack its line feed, and then end + 1 would pass the end of the text.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return reading;
}

NinjaReading ReadAsNinja(std::string_view text) {
  NinjaReading reading;
  bool parsingTargets = true;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Lookahead past the end yields a NUL, so the tests below need no bounds checks of their own.
  auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
  // Each round reads one name, possibly empty, and then files it as an output or an input.
  while (i < n) {
    std::string name;
    bool newline = false;
    for (;;) {
      if (i >= n) break;
      const char c = text[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (at(i + run) == '\\') ++run;
        const std::size_t j = i + run;
        const char next = at(j);
        if (next == ' ') {
          i = j + 1;
          // An odd run quotes the space: three backslashes give one and a space, and the name goes
          // on. An even run is kept whole and the space ends the name, so two stay two, where
          // ReadMakeLine makes them one.
          if (run % 2 == 1) {
            name.append(run / 2, '\\');
            name += ' ';
            continue;
          }
          name.append(run, '\\');
          break;
        }
        if (next == '#') {
          // Just one backslash is dropped here, however long the run.
          name.append(run - 1, '\\');
          name += '#';
          i = j + 1;
          continue;
        }
        if (next == ':') {
          // "a\: b" gives "a\:", whose colon is taken off below, leaving the target "a\". In
          // "c\:d" no space follows, so the name becomes "c:d".
          if (IsNinjaSpace(at(j + 1))) {   // a ':' that ends a target, the backslashes kept
            name.append(run, '\\');
            name += ':';
            newline = at(j + 1) == '\n';
            // A colon as the last character makes j + 2 pass the end, hence the min.
            i = std::min(j + 2, n);
            break;
          }
          name.append(run - 1, '\\');
          name += ':';
          i = j + 1;
          continue;
        }
        if (run == 1 && (next == '\n' || (next == '\r' && at(j + 1) == '\n'))) {
          // newline stays false, so the names on the next line still belong to the same rule.
          i = j + (next == '\r' ? 2 : 1);   // a line continued: the name ends
          break;
        }
        if (next == '\0' || next == '\n' || next == '\r') {
          // The last backslash stands for "any character" after the others.
          if (run == 1) {   // a lone backslash is dropped and ends the name
            // Stays on the line end, so that the next round reads it and sets newline.
            i = j;
            break;
          }
          name.append(run, '\\');
          i = j;
          continue;
        }
        name.append(run, '\\');
        name += next;
        i = j + 1;
        continue;
      }
      if (c == '$' && at(i + 1) == '$') {
        name += '$';
        i += 2;
        continue;
      }
      if (IsNinjaPlain(c)) {
        name += c;
        ++i;
        continue;
      }
      if (c == '\n' || (c == '\r' && at(i + 1) == '\n')) {
        newline = true;
        i += c == '\r' ? 2 : 1;
        break;
      }
      ++i;   // anything else ends the name and is dropped
      break;
    }
    // Taken before the colon is looked at, so that the name carrying the colon is itself still an
    // output.
    const bool isInput = !parsingTargets;
    // A ':' is a plain character, so "a:b" stays one name and only a colon at a name's end
    // separates. A colon standing alone leaves an empty name but still switches to inputs.
    if (!name.empty() && name.back() == ':') {
      name.pop_back();
      parsingTargets = false;
    }
    // A name already known as an input is not added as an output. From "a.o: b.h" followed by a
    // line "b.h:", the outputs are just "a.o".
    if (!name.empty() && std::find(reading.inputs.begin(), reading.inputs.end(), name) == reading.inputs.end()) {
      std::vector<std::string>& list = isInput ? reading.inputs : reading.outputs;
      if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    }
    // Names on a new line are targets again until the next colon.
    if (newline) parsingTargets = true;
  }
  return reading;
}

}  // namespace vandrel::testing
