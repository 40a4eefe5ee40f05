// The accurate recognizer's single pass: a lexer that skips comments, literals and line
// splices, follows preprocessor lines and conditional groups, and keeps the tokens of the
// current top-level item; at each "{" at file scope the item goes to the declaration builder.
#include "engine/accurate_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "engine/accurate_tokens.h"
#include "platform/dos/byte_search.h"

namespace vandrel::engine {
namespace {

using accurate::Declaration;
using accurate::FileNames;
using accurate::Token;
using accurate::TokenKind;

// A warning's text as it is shown: its name in brackets at the end.
std::string WarningText(std::string_view name, std::string text) {
  text += " [";
  text += name;
  text += ']';
  return text;
}

// Byte classes of the lexer's dispatch.
enum ByteClass : std::uint8_t {
  kOther,        // a one-character punctuator
  kBlank,        // blank, tab, VT, FF, CR
  kNewline,
  kSlash,        // a comment or a punctuator
  kBackslash,    // a line splice or a punctuator
  kHash,         // a directive at the start of a line
  kDoubleQuote,
  kSingleQuote,
  kDigit,
  kDot,          // a number, "..." or a punctuator
  kIdentifier,   // letters, "_", "$" and bytes 0x80-0xFF
  kMinus,        // "->" or a punctuator
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> table{};
  for (int c : {' ', '\t', '\v', '\f', '\r'}) table[c] = kBlank;
  table['\n'] = kNewline;
  table['/'] = kSlash;
  table['\\'] = kBackslash;
  table['#'] = kHash;
  table['"'] = kDoubleQuote;
  table['\''] = kSingleQuote;
  for (int c = '0'; c <= '9'; ++c) table[c] = kDigit;
  table['.'] = kDot;
  table['-'] = kMinus;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = kIdentifier;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kIdentifier;
  for (int c : {'_', '$'}) table[c] = kIdentifier;
  for (int c = 0x80; c <= 0xFF; ++c) table[c] = kIdentifier;
  return table;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool IsIdentifierByte(char c) {
  std::uint8_t k = ClassOf(c);
  return k == kIdentifier || k == kDigit;
}

// An item that grows past this many tokens is garbage (no C declaration is that long); it is
// dropped so that memory and the builder's work stay bounded.
constexpr std::size_t kMaxItemTokens = 1u << 20;
// A conditional group keeps a copy of the item at its "#if" only up to this size, and groups
// nest only this deep; past either, the input is garbage and only the nesting is counted.
constexpr std::size_t kMaxSnapshotTokens = 1024;
constexpr std::size_t kMaxGroups = 1u << 14;
// Room for the tokens of a long declaration from the start, so that the item's table seldom grows.
constexpr std::size_t kTokensReserved = 256;

// One term of a condition: "defined(X)", "!(A)" stand alone; a bare expression "A" needs
// parentheses when it is joined with others.
struct ConditionTerm {
  std::string text;
  bool standsAlone;
};

// What a conditional group restores: the scan's structural state at one point.
struct Snapshot {
  int depth = 0;
  int parenDepth = 0;
  unsigned linkage = 0;
  bool body = false;
  bool initializer = false;
  std::size_t segmentStart = 0;
  long oldStyleHead = -1;
  long lastBraceGroup = -1;
  std::vector<Token> tokens;
};

struct Group {
  Snapshot atIf;                       // the state at the #if
  Snapshot firstEnd;                   // the state at the end of its first scanned branch
  bool haveFirstEnd = false;
  bool outerSkipped = false;           // the whole group lies in a skipped branch
  bool scanning = false;               // the current branch is scanned
  bool taken = false;                  // a branch that is always true was seen: the rest is skipped
  std::vector<ConditionTerm> earlier;  // negations of the earlier branches
  std::vector<ConditionTerm> current;  // this branch's own term (none: always true)
  // Branches that each end with a whole definition head ("int f(int a)" in one, "int f(a) int
  // a;" in the other) before the one "{" behind the group: one declaration each.
  std::vector<std::pair<Declaration, std::string>> heads;
};

// The pass: Run dispatches on each byte's class at file scope and makes tokens of the current
// item; inside braces and in skipped branches SkipBody runs instead and makes none. State:
//   - depth_ 0 is file scope; a "{" there is a body (the item went to the declaration
//     builder and was one), extern "C" (depth stays 0), or braces of a declaration (kept
//     as one token of the item);
//   - the item: tokens since the last ";" or body at file scope, several ";"-segments long
//     while they may be a K&R head and its parameter declarations;
//   - groups_: the open conditional groups, each with the state at its "#if" (restored at
//     "#elif" and "#else") and at the end of its first scanned branch (restored at "#endif").
// Records, conditions and warnings go to the result in source order.
class Scanner {
 public:
  Scanner(std::string_view text, AccurateScanResult& result) : text_(text), result_(result) {
    tokens_.reserve(kTokensReserved);
  }

