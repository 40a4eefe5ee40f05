// The accurate recognizer's single pass: a lexer that skips comments, literals and line
// splices, follows preprocessor lines and conditional groups, and keeps the tokens of the
// current top-level item; at each "{" at file scope the item goes to the declaration builder.
#include "engine/accurate_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/accurate_tokens.h"
#include "engine/character_classes.h"
#include "engine/condition_tree.h"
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
  kBlank,        // white space but the line feed: blank, tab, VT, FF, CR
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
  kDigraph,      // "<", "%", ":": a digraph ("<%" is "{") or a punctuator
};

// White space, digits and word bytes are the engine's own classes. Words take the bytes
// 0x80-0xFF too, which the classic rules do not: compilers read UTF-8 names.
constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    if (IsWhiteSpace(byte)) table[c] = kBlank;
    if (IsDigit(byte)) table[c] = kDigit;
    else if (IsWordByte(byte) || c >= 0x80) table[c] = kIdentifier;
  }
  table['\n'] = kNewline;
  table['/'] = kSlash;
  table['\\'] = kBackslash;
  table['#'] = kHash;
  table['"'] = kDoubleQuote;
  table['\''] = kSingleQuote;
  table['.'] = kDot;
  table['-'] = kMinus;
  for (int c : {'<', '%', ':'}) table[c] = kDigraph;
  return table;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// What the digraph of these two characters stands for, or 0.
inline char DigraphAt(char c, char next) {
  if (c == '<') return next == '%' ? '{' : next == ':' ? '[' : 0;
  if (c == '%') return next == '>' ? '}' : next == ':' ? '#' : 0;
  if (c == ':') return next == '>' ? ']' : 0;
  return 0;
}

inline std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

// The bytes of a word (the classes kIdentifier and kDigit) in a table of their own: the loop
// over a word's bytes is the scanner's hottest, and one load and test is cheaper than two
// compares of the class.
constexpr std::array<bool, 256> MakeIdentifierBytes() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = kClasses[c] == kIdentifier || kClasses[c] == kDigit;
  return table;
}
constexpr std::array<bool, 256> kIdentifierBytes = MakeIdentifierBytes();
inline bool IsIdentifierByte(char c) { return kIdentifierBytes[static_cast<unsigned char>(c)]; }

// An item that grows past this many tokens is garbage (no C declaration is that long); it is
// dropped so that memory and the builder's work stay bounded.
constexpr std::size_t kMaxItemTokens = 1u << 20;
// A conditional group keeps a copy of the item at its "#if" only up to this size, and groups
// nest only this deep; past either, the input is garbage and only the nesting is counted.
constexpr std::size_t kMaxSnapshotTokens = 1024;
constexpr std::size_t kMaxGroups = 1u << 14;
// Room for the tokens of a long declaration from the start, so that the item's table seldom grows.
constexpr std::size_t kTokensReserved = 256;

// How the brace depth goes on behind a group whose branches leave it differently. Every
// configuration of valid C balances its braces, so the scan looks for a reading that does: first
// the branches that end as their group began (or, in a group without #else, none of them) for
// the groups inside braces, then the first branch scanned of every group.
enum class Reading : std::uint8_t { Balanced, FirstBranch };

// What a conditional group restores: the scan's structural state at one point.
struct Snapshot {
  int depth = 0;
  int parenDepth = 0;
  unsigned linkage = 0;
  unsigned strays = 0;
  bool body = false;
  bool initializer = false;
  std::size_t segmentStart = 0;
  long oldStyleHead = -1;
  long lastBraceGroup = -1;
  std::vector<Token> tokens;
};

// A head that a branch ends with, waiting for the "{" behind its group.
struct BranchHead {
  Declaration declaration;
  std::uint32_t branch;    // where it is written
  std::uint32_t ordinal;   // which of its group's written branches
};

// What one branch of a group put in front of a declaration that goes on behind the group
// ("#ifdef CALC" / "unsigned char" / "#else" / "static unsigned char" / "#endif" / "f(short s) {").
struct BranchPrefix {
  std::vector<Token> tokens;
  std::uint32_t branch;
  std::uint32_t ordinal;
};

struct Group {
  Snapshot atIf;                       // the state at the #if
  Snapshot firstEnd;                   // the end of the first branch scanned, when others follow
  Snapshot balancedEnd;                // the end of a later one that ends as the group began
  bool haveFirstEnd = false;
  bool firstBalanced = false;          // the first branch scanned ends as the group began
  bool haveBalancedEnd = false;
  int firstOrdinal = -1;               // which written branch the first scanned is (-1: none)
  bool outerSkipped = false;           // the whole group lies in a skipped branch
  bool scanning = false;               // the current branch is scanned
  bool taken = false;                  // a branch that is always true was seen: the rest is skipped
  bool complete = false;               // an #else (or a branch always true) ends its chain
  bool uneven = false;                 // a branch ends at another brace depth than the group began
  bool error = false;                  // the current branch holds #error: no configuration compiles it
  std::uint32_t line = 0;              // of the #if
  std::uint32_t parent = 0;            // the branch the group stands in (0: file scope)
  std::uint32_t current = 0;           // the written branch being scanned (0: none, or always true)
  std::uint32_t last = 0;              // the last branch written (0: none yet)
  std::uint32_t written = 0;           // how many branches are written
  // Records that stand in one of its written branches directly: (ordinal of the branch, record).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> direct;
  // Branches that each end with a whole definition head ("int f(int a)" in one, "int f(a) int
  // a;" in the other) before the one "{" behind the group: one declaration each.
  std::vector<BranchHead> heads;
  std::vector<BranchPrefix> prefixes;   // branches that each add only the front of a head
};

// What a record declares.
enum class RecordKind : std::uint8_t { Function, Variable };

// What follows the end of a branch: another branch of its group, or the group's "#endif".
enum class BranchEnd : std::uint8_t { NextFollows, GroupCloses };

// Where the scan inside braces or a skipped branch stands: at p, and from, the position that
// lineStart_ holds for.
struct BodyCursor {
  std::size_t p;
  std::size_t from;
};

// What a stop inside braces or a skipped branch turned out to be.
enum class BodyStep : std::uint8_t {
  PlainByte,     // nothing begins there: the scan goes on behind the byte
  Passed,        // what began there was passed: the scan goes on at the cursor
  AtFileScope,   // the scan is back at file scope, at pos_
};

// Where an include guard around the whole file stands in the scan: "#ifndef X" as the first
// directive of the file, "#define X" before any token, and nothing after its "#endif".
enum class GuardState : std::uint8_t { Looking, Opened, Inside, Closed, None };

// The pass: Run dispatches on each byte's class at file scope and makes tokens of the current
// item; inside braces and in skipped branches SkipBody runs instead and makes none. State:
//   - depth_ 0 is file scope; a "{" there is a body (the item went to the declaration
//     builder and was one), extern "C" (depth stays 0), or braces of a declaration (kept
//     as one token of the item);
//   - the item: tokens since the last ";" or body at file scope, several ";"-segments long
//     while they may be a K&R head and its parameter declarations;
//   - groups_: the open conditional groups, each with the state at its "#if" (restored at
//     "#elif" and "#else") and at the end of the branch chosen by the reading (restored at
//     "#endif"); node_ is the innermost branch written, which the records take.
// Records, condition branches and warnings go to the result in source order.
class Scanner {
 public:
  // columnZeroFrom: where a body that the braces never close opened, in a text that no reading
  // balances; behind it a line that starts with a definition head is taken as file scope.
  Scanner(std::string_view text, AccurateScanResult& result, Reading reading,
          std::size_t columnZeroFrom = std::string_view::npos)
      : text_(text), result_(result), reading_(reading), columnZeroFrom_(columnZeroFrom) {
    tokens_.reserve(kTokensReserved);
  }
  // Parameter names that are C++ keywords are left out of the declarations.
  Scanner& ForCxx(bool on) {
    names_.withoutCxxKeywordNames = on;
    return *this;
  }
  // The file's variables are declared too.
  Scanner& WithVariables(bool on) {
    variables_ = on;
    return *this;
  }
  // Each record takes the comment that ends on the line before its first line.
  Scanner& WithComments(bool on) {
    comments_ = on;
    return *this;
  }

  void Run();

  // Whether the braces did not balance: a body left open at the end, or a "}" with no "{".
  bool Astray() const { return depth_ > 0 || strays_ > 0; }
  bool LeftOpen() const { return depth_ > 0; }
  std::size_t LastBodyOpened() const { return lastBodyOpened_; }
  std::uint32_t FirstStrayLine() const { return firstStrayLine_; }

 private:
  // Lexing.
  void LexAtFileScope();
  void LexSlash(char next);
  void LexDot(char next);
  void LexDigraph(char c, char next);
  void FinishScan();
  void SkipBody();
  std::size_t BodyRunLimit(std::size_t p) const;
  void ToNextBodyStop(BodyCursor& at, std::size_t limit);
  BodyStep TakeBodyStop(BodyCursor& at);
  std::size_t QuoteEndInBody(std::size_t quote);
  BodyStep DirectiveInBody(BodyCursor& at, std::size_t hash);
  BodyStep TakePercentInBody(BodyCursor& at, char next);
  BodyStep TakeBraceInBody(char brace, std::size_t end);
  void SkipBlockComment();
  void SkipLineComment();
  std::size_t LiteralEnd(std::size_t quote, bool acrossLines = false);
  std::size_t StringEnd(std::size_t quote) { return LiteralEnd(quote, !skipping_); }
  std::size_t StringEndOnLaterLine(std::size_t lineEnd);
  void LexIdentifier();
  void LexNumber();
  // line: where the token begins, when that is not the current line.
  void Emit(std::size_t begin, std::size_t end, TokenKind kind, char punctuator, std::uint32_t line = 0);

