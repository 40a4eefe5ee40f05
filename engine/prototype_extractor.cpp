// Prototype extraction: backward scans from the "{" to the ")", the name token and the start of
// the declaration, then the folded prototype text with "int " supplied when no type stands in
// front of the name. Every scan is bounded by the start of its buffer.
#include "engine/prototype_extractor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/character_classes.h"
#include "platform/dos/byte_search.h"

namespace vandrel::engine {
namespace {

using Index = std::ptrdiff_t;   // signed: -1 is the byte in front of a buffer

constexpr std::string_view kImplicitReturnType = "int ";

// Walks back from a ")" to its "(" counting nesting; stops early on a NUL. Returns the index
// reached, or -1 when the buffer's start came first.
Index FindOpeningParen(const char* text, Index closeParen) {
  int depth = 0;
  // One byte of the walk: true when it ends there.
  auto ends = [&depth](char c) {
    if (c == '\0' || (depth == 0 && c == '(')) return true;
    if (c == ')') --depth;
    else if (c == '(') ++depth;
    return false;
  };
  Index p = closeParen - 1;
  // Sixteen bytes a step, [p - 15, p]: only parentheses and NULs change the walk, so a block
  // without one is passed whole, and in one with some only those bytes are looked at, last first.
  for (; p >= 15; p -= 16) {
    unsigned hits = dos::MatchesIn16<'(', ')', '\0'>(text + p - 15);
    while (hits != 0) {
      const int last = 31 - std::countl_zero(hits);
      const Index at = p - 15 + last;
      if (ends(text[at])) return at;
      hits &= ~(1u << last);
    }
  }
  for (; p >= 0; --p) {
    if (ends(text[p])) return p;
  }
  return -1;
}

// The bytes of a block that are white space other than the blank: a tab, LF, VT, FF or CR
// (bytes 9 to 13).
inline dos::Lanes16 WhiteControls(dos::Block16 block) { return dos::Between(block, '\t', '\r'); }

// Every white-space byte of window[from, to) made a blank, sixteen bytes a step: a white
// control byte is the only white space that changes.
void BlankWhiteSpace(char* window, Index from, Index to) {
  Index p = from;
  auto blankBlock = [window](Index at) {
    const dos::Block16 block = dos::Load16(window + at);
    const dos::Lanes16 controls = WhiteControls(block);
    if (!dos::Any(controls)) return;
    dos::Store16(window + at, dos::WithLanesSet(block, controls, ' '));
  };
  for (; p + 16 <= to; p += 16) blankBlock(p);
  if (p < to && to - from >= 16) {   // the last sixteen again, overlapping: a blank stays a blank
    blankBlock(to - 16);
    p = to;
  }
  for (; p < to; ++p) window[p] = IsWhiteSpace(window[p]) ? ' ' : window[p];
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

// The folded declaration and where the window's name token landed in it: written into a
// scratch buffer with room for "int " in front, so that the record's text is made once, in its
// final form and size.
struct FoldedDeclaration {
  static constexpr std::size_t kFront = 3;   // "int " replaces the leading blank
  char* buffer = nullptr;        // text begins at buffer + kFront
  std::size_t size = 0;          // behind one leading blank, ending in ";" (cut at a NUL)
  std::size_t namePosition = 0;  // index in the text of the window's name start
  bool heldNul = false;          // the text was cut at a NUL of the window
  char* Text() const { return buffer + kFront; }
  std::string_view View() const { return {Text(), size}; }
};

// The declaration text behind one leading blank, every run of white space folded to one
// blank, then ";". As in a zero-filled fixed field, the text ends at a NUL it holds.
// buffer has room for kFront + closeParen - start + 3 bytes.
FoldedDeclaration FoldDeclaration(const char* window, Index start, Index closeParen, Index nameStart, char* buffer) {
  FoldedDeclaration folded;
  folded.buffer = buffer;
  char* const text = folded.Text();
  char* out = text;
  *out++ = ' ';
  bool afterBlank = true;
  for (Index p = start; p <= closeParen;) {
    // Sixteen bytes a step: up to the first byte where folding does more than turn white space
    // into a blank (a NUL, white space behind white space or first after the leading blank, the
    // name's first byte), the block is final as stored; that byte is taken one at a time.
    if (closeParen + 1 - p >= 16) {
      const dos::Block16 block = dos::Load16(window + p);
      const dos::Lanes16 white = WhiteControls(block) | dos::Equal(block, ' ');
      const unsigned whites = dos::Bits(white);
      const unsigned nuls = dos::Bits(dos::Equal(block, '\0'));
      unsigned takenAlone = nuls | (whites & ((whites << 1) | (afterBlank ? 1u : 0u)));
      if (nameStart >= p && nameStart < p + 16) takenAlone |= 1u << (nameStart - p);
      // Stored whole: the room holds sixteen bytes more than the text written so far.
      dos::Store16(out, dos::WithLanesSet(block, white, ' '));
      const unsigned final = takenAlone == 0 ? 16u : static_cast<unsigned>(std::countr_zero(takenAlone));
      if (final > 0) {
        out += final;
        p += final;
        afterBlank = ((whites >> (final - 1)) & 1u) != 0;
        continue;
      }
    }
    const char c = window[p];
    if (c == '\0') {   // a NUL of the window ends it, the ";" too
      folded.heldNul = true;
      folded.size = static_cast<std::size_t>(out - text);
      return folded;
    }
    const bool white = IsWhiteSpace(c);
    if (white && afterBlank) {   // the rest of a run of white space is left out
      for (++p; p <= closeParen && IsWhiteSpace(window[p]); ++p) {}
      continue;
    }
    if (p == nameStart) folded.namePosition = static_cast<std::size_t>(out - text);
    *out++ = white ? ' ' : c;
    afterBlank = white;
    ++p;
  }
  *out++ = ';';
  folded.size = static_cast<std::size_t>(out - text);
  return folded;
}

// Where Locate name finds the name in the folded text. Without a NUL in the declaration and
// with the name token inside it, that search walks the same characters as the one in the
// window (folding only shortens runs of white space), so it ends at the same name start;
// otherwise the text is searched.
std::optional<std::size_t> NameInFolded(const FoldedDeclaration& folded, Index start, Index nameStart) {
  if (!folded.heldNul && start <= nameStart) return folded.namePosition;
  return LocateNameInPrototype(folded.View());
}

// The record's final text (from the folded one with its leading blank) and its name position;
// false to skip it.
bool FinishPrototype(const FoldedDeclaration& folded, std::optional<std::size_t> name, std::string& text,
                     std::size_t& namePosition) {
  if (!name) return false;
  if (*name == 1) {   // the name is the first token: the definition has no return type
    char* const front = folded.Text() + 1 - kImplicitReturnType.size();
    std::memcpy(front, kImplicitReturnType.data(), kImplicitReturnType.size());
    const std::string_view implicit(front, folded.size - 1 + kImplicitReturnType.size());
    name = LocateNameInPrototype(implicit);
    if (!name) return false;
    namePosition = *name;
    text.assign(implicit);
  } else {
    text.assign(folded.Text() + 1, folded.size - 1);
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
                                            std::vector<PrototypeRecord>& records,
                                            std::vector<std::string>* spareTexts) {
  Index closeParen = static_cast<Index>(brace);
  while (closeParen >= 0 && window[closeParen] != ')') --closeParen;
  if (closeParen < 0) return std::nullopt;   // the ")" was shifted out of the window

  std::optional<std::size_t> nameStart = LocateName(window, static_cast<std::size_t>(closeParen),
                                                    NameSearchBuffer::TextWindow);
  if (!nameStart) return std::nullopt;
  Index start = FindDeclarationStart(window, static_cast<Index>(*nameStart));

  // The folded text is never longer than the declaration and four bytes: most fit on the stack.
  constexpr std::size_t kOnStack = 4096;
  const std::size_t room = FoldedDeclaration::kFront + static_cast<std::size_t>(closeParen - start) + 3;
  char onStack[kOnStack];
  std::unique_ptr<char[]> onHeap;
  char* buffer = onStack;
  if (room > kOnStack) {
    onHeap = std::make_unique_for_overwrite<char[]>(room);
    buffer = onHeap.get();
  }
  const FoldedDeclaration folded =
      FoldDeclaration(window, start, closeParen, static_cast<Index>(*nameStart), buffer);
  std::optional<std::size_t> name = NameInFolded(folded, start, static_cast<Index>(*nameStart));
  PrototypeRecord& record = records.emplace_back();
  if (spareTexts != nullptr && !spareTexts->empty()) {
    record.text.swap(spareTexts->back());
    spareTexts->pop_back();
  }
  if (!FinishPrototype(folded, name, record.text, record.namePosition)) {
    records.pop_back();
    return std::nullopt;
  }
  record.modulePath = modulePath;

  // The window as the classic scanner leaves it: blanks for the declaration's white space, and
  // its text ending at the ")", where the scanner appends the next line.
  BlankWhiteSpace(window, start, closeParen);
  window[closeParen + 1] = '\0';
  return static_cast<std::size_t>(closeParen + 1);
}

}  // namespace vandrel::engine