  void Run();

 private:
  // Lexing.
  void SkipBody();
  void SkipBlockComment();
  void SkipLineComment();
  std::size_t LiteralEnd(std::size_t quote);
  void LexIdentifier();
  void LexNumber();
  void Emit(std::size_t begin, std::size_t end, TokenKind kind, char punctuator);

  // Directives and conditional groups.
  void Directive();
  std::size_t DirectiveLineEnd(std::size_t from, std::string* folded);
  void OpenGroup(std::string_view keyword, std::string_view argument);
  void NextBranch(std::string_view keyword, std::string_view argument);
  void CloseGroup();
  void EndBranch(Group& group);
  std::optional<std::size_t> DeclarationStart() const;
  bool StartBranch(Group& group, std::string_view keyword, std::string_view argument);
  void TakeSnapshot(Snapshot& snapshot) const;
  void Restore(const Snapshot& snapshot);
  std::string CurrentCondition() const;
  std::uint32_t CurrentConditionIndex();

  // Items at file scope.
  void OnToken(const Token& token);
  void OpenBraceAtFileScope();
  void CloseBraceAtFileScope();
  void EndSegment();
  void ResetItem();
  void Push(const Token& token);
  void AddRecord(Declaration& declaration, std::uint32_t condition);
  void Warn(std::uint32_t line, std::string_view name, std::string text);
  std::uint32_t InternCondition(std::string condition);

  std::string_view text_;
  AccurateScanResult& result_;

  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  bool lineStart_ = true;      // only blanks and comments since the last line feed
  bool gap_ = true;            // white space since the last token
  bool skipping_ = false;      // in a branch that is never compiled
  bool literalClosed_ = true;  // the last literal read ended with its quote

  int depth_ = 0;              // brace depth; 0 is file scope
  int parenDepth_ = 0;         // parentheses open in the current item
  unsigned linkage_ = 0;       // extern "C" { blocks open: their insides are file scope
  bool body_ = false;          // the brace group open at file scope is a function body
  bool initializer_ = false;   // "=" at parenthesis depth 0 in the current segment
  std::vector<Token> tokens_;  // the current item
  std::size_t segmentStart_ = 0;   // first token after the item's last ";"
  long oldStyleHead_ = -1;         // a segment that may head a K&R definition
  long lastBraceGroup_ = -1;       // a declaration begins after it

  std::vector<Group> groups_;
  // Heads of the group that just ended, waiting for its "{"; valid while the item has this size.
  std::vector<std::pair<Declaration, std::string>> pendingHeads_;
  std::size_t pendingSize_ = 0;
  std::size_t groupsTooDeep_ = 0;   // groups nested past kMaxGroups, only counted
  FileNames names_;
  std::unordered_map<std::string, std::uint32_t> conditionIndex_;
  // The interned CurrentCondition, kept from one record to the next: only a conditional
  // directive changes it, and each one sets this back to kNoConditionYet.
  static constexpr std::uint32_t kNoConditionYet = UINT32_MAX;
  std::uint32_t currentCondition_ = 0;
};

void Scanner::Run() {
  result_.records.clear();
  result_.warnings.clear();
  result_.conditions.assign(1, std::string());
  const char* s = text_.data();
  const std::size_t n = text_.size();
  while (pos_ < n) {
    if (depth_ > 0 || skipping_) {
      SkipBody();
      continue;
    }
    const char c = s[pos_];
    const char next = pos_ + 1 < n ? s[pos_ + 1] : '\0';
    switch (ClassOf(c)) {
      case kBlank:   // a run of blanks at once: each only makes a gap
        do {
          ++pos_;
        } while (pos_ < n && ClassOf(s[pos_]) == kBlank);
        gap_ = true;
        continue;
      case kNewline:
        ++pos_;
        ++line_;
        lineStart_ = gap_ = true;
        continue;
      case kSlash:   // "/*", "//" or a punctuator
        if (next == '*') {
          SkipBlockComment();
          continue;
        }
        if (next == '/') {
          SkipLineComment();
          continue;
        }
        Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);
        continue;
      case kBackslash:   // a line splice joins two lines as if they were one: no gap
        if (next == '\n') {
          pos_ += 2;
          ++line_;
          continue;
        }
        Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);
        continue;
      case kHash:
        if (lineStart_) {
          Directive();
          continue;
        }
        Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);
        continue;
      case kDoubleQuote:
        Emit(pos_, LiteralEnd(pos_), TokenKind::String, 0);
        continue;
      case kSingleQuote:
        Emit(pos_, LiteralEnd(pos_), TokenKind::Character, 0);
        continue;
      case kDigit:
        LexNumber();
        continue;
      case kDot:   // ".5", "..." or "."
        if (next >= '0' && next <= '9') {
          LexNumber();
        } else if (next == '.' && pos_ + 2 < n && s[pos_ + 2] == '.') {
          Emit(pos_, pos_ + 3, TokenKind::Punctuator, c);
        } else {
          Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);
        }
        continue;
      case kMinus:
        Emit(pos_, pos_ + (next == '>' ? 2 : 1), TokenKind::Punctuator, c);
        continue;
      case kIdentifier:
        LexIdentifier();
        continue;
      default:
        Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);
        continue;
    }
  }
}