  // Directives and conditional groups.
  void Directive();
  // The directive whose "#" (or "%:") ends at: read to its line's end; true where the scan
  // stands at file scope then, so that the item before it is done (the caller returns).
  bool TakeDirective(std::size_t at);
  std::size_t DirectiveLineEnd(std::size_t from, std::string* folded);
  void OpenGroup(std::string_view keyword, std::string_view argument);
  void NextBranch(std::string_view keyword, std::string_view argument);
  void CloseGroup();
  void EndBranch(Group& group);
  void NoteBranchEnd(Group& group, BranchEnd end);
  bool EndsAsBegun(const Group& group) const;
  void GoOnBehind(Group& group);
  std::optional<std::size_t> DeclarationStart() const;
  bool OpensTypeBody() const;
  bool DeclareByTag(Declaration& declaration) const;
  bool StartBranch(Group& group, std::string_view keyword, std::string_view argument);
  std::uint32_t AddBranch(Group& group, std::string directive);
  void MergeEveryBranchsRecords(const Group& group);
  void FollowGuard(std::string_view keyword, std::string_view argument);
  void DropGuard();
  void TakeSnapshot(Snapshot& snapshot) const;
  void Restore(const Snapshot& snapshot);

  // The braces that do not balance.
  bool AtColumnZeroDefinition(std::size_t p) const;
  void ResumeAtFileScope(std::size_t p);
  void WarnAstray();

  // Items at file scope.
  void OnToken(const Token& token);
  void OpenBraceAtFileScope();
  bool DeclareInFrontOfBraces(std::size_t start, std::size_t segmentCount);
  void DeclareDefinedReturnType(Declaration& declaration) const;
  void CloseBraceAtFileScope();
  void EndSegment();
  void ResetItem();
  void Push(const Token& token);
  void AddHeads();
  bool AddBranchHeads();
  void AddRecord(Declaration& declaration, std::uint32_t branch, RecordKind kind = RecordKind::Function);
  void AddVariable(Declaration& declaration, std::uint32_t branch);
  void AddPendingVariables();
  void NoteComment(std::size_t start, std::uint32_t line, bool atLineStart, bool lineComment);
  void Warn(std::uint32_t line, std::string_view name, std::string text);
  void WarnUnclosedParenthesis();
  bool CountUnknownTypes(std::uint32_t parameters);
  void SummarizeUnknownTypes();
  // The file's own types, for a header that other files include.
  void NoteTypedef(const Token* segment, std::size_t count);
  void NoteDefinedTag();

  std::string_view text_;
  AccurateScanResult& result_;
  const Reading reading_;

  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  bool lineStart_ = true;      // only blanks and comments since the last line feed
  bool gap_ = true;            // white space since the last token
  bool skipping_ = false;      // in a branch that is never compiled
  bool literalClosed_ = true;  // the last literal read ended with its quote
  bool digraphs_ = false;      // a digraph was met at file scope: bodies look for them too

  int depth_ = 0;              // brace depth; 0 is file scope
  int parenDepth_ = 0;         // parentheses open in the current item
  unsigned linkage_ = 0;       // extern "C" { blocks open: their insides are file scope
  unsigned strays_ = 0;        // "}" at file scope that closed nothing
  bool body_ = false;          // the brace group open at file scope is a function body
  bool initializer_ = false;   // "=" at parenthesis depth 0 in the current segment
  std::vector<Token> tokens_;  // the current item
  std::size_t segmentStart_ = 0;   // first token after the item's last ";"
  long oldStyleHead_ = -1;         // a segment that may head a K&R definition
  long lastBraceGroup_ = -1;       // a declaration begins after it

  std::vector<Group> groups_;
  std::uint32_t node_ = 0;          // the innermost written branch the scan is in (0: file scope)
  // Heads of the group that just ended, waiting for its "{"; valid while the item has this size.
  std::vector<BranchHead> pendingHeads_;
  std::size_t pendingSize_ = 0;
  std::uint32_t pendingParent_ = 0;     // where the group of the heads stands
  std::uint32_t pendingWritten_ = 0;    // its written branches, when its chain is complete; else 0
  // The fronts of a head that the branches of the group that just ended give, each to be joined
  // with what the item holds at the "{" (at pendingBase_ of it, where the group stood).
  std::vector<BranchPrefix> pendingPrefixes_;
  std::size_t pendingBase_ = 0;
  bool pendingInside_ = false;          // the fronts stand inside the head's parentheses
  std::size_t groupsTooDeep_ = 0;   // groups nested past kMaxGroups, only counted
  bool recordsDropped_ = false;     // some records were merged into one: compact them at the end
  FileNames names_;
  bool variables_ = false;
  bool comments_ = false;
  // The last comment at file scope that began its line: a block, or a run of "//" lines.
  struct Comment {
    std::size_t begin = 0, end = 0;
    std::uint32_t endLine = 0;
    bool lineComment = false;
    bool open = false;   // nothing but blank space behind it so far
  } comment_;
  // The comment that ends on the line before the first token of that line, which it documents.
  struct Documented {
    std::string_view comment;
    std::uint32_t line = 0;   // of the token; 0: none
  } documented_;
  // Variables of segments kept as the parameter declarations of a K&R head: declared unless a
  // body follows.
  std::vector<std::pair<Declaration, std::uint32_t>> pendingVariables_;
  std::unordered_set<std::string_view> typedefsNoted_;   // names_.typedefs that result_.types holds
  // The balanced reading's configuration: whether the first branch of a test was followed.
  std::unordered_map<std::string, bool> choices_;
  // The warnings about K&R parameters of unknown types: one a file (CountUnknownTypes).
  std::size_t unknownTypeDefinitions_ = 0;
  std::size_t unknownTypeParameters_ = 0;   // of the definitions after the first
  std::size_t unknownTypeWarning_ = 0;

  GuardState guard_ = GuardState::Looking;
  std::string guardName_;
  std::uint32_t guardBranch_ = 0;

  // Where the braces went astray: the body open at file scope, and the first group since then
  // whose branches end at different depths.
  std::size_t lastBodyOpened_ = 0;
  std::uint32_t bodyLine_ = 0;
  std::uint32_t unevenGroupLine_ = 0;
  std::uint32_t firstStrayLine_ = 0;
  std::size_t columnZeroFrom_;
};

void Scanner::Run() {
  result_.records.clear();
  result_.warnings.clear();
  result_.types.clear();
  result_.conditions.assign(1, ConditionBranch());
  const std::size_t n = text_.size();
  while (pos_ < n) {
    if (depth_ > 0 || skipping_) {
      SkipBody();
    } else {
      LexAtFileScope();
    }
  }
  FinishScan();
}

// One step at file scope, by the class of the byte at pos_: a run of blanks, a line end, a
// comment, a splice, a directive, or a token of the item.
void Scanner::LexAtFileScope() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  const char c = s[pos_];
  const char next = pos_ + 1 < n ? s[pos_ + 1] : '\0';
  switch (ClassOf(c)) {
    case kBlank:   // a run of blanks at once: each only makes a gap
      do {
        ++pos_;
      } while (pos_ < n && ClassOf(s[pos_]) == kBlank);
      gap_ = true;
      return;
    case kNewline:
      ++pos_;
      ++line_;
      lineStart_ = gap_ = true;
      return;
    case kSlash:
      LexSlash(next);
      return;
    case kBackslash:   // a line splice joins two lines as if they were one: no gap
      if (next != '\n') break;
      pos_ += 2;
      ++line_;
      return;
    case kHash:
      if (!lineStart_) break;
      Directive();
      return;
    case kDoubleQuote: {
      const std::uint32_t line = line_;
      Emit(pos_, StringEnd(pos_), TokenKind::String, 0, line);
      return;
    }
    case kSingleQuote:
      Emit(pos_, LiteralEnd(pos_), TokenKind::Character, 0);
      return;
    case kDigit:
      LexNumber();
      return;
    case kDot:
      LexDot(next);
      return;
    case kMinus:   // "->" or "-"
      Emit(pos_, pos_ + (next == '>' ? 2 : 1), TokenKind::Punctuator, c);
      return;
    case kIdentifier:
      LexIdentifier();
      return;
    case kDigraph:
      LexDigraph(c, next);
      return;
    default:
      break;
  }
  Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);   // a punctuator of one character
}

// "/*", "//" or the punctuator "/".
void Scanner::LexSlash(char next) {
  if (next != '*' && next != '/') {
    Emit(pos_, pos_ + 1, TokenKind::Punctuator, '/');
    return;
  }
  const std::size_t start = pos_;
  const std::uint32_t line = line_;
  const bool atLineStart = lineStart_;
  if (next == '*') SkipBlockComment(); else SkipLineComment();
  if (comments_) NoteComment(start, line, atLineStart, next == '/');
}

// ".5", "..." or ".".
void Scanner::LexDot(char next) {
  if (IsDigit(next)) {
    LexNumber();
  } else if (next == '.' && pos_ + 2 < text_.size() && text_[pos_ + 2] == '.') {
    Emit(pos_, pos_ + 3, TokenKind::Punctuator, '.');
  } else {
    Emit(pos_, pos_ + 1, TokenKind::Punctuator, '.');
  }
}

