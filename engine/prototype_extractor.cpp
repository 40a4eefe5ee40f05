// Prototype extraction: backward scans from the "{" to the ")", the name token and the start of
// the declaration, then the folded prototype text with "int " supplied when no type stands in
// front of the name. Every scan is bounded by the start of its buffer.
#include "engine/prototype_extractor.h"

#include <cstring>

#include "engine/character_classes.h"

namespace vandrel::engine {
namespace {

using Index = std::ptrdiff_t;   // signed: -1 is the byte in front of a buffer

constexpr std::string_view kImplicitReturnType = "int ";

// Walks back from a ")" to its "(" counting nesting; stops early on a NUL. Returns the index
// reached, or -1 when the buffer's start came first.
Index FindOpeningParen(const char* text, Index closeParen) {
  int depth = 0;
  for (Index p = closeParen - 1; p >= 0; --p) {
    char c = text[p];
    if (c == '\0' || (depth == 0 && c == '(')) return p;
    if (c == ')') --depth;
    else if (c == '(') ++depth;
  }
  return -1;
}

// The declaration start: back from the name start while declaration characters go on (a NUL
// ends the walk too), then forward over white space. window[-1] is a NUL, so the walk ends
// there at the latest.
Index FindDeclarationStart(const char* window, Index nameStart) {
  Index p = nameStart;
  while (window[p] != '\0') {
    if (!IsDeclarationCharacter(window[p])) {
      ++p;
      break;
    }
    --p;
  }
  if (window[p] == '\0') ++p;
  while (IsWhiteSpace(window[p])) ++p;
  return p;
}

// The folded declaration and where the window's name token landed in it.
struct FoldedDeclaration {
  std::string text;              // behind one leading blank, ending in ";"
  std::size_t namePosition = 0;  // index in text of the window's name start
  bool heldNul = false;        // the text was cut at a NUL of the window
};

// The declaration text behind one leading blank, every run of white space folded to one
// blank, then ";". As in a zero-filled fixed field, the text ends at a NUL it holds.
// Written through a pointer into text sized for the longest result, then cut to length.
FoldedDeclaration FoldDeclaration(const char* window, Index start, Index closeParen, Index nameStart) {
  FoldedDeclaration folded;
  std::string& text = folded.text;
  text.assign(static_cast<std::size_t>(closeParen - start) + 3, '\0');
  char* out = text.data();
  *out++ = ' ';
  bool afterBlank = true;
  for (Index p = start; p <= closeParen; ++p) {
    char c = window[p];
    bool white = IsWhiteSpace(c);
    if (white && afterBlank) continue;
    if (p == nameStart) folded.namePosition = static_cast<std::size_t>(out - text.data());
    *out++ = white ? ' ' : c;
    afterBlank = white;
  }
  *out++ = ';';
  text.resize(static_cast<std::size_t>(out - text.data()));
  const std::size_t untilNul = std::strlen(text.c_str());   // a NUL of the window ends it
  folded.heldNul = untilNul != text.size();
  text.resize(untilNul);
  return folded;
}

// Where Locate name finds the name in the folded text. Without a NUL in the declaration and
// with the name token inside it, that search walks the same characters as the one in the
// window (folding only shortens runs of white space), so it ends at the same name start;
// otherwise the text is searched.
std::optional<std::size_t> NameInFolded(const FoldedDeclaration& folded, Index start, Index nameStart) {
  if (!folded.heldNul && start <= nameStart) return folded.namePosition;
  return LocateNameInPrototype(folded.text);
}

// Turns the record's text (with its leading blank) into the final one; false to skip it.
bool FinishPrototype(std::string& text, std::optional<std::size_t> name, std::size_t& namePosition) {
  if (!name) return false;
  if (*name == 1) {   // the name is the first token: the definition has no return type
    text.replace(0, 1, kImplicitReturnType);
    name = LocateNameInPrototype(text);
    if (!name) return false;
    namePosition = *name;
  } else {
    text.erase(0, 1);
    namePosition = *name - 1;
  }
  return true;
}

}  // namespace

std::optional<std::size_t> LocateName(const char* text, std::size_t closeParen, NameSearchBuffer buffer) {
  Index p = FindOpeningParen(text, static_cast<Index>(closeParen));
  if (p < 0) return std::nullopt;   // no "(" (nor NUL) in the buffer: no parameter list
  if (text[p] == '(') --p;
  while (p >= 0 && IsWhiteSpace(text[p])) --p;
  // A prototype text has nothing in front: a search that passed its first character found no
  // name. The window's first character bounds the token instead (a file that begins with it).
  if (p < 0 && buffer == NameSearchBuffer::PrototypeText) return std::nullopt;
  // A NUL inside the window ends the token too: it is the end of an earlier declaration on the
  // same line ("f(){}g(){}"), and walking past it would mix that stale text into this one.
  while (p >= 0 && text[p] != '\0' && !IsWhiteSpace(text[p])) --p;
  if (p < 0 && buffer == NameSearchBuffer::PrototypeText) return std::nullopt;
  return static_cast<std::size_t>(p + 1);
}

std::optional<std::size_t> LocateNameInPrototype(std::string_view text) {
  std::size_t closeParen = text.rfind(')');
  if (closeParen == std::string_view::npos) return std::nullopt;
  return LocateName(text.data(), closeParen, NameSearchBuffer::PrototypeText);
}

std::optional<std::size_t> ExtractPrototype(char* window, std::size_t brace, const std::string& modulePath,
                                            std::vector<PrototypeRecord>& records) {
  Index closeParen = static_cast<Index>(brace);
  while (closeParen >= 0 && window[closeParen] != ')') --closeParen;
  if (closeParen < 0) return std::nullopt;   // the ")" was shifted out of the window

  std::optional<std::size_t> nameStart = LocateName(window, static_cast<std::size_t>(closeParen),
                                                    NameSearchBuffer::TextWindow);
  if (!nameStart) return std::nullopt;
  Index start = FindDeclarationStart(window, static_cast<Index>(*nameStart));

  FoldedDeclaration folded = FoldDeclaration(window, start, closeParen, static_cast<Index>(*nameStart));
  std::optional<std::size_t> name = NameInFolded(folded, start, static_cast<Index>(*nameStart));
  PrototypeRecord record;
  record.text = std::move(folded.text);
  if (!FinishPrototype(record.text, name, record.namePosition)) return std::nullopt;
  record.modulePath = modulePath;
  records.push_back(std::move(record));

  // The window as the classic scanner leaves it: blanks for the declaration's white space, and
  // its text ending at the ")", where the scanner appends the next line.
  for (Index p = start; p < closeParen; ++p) {
    window[p] = IsWhiteSpace(window[p]) ? ' ' : window[p];
  }
  window[closeParen + 1] = '\0';
  return static_cast<std::size_t>(closeParen + 1);
}

}  // namespace vandrel::engine