// The bytes that end a run of plain bytes inside braces: the only ones SkipBody stops at. Line
// feeds are counted on the way, not stopped at.
constexpr std::array<bool, 256> MakeBodyStops() {
  std::array<bool, 256> table{};
  for (int c : {'/', '\\', '#', '"', '\'', '{', '}'}) table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kBodyStops = MakeBodyStops();

// Whether only blanks stand between the last line feed in front of at and at, when they stand
// behind from; otherwise what stood at from (startAtFrom).
bool LineStartAt(const char* s, std::size_t from, std::size_t at, bool startAtFrom) {
  for (std::size_t i = at; i > from; --i) {
    const char c = s[i - 1];
    if (c == '\n') return true;
    if (ClassOf(c) != kBlank) return false;
  }
  return startAtFrom;
}

// The first stop of kBodyStops at or behind p (or n), the line feeds on the way counted in
// lines; lastLineFeed is set behind the last of them, when there is one.
// Line feeds are about one in thirty bytes: clearing bits is cheaper than a library popcount.
inline std::uint32_t CountBits(unsigned mask) {
  std::uint32_t count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

inline std::size_t NextBodyStop(const char* s, std::size_t p, std::size_t n, std::uint32_t& lines,
                                std::size_t& lastLineFeed) {
  for (; p + dos::kSearchBlock <= n; p += dos::kSearchBlock) {
    const dos::Block16 block = dos::Load16(s + p);
    const unsigned stopMask = dos::Bits(dos::EqualToAny<'/', '\\', '#', '"', '\'', '{', '}'>(block));
    unsigned feeds = dos::Bits(dos::Equal(block, '\n'));
    if (stopMask != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(stopMask));
      feeds &= (1u << k) - 1;
      if (feeds != 0) {
        lines += CountBits(feeds);
        lastLineFeed = p + 32 - static_cast<unsigned>(__builtin_clz(feeds));
      }
      return p + k;
    }
    if (feeds != 0) {
      lines += CountBits(feeds);
      lastLineFeed = p + 32 - static_cast<unsigned>(__builtin_clz(feeds));
    }
  }
  for (; p < n && !kBodyStops[static_cast<unsigned char>(s[p])]; ++p) {
    if (s[p] == '\n') {
      ++lines;
      lastLineFeed = p + 1;
    }
  }
  return p;
}

// The first line feed, backslash, "/" or quote at or behind p (or n): what can end a
// directive's line or hide its end.
inline std::size_t NextDirectiveStop(const char* s, std::size_t p, std::size_t n) {
  return p + dos::FindFirstOf<'\n', '\\', '/', '"', '\''>(std::string_view(s + p, n - p));
}

// Inside braces and in skipped branches no token is kept: only braces, literals, comments and
// directives count, so this loop runs over the plain bytes between them (sixteen a step) and
// makes no tokens. lineStart_ here tells whether only blanks and comments stood in front of
// the position from on its line; at a stop it is worked out from there. It returns at file
// scope (or at the end of the text).
void Scanner::SkipBody() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_;
  std::size_t from = p;   // lineStart_ holds for this position
  while (true) {
    std::size_t lastLineFeed = 0;
    p = NextBodyStop(s, p, n, line_, lastLineFeed);
    if (lastLineFeed > from) {
      from = lastLineFeed;
      lineStart_ = true;
    }
    if (p >= n) break;
    const char c = s[p];
    const char next = p + 1 < n ? s[p + 1] : '\0';
    switch (c) {
      case '/':   // a comment keeps the line start
        if (next == '*' || next == '/') {
          lineStart_ = LineStartAt(s, from, p, lineStart_);
          pos_ = p;
          if (next == '*') SkipBlockComment(); else SkipLineComment();
          p = from = pos_;
          continue;
        }
        break;
      case '\\':
        if (next == '\n') {
          lineStart_ = LineStartAt(s, from, p, lineStart_);
          p += 2;
          from = p;
          ++line_;
          continue;
        }
        break;
      case '#':
        if (LineStartAt(s, from, p, lineStart_)) {
          pos_ = p;
          Directive();
          p = from = pos_;
          if (depth_ == 0 && !skipping_) {
            gap_ = true;
            return;
          }
          continue;
        }
        break;
      case '"':
        p = from = LiteralEnd(p);
        lineStart_ = false;
        continue;
      case '\'': {
        // A digit separator (1'000) is no literal: the run of word bytes in front of it
        // then begins with a digit.
        std::size_t word = p;
        while (word > 0 && IsIdentifierByte(s[word - 1])) --word;
        p = from = (word < p && ClassOf(s[word]) == kDigit) ? p + 1 : LiteralEnd(p);
        lineStart_ = false;
        continue;
      }
      default:   // a brace
        if (!skipping_) {
          if (c == '{') {
            ++depth_;
          } else if (--depth_ == 0) {
            pos_ = p + 1;
            lineStart_ = false;
            CloseBraceAtFileScope();
            gap_ = true;
            return;
          }
        }
        break;
    }
    lineStart_ = false;
    from = ++p;
  }
  lineStart_ = LineStartAt(s, from, p, lineStart_);
  pos_ = p;
}