// "<", "%" or ":" at pos_: a digraph ("<%" is "{", "<:" is "[", "%:" is "#"...) or a punctuator.
void Scanner::LexDigraph(char c, char next) {
  const char digraph = DigraphAt(c, next);
  if (digraph == 0) {
    Emit(pos_, pos_ + 1, TokenKind::Punctuator, c);
    return;
  }
  digraphs_ = true;
  if (digraph == '#' && lineStart_) {
    ++pos_;
    Directive();
  } else {
    Emit(pos_, pos_ + 2, TokenKind::Punctuator, digraph);
  }
}

// At the end of the text: the include guard's branch taken for file scope, the records merged
// away dropped, and the warnings that only the whole text shows.
void Scanner::FinishScan() {
  if (guard_ == GuardState::Closed) DropGuard();
  if (recordsDropped_) std::erase_if(result_.records, [](const PrototypeRecord& record) { return record.text.empty(); });
  if (columnZeroFrom_ != std::string_view::npos && depth_ > 0) WarnAstray();
  if (parenDepth_ > 0 && !skipping_) WarnUnclosedParenthesis();
  SummarizeUnknownTypes();
}

// At the end of the text, inside parentheses: everything from the "(" that was never closed
// went into one item, and no definition behind it was found.
void Scanner::WarnUnclosedParenthesis() {
  std::uint32_t line = 0;
  int depth = 0;
  for (const Token& token : tokens_) {
    if (accurate::IsPunctuator(token, '(') && depth++ == 0) line = token.line;
    if (accurate::IsPunctuator(token, ')') && depth > 0) --depth;
  }
  if (depth > 0) {
    Warn(line, warning::kUnclosedParenthesis, "a '(' that is never closed: nothing behind it is declared");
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

// Line feeds are about one in thirty bytes: clearing bits is cheaper than a library popcount.
inline std::uint32_t CountBits(unsigned mask) {
  std::uint32_t count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// Which bytes end a run of plain bytes in a body: with digraphs "%" too ("<%", "%>", "%:"), in
// a file that has used one.
enum class BodyStops : std::uint8_t { Plain, WithDigraphs };

// The first stop of kBodyStops at or behind p (or n), the line feeds on the way counted in
// lines; lastLineFeed is set behind the last of them, when there is one.
template <BodyStops kStops>
inline std::size_t NextBodyStop(const char* s, std::size_t p, std::size_t n, std::uint32_t& lines,
                                std::size_t& lastLineFeed) {
  constexpr bool kDigraphs = kStops == BodyStops::WithDigraphs;
  for (; p + dos::kSearchBlock <= n; p += dos::kSearchBlock) {
    const dos::Block16 block = dos::Load16(s + p);
    const unsigned stopMask =
        kDigraphs ? dos::Bits(dos::EqualToAny<'/', '\\', '#', '"', '\'', '{', '}', '%'>(block))
                  : dos::Bits(dos::EqualToAny<'/', '\\', '#', '"', '\'', '{', '}'>(block));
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
  for (; p < n && !kBodyStops[static_cast<unsigned char>(s[p])] && (!kDigraphs || s[p] != '%'); ++p) {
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
// the position at.from on its line; at a stop it is worked out from there. It returns at file
// scope (or at the end of the text).
void Scanner::SkipBody() {
  const std::size_t n = text_.size();
  BodyCursor at{pos_, pos_};
  while (true) {
    const std::size_t limit = BodyRunLimit(at.p);
    ToNextBodyStop(at, limit);
    if (at.p == limit && limit < n) {   // a line start behind a body that no reading closes
      if (AtColumnZeroDefinition(at.p)) {
        ResumeAtFileScope(at.p);
        return;
      }
      continue;
    }
    if (at.p >= n) break;
    const BodyStep step = TakeBodyStop(at);
    if (step == BodyStep::AtFileScope) return;
    if (step == BodyStep::PlainByte) {
      lineStart_ = false;
      at.from = ++at.p;
    }
  }
  lineStart_ = LineStartAt(text_.data(), at.from, at.p, lineStart_);
  pos_ = at.p;
}

// How far the next run of plain bytes in a body may go: to the end of the text, but behind a
// body that no reading closes only to the end of the line, so that every line start is looked at.
std::size_t Scanner::BodyRunLimit(std::size_t p) const {
  const std::size_t n = text_.size();
  if (columnZeroFrom_ >= p || depth_ <= 0 || skipping_) return n;
  const void* lf = std::memchr(text_.data() + p, '\n', n - p);
  return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1 : n;
}

// To the next stop at or behind at.p (or limit), the line feeds on the way counted: behind the
// last of them a line starts.
void Scanner::ToNextBodyStop(BodyCursor& at, std::size_t limit) {
  std::size_t lastLineFeed = 0;
  at.p = digraphs_ ? NextBodyStop<BodyStops::WithDigraphs>(text_.data(), at.p, limit, line_, lastLineFeed)
                   : NextBodyStop<BodyStops::Plain>(text_.data(), at.p, limit, line_, lastLineFeed);
  if (lastLineFeed > at.from) {
    at.from = lastLineFeed;
    lineStart_ = true;
  }
}

// The stop byte at at.p in a body: what it begins there (a comment, a splice, a directive, a
// literal, a brace), or nothing, and the byte is plain.
BodyStep Scanner::TakeBodyStop(BodyCursor& at) {
  const char* s = text_.data();
  const std::size_t p = at.p;
  const char c = s[p];
  const char next = p + 1 < text_.size() ? s[p + 1] : '\0';
  switch (c) {
    case '/':   // a comment keeps the line start
      if (next != '*' && next != '/') return BodyStep::PlainByte;
      lineStart_ = LineStartAt(s, at.from, p, lineStart_);
      pos_ = p;
      if (next == '*') SkipBlockComment(); else SkipLineComment();
      at.p = at.from = pos_;
      return BodyStep::Passed;
    case '\\':
      if (next != '\n') return BodyStep::PlainByte;
      lineStart_ = LineStartAt(s, at.from, p, lineStart_);
      at.p = at.from = p + 2;
      ++line_;
      return BodyStep::Passed;
    case '#':
      if (!LineStartAt(s, at.from, p, lineStart_)) return BodyStep::PlainByte;
      return DirectiveInBody(at, p);
    case '"':
      at.p = at.from = StringEnd(p);
      lineStart_ = false;
      return BodyStep::Passed;
    case '\'':
      at.p = at.from = QuoteEndInBody(p);
      lineStart_ = false;
      return BodyStep::Passed;
    case '%':
      return TakePercentInBody(at, next);
    default:   // a brace
      return TakeBraceInBody(c, p + 1);
  }
}

// Behind a "'" in a body: a character literal, or the "'" alone where it is a digit separator
// (1'000), the run of word bytes in front of it then beginning with a digit.
std::size_t Scanner::QuoteEndInBody(std::size_t quote) {
  const char* s = text_.data();
  std::size_t word = quote;
  while (word > 0 && IsIdentifierByte(s[word - 1])) --word;
  return (word < quote && ClassOf(s[word]) == kDigit) ? quote + 1 : LiteralEnd(quote);
}

// A directive in a body, its "#" (or the ":" of "%:") at hash.
BodyStep Scanner::DirectiveInBody(BodyCursor& at, std::size_t hash) {
  if (TakeDirective(hash)) return BodyStep::AtFileScope;
  at.p = at.from = pos_;
  return BodyStep::Passed;
}

// A "%" in a file that has used digraphs: "<%" and "%>" are braces, "%:" a "#"; a "%" alone
// is plain.
BodyStep Scanner::TakePercentInBody(BodyCursor& at, char next) {
  const std::size_t p = at.p;
  const bool opens = p > 0 && text_[p - 1] == '<';
  if (next == ':' && !opens && LineStartAt(text_.data(), at.from, p, lineStart_)) return DirectiveInBody(at, p + 1);
  if (!opens && next != '>') return BodyStep::PlainByte;
  if (!opens) ++at.p;   // the ">" of "%>" goes with it
  return TakeBraceInBody(opens ? '{' : '}', p + 2);
}

// A brace in a body (end: behind it): in a skipped branch it counts for nothing; the "}" that
// closes the body at file scope ends it.
BodyStep Scanner::TakeBraceInBody(char brace, std::size_t end) {
  if (skipping_) return BodyStep::PlainByte;
  if (brace == '{') {
    ++depth_;
    return BodyStep::PlainByte;
  }
  if (--depth_ != 0) return BodyStep::PlainByte;
  pos_ = end;
  lineStart_ = false;
  CloseBraceAtFileScope();
  gap_ = true;
  return BodyStep::AtFileScope;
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

// The most lines a string of code that its line does not close may run on over.
constexpr std::uint32_t kMaxStringLines = 1000;

// The end of the string or character literal whose quote stands at quote: behind the closing
// quote, or at the line feed that ends an unterminated one. Escapes and splices count.
// acrossLines: a string of code that its line does not close runs on to its closing quote, as
// old compilers read it (an asm block of many lines), for up to kMaxStringLines lines.
std::size_t Scanner::LiteralEnd(std::size_t quote, bool acrossLines) {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  const char closing = s[quote];
  std::size_t p = quote + 1;
  literalClosed_ = false;
  while (p < n) {
    // Sixteen bytes a step to the next byte that matters: the quote, a line feed or a backslash.
    const std::string_view rest(s + p, n - p);
    p += closing == '"' ? dos::FindFirstOf<'"', '\n', '\\'>(rest) : dos::FindFirstOf<'\'', '\n', '\\'>(rest);
    if (p >= n) break;
    const char c = s[p];
    if (c == closing) {
      literalClosed_ = true;
      return p + 1;
    }
    if (c == '\n') return acrossLines && closing == '"' ? StringEndOnLaterLine(p) : p;
    if (c == '\\' && p + 1 < n) {
      if (s[p + 1] == '\n') ++line_;
      p += 2;
      continue;
    }
    ++p;
  }
  return n;
}

// A string of code that its line does not close, from its first line feed at lineEnd: behind
// the closing quote on a later line, or lineEnd itself when none closes it in time.
std::size_t Scanner::StringEndOnLaterLine(std::size_t lineEnd) {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  const std::uint32_t lineAtEnd = line_;
  std::size_t p = lineEnd;
  while (p < n && line_ - lineAtEnd < kMaxStringLines) {
    const char c = s[p];
    if (c == '"') {
      literalClosed_ = true;
      return p + 1;
    }
    if (c == '\n') {
      ++line_;
    } else if (c == '\\' && p + 1 < n) {
      if (s[p + 1] == '\n') ++line_;
      ++p;
    }
    ++p;
  }
  line_ = lineAtEnd;   // no quote closes it: it ends with its first line, as in C
  return lineEnd;
}

void Scanner::LexIdentifier() {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_ + 1;
  const std::uint32_t line = line_;
  while (p < n && IsIdentifierByte(s[p])) ++p;
  // Most words end at a byte that is neither a splice nor a quote: one test of the table of the
  // byte's class then leaves both rare cases below.
  if (p < n) [[likely]] {
    const std::uint8_t k = ClassOf(s[p]);
    if (k != kBackslash && k != kDoubleQuote && k != kSingleQuote) {
      Emit(pos_, p, TokenKind::Identifier, 0, line);
      return;
    }
  }
  // A line splice inside a word ("SYS\" / "CALL_DEFINE1") joins its two halves.
  while (p + 2 < n && s[p] == '\\' && s[p + 1] == '\n' && IsIdentifierByte(s[p + 2])) [[unlikely]] {
    p += 2;
    ++line_;
    while (p < n && IsIdentifierByte(s[p])) ++p;
  }
  // L"", u"", U"", u8"" and their character forms are one literal with their prefix.
  if (p < n && (s[p] == '"' || s[p] == '\'')) {
    std::string_view word(s + pos_, p - pos_);
    if (word == "L" || word == "u" || word == "U" || word == "u8") {
      Emit(pos_, s[p] == '"' ? StringEnd(p) : LiteralEnd(p), s[p] == '"' ? TokenKind::String : TokenKind::Character,
           0, line);
      return;
    }
  }
  Emit(pos_, p, TokenKind::Identifier, 0, line);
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

void Scanner::Emit(std::size_t begin, std::size_t end, TokenKind kind, char punctuator, std::uint32_t line) {
  if (comment_.open) {
    comment_.open = false;
    if (lineStart_ && !skipping_ && depth_ == 0 && comment_.endLine + 1 == line_) {
      documented_ = {text_.substr(comment_.begin, comment_.end - comment_.begin), line_};
    }
  }
  pos_ = end;
  Token token{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), line != 0 ? line : line_, kind,
              punctuator, gap_,
              (kind == TokenKind::String || kind == TokenKind::Character) && !literalClosed_};
  gap_ = false;
  lineStart_ = false;
  if (skipping_) return;
  if (guard_ != GuardState::Inside && guard_ != GuardState::None) guard_ = GuardState::None;
  OnToken(token);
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

// A directive met inside braces or in a skipped branch: true when it leaves the scan at file
// scope, where Run goes on.
bool Scanner::TakeDirective(std::size_t at) {
  pos_ = at;
  Directive();
  if (depth_ != 0 || skipping_) return false;
  gap_ = true;
  return true;
}

// At a "#" that begins a line: the directive's keyword, then the rest of its line. Every
// directive ends the item in front of it (unless it stands inside parentheses or behind the ")"
// of a head); the conditional ones open, switch and close groups.
void Scanner::Directive() {
  comment_.open = false;   // a preprocessor line stands between a comment and what follows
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
  const bool conditional = keyword.starts_with("if") || keyword.starts_with("el") || keyword == "endif";
  const bool guardDefinition = guard_ == GuardState::Opened && keyword == "define" && !skipping_;
  std::string argument;
  pos_ = DirectiveLineEnd(p, conditional || guardDefinition ? &argument : nullptr);
  gap_ = true;
  lineStart_ = false;
  // A directive ends the item in front of it, unless that may be a head whose body follows
  // ("char *strerror (int n)" / "#undef strerror" / "{").
  if (!skipping_ && depth_ == 0 && parenDepth_ == 0 && !conditional &&
      (tokens_.empty() || !accurate::IsPunctuator(tokens_.back(), ')'))) {
    ResetItem();
  }
  if (guard_ != GuardState::None && !skipping_) FollowGuard(keyword, argument);
  if (!conditional) {   // most directives: only an #error in a group counts
    if (keyword == "error" && groupsTooDeep_ == 0 && !skipping_ && !groups_.empty()) groups_.back().error = true;
    return;
  }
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
  } else if (keyword == "error" && !skipping_ && !groups_.empty()) {
    groups_.back().error = true;
  }
}

// The name an include guard's "#ifndef NAME" or "#if !defined(NAME)" tests; empty for any
// other test.
std::string_view GuardNameOf(std::string_view keyword, std::string_view argument) {
  auto isName = [](std::string_view name) {
    return !name.empty() && ClassOf(name[0]) == kIdentifier &&
           std::all_of(name.begin(), name.end(), [](char c) { return IsIdentifierByte(c); });
  };
  if (keyword == "ifndef") return isName(argument) ? argument : std::string_view();
  if (keyword != "if" || argument.empty() || argument[0] != '!') return {};
  argument.remove_prefix(1);
  auto trim = [&argument] {
    while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
    while (!argument.empty() && argument.back() == ' ') argument.remove_suffix(1);
  };
  trim();
  if (argument.substr(0, 7) != "defined") return {};
  argument.remove_prefix(7);
  trim();
  if (!argument.empty() && argument.front() == '(' && argument.back() == ')') {
    argument = argument.substr(1, argument.size() - 2);
    trim();
  }
  return isName(argument) ? argument : std::string_view();
}

// An include guard around the whole file is no condition of its definitions: it opens with the
// file's first directive, its "#define" follows before any token (other directives may stand
// between), and nothing but comments follows its "#endif". Each directive moves the watch on or
// ends it.
void Scanner::FollowGuard(std::string_view keyword, std::string_view argument) {
  switch (guard_) {
    case GuardState::Looking:
      guardName_ = GuardNameOf(keyword, argument);
      guard_ = guardName_.empty() || !groups_.empty() ? GuardState::None : GuardState::Opened;
      guardBranch_ = static_cast<std::uint32_t>(result_.conditions.size());   // the branch it opens
      return;
    case GuardState::Opened:   // other directives may come first ("#ifndef A" "#define B 1" "#define A 1")
      if (groups_.size() == 1 && keyword.substr(0, 2) == "el") guard_ = GuardState::None;
      if (groups_.size() == 1 && keyword == "endif") guard_ = GuardState::None;
      if (groups_.size() == 1 && keyword == "define" &&
          argument.substr(0, argument.find_first_of(" (")) == guardName_) {
        guard_ = GuardState::Inside;
      }
      return;
    case GuardState::Inside:
      if (groups_.size() == 1 && keyword.substr(0, 2) == "el") guard_ = GuardState::None;
      if (groups_.size() == 1 && keyword == "endif") guard_ = GuardState::Closed;
      return;
    default:
      guard_ = GuardState::None;
      return;
  }
}

// The guard's branch stands for file scope: what stood in it stands at file scope, and every
// group inside it is one level less deep.
void Scanner::DropGuard() {
  std::vector<ConditionBranch>& branches = result_.conditions;
  if (guardBranch_ >= branches.size() || branches[guardBranch_].parent != 0) return;
  for (std::size_t b = guardBranch_ + 1; b < branches.size(); ++b) {
    ConditionBranch& branch = branches[b];
    if (branch.parent == guardBranch_) branch.parent = 0;
    --branch.depth;
  }
  for (PrototypeRecord& record : result_.records) {
    if (record.condition == guardBranch_) record.condition = 0;
  }
}

// A branch's written form; false when the branch is never compiled ("#if 0"). Sets node_ to
// the branch the records take: the group's own, or the one it stands in when the branch is
// always compiled.
bool Scanner::StartBranch(Group& group, std::string_view keyword, std::string_view argument) {
  group.current = 0;
  group.error = false;
  node_ = group.parent;
  std::string test;
  bool always = false;
  if (keyword == "else") {
    always = true;
  } else if (keyword == "ifdef" || keyword == "elifdef") {
    test = "defined(" + std::string(argument) + ")";
  } else if (keyword == "ifndef" || keyword == "elifndef") {
    test = "!defined(" + std::string(argument) + ")";
  } else if (argument == "0" || argument == "(0)" || argument == "false") {
    return false;
  } else if (argument == "1" || argument == "(1)" || argument == "true") {
    always = true;
  } else {
    test = std::string(argument);
  }
  if (always) {
    group.taken = true;   // the branches after it are never compiled
    group.complete = true;
    if (group.last == 0) return true;   // compiled wherever the group is: no condition of its own
    node_ = AddBranch(group, "#else");
  } else {
    node_ = AddBranch(group, (group.last == 0 ? "#if " : "#elif ") + test);
  }
  group.current = node_;
  return true;
}

std::uint32_t Scanner::AddBranch(Group& group, std::string directive) {
  std::vector<ConditionBranch>& branches = result_.conditions;
  const auto index = static_cast<std::uint32_t>(branches.size());
  ConditionBranch& branch = branches.emplace_back();
  branch.parent = group.parent;
  branch.previous = group.last;
  branch.group = group.last == 0 ? index : branches[group.last].group;
  branch.depth = branches[group.parent].depth + 1;
  branch.directive = std::move(directive);
  group.last = index;
  ++group.written;
  return index;
}

void Scanner::OpenGroup(std::string_view keyword, std::string_view argument) {
  Group& group = groups_.emplace_back();
  group.outerSkipped = skipping_;
  group.parent = node_;
  group.line = line_;
  if (skipping_) return;
  pendingHeads_.clear();
  pendingPrefixes_.clear();
  pendingInside_ = false;
  // A group inside a declaration ("static\n#ifdef X\ninline\n#endif\nint f(void)") goes on
  // with it; anywhere else the directive ends the item.
  if (depth_ == 0 && parenDepth_ == 0 && tokens_.empty()) ResetItem();
  TakeSnapshot(group.atIf);
  group.scanning = StartBranch(group, keyword, argument);
  skipping_ = !group.scanning;
}

// "#elif", "#else": the depth and the item go back to their state at the "#if".
void Scanner::NextBranch(std::string_view keyword, std::string_view argument) {
  if (groups_.empty()) return;   // a stray branch: nothing to follow
  Group& group = groups_.back();
  if (group.outerSkipped) return;
  EndBranch(group);
  NoteBranchEnd(group, BranchEnd::NextFollows);
  Restore(group.atIf);
  if (group.taken) {
    group.scanning = false;
    group.current = 0;
    node_ = group.parent;
  } else {
    group.scanning = StartBranch(group, keyword, argument);
  }
  skipping_ = !group.scanning;
}

// Whether the scan stands where it stood at the group's "#if": the same braces, parentheses
// and extern "C" blocks open, no "}" that closed nothing on the way, and no #error.
bool Scanner::EndsAsBegun(const Group& group) const {
  const Snapshot& at = group.atIf;
  return depth_ == at.depth && parenDepth_ == at.parenDepth && linkage_ == at.linkage && strays_ == at.strays &&
         !group.error;
}

// The written branch being scanned, counted from 0 (-1: one always compiled, not written).
int CurrentOrdinal(const Group& group) { return group.current != 0 ? static_cast<int>(group.written) - 1 : -1; }

// At the end of a scanned branch (at the group's "#endif" its state stays as it is): the first
// branch's end is kept, and a later one that ends as the group began where the first does not.
void Scanner::NoteBranchEnd(Group& group, BranchEnd end) {
  if (!group.scanning) return;
  const bool balanced = EndsAsBegun(group);
  if (depth_ != group.atIf.depth) group.uneven = true;
  if (end == BranchEnd::GroupCloses) return;
  if (!group.haveFirstEnd) {
    TakeSnapshot(group.firstEnd);
    group.haveFirstEnd = true;
    group.firstBalanced = balanced;
    group.firstOrdinal = CurrentOrdinal(group);
  } else if (reading_ == Reading::Balanced && balanced && !group.firstBalanced && !group.haveBalancedEnd) {
    TakeSnapshot(group.balancedEnd);
    group.haveBalancedEnd = true;
  }
}

// The test of a group's first written branch, which a later group may repeat or negate
// ("#if defined(X)", "#if !defined(X)"); empty when it has none.
std::string_view FirstTest(const std::vector<ConditionBranch>& branches, const Group& group) {
  if (group.written == 0) return {};
  return branches[branches[group.last].group].directive;
}
std::string Negation(std::string_view test) {
  const bool single = !test.empty() && test.back() == ')' && test.find('(') == test.rfind('(') &&
                      test.find_first_of("&|") == std::string_view::npos;
  if (!single) return {};
  if (test.starts_with("#if defined(")) return "#if !" + std::string(test.substr(4));
  if (test.starts_with("#if !defined(")) return "#if " + std::string(test.substr(5));
  return {};
}

// "#endif": the scan goes on from the end of the branch the reading chooses (the state now is
// the end of the last branch). The balanced reading is one configuration for the whole file: a
// group that tests what an earlier one tested (or its negation) follows the branch that one
// was followed into; else, inside braces, a branch that ends as the group began (or none of
// them where the group has no #else), where a branch that opens a loop leaves it to another
// group to close; and at file scope, where a branch that opens a body began a definition, the
// first branch scanned.
void Scanner::GoOnBehind(Group& group) {
  enum class Choice { First, Balanced, None, Last };
  const int lastOrdinal = group.scanning ? CurrentOrdinal(group) : -1;
  const bool lastBalanced = group.scanning && EndsAsBegun(group);
  const int firstOrdinal = group.haveFirstEnd ? group.firstOrdinal : lastOrdinal;
  const std::string_view test = FirstTest(result_.conditions, group);
  std::optional<bool> firstTaken;   // what the file's earlier groups say of this one's first branch
  if (reading_ == Reading::Balanced && !test.empty()) {
    if (auto at = choices_.find(std::string(test)); at != choices_.end()) firstTaken = at->second;
  }
  Choice choice = Choice::First;
  if (reading_ == Reading::FirstBranch) {
    choice = Choice::First;
  } else if (firstTaken == true && firstOrdinal == 0) {
    choice = Choice::First;
  } else if (firstTaken == false && !group.complete) {
    choice = Choice::None;
  } else if (firstTaken == false && group.written == 2 && lastOrdinal == 1) {
    choice = Choice::Last;
  } else if (group.atIf.depth > 0) {
    if (group.haveFirstEnd && group.firstBalanced) choice = Choice::First;
    else if (group.haveBalancedEnd) choice = Choice::Balanced;
    else if (lastBalanced) choice = Choice::Last;
    else if (!group.complete) choice = Choice::None;
  }
  bool firstFollowed = false;
  switch (choice) {
    case Choice::First:
      if (group.haveFirstEnd) Restore(group.firstEnd);
      firstFollowed = firstOrdinal == 0;
      break;
    case Choice::Balanced:
      Restore(group.balancedEnd);
      break;
    case Choice::None:
      Restore(group.atIf);   // the configurations that compile none of its branches
      break;
    case Choice::Last:
      firstFollowed = lastOrdinal == 0;
      break;
  }
  if (reading_ == Reading::Balanced && !test.empty() && !firstTaken) {
    choices_.emplace(std::string(test), firstFollowed);
    if (std::string negation = Negation(test); !negation.empty()) choices_.emplace(std::move(negation), !firstFollowed);
  }
  if (group.uneven && unevenGroupLine_ == 0 && group.atIf.depth > 0) unevenGroupLine_ = group.line;
}

// "#endif".
void Scanner::CloseGroup() {
  if (groups_.empty()) return;
  Group& group = groups_.back();
  const bool outerSkipped = group.outerSkipped;
  if (!outerSkipped) {
    EndBranch(group);
    NoteBranchEnd(group, BranchEnd::GroupCloses);
    GoOnBehind(group);
    if (!group.heads.empty()) {
      pendingHeads_ = std::move(group.heads);
      pendingSize_ = tokens_.size();
      pendingParent_ = group.parent;
      pendingWritten_ = group.complete ? group.written : 0;
    } else if (depth_ == 0 && parenDepth_ == 0 && group.atIf.depth == 0 && group.atIf.parenDepth == 0 &&
               tokens_.size() > group.atIf.tokens.size() &&
               std::equal(group.atIf.tokens.begin(), group.atIf.tokens.end(), tokens_.begin(),
                          [](const Token& a, const Token& b) { return a.begin == b.begin; })) {
      // Specifiers under a condition ("#ifdef _WIN32 __declspec(dllexport) #endif") are left
      // out: the declaration holds what every branch has. When every branch of a chain that
      // ends in "#else" puts its own front to the head, and the head has no type without it,
      // the "{" gives one declaration per branch (AddBranchHeads).
      if (group.complete && group.written > 1 && group.prefixes.size() == group.written) {
        pendingPrefixes_ = std::move(group.prefixes);
        pendingBase_ = group.atIf.tokens.size();
        pendingParent_ = group.parent;
        pendingWritten_ = group.written;
      }
      tokens_.resize(group.atIf.tokens.size());
      segmentStart_ = std::min(segmentStart_, tokens_.size());
      if (oldStyleHead_ >= static_cast<long>(tokens_.size())) oldStyleHead_ = -1;
      if (lastBraceGroup_ >= static_cast<long>(tokens_.size())) lastBraceGroup_ = -1;
    } else if (depth_ == 0 && group.atIf.depth == 0 && group.atIf.parenDepth > 0 &&
               parenDepth_ == group.atIf.parenDepth && group.complete && group.written > 1 &&
               group.prefixes.size() == group.written && tokens_.size() >= group.atIf.tokens.size()) {
      // Each branch of a chain that ends in "#else" wrote its own piece of a head's parameters:
      // the "{" gives one declaration per branch, each with its piece (AddBranchHeads).
      pendingPrefixes_ = std::move(group.prefixes);
      pendingBase_ = group.atIf.tokens.size();
      pendingParent_ = group.parent;
      pendingWritten_ = group.written;
      pendingInside_ = true;
      tokens_.resize(group.atIf.tokens.size());
      segmentStart_ = std::min(segmentStart_, tokens_.size());
      if (lastBraceGroup_ >= static_cast<long>(tokens_.size())) lastBraceGroup_ = -1;
    }
    if (group.complete && group.written > 1 && !group.direct.empty()) MergeEveryBranchsRecords(group);
    node_ = group.parent;
  }
  groups_.pop_back();
  skipping_ = outerSkipped;
}

// Records of one text in every branch of a group whose chain is complete stand wherever the
// group does: the first is kept there, the others dropped (compacted at the end of the scan).
void Scanner::MergeEveryBranchsRecords(const Group& group) {
  struct Seen {
    std::uint32_t first;      // the record in the first branch
    std::uint32_t branches;   // branches 0 .. branches - 1 hold it
    std::uint32_t dropped;    // branches whose copy is dropped, from 1 on
  };
  std::unordered_map<std::string_view, Seen> seen;
  for (const auto& [ordinal, record] : group.direct) {
    const std::string_view text = result_.records[record].text;
    if (ordinal == 0) {
      seen.try_emplace(text, Seen{record, 1, 1});
    } else if (auto at = seen.find(text); at != seen.end() && at->second.branches == ordinal) {
      ++at->second.branches;
    }
  }
  std::vector<std::uint32_t> drop;
  for (const auto& [ordinal, record] : group.direct) {
    if (ordinal == 0) continue;
    auto at = seen.find(std::string_view(result_.records[record].text));
    if (at == seen.end() || at->second.branches != group.written || at->second.dropped != ordinal) continue;
    ++at->second.dropped;
    drop.push_back(record);
  }
  if (drop.empty()) return;
  for (const auto& [text, entry] : seen) {
    if (entry.branches == group.written) result_.records[entry.first].condition = group.parent;
  }
  for (std::uint32_t record : drop) result_.records[record].text.clear();
  recordsDropped_ = true;
}

// A scanned branch that ends at file scope with a whole definition head gives a head; one that
// adds only the front of a head, or a piece of its parameters, gives that piece.
void Scanner::EndBranch(Group& group) {
  if (!group.scanning || depth_ != 0 || tokens_.size() <= group.atIf.tokens.size()) return;
  const auto holdsTheItemAtTheIf = [&] {
    return std::equal(group.atIf.tokens.begin(), group.atIf.tokens.end(), tokens_.begin(),
                      [](const Token& a, const Token& b) { return a.begin == b.begin; });
  };
  const std::uint32_t ordinal = group.written == 0 ? 0 : group.written - 1;
  if (parenDepth_ != 0) {
    // A branch inside the parentheses of a head at file scope ("f(int a,\n#ifdef X\nlong b\n
    // #else\nint b\n#endif\n)") gives its piece of the head, to be declared branch by branch.
    if (group.atIf.depth == 0 && parenDepth_ == group.atIf.parenDepth && oldStyleHead_ < 0 && holdsTheItemAtTheIf()) {
      group.prefixes.push_back({std::vector<Token>(tokens_.begin() + static_cast<std::ptrdiff_t>(group.atIf.tokens.size()),
                                                   tokens_.end()),
                                node_, ordinal});
    }
    return;
  }
  std::optional<std::size_t> start = DeclarationStart();
  if (!start) return;
  if (lastBraceGroup_ >= static_cast<long>(segmentStart_)) return;
  Declaration head = accurate::BuildDeclaration(text_, tokens_.data() + *start, tokens_.size() - *start, names_);
  // A lone word ("SQLITE_EXTENSION_INIT1") makes a head only right in front of its "{".
  if (head.kind == Declaration::Kind::Definition && head.text.find('(') != std::string::npos) {
    group.heads.push_back({std::move(head), node_, ordinal});
  } else if (head.kind == Declaration::Kind::NotDefinition && oldStyleHead_ < 0 &&
             segmentStart_ <= group.atIf.tokens.size() &&
             std::equal(group.atIf.tokens.begin(), group.atIf.tokens.end(), tokens_.begin(),
                        [](const Token& a, const Token& b) { return a.begin == b.begin; })) {
    group.prefixes.push_back({std::vector<Token>(tokens_.begin() + static_cast<std::ptrdiff_t>(group.atIf.tokens.size()),
                                                 tokens_.end()),
                              node_, ordinal});
  }
}

void Scanner::TakeSnapshot(Snapshot& snapshot) const {
  snapshot.depth = depth_;
  snapshot.parenDepth = parenDepth_;
  snapshot.linkage = linkage_;
  snapshot.strays = strays_;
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
  strays_ = snapshot.strays;
  body_ = snapshot.body;
  initializer_ = snapshot.initializer;
  segmentStart_ = snapshot.segmentStart;
  oldStyleHead_ = snapshot.oldStyleHead;
  lastBraceGroup_ = snapshot.lastBraceGroup;
  tokens_ = snapshot.tokens;
}

// ---------------------------------------------------------------------------------------------
// Braces that no reading balances

// Words that begin a statement: a line that starts with one heads no definition.
bool BeginsStatement(std::string_view word) {
  static constexpr std::string_view kStatements[] = {"if",   "else",     "while", "for",    "do",
                                                     "switch", "case",   "default", "return", "goto",
                                                     "break", "continue", "sizeof", "typedef"};
  return std::find(std::begin(kStatements), std::end(kStatements), word) != std::end(kStatements);
}

// A head longer than this is taken for none: each line start behind the astray point is looked
// at, and the look must stay short.
constexpr std::size_t kLongestHead = 4096;
constexpr int kMostHeadLines = 64;

// What a line read from column 0 has shown of a head so far.
struct HeadSoFar {
  int parens = 0;
  int lines = 0;
  bool list = false;   // a parenthesised list closed at depth 0
};
enum class HeadVerdict : std::uint8_t { Undecided, Head, NoHead };

// A byte of a line read from column 0, outside words and comments (end: where the look ends).
HeadVerdict TakeHeadByte(const char* s, std::size_t q, std::size_t end, HeadSoFar& head) {
  switch (s[q]) {
    case '\n':
      if ((q + 1 < end && s[q + 1] == '#') || ++head.lines > kMostHeadLines) return HeadVerdict::NoHead;
      break;
    case '(':
      ++head.parens;
      break;
    case ')':
      if (--head.parens < 0) return HeadVerdict::NoHead;
      if (head.parens == 0) head.list = true;
      break;
    case ';':
      if (head.parens == 0 && !head.list) return HeadVerdict::NoHead;
      break;
    case '{':
      return head.parens == 0 && head.list ? HeadVerdict::Head : HeadVerdict::NoHead;
    case '}': case '=': case '"': case '\'': case ':':
      if (head.parens == 0) return HeadVerdict::NoHead;
      break;
    default:
      break;
  }
  return HeadVerdict::Undecided;
}

// Where the comment that begins at q ("/*" or "//") ends before end: behind its "*/", or at the
// line feed of a "//" comment; npos when it goes on past end.
std::size_t CommentEndBefore(const char* s, std::size_t q, std::size_t end) {
  if (s[q + 1] == '*') {
    const char* close = static_cast<const char*>(memmem(s + q + 2, end - q - 2, "*/", 2));
    return close != nullptr ? static_cast<std::size_t>(close - s) + 2 : std::string_view::npos;
  }
  const void* lf = std::memchr(s + q, '\n', end - q);
  return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - s) : std::string_view::npos;
}

// Whether a line that starts at p (column 0) is a definition head followed by "{": a word that
// begins no statement, a parenthesised list at depth 0, perhaps K&R declarations, then "{",
// with no directive, "=", ":" or "}" on the way.
bool Scanner::AtColumnZeroDefinition(std::size_t p) const {
  const char* s = text_.data();
  const std::size_t n = text_.size();
  if (p >= n || ClassOf(s[p]) != kIdentifier) return false;
  const std::size_t end = std::min(n, p + kLongestHead);
  HeadSoFar head;
  for (std::size_t q = p; q < end;) {
    const char c = s[q];
    if (ClassOf(c) == kIdentifier) {
      std::size_t e = q;
      while (e < end && IsIdentifierByte(s[e])) ++e;
      if (head.parens == 0 && BeginsStatement(std::string_view(s + q, e - q))) return false;
      q = e;
      continue;
    }
    if (c == '/' && q + 1 < end && (s[q + 1] == '*' || s[q + 1] == '/')) {
      q = CommentEndBefore(s, q, end);
      if (q == std::string_view::npos) return false;
      continue;
    }
    const HeadVerdict verdict = TakeHeadByte(s, q, end, head);
    if (verdict != HeadVerdict::Undecided) return verdict == HeadVerdict::Head;
    ++q;
  }
  return false;
}

// The braces went astray before p, a line that starts with a definition: the scan goes on there
// at file scope, and says so once.
void Scanner::ResumeAtFileScope(std::size_t p) {
  WarnAstray();
  depth_ = 0;
  body_ = false;
  ResetItem();
  pos_ = p;
  lineStart_ = gap_ = true;
}

void Scanner::WarnAstray() {
  Warn(unevenGroupLine_ != 0 ? unevenGroupLine_ : bodyLine_, warning::kUnbalancedBranches,
       "the braces do not balance in any reading of the #if branches from here: behind it a line that "
       "starts with a definition is taken to be at file scope");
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
      if (linkage_ > 0) {
        --linkage_;
      } else if (strays_++ == 0 && firstStrayLine_ == 0) {
        firstStrayLine_ = token.line;
      }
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
  pendingVariables_.clear();
  pendingPrefixes_.clear();
  pendingInside_ = false;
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
  const Token semicolon{.begin = static_cast<std::uint32_t>(pos_ - 1), .end = static_cast<std::uint32_t>(pos_),
                        .line = line_, .kind = TokenKind::Punctuator, .punctuator = ';', .spaceBefore = false};
  std::optional<Declaration> variable;
  if (variables_) {
    Declaration found = accurate::BuildVariableDeclaration(text_, segment, count, names_);
    if (found.kind != Declaration::Kind::NotDefinition) variable = std::move(found);
  }
  if (oldStyleHead_ >= 0 && !initializer_ && accurate::MayDeclareOldStyleParameters(text_, segment, count)) {
    if (variable) pendingVariables_.emplace_back(std::move(*variable), node_);
    tokens_.push_back(semicolon);
    segmentStart_ = tokens_.size();
    return;
  }
  if (count > 0 && TextOf(text_, segment[0]) == "typedef") {
    const std::size_t known = names_.typedefs.size();
    accurate::CollectTypedef(text_, segment, count, names_);
    if (names_.typedefs.size() > known) NoteTypedef(segment, count);
  }
  AddPendingVariables();   // no body followed them
  if (!initializer_ && accurate::MayBeginOldStyleDefinition(text_, segment, count)) {
    tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(segmentStart_));
    tokens_.push_back(semicolon);
    oldStyleHead_ = 0;
    lastBraceGroup_ = -1;
    segmentStart_ = tokens_.size();
    return;
  }
  if (variable) AddVariable(*variable, node_);
  ResetItem();
}

// A "{" at file scope: a function body, an extern "C" block, or the braces of a declaration.
void Scanner::OpenBraceAtFileScope() {
  depth_ = 1;
  body_ = false;
  lastBodyOpened_ = pos_;
  bodyLine_ = line_;
  unevenGroupLine_ = 0;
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
    AddHeads();
    body_ = true;
    ResetItem();
    return;
  }
  if (!pendingPrefixes_.empty() && AddBranchHeads()) {
    body_ = true;
    ResetItem();
    return;
  }
  std::optional<std::size_t> start = DeclarationStart();
  if (!start) {   // nothing in front: the braces are a block of their own, never part of what follows
    body_ = tokens_.empty();
    return;
  }
  if (*start < tokens_.size()) body_ = DeclareInFrontOfBraces(*start, segmentCount);
  if (body_) ResetItem();
}

// The item from start up to a "{" at file scope, as a declaration: a definition is recorded,
// a refused one warned of. False when the braces open the members of a type, which stay part
// of the item; true for a body, or braces of their own.
bool Scanner::DeclareInFrontOfBraces(std::size_t start, std::size_t segmentCount) {
  const bool afterParenthesis = !tokens_.empty() && accurate::IsPunctuator(tokens_.back(), ')');
  Declaration declaration = accurate::BuildDeclaration(text_, tokens_.data() + start, tokens_.size() - start, names_);
  if (declaration.kind == Declaration::Kind::Definition && lastBraceGroup_ >= static_cast<long>(segmentStart_)) {
    DeclareDefinedReturnType(declaration);
  }
  switch (declaration.kind) {
    case Declaration::Kind::Definition:
      AddRecord(declaration, node_);
      return true;
    case Declaration::Kind::Refused:
      for (accurate::Note& note : declaration.notes) {
        Warn(note.line != 0 ? note.line : declaration.line, note.name, std::move(note.text));
      }
      return true;
    case Declaration::Kind::NotDefinition:
      break;
  }
  // Braces that are neither a body nor a type's ("YYPARSE_PARAM_DECL {" of a lost head) are a
  // block of their own: they never become part of the next declaration.
  const bool body = afterParenthesis || segmentCount == 0 || !OpensTypeBody();
  if (!body) NoteDefinedTag();
  return body;
}

// "struct s { ... } f(void) {": the return type is defined in front of the name, and a
// declaration of its own would define it again. Only the part behind the braces was looked at,
// so that an item of many brace groups is still looked at once. A tagged type is declared by
// its tag ("struct s f(void);"); an anonymous one cannot be, and the definition is refused.
void Scanner::DeclareDefinedReturnType(Declaration& declaration) const {
  if (DeclareByTag(declaration)) return;
  declaration.kind = Declaration::Kind::Refused;
  declaration.line = tokens_[segmentStart_].line;
  declaration.notes.assign(1, {warning::kDefinedReturnType, "the return type is defined in front of the name: left out"});
}

// "static struct T { int t; } f1(int i) {": the declaration without the members, when the
// braces follow "struct T" (a tag names the type); false for an anonymous type.
bool Scanner::DeclareByTag(Declaration& declaration) const {
  const std::size_t braces = static_cast<std::size_t>(lastBraceGroup_);
  if (braces < segmentStart_ + 2 || tokens_[braces - 1].kind != TokenKind::Identifier) return false;
  const std::string_view keyword = accurate::TextOf(text_, tokens_[braces - 2]);
  if (keyword != "struct" && keyword != "union" && keyword != "enum") return false;
  std::vector<Token> joined(tokens_.begin() + static_cast<std::ptrdiff_t>(segmentStart_),
                            tokens_.begin() + static_cast<std::ptrdiff_t>(braces));
  const std::size_t behind = joined.size();
  joined.insert(joined.end(), tokens_.begin() + static_cast<std::ptrdiff_t>(braces) + 1, tokens_.end());
  if (behind == joined.size()) return false;
  joined[behind].spaceBefore = true;   // "struct T" and the name stay apart
  Declaration byTag = accurate::BuildDeclaration(text_, joined.data(), joined.size(), names_);
  if (byTag.kind != Declaration::Kind::Definition) return false;
  declaration = std::move(byTag);
  return true;
}

// Whether the "{" behind the current segment opens the members of a struct, union or enum:
// behind the keyword only its tag, attributes and an enum's base type stand.
bool Scanner::OpensTypeBody() const {
  int depth = 0;
  bool opens = false;
  for (std::size_t j = segmentStart_; j < tokens_.size(); ++j) {
    const Token& token = tokens_[j];
    if (accurate::IsPunctuator(token, '(') || accurate::IsPunctuator(token, '[')) {
      ++depth;
    } else if (accurate::IsPunctuator(token, ')') || accurate::IsPunctuator(token, ']')) {
      --depth;
    } else if (depth == 0 && token.kind == TokenKind::Identifier) {
      const std::string_view word = accurate::TextOf(text_, token);
      if (word == "struct" || word == "union" || word == "enum") opens = true;
    } else if (depth == 0 && !accurate::IsPunctuator(token, ':')) {
      opens = false;
    }
  }
  return opens;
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
  unevenGroupLine_ = 0;
  if (body_) {
    ResetItem();
    return;
  }
  const Token group{.begin = static_cast<std::uint32_t>(pos_ - 1), .end = static_cast<std::uint32_t>(pos_),
                    .line = line_, .kind = TokenKind::BraceGroup, .punctuator = '{', .spaceBefore = true};
  Push(group);
  // Braces inside parentheses ("f(struct { int a; } *p)", a macro's argument) belong to what
  // the parentheses hold; only those at the item's top level stand in front of a declaration.
  if (parenDepth_ == 0) lastBraceGroup_ = static_cast<long>(tokens_.size()) - 1;
}

// The heads of a group's branches before one body: one record each, or one where the group
// stands when every branch of a complete chain has the same.
void Scanner::AddHeads() {
  const bool same = pendingWritten_ > 1 && pendingHeads_.size() == pendingWritten_ &&
                    std::all_of(pendingHeads_.begin(), pendingHeads_.end(), [this](const BranchHead& head) {
                      return head.declaration.text == pendingHeads_.front().declaration.text &&
                             head.ordinal == static_cast<std::uint32_t>(&head - pendingHeads_.data());
                    });
  if (same) {
    AddRecord(pendingHeads_.front().declaration, pendingParent_);
  } else {
    for (BranchHead& head : pendingHeads_) AddRecord(head.declaration, head.branch);
  }
  pendingHeads_.clear();
}

void Scanner::AddVariable(Declaration& declaration, std::uint32_t branch) {
  if (declaration.kind == Declaration::Kind::Definition) {
    AddRecord(declaration, branch, RecordKind::Variable);
    return;
  }
  for (accurate::Note& note : declaration.notes) Warn(declaration.line, note.name, std::move(note.text));
}

// A comment ended at pos_: one on the line where the last ended, or a "//" line right below
// one, joins it; one behind code on its line documents nothing.
void Scanner::NoteComment(std::size_t start, std::uint32_t line, bool atLineStart, bool lineComment) {
  if (!atLineStart) {
    comment_.open = false;
    return;
  }
  if (comment_.open && (comment_.endLine == line || (lineComment && comment_.lineComment && comment_.endLine + 1 == line))) {
    comment_.lineComment = lineComment;
    comment_.end = pos_;
    comment_.endLine = line_;
    return;
  }
  comment_ = {.begin = start, .end = pos_, .endLine = line_, .lineComment = lineComment, .open = true};
}

void Scanner::AddPendingVariables() {
  for (auto& [declaration, branch] : pendingVariables_) AddVariable(declaration, branch);
  pendingVariables_.clear();
}

// The declarations of a head whose front each branch of the group behind it gave: each branch's
// front joined with what stands in front of the group and behind it, under the branch. False
// (nothing added) unless every one is a definition.
bool Scanner::AddBranchHeads() {
  const bool inside = std::exchange(pendingInside_, false);
  if (tokens_.size() <= pendingBase_ || segmentStart_ > pendingBase_ || oldStyleHead_ >= 0 ||
      lastBraceGroup_ >= static_cast<long>(segmentStart_)) {
    pendingPrefixes_.clear();
    return false;
  }
  // Where what every branch has makes a head with a type of its own, the words only some
  // branches add are left out (at the group's end); only a head that would have none without
  // them ("unsigned char" / "static unsigned char" / "f(short s)") is declared branch by branch,
  // and so is every head whose parameters the branches give (their pieces are never left out).
  const Declaration common = accurate::BuildDeclaration(text_, tokens_.data() + segmentStart_,
                                                        tokens_.size() - segmentStart_, names_);
  if (!inside && common.kind == Declaration::Kind::Definition && common.typed) {
    pendingPrefixes_.clear();
    return false;
  }
  std::vector<BranchHead> heads;
  std::vector<Token> joined;
  for (const BranchPrefix& prefix : pendingPrefixes_) {
    joined.assign(tokens_.begin() + static_cast<std::ptrdiff_t>(segmentStart_),
                  tokens_.begin() + static_cast<std::ptrdiff_t>(pendingBase_));
    joined.insert(joined.end(), prefix.tokens.begin(), prefix.tokens.end());
    joined.insert(joined.end(), tokens_.begin() + static_cast<std::ptrdiff_t>(pendingBase_), tokens_.end());
    Declaration declaration = accurate::BuildDeclaration(text_, joined.data(), joined.size(), names_);
    if (declaration.kind != Declaration::Kind::Definition) {
      pendingPrefixes_.clear();
      return false;
    }
    heads.push_back({std::move(declaration), prefix.branch, prefix.ordinal});
  }
  pendingPrefixes_.clear();
  pendingHeads_ = std::move(heads);
  AddHeads();
  return true;
}

void Scanner::AddRecord(Declaration& declaration, std::uint32_t branch, RecordKind kind) {
  for (accurate::Note& note : declaration.notes) {
    if (note.name == warning::kKnrTypedef && !CountUnknownTypes(declaration.unknownTypes)) continue;
    Warn(note.line != 0 ? note.line : declaration.line, note.name, std::move(note.text));
  }
  PrototypeRecord& record = result_.records.emplace_back();   // the run keeps the module path per entry
  record.text = std::move(declaration.text);
  record.namePosition = declaration.namePosition;
  record.line = declaration.line;
  record.condition = branch;
  record.variable = kind == RecordKind::Variable;
  if (documented_.line != 0 && documented_.line == declaration.line) {
    record.comment.assign(documented_.comment);
    documented_.line = 0;
  }
  if (!groups_.empty() && branch != 0 && groups_.back().current == branch) {
    Group& group = groups_.back();
    group.direct.emplace_back(group.written - 1, static_cast<std::uint32_t>(result_.records.size() - 1));
  }
}

// K&R parameters of types the file does not define are common in old code, and one warning a
// definition would bury the others: the file's first is shown, with the count of the rest.
// True for the first, whose warning is then given.
bool Scanner::CountUnknownTypes(std::uint32_t parameters) {
  if (unknownTypeDefinitions_++ == 0) {
    unknownTypeWarning_ = result_.warnings.size();
    return true;
  }
  unknownTypeParameters_ += parameters;
  return false;
}

void Scanner::SummarizeUnknownTypes() {
  if (unknownTypeDefinitions_ < 2) return;
  ScanWarning& first = result_.warnings[unknownTypeWarning_];
  std::string text = first.text.substr(0, first.text.size() - first.name.size() - 3);   // without " [name]"
  const std::size_t more = unknownTypeDefinitions_ - 1;
  text += "; so are " + std::to_string(unknownTypeParameters_) + " more in " + std::to_string(more) + " more K&R " +
          (more == 1 ? "definition" : "definitions") + " of this file";
  first.text = WarningText(first.name, std::move(text));
}

// The name a typedef just added: the one identifier of the segment that names_.typedefs holds
// and result_.types does not yet (the name stands last but in a declarator such as "(*f)(int)").
void Scanner::NoteTypedef(const Token* segment, std::size_t count) {
  for (std::size_t j = count; j-- > 0;) {
    if (segment[j].kind != TokenKind::Identifier) continue;
    const std::string_view name = TextOf(text_, segment[j]);
    if (names_.typedefs.count(name) != 0 && typedefsNoted_.insert(name).second) {
      result_.types.push_back({name, FileType::Kind::Typedef, segment[0].line});
      return;
    }
  }
}

// The tag of the struct, union or enum whose members the "{" now open (OpensTypeBody): the
// identifier behind the segment's last such keyword, past attributes ("struct
// __attribute__((packed)) s {"); none for an anonymous one.
void Scanner::NoteDefinedTag() {
  std::size_t keyword = tokens_.size();
  int depth = 0;
  for (std::size_t j = segmentStart_; j < tokens_.size(); ++j) {
    const Token& token = tokens_[j];
    if (accurate::IsPunctuator(token, '(') || accurate::IsPunctuator(token, '[')) ++depth;
    if (accurate::IsPunctuator(token, ')') || accurate::IsPunctuator(token, ']')) --depth;
    if (depth != 0 || token.kind != TokenKind::Identifier) continue;
    const std::string_view word = TextOf(text_, token);
    if (word == "struct" || word == "union" || word == "enum") keyword = j;
  }
  if (keyword == tokens_.size()) return;
  std::size_t j = keyword + 1;
  while (j < tokens_.size()) {
    if (accurate::IsPunctuator(tokens_[j], '[') || accurate::IsPunctuator(tokens_[j], '(')) {   // [[...]], (...)
      for (int open = 0; j < tokens_.size(); ++j) {
        if (accurate::IsPunctuator(tokens_[j], '[') || accurate::IsPunctuator(tokens_[j], '(')) ++open;
        if ((accurate::IsPunctuator(tokens_[j], ']') || accurate::IsPunctuator(tokens_[j], ')')) && --open == 0) break;
      }
      ++j;
      continue;
    }
    if (tokens_[j].kind != TokenKind::Identifier) return;
    const bool followedByParenthesis = j + 1 < tokens_.size() && accurate::IsPunctuator(tokens_[j + 1], '(');
    if (followedByParenthesis) {   // __attribute__((...)), __declspec(...), alignas(...)
      ++j;
      continue;
    }
    const std::string_view word = TextOf(text_, tokens_[keyword]);
    const FileType::Kind kind = word == "struct" ? FileType::Kind::Struct
                                : word == "union" ? FileType::Kind::Union
                                                  : FileType::Kind::Enum;
    result_.types.push_back({TextOf(text_, tokens_[j]), kind, tokens_[keyword].line});
    return;
  }
}

void Scanner::Warn(std::uint32_t line, std::string_view name, std::string text) {
  result_.warnings.push_back({line, WarningText(name, std::move(text)), name});
}

}  // namespace

void ScanAccurately(std::string_view text, const std::string& modulePath, AccurateScanResult& result,
                    bool forCxx, const ScanExtras& extras) {
  if (text.size() >= UINT32_MAX) {   // token positions are 32-bit
    result = {};
    result.conditions.assign(1, ConditionBranch());
    result.warnings.push_back({1, WarningText(warning::kFileTooLarge, "the file is too large to be scanned"),
                               warning::kFileTooLarge});
    return;
  }
  (void)modulePath;
  Scanner balanced(text, result, Reading::Balanced);
  balanced.ForCxx(forCxx).WithVariables(extras.variables).WithComments(extras.comments).Run();
  if (!balanced.Astray()) return;
  // Braces that the balanced reading leaves open or closes twice: the other reading, then the
  // balanced one again with the rule that a line starting with a definition is at file scope.
  AccurateScanResult other;
  Scanner first(text, other, Reading::FirstBranch);
  first.ForCxx(forCxx).WithVariables(extras.variables).WithComments(extras.comments).Run();
  if (!first.Astray()) {
    result = std::move(other);
    return;
  }
  if (balanced.LeftOpen()) {
    Scanner(text, result, Reading::Balanced, balanced.LastBodyOpened()).ForCxx(forCxx).WithVariables(extras.variables).WithComments(extras.comments).Run();
    return;
  }
  const std::uint32_t line = balanced.FirstStrayLine();
  auto at = std::upper_bound(result.warnings.begin(), result.warnings.end(), line,
                             [](std::uint32_t l, const ScanWarning& warning) { return l < warning.line; });
  result.warnings.insert(at, ScanWarning{line,
                                         WarningText(warning::kUnbalancedBranches,
                                                     "a \"}\" here closes no brace in any reading of the #if branches"),
                                         warning::kUnbalancedBranches});
}

}  // namespace vandrel::engine