// From "/*" to "*/" or the end of the text; its line feeds still count. Comments hold many
// "*" (one a line) and few "/": the loop looks for those, counting line feeds on the way.
void Scanner::SkipBlockComment() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_ + 2;
  std::uint32_t lines = 0;
  auto closes = [s, this](std::size_t slash) { return slash >= pos_ + 3 && s[slash - 1] == '*'; };
  for (; p + dos::kSearchBlock <= n; p += dos::kSearchBlock) {
    const dos::Block16 block = dos::Load16(s + p);
    unsigned slashes = dos::Bits(dos::Equal(block, '/'));
    const unsigned feeds = dos::Bits(dos::Equal(block, '\n'));
    for (; slashes != 0; slashes &= slashes - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(slashes));
      if (closes(p + k)) {
        line_ += lines + CountBits(feeds & ((1u << k) - 1));
        pos_ = p + k + 1;
        gap_ = true;
        return;
      }
    }
    lines += CountBits(feeds);
  }
  for (; p < n; ++p) {
    if (s[p] == '\n') {
      ++lines;
    } else if (s[p] == '/' && closes(p)) {
      line_ += lines;
      pos_ = p + 1;
      gap_ = true;
      return;
    }
  }
  line_ += lines;
  pos_ = n;
  gap_ = true;
}

// To the line feed that is not spliced (not consumed).
void Scanner::SkipLineComment() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_ + 2;
  while (p < n) {
    const void* lf = std::memchr(s + p, '\n', n - p);
    if (lf == nullptr) {
      p = n;
      break;
    }
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - s);
    if (s[at - 1] != '\\') {
      p = at;
      break;
    }
    ++line_;
    p = at + 1;
  }
  pos_ = p;
  gap_ = true;
}

// The end of the string or character literal whose quote stands at quote: behind the closing
// quote, or at the line feed that ends an unterminated one. Escapes and splices count.
std::size_t Scanner::LiteralEnd(std::size_t quote) {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  const char closing = s[quote];
  std::size_t p = quote + 1;
  literalClosed_ = false;
  while (p < n) {
    const char c = s[p];
    if (c == closing) {
      literalClosed_ = true;
      return p + 1;
    }
    if (c == '\n') return p;
    if (c == '\\' && p + 1 < n) {
      if (s[p + 1] == '\n') ++line_;
      p += 2;
      continue;
    }
    ++p;
  }
  return n;
}

void Scanner::LexIdentifier() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_ + 1;
  while (p < n && IsIdentifierByte(s[p])) ++p;
  // L"", u"", U"", u8"" and their character forms are one literal with their prefix.
  if (p < n && (s[p] == '"' || s[p] == '\'')) {
    std::string_view word(s + pos_, p - pos_);
    if (word == "L" || word == "u" || word == "U" || word == "u8") {
      Emit(pos_, LiteralEnd(p), s[p] == '"' ? TokenKind::String : TokenKind::Character, 0);
      return;
    }
  }
  Emit(pos_, p, TokenKind::Identifier, 0);
}

// A preprocessing number: digits, letters, "_", ".", exponent signs and C23 digit separators.
void Scanner::LexNumber() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_ + 1;
  while (p < n) {
    const char c = s[p];
    if ((c == '+' || c == '-') && (s[p - 1] == 'e' || s[p - 1] == 'E' || s[p - 1] == 'p' || s[p - 1] == 'P')) {
      ++p;
    } else if (c == '\'' && p + 1 < n && IsIdentifierByte(s[p + 1])) {
      p += 2;
    } else if (IsIdentifierByte(c) || c == '.') {
      ++p;
    } else {
      break;
    }
  }
  Emit(pos_, p, TokenKind::Number, 0);
}

void Scanner::Emit(std::size_t begin, std::size_t end, TokenKind kind, char punctuator) {
  pos_ = end;
  Token token{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), line_, kind, punctuator, gap_,
              (kind == TokenKind::String || kind == TokenKind::Character) && !literalClosed_};
  gap_ = false;
  lineStart_ = false;
  if (!skipping_) OnToken(token);
}

// ---------------------------------------------------------------------------------------------
// Directives

// The end of a directive's line (its line feed, not consumed), past splices, comments and
// literals. folded, when given, receives the text with comments as blanks, splices removed and
// white space folded to single blanks, without blanks at either end.
std::size_t Scanner::DirectiveLineEnd(std::size_t from, std::string* folded) {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = from;
  auto blank = [&] {
    if (folded != nullptr && !folded->empty() && folded->back() != ' ') folded->push_back(' ');
  };
  while (p < n) {
    if (folded == nullptr) p = NextDirectiveStop(s, p, n);   // no text wanted: to the next byte that matters
    if (p >= n) break;
    const char c = s[p];
    if (c == '\n') break;
    const char next = p + 1 < n ? s[p + 1] : '\0';
    if (c == '\\' && next == '\n') {
      p += 2;
      ++line_;
    } else if (c == '/' && next == '*') {
      std::size_t saved = pos_;
      pos_ = p;
      SkipBlockComment();
      p = pos_;
      pos_ = saved;
      blank();
    } else if (c == '/' && next == '/') {
      std::size_t saved = pos_;
      pos_ = p;
      SkipLineComment();
      p = pos_;
      pos_ = saved;
    } else if (c == '"' || c == '\'') {
      std::size_t end = LiteralEnd(p);
      if (folded != nullptr) folded->append(s + p, end - p);
      p = end;
    } else if (ClassOf(c) == kBlank) {
      blank();
      ++p;
    } else {
      if (folded != nullptr) folded->push_back(c);
      ++p;
    }
  }
  if (folded != nullptr && !folded->empty() && folded->back() == ' ') folded->pop_back();
  return p;
}

// At a "#" that begins a line: the directive's keyword, then the rest of its line. Every
// directive ends the item in front of it (unless it stands inside parentheses); the
// conditional ones open, switch and close groups.
void Scanner::Directive() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_ + 1;
  for (;;) {   // blanks, comments and splices between "#" and the keyword
    if (p < n && ClassOf(s[p]) == kBlank) {
      ++p;
    } else if (p + 1 < n && s[p] == '\\' && s[p + 1] == '\n') {
      p += 2;
      ++line_;
    } else if (p + 1 < n && s[p] == '/' && s[p + 1] == '*') {
      std::size_t saved = pos_;
      pos_ = p;
      SkipBlockComment();
      p = pos_;
      pos_ = saved;
    } else {
      break;
    }
  }
  std::size_t keywordStart = p;
  while (p < n && IsIdentifierByte(s[p])) ++p;
  std::string_view keyword(s + keywordStart, p - keywordStart);
  const bool conditional = keyword.size() >= 2 && (keyword.substr(0, 2) == "if" || keyword.substr(0, 2) == "el" ||
                                                   keyword == "endif");
  std::string argument;
  pos_ = DirectiveLineEnd(p, conditional ? &argument : nullptr);
  if (conditional) currentCondition_ = kNoConditionYet;
  gap_ = true;
  lineStart_ = false;
  if (!skipping_ && depth_ == 0 && parenDepth_ == 0 && !conditional) ResetItem();
  const bool opens = keyword == "if" || keyword == "ifdef" || keyword == "ifndef";
  if (groupsTooDeep_ > 0 || (opens && groups_.size() >= kMaxGroups)) {
    if (opens) ++groupsTooDeep_;
    if (keyword == "endif") --groupsTooDeep_;
    return;
  }
  if (opens) {
    OpenGroup(keyword, argument);
  } else if (keyword == "elif" || keyword == "else" || keyword == "elifdef" || keyword == "elifndef") {
    NextBranch(keyword, argument);
  } else if (keyword == "endif") {
    CloseGroup();
  }
}

// A branch's own term; false when the branch is never compiled ("#if 0").
bool Scanner::StartBranch(Group& group, std::string_view keyword, std::string_view argument) {
  group.current.clear();
  if (keyword == "else") return true;
  if (keyword == "ifdef" || keyword == "elifdef") {
    group.current.push_back({"defined(" + std::string(argument) + ")", true});
  } else if (keyword == "ifndef" || keyword == "elifndef") {
    group.current.push_back({"!defined(" + std::string(argument) + ")", true});
  } else if (argument == "0" || argument == "(0)" || argument == "false") {
    return false;
  } else if (argument == "1" || argument == "(1)" || argument == "true") {
    group.taken = true;   // the branches after it are never compiled
  } else {
    group.current.push_back({std::string(argument), false});
  }
  return true;
}

void Scanner::OpenGroup(std::string_view keyword, std::string_view argument) {
  Group& group = groups_.emplace_back();
  group.outerSkipped = skipping_;
  if (skipping_) return;
  pendingHeads_.clear();
  // A group inside a declaration ("static\n#ifdef X\ninline\n#endif\nint f(void)") goes on
  // with it; anywhere else the directive ends the item.
  if (depth_ == 0 && parenDepth_ == 0 && tokens_.empty()) ResetItem();
  TakeSnapshot(group.atIf);
  group.scanning = StartBranch(group, keyword, argument);
  skipping_ = !group.scanning;
}

// "#elif", "#else": the depth and the item go back to their state at the "#if"; the branch
// that ends is remembered when it was the first one scanned.
void Scanner::NextBranch(std::string_view keyword, std::string_view argument) {
  if (groups_.empty()) return;   // a stray branch: nothing to follow
  Group& group = groups_.back();
  if (group.outerSkipped) return;
  EndBranch(group);
  if (group.scanning && !group.haveFirstEnd) {
    TakeSnapshot(group.firstEnd);
    group.haveFirstEnd = true;
  }
  Restore(group.atIf);
  for (ConditionTerm& term : group.current) {
    group.earlier.push_back({term.text.rfind("defined(", 0) == 0 ? "!" + term.text : "!(" + term.text + ")", true});
  }
  group.current.clear();
  if (group.taken) {
    group.scanning = false;
  } else {
    group.scanning = StartBranch(group, keyword, argument);
  }
  skipping_ = !group.scanning;
}

// "#endif": the scan goes on from the end of the group's first scanned branch.
void Scanner::CloseGroup() {
  if (groups_.empty()) return;
  Group& group = groups_.back();
  const bool outerSkipped = group.outerSkipped;
  if (!outerSkipped) {
    EndBranch(group);
    if (group.haveFirstEnd) Restore(group.firstEnd);
    if (!group.heads.empty()) {
      pendingHeads_ = std::move(group.heads);
      pendingSize_ = tokens_.size();
    } else if (depth_ == 0 && parenDepth_ == 0 && group.atIf.depth == 0 && group.atIf.parenDepth == 0 &&
               tokens_.size() > group.atIf.tokens.size() &&
               std::equal(group.atIf.tokens.begin(), group.atIf.tokens.end(), tokens_.begin(),
                          [](const Token& a, const Token& b) { return a.begin == b.begin; })) {
      // Specifiers under a condition ("#ifdef _WIN32 __declspec(dllexport) #endif") are left
      // out: the declaration holds what every branch has.
      tokens_.resize(group.atIf.tokens.size());
      segmentStart_ = std::min(segmentStart_, tokens_.size());
      if (oldStyleHead_ >= static_cast<long>(tokens_.size())) oldStyleHead_ = -1;
      if (lastBraceGroup_ >= static_cast<long>(tokens_.size())) lastBraceGroup_ = -1;
    }
  }
  groups_.pop_back();
  skipping_ = outerSkipped;
}

// A scanned branch that ends at file scope with a whole definition head gives a head.
void Scanner::EndBranch(Group& group) {
  if (!group.scanning || depth_ != 0 || parenDepth_ != 0 || tokens_.size() <= group.atIf.tokens.size()) return;
  std::optional<std::size_t> start = DeclarationStart();
  if (!start) return;
  if (lastBraceGroup_ >= static_cast<long>(segmentStart_)) return;
  Declaration head = accurate::BuildDeclaration(text_, tokens_.data() + *start, tokens_.size() - *start, names_);
  if (head.kind == Declaration::Kind::Definition) group.heads.emplace_back(std::move(head), CurrentCondition());
}

void Scanner::TakeSnapshot(Snapshot& snapshot) const {
  snapshot.depth = depth_;
  snapshot.parenDepth = parenDepth_;
  snapshot.linkage = linkage_;
  snapshot.body = body_;
  snapshot.initializer = initializer_;
  snapshot.segmentStart = segmentStart_;
  snapshot.oldStyleHead = oldStyleHead_;
  snapshot.lastBraceGroup = lastBraceGroup_;
  if (tokens_.size() <= kMaxSnapshotTokens) {
    snapshot.tokens = tokens_;
  } else {   // the item is dropped whole: indices into it go with it
    snapshot.tokens.clear();
    snapshot.segmentStart = 0;
    snapshot.oldStyleHead = -1;
    snapshot.lastBraceGroup = -1;
  }
}

void Scanner::Restore(const Snapshot& snapshot) {
  depth_ = snapshot.depth;
  parenDepth_ = snapshot.parenDepth;
  linkage_ = snapshot.linkage;
  body_ = snapshot.body;
  initializer_ = snapshot.initializer;
  segmentStart_ = snapshot.segmentStart;
  oldStyleHead_ = snapshot.oldStyleHead;
  lastBraceGroup_ = snapshot.lastBraceGroup;
  tokens_ = snapshot.tokens;
}

// The conjunction of the branches that lead here.
std::string Scanner::CurrentCondition() const {
  std::vector<const ConditionTerm*> terms;
  for (const Group& group : groups_) {
    for (const ConditionTerm& term : group.earlier) terms.push_back(&term);
    for (const ConditionTerm& term : group.current) terms.push_back(&term);
  }
  if (terms.size() == 1) return terms.front()->text;
  std::string condition;
  for (const ConditionTerm* term : terms) {
    if (!condition.empty()) condition += " && ";
    condition += term->standsAlone ? term->text : "(" + term->text + ")";
  }
  return condition;
}

// ---------------------------------------------------------------------------------------------
// Items at file scope

void Scanner::OnToken(const Token& token) {
  if (depth_ > 0) {   // inside braces only their nesting counts
    if (token.punctuator == '{') {
      ++depth_;
    } else if (token.punctuator == '}') {
      if (--depth_ == 0) CloseBraceAtFileScope();
    }
    return;
  }
  switch (token.punctuator) {
    case '{':
      OpenBraceAtFileScope();
      return;
    case '}':   // the end of an extern "C" block, or a stray brace
      if (linkage_ > 0) --linkage_;
      ResetItem();
      return;
    case '(':
      ++parenDepth_;
      break;
    case ')':
      if (parenDepth_ > 0) --parenDepth_;
      break;
    case ';':
      if (parenDepth_ == 0) {
        EndSegment();
        return;
      }
      break;
    case '=':
      if (parenDepth_ == 0 && token.end - token.begin == 1) initializer_ = true;
      break;
    default:
      break;
  }
  Push(token);
}

void Scanner::Push(const Token& token) {
  if (tokens_.size() >= kMaxItemTokens) ResetItem();
  tokens_.push_back(token);
}

void Scanner::ResetItem() {
  pendingHeads_.clear();
  tokens_.clear();
  segmentStart_ = 0;
  oldStyleHead_ = -1;
  lastBraceGroup_ = -1;
  parenDepth_ = 0;
  initializer_ = false;
}

// A ";" at file scope ends a segment. It ends the item too, unless the segment may head a K&R
// definition or declare its parameters.
void Scanner::EndSegment() {
  const Token* segment = tokens_.data() + segmentStart_;
  const std::size_t count = tokens_.size() - segmentStart_;
  Token semicolon{static_cast<std::uint32_t>(pos_ - 1), static_cast<std::uint32_t>(pos_), line_,
                  TokenKind::Punctuator, ';', false};
  if (oldStyleHead_ >= 0 && !initializer_ && accurate::MayDeclareOldStyleParameters(text_, segment, count)) {
    tokens_.push_back(semicolon);
    segmentStart_ = tokens_.size();
    return;
  }
  if (count > 0 && TextOf(text_, segment[0]) == "typedef") accurate::CollectTypedef(text_, segment, count, names_);
  if (!initializer_ && accurate::MayBeginOldStyleDefinition(text_, segment, count)) {
    tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(segmentStart_));
    tokens_.push_back(semicolon);
    oldStyleHead_ = 0;
    lastBraceGroup_ = -1;
    segmentStart_ = tokens_.size();
    return;
  }
  ResetItem();
}

// A "{" at file scope: a function body, an extern "C" block, or the braces of a declaration.
void Scanner::OpenBraceAtFileScope() {
  depth_ = 1;
  body_ = false;
  if (parenDepth_ > 0 || initializer_) return;   // a compound literal or an initializer
  const std::size_t segmentCount = tokens_.size() - segmentStart_;
  if (segmentCount >= 2 && tokens_.back().kind == TokenKind::String &&
      TextOf(text_, tokens_[tokens_.size() - 2]) == "extern") {
    depth_ = 0;   // extern "C" {: what it holds stands at file scope
    ++linkage_;
    ResetItem();
    return;
  }
  if (!pendingHeads_.empty() && pendingSize_ == tokens_.size()) {   // one declaration per branch
    for (auto& [head, condition] : pendingHeads_) {
      AddRecord(head, InternCondition(condition));
    }
    pendingHeads_.clear();
    body_ = true;
    ResetItem();
    return;
  }
  std::optional<std::size_t> start = DeclarationStart();
  if (!start) return;
  const bool afterParenthesis = !tokens_.empty() && accurate::IsPunctuator(tokens_.back(), ')');
  if (*start < tokens_.size()) {
    Declaration declaration = accurate::BuildDeclaration(text_, tokens_.data() + *start, tokens_.size() - *start, names_);
    if (declaration.kind == Declaration::Kind::Definition && lastBraceGroup_ >= static_cast<long>(segmentStart_)) {
      // "struct s { ... } f(void) {": the return type is defined in front of the name, and a
      // declaration of its own would define it again. Only the part behind the braces was
      // looked at, so that an item of many brace groups is still looked at once.
      declaration.kind = Declaration::Kind::Refused;
      declaration.line = tokens_[segmentStart_].line;
      declaration.notes.assign(1, {warning::kDefinedReturnType,
                                    "the return type is defined in front of the name: left out"});
    }
    switch (declaration.kind) {
      case Declaration::Kind::Definition:
        AddRecord(declaration, CurrentConditionIndex());
        body_ = true;
        break;
      case Declaration::Kind::Refused:
        for (accurate::Note& note : declaration.notes) Warn(declaration.line, note.name, std::move(note.text));
        body_ = true;
        break;
      case Declaration::Kind::NotDefinition:
        body_ = afterParenthesis || segmentCount == 0;
        break;
    }
  }
  if (body_) ResetItem();
}

// Where the declaration in front of a "{" would begin: behind the item's last ";" (or at the
// head of a K&R definition) and behind the braces of a struct; nullopt when nothing stands there.
std::optional<std::size_t> Scanner::DeclarationStart() const {
  std::size_t start = segmentStart_;
  if (tokens_.size() == segmentStart_) {
    if (oldStyleHead_ < 0) return std::nullopt;
    start = static_cast<std::size_t>(oldStyleHead_);
  } else if (lastBraceGroup_ >= static_cast<long>(start)) {
    start = static_cast<std::size_t>(lastBraceGroup_) + 1;
  }
  return start;
}

// The "}" that returns to file scope: a body ends its item; other braces stay in it as one token.
void Scanner::CloseBraceAtFileScope() {
  if (body_) {
    ResetItem();
    return;
  }
  Token group{static_cast<std::uint32_t>(pos_ - 1), static_cast<std::uint32_t>(pos_), line_,
              TokenKind::BraceGroup, '{', true};
  Push(group);
  lastBraceGroup_ = static_cast<long>(tokens_.size()) - 1;
}

std::uint32_t Scanner::CurrentConditionIndex() {
  if (currentCondition_ == kNoConditionYet) {
    currentCondition_ = groups_.empty() ? 0 : InternCondition(CurrentCondition());
  }
  return currentCondition_;
}

std::uint32_t Scanner::InternCondition(std::string condition) {
  if (condition.empty()) return 0;
  auto [at, added] = conditionIndex_.try_emplace(condition, static_cast<std::uint32_t>(result_.conditions.size()));
  if (added) result_.conditions.push_back(std::move(condition));
  return at->second;
}

void Scanner::AddRecord(Declaration& declaration, std::uint32_t condition) {
  for (accurate::Note& note : declaration.notes) Warn(declaration.line, note.name, std::move(note.text));
  PrototypeRecord& record = result_.records.emplace_back();   // the run keeps the module path per entry
  record.text = std::move(declaration.text);
  record.namePosition = declaration.namePosition;
  record.line = declaration.line;
  record.condition = condition;
}

void Scanner::Warn(std::uint32_t line, std::string_view name, std::string text) {
  result_.warnings.push_back({line, WarningText(name, std::move(text)), name});
}

}  // namespace

void ScanAccurately(std::string_view text, const std::string& modulePath, AccurateScanResult& result) {
  if (text.size() >= UINT32_MAX) {   // token positions are 32-bit
    result = {};
    result.conditions.assign(1, std::string());
    result.warnings.push_back({1, WarningText(warning::kFileTooLarge, "the file is too large to be scanned"),
                               warning::kFileTooLarge});
    return;
  }
  (void)modulePath;
  Scanner(text, result).Run();
}

}  // namespace vandrel::engine
