// The accurate recognizer's declaration builder: from the tokens of one item in front of a "{"
// at file scope to the prototype of the function it defines, or to the finding that it defines
// none. It picks the declarator among macro calls and attributes, leaves out what stands
// between the parameter list and the body, and turns K&R definitions into prototypes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <tuple>

#include "engine/accurate_scanner.h"
#include "engine/accurate_tokens.h"

namespace vandrel::engine::accurate {
namespace {

using namespace std::string_view_literals;

// Storage classes, qualifiers and function specifiers: no type of their own.
constexpr std::array kStorageAndQualifiers = {
    "static"sv, "extern"sv, "inline"sv, "__inline"sv, "__inline__"sv, "register"sv, "auto"sv, "typedef"sv,
    "const"sv, "volatile"sv, "restrict"sv, "__restrict"sv, "__restrict__"sv, "__const"sv, "__volatile__"sv,
    "_Noreturn"sv, "_Thread_local"sv, "thread_local"sv, "__thread"sv, "__extension__"sv, "constexpr"sv};
// Type keywords: a type, never a name.
constexpr std::array kTypeKeywords = {
    "void"sv, "char"sv, "short"sv, "int"sv, "long"sv, "float"sv, "double"sv, "signed"sv, "unsigned"sv,
    "__signed__"sv, "__signed"sv, "_Bool"sv, "bool"sv, "_Complex"sv, "__complex__"sv, "_Imaginary"sv,
    "struct"sv, "union"sv, "enum"sv, "__int128"sv, "_Float16"sv, "_Float32"sv, "_Float64"sv, "_Float128"sv,
    "_Decimal32"sv, "_Decimal64"sv, "_Decimal128"sv};
// Statement keywords: an item holding one is no declaration.
constexpr std::array kStatementKeywords = {
    "if"sv, "else"sv, "while"sv, "for"sv, "do"sv, "switch"sv, "case"sv, "default"sv, "return"sv,
    "goto"sv, "break"sv, "continue"sv, "sizeof"sv, "_Alignof"sv, "alignof"sv, "_Generic"sv};
// Words whose parenthesised argument belongs to them: attributes, asm labels, typeof.
constexpr std::array kGroupWords = {
    "__attribute__"sv, "__attribute"sv, "__declspec"sv, "__asm__"sv, "__asm"sv, "asm"sv, "_Alignas"sv,
    "alignas"sv, "_Pragma"sv, "__pragma"sv, "__typeof__"sv, "__typeof"sv, "typeof"sv, "typeof_unqual"sv,
    "_Atomic"sv, "_BitInt"sv, "_Static_assert"sv, "static_assert"sv};
// Of those, the ones that give a type.
constexpr std::array kTypeGroupWords = {"__typeof__"sv, "__typeof"sv, "typeof"sv, "typeof_unqual"sv,
                                        "_Atomic"sv, "_BitInt"sv};

// Words C++ reserves that C leaves free for names ("void *new", "unsigned class"); the type
// names C has too (bool, wchar_t, char16_t, char32_t) are not among them.
constexpr std::array kCxxKeywords = {
    "and"sv, "and_eq"sv, "bitand"sv, "bitor"sv, "catch"sv, "class"sv, "co_await"sv, "co_return"sv, "co_yield"sv,
    "compl"sv, "concept"sv, "consteval"sv, "constinit"sv, "const_cast"sv, "decltype"sv, "delete"sv,
    "dynamic_cast"sv, "explicit"sv, "export"sv, "false"sv, "friend"sv, "mutable"sv, "namespace"sv, "new"sv,
    "noexcept"sv, "not"sv, "not_eq"sv, "nullptr"sv, "operator"sv, "or"sv, "or_eq"sv, "private"sv, "protected"sv,
    "public"sv, "reinterpret_cast"sv, "requires"sv, "static_cast"sv, "template"sv, "this"sv, "throw"sv, "true"sv,
    "try"sv, "typeid"sv, "typename"sv, "using"sv, "virtual"sv, "xor"sv, "xor_eq"sv};

// What a word is, as bits: looked up in buckets by length and first byte, since every token of
// every declaration is asked about.
enum WordKind : std::uint8_t {
  kStorage = 1,      // kStorageAndQualifiers
  kType = 2,         // kTypeKeywords
  kStatement = 4,    // kStatementKeywords
  kGroup = 8,        // kGroupWords
  kTypeGroup = 16,   // kTypeGroupWords
  kCxx = 32,         // kCxxKeywords
};

class WordTable {
 public:
  WordTable() {
    Add(kStorageAndQualifiers, kStorage);
    Add(kTypeKeywords, kType);
    Add(kStatementKeywords, kStatement);
    Add(kGroupWords, kGroup);
    Add(kTypeGroupWords, kTypeGroup);
    Add(kCxxKeywords, kCxx);
  }
  std::uint8_t KindOf(std::string_view word) const {
    if (word.empty() || word.size() >= kLengths) return 0;
    for (const auto& [known, kind] : buckets_[Bucket(word)]) {   // the last byte first: most words differ there
      if (known.back() == word.back() && known == word) return kind;
    }
    return 0;
  }

 private:
  static constexpr std::size_t kLengths = 32;
  static std::size_t Bucket(std::string_view word) {
    return word.size() * 64 + (static_cast<unsigned char>(word[0]) & 63);
  }
  template <std::size_t N>
  void Add(const std::array<std::string_view, N>& words, std::uint8_t kind) {
    for (std::string_view word : words) {
      auto& bucket = buckets_[Bucket(word)];
      auto at = std::find_if(bucket.begin(), bucket.end(), [&](const auto& entry) { return entry.first == word; });
      if (at == bucket.end()) bucket.emplace_back(word, kind);
      else at->second |= kind;
    }
  }
  std::array<std::vector<std::pair<std::string_view, std::uint8_t>>, kLengths * 64> buckets_;
};

std::uint8_t KindOf(std::string_view word) {
  static const WordTable table;
  return table.KindOf(word);
}

bool IsReserved(std::string_view word) { return (KindOf(word) & (kStorage | kType | kStatement)) != 0; }

bool IsEllipsis(const Token& token) {
  return token.kind == TokenKind::Punctuator && token.punctuator == '.' && token.end - token.begin == 3;
}

bool HasLowerCase(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Removes line splices from a token's text (a splice may stand inside a word or a literal).
void AppendWithoutSplices(std::string& out, std::string_view piece) {
  if (piece.find('\\') == std::string_view::npos) {
    out.append(piece);
    return;
  }
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '\\' && i + 1 < piece.size() && piece[i + 1] == '\n') {
      ++i;
    } else {
      out.push_back(piece[i]);
    }
  }
}

// Whether tokens (open, close) are one type name: type keywords, qualifiers, a tag and "*"
// ("(unsigned)", "(struct node *)"). A macro call with such an argument makes a type.
bool IsTypeName(std::string_view text, const Token* tokens, std::size_t open, std::size_t close) {
  bool typeWord = false;
  for (std::size_t j = open + 1; j < close; ++j) {
    if (IsPunctuator(tokens[j], '*')) continue;
    if (tokens[j].kind != TokenKind::Identifier) return false;
    const std::string_view word = TextOf(text, tokens[j]);
    const std::uint8_t kind = KindOf(word);
    if ((kind & kType)) {
      typeWord = true;
      if ((word == "struct" || word == "union" || word == "enum") && j + 1 < close &&
          tokens[j + 1].kind == TokenKind::Identifier) {
        ++j;   // the tag
      }
    } else if (!(kind & kStorage)) {
      return false;
    }
  }
  return typeWord;
}

enum class Parameters {
  Bad,           // not a parameter list: numbers, operators, strings
  Prototype,     // (), (void), declarations
  Identifiers,   // a K&R identifier list
};

// Whether Append writes the storage class "register": the specifiers of an old-style parameter
// are written without it.
enum class RegisterWord : bool { Keep, Drop };

// The default argument promotions of a type written in type keywords alone, which an old-style
// parameter takes in a prototype: float to double (with double, long or _Complex it is a type
// of its own), char, short and the booleans to int. Given the type's words one by one.
class KeywordPromotion {
 public:
  void Take(std::string_view word) {
    if (word == "float") float_ = true;
    if (word == "char" || word == "short" || word == "_Bool" || word == "bool") small_ = true;
    if (word == "double" || word == "long" || word == "_Complex") wide_ = true;
  }
  Promotion Result() const {
    if (float_ && !wide_) return Promotion::ToDouble;
    return small_ ? Promotion::ToInt : Promotion::None;
  }

 private:
  bool float_ = false;
  bool small_ = false;
  bool wide_ = false;
};

// A place in an item where a function declarator may stand.
struct Candidate {
  std::size_t name;
  std::size_t open;        // the parameter list
  std::size_t close;
  std::size_t declStart;   // the declarator, pointers included
  std::size_t declEnd;     // behind the declarator
  bool macroName = false;  // NAME(x)(params): a macro call that makes the name
};

// A macro call at the item's top level whose ")" ends its line, with more of the item behind it.
struct LineEndingCall {
  std::size_t name;
  std::size_t close;
};

// The work vectors of the builder, kept by each thread from item to item so that they are
// allocated once (an item is built on one thread at a time).
struct BuilderScratch {
  std::vector<std::size_t> partners;        // Item::MatchGroups: each "(" or "[" with its partner
  std::vector<std::size_t> openGroups;      // Item::MatchGroups: the groups not yet closed
  std::vector<std::int8_t> tailAnswers;     // Item::IsAnnotationTail by start, once asked
  std::vector<std::size_t> pendingTails;    // Item::IsAnnotationTail: starts waiting for an answer
  std::vector<Candidate> candidates;        // Item::Candidates
  std::vector<LineEndingCall> lineEndingCalls;   // LineEndingCalls
  std::vector<std::pair<LineEndingCall, std::size_t>> itemEnds;   // BuildDeclaration
};

BuilderScratch& ThreadScratch() {
  thread_local BuilderScratch scratch;
  return scratch;
}

class Item {
 public:
  Item(std::string_view text, const Token* tokens, std::size_t count, const FileNames& names)
      : text_(text), tokens_(tokens), count_(count), names_(names) {
    tailAnswers_.clear();
  }

  Declaration Build();
  // Of the declaration Build wrote: it has a type in front of its declarator; it is written as
  // a macro spells it.
  bool Typed() const { return typed_; }
  bool MadeByMacro() const { return madeByMacro_; }
  std::size_t DeclaratorEnd() const { return declaratorEnd_; }   // behind the declarator
  bool MayHoldLineEndingCalls() const { return lineEndingGroups_; }

 private:
  struct OldStyleParameter {
    std::size_t specStart, specEnd;   // its declaration specifiers
    std::size_t declStart, declEnd;   // its declarator
  };
  // How a candidate's declarator reads: its parameter list, whether a type stands in front of
  // it, whether it is an old-style definition (declared: its parameters) or a macro makes it.
  struct Reading {
    Parameters kind = Parameters::Bad;
    bool typed = false;
    bool oldStyle = false;
    bool madeByMacro = false;
    std::vector<OldStyleParameter> declared;
  };

  // What a candidate is to the item.
  enum class Verdict {
    NotDeclarator,   // not the declarator of its definition; the next candidate may be
    Declarator,
    NoDefinition,    // the item defines nothing
    Refused,         // the item defines a function that no declaration can be written for
  };

  Verdict Judge(const Candidate& c, Reading& reading, Note& why);
  bool ReadCandidate(const Candidate& c, Reading& reading) const;
  Declaration WriteDeclaration(const Candidate& c, const Reading& reading);
  Declaration WithoutDeclarator(const std::vector<Candidate>& candidates);
  Declaration Refused(Note why) const;

  bool MatchGroups();
  std::size_t After(std::size_t i) const { return IsOpen(i) ? partner_[i] + 1 : i + 1; }
  bool IsOpen(std::size_t i) const { return IsPunctuator(tokens_[i], '(') || IsPunctuator(tokens_[i], '['); }
  bool IsIdentifier(std::size_t i) const { return i < count_ && tokens_[i].kind == TokenKind::Identifier; }
  bool IsOpenParen(std::size_t i) const { return i < count_ && IsPunctuator(tokens_[i], '('); }
  std::string_view Word(std::size_t i) const { return TextOf(text_, tokens_[i]); }

  const std::vector<Candidate>& Candidates();
  std::size_t AddCallCandidates(std::size_t i, std::vector<Candidate>& found) const;
  void AddNestedCandidate(std::size_t open, std::vector<Candidate>& found) const;
  // Where the declarator whose first token other than "*" is at i begins: its pointers included.
  std::size_t WithPointersInFront(std::size_t i) const {
    while (i > 0 && IsPunctuator(tokens_[i - 1], '*')) --i;
    return i;
  }
  bool MayDeclareParameter(std::size_t from, std::size_t to) const;
  std::optional<std::size_t> NestedName(std::size_t open, std::size_t close, int depth = 0) const;
  Parameters Classify(std::size_t open, std::size_t close) const;
  bool IsAnnotationTail(std::size_t from);
  std::size_t AnnotationEnd(std::size_t j) const;
  // An old-style declaration list as ParseOldStyleDeclarations reads it: the identifier list,
  // and for each of its names whether a declaration of it was met, and where.
  struct OldStyleList {
    std::vector<std::string_view> names;
    std::vector<bool> declared;
    std::vector<OldStyleParameter>& found;
  };
  bool ParseOldStyleDeclarations(const Candidate& c, std::vector<OldStyleParameter>& found) const;
  std::optional<std::size_t> IndexIn(const std::vector<std::string_view>& names, std::size_t j) const;
  std::optional<std::size_t> OldStyleDeclarationEnd(std::size_t from) const;
  std::optional<std::size_t> OldStyleSpecifiersEnd(const std::vector<std::string_view>& names, std::size_t from,
                                                   std::size_t end) const;
  bool HoldsTopLevelComma(std::size_t open) const;
  bool TakeOldStyleDeclarators(OldStyleList& list, std::size_t from, std::size_t specEnd, std::size_t end) const;
  bool PrefixIsDeclaration(std::size_t end, bool& definesType) const;
  bool HasTypeWord(std::size_t end) const;
  // Behind an identifier list, only words, the first in upper case: macros that declare the
  // parameters of an old-style definition.
  bool DeclaredByMacro(std::size_t from) const {
    if (from >= count_ || !IsIdentifier(from) || HasLowerCase(Word(from))) return false;
    for (std::size_t j = from; j < count_; j = After(j)) {
      if (!IsIdentifier(j) && !IsOpenParen(j)) return false;
    }
    return true;
  }
  // An upper-case word with only storage classes in front of it: a macro that makes a head.
  bool IsLoneMacroHead() const {
    if (!IsIdentifier(count_ - 1) || KindOf(Word(count_ - 1)) != 0 || HasLowerCase(Word(count_ - 1))) return false;
    for (std::size_t j = 0; j + 1 < count_; ++j) {
      if (!IsIdentifier(j) || !(KindOf(Word(j)) & kStorage)) return false;
    }
    return true;
  }
  bool HoldsBraceGroup(std::size_t from, std::size_t to) const {
    return braceGroups_ && std::any_of(tokens_ + from, tokens_ + to, [](const Token& token) {
             return token.kind == TokenKind::BraceGroup;
           });
  }
  Declaration Verbatim(const Candidate& c) const;
  std::optional<Promotion> PromotionOf(std::size_t from, std::size_t to) const;

  std::size_t Append(std::string& out, std::size_t from, std::size_t to,
                     RegisterWord registerWord = RegisterWord::Keep,
                     std::size_t mark = SIZE_MAX) const;
  Declaration Prototype(const Candidate& c) const;
  std::size_t AppendDeclarator(std::string& out, const Candidate& c, std::size_t from, std::size_t to,
                               std::size_t mark) const;
  // Whether a word stands in front of j in its parameter: what is left without j has a type.
  // (A C++ keyword with a word in front and the end of a declarator behind is its name.)
  bool EndsDeclarator(std::size_t j) const {
    return j < count_ && (IsPunctuator(tokens_[j], ',') || IsPunctuator(tokens_[j], ')') || IsOpen(j));
  }
  bool TypedInFront(const Candidate& c, std::size_t j) const {
    for (std::size_t k = j; k-- > c.open + 1 && !IsPunctuator(tokens_[k], ',');) {
      if (IsIdentifier(k)) return !(KindOf(Word(k)) & kCxx);
    }
    return false;
  }
  Declaration OldStylePrototype(const Candidate& c, const std::vector<OldStyleParameter>& declared) const;
  std::vector<std::string_view> IdentifierList(const Candidate& c) const;

  std::string_view text_;
  const Token* tokens_;
  std::size_t count_;
  const FileNames& names_;
  BuilderScratch& scratch_ = ThreadScratch();
  std::vector<std::size_t>& partner_ = scratch_.partners;   // for each "(" or "[": its partner
  bool braceGroups_ = false;         // the item holds a brace group (MatchGroups)
  bool lineEndingGroups_ = false;    // a group at the top level ends its line (MatchGroups)
  bool unterminated_ = false;        // the item holds a literal its line did not close (MatchGroups)
  bool typed_ = false;
  bool madeByMacro_ = false;
  std::size_t declaratorEnd_ = 0;
  static constexpr std::int8_t kUnknown = -1, kNo = 0, kYes = 1;
  std::vector<std::int8_t>& tailAnswers_ = scratch_.tailAnswers;   // IsAnnotationTail by start, once asked
};

// Pairs every "(" with its ")" and "[" with its "]"; false when they do not pair up, or a ";"
// stands inside them.
bool Item::MatchGroups() {
  partner_.assign(count_, 0);
  std::vector<std::size_t>& open = scratch_.openGroups;
  open.clear();
  for (std::size_t i = 0; i < count_; ++i) {
    const Token& token = tokens_[i];
    if (token.kind != TokenKind::Punctuator) {
      if (token.kind == TokenKind::BraceGroup) braceGroups_ = true;
      if (token.unterminated) unterminated_ = true;
      continue;
    }
    switch (token.punctuator) {
      case '(':
      case '[':
        open.push_back(i);
        break;
      case ')':
      case ']': {
        if (open.empty()) return false;
        const std::size_t at = open.back();
        open.pop_back();
        if (tokens_[at].punctuator != (token.punctuator == ')' ? '(' : '[')) return false;
        if (open.empty() && i + 1 < count_ && tokens_[i + 1].line > token.line) lineEndingGroups_ = true;
        partner_[at] = i;
        partner_[i] = at;
        break;
      }
      case ';':
        if (!open.empty()) return false;   // "(a; b)": bad input, no declaration
        break;
      default:
        break;
    }
  }
  return open.empty();
}

// Inside "( ... )" of a declarator such as (*name(params))(...): the name's index. Declarators
// nest this deep at most; deeper ones are garbage, and the recursion stays bounded.
constexpr int kMaxDeclaratorNesting = 64;
// A K&R identifier list longer than this is garbage; the declarations are matched to it by name.
constexpr std::size_t kMaxOldStyleParameters = 256;

std::optional<std::size_t> Item::NestedName(std::size_t open, std::size_t close, int depth) const {
  if (depth > kMaxDeclaratorNesting) return std::nullopt;
  std::size_t j = open + 1;
  while (j < close && (IsPunctuator(tokens_[j], '*') || (IsIdentifier(j) && (KindOf(Word(j)) & kStorage)))) ++j;
  std::optional<std::size_t> name;
  if (j < close && IsIdentifier(j) && !IsReserved(Word(j)) && IsOpenParen(j + 1)) {
    name = j;
    j = partner_[j + 1] + 1;
  } else if (j < close && IsOpenParen(j)) {
    name = NestedName(j, partner_[j], depth + 1);
    j = partner_[j] + 1;
  } else {
    return std::nullopt;
  }
  while (j < close && IsOpen(j)) j = partner_[j] + 1;
  return j == close ? name : std::nullopt;
}

// Every place in the item where a function declarator may stand, in order.
const std::vector<Candidate>& Item::Candidates() {
  std::vector<Candidate>& found = scratch_.candidates;
  found.clear();
  for (std::size_t i = 0; i < count_;) {
    if (IsIdentifier(i) && IsOpenParen(i + 1)) {
      i = AddCallCandidates(i, found);
    } else if (IsOpenParen(i)) {
      AddNestedCandidate(i, found);
      i = partner_[i] + 1;
    } else {
      i = After(i);
    }
  }
  return found;
}

// The candidates of the word at i with a parenthesised list behind it (none for a keyword or
// an attribute); returns where the search goes on.
std::size_t Item::AddCallCandidates(std::size_t i, std::vector<Candidate>& found) const {
  const std::uint8_t kind = KindOf(Word(i));
  if ((kind & (kStorage | kType | kStatement))) return i + 1;   // reserved
  const std::size_t after = partner_[i + 1] + 1;
  if ((kind & kGroup)) return after;
  const std::size_t start = WithPointersInFront(i);
  if (IsOpenParen(after) && partner_[i + 1] == i + 3 && IsIdentifier(i + 2) &&
      names_.typedefs.count(Word(i)) != 0) {
    // "size_t (htab_size) (htab_t htab)": a type of the file, then a parenthesised name
    found.push_back({i + 2, after, partner_[after], i + 1, partner_[after] + 1});
  } else if (IsOpenParen(after)) {
    found.push_back({.name = i, .open = after, .close = partner_[after], .declStart = start,
                     .declEnd = partner_[after] + 1, .macroName = true});
  }
  found.push_back({i, i + 1, partner_[i + 1], start, after});
  return after;
}

// A declarator in parentheses at open with more behind it: (*name(params))(...) returns a
// function pointer, (*name(params))[3] a pointer to an array.
void Item::AddNestedCandidate(std::size_t open, std::vector<Candidate>& found) const {
  const std::optional<std::size_t> name = NestedName(open, partner_[open]);
  std::size_t end = partner_[open] + 1;
  if (!name || end >= count_ || !IsOpen(end)) return;
  while (end < count_ && IsOpen(end)) end = partner_[end] + 1;
  found.push_back({*name, *name + 1, partner_[*name + 1], WithPointersInFront(open), end});
}

Parameters Item::Classify(std::size_t open, std::size_t close) const {
  if (close == open + 1) return Parameters::Prototype;
  bool identifiersOnly = true;
  for (std::size_t a = open + 1; a < close;) {
    std::size_t b = a;
    while (b < close && !IsPunctuator(tokens_[b], ',')) b = After(b);
    if (b == a) return Parameters::Bad;
    if (b == a + 1) {
      if (IsIdentifier(a)) {
        std::string_view word = Word(a);
        if (IsReserved(word) || names_.typedefs.count(word) != 0) identifiersOnly = false;
      } else if (IsEllipsis(tokens_[a])) {
        // "(fmt, ...)" with declarations behind it is an old-style list; "(...)" alone is not
        if (a == open + 1 || b != close) identifiersOnly = false;
      } else {
        return Parameters::Bad;
      }
    } else {
      if (!MayDeclareParameter(a, b)) return Parameters::Bad;
      identifiersOnly = false;
    }
    a = b < close ? b + 1 : b;
  }
  return identifiersOnly ? Parameters::Identifiers : Parameters::Prototype;
}

// Whether tokens [from, to) of a parameter list, more than one, may declare a parameter: words,
// "*", groups and the braces of a type declared there, a word among them.
bool Item::MayDeclareParameter(std::size_t from, std::size_t to) const {
  bool named = false;
  for (std::size_t j = from; j < to; j = After(j)) {
    if (IsIdentifier(j)) {
      named = true;
    } else if (tokens_[j].kind == TokenKind::BraceGroup && j > from && IsIdentifier(j - 1)) {
      // "struct { int a; } *p", "struct s { ... } *p": a type declared in the list
    } else if (!IsPunctuator(tokens_[j], '*') && !IsOpen(j)) {
      return false;
    }
  }
  return named;
}

// What may stand between a parameter list and "{": attribute macros (with their arguments),
// __attribute__((...)), asm labels, [[...]]. Each answer is kept, so that an item of many
// candidates is still looked at once.
bool Item::IsAnnotationTail(std::size_t from) {
  if (tailAnswers_.size() != count_ + 1) {
    tailAnswers_.assign(count_ + 1, kUnknown);
    tailAnswers_[count_] = kYes;
  }
  std::vector<std::size_t>& units = scratch_.pendingTails;   // unit starts whose answer waits for the rest
  units.clear();
  std::size_t j = from;
  std::int8_t answer = kNo;
  while (true) {
    if (tailAnswers_[j] != kUnknown) {
      answer = tailAnswers_[j];
      break;
    }
    std::size_t next = AnnotationEnd(j);
    if (next == 0) {
      answer = kNo;
      tailAnswers_[j] = kNo;
      break;
    }
    units.push_back(j);
    j = next;
  }
  for (std::size_t unit : units) tailAnswers_[unit] = answer;
  return answer == kYes;
}

// Behind the annotation that starts at j, or 0 when none starts there.
std::size_t Item::AnnotationEnd(std::size_t j) const {
  if (IsIdentifier(j)) {
    std::string_view word = Word(j);
    if (IsReserved(word)) return 0;
    if (!IsOpenParen(j + 1)) return j + 1;
    // A lower-case name with a parameter list is the declarator itself, not a macro.
    if (!(KindOf(word) & kGroup) && HasLowerCase(word) && word.substr(0, 2) != "__" &&
        Classify(j + 1, partner_[j + 1]) == Parameters::Prototype) {
      return 0;
    }
    // So is a macro call whose list declares parameters ("DL_START (int x)"): what stands in
    // front of it is no definition of its own.
    if (!(KindOf(word) & kGroup)) {
      for (std::size_t k = j + 2; k < partner_[j + 1]; ++k) {
        if (IsIdentifier(k) && (KindOf(Word(k)) & kType)) return 0;
      }
    }
    return partner_[j + 1] + 1;
  }
  if (IsPunctuator(tokens_[j], '[') && j + 1 < count_ && IsPunctuator(tokens_[j + 1], '[')) return partner_[j] + 1;
  return 0;
}

std::vector<std::string_view> Item::IdentifierList(const Candidate& c) const {
  std::vector<std::string_view> names;
  for (std::size_t j = c.open + 1; j < c.close; ++j) {
    if (IsIdentifier(j)) names.push_back(Word(j));
  }
  return names;
}

// Where word j stands in an old-style identifier list; nullopt when it is none of its names.
std::optional<std::size_t> Item::IndexIn(const std::vector<std::string_view>& names, std::size_t j) const {
  if (!IsIdentifier(j)) return std::nullopt;
  auto at = std::find(names.begin(), names.end(), Word(j));
  if (at == names.end()) return std::nullopt;
  return static_cast<std::size_t>(at - names.begin());
}

// The declaration list of a K&R definition: "type a, *b; type c;" up to the "{". found is
// indexed like the identifier list; a parameter not declared keeps specStart == specEnd.
bool Item::ParseOldStyleDeclarations(const Candidate& c, std::vector<OldStyleParameter>& found) const {
  OldStyleList list{IdentifierList(c), {}, found};
  if (list.names.size() > kMaxOldStyleParameters) return false;
  found.assign(list.names.size(), OldStyleParameter{0, 0, 0, 0});
  list.declared.resize(list.names.size());   // none declared yet
  if (c.declEnd == count_) return true;
  if (!IsPunctuator(tokens_[count_ - 1], ';')) return false;
  for (std::size_t from = c.declEnd; from < count_;) {
    const std::optional<std::size_t> end = OldStyleDeclarationEnd(from);
    if (!end) return false;
    const std::optional<std::size_t> specEnd = OldStyleSpecifiersEnd(list.names, from, *end);
    if (!specEnd || !TakeOldStyleDeclarators(list, from, *specEnd, *end)) return false;
    from = *end + 1;
  }
  return true;
}

// The ";" that ends the declaration of old-style parameters starting at from; nullopt when
// it is empty or holds what declares no parameter.
std::optional<std::size_t> Item::OldStyleDeclarationEnd(std::size_t from) const {
  std::size_t end = from;
  while (end < count_ && !IsPunctuator(tokens_[end], ';')) {
    if (!IsIdentifier(end) && !IsOpen(end) && !IsPunctuator(tokens_[end], '*') &&
        !IsPunctuator(tokens_[end], ',')) {
      return std::nullopt;
    }
    if (IsIdentifier(end) && (KindOf(Word(end)) & kStatement)) return std::nullopt;   // "sizeof name;" declares nothing
    if (IsOpen(end) && HoldsBraceGroup(end, partner_[end])) return std::nullopt;
    end = After(end);
  }
  if (end == from) return std::nullopt;
  return end;
}

// Behind the specifiers of the declaration [from, end) of old-style parameters: the first
// declarator starts at the parameter's name, or in front of its "*" and "(". nullopt when no
// declarator or no specifier is there.
std::optional<std::size_t> Item::OldStyleSpecifiersEnd(const std::vector<std::string_view>& names,
                                                       std::size_t from, std::size_t end) const {
  std::size_t specEnd = end;
  for (std::size_t j = from; j < end && !IsPunctuator(tokens_[j], ','); j = After(j)) {
    if (IndexIn(names, j)) specEnd = j;
    if (!IsOpenParen(j)) continue;
    if (HoldsTopLevelComma(j)) return std::nullopt;   // "(a, b)" declares nothing
    for (std::size_t k = j + 1; k < partner_[j]; ++k) {
      if (IndexIn(names, k)) {
        specEnd = j;
        break;
      }
    }
  }
  while (specEnd > from && specEnd < end &&
         (IsPunctuator(tokens_[specEnd - 1], '*') ||
          (IsIdentifier(specEnd - 1) && (KindOf(Word(specEnd - 1)) & kStorage) &&
           Word(specEnd - 1) != "register"))) {
    --specEnd;
  }
  if (specEnd == end || specEnd == from) return std::nullopt;
  return specEnd;
}

bool Item::HoldsTopLevelComma(std::size_t open) const {
  for (std::size_t k = open + 1; k < partner_[open]; k = After(k)) {
    if (IsPunctuator(tokens_[k], ',')) return true;
  }
  return false;
}

// The declarators [specEnd, end) of one declaration whose specifiers begin at from: each must
// declare one parameter of the list not declared before.
bool Item::TakeOldStyleDeclarators(OldStyleList& list, std::size_t from, std::size_t specEnd,
                                   std::size_t end) const {
  for (std::size_t d = specEnd; d < end;) {
    std::size_t e = d;
    while (e < end && !IsPunctuator(tokens_[e], ',')) e = After(e);
    std::optional<std::size_t> index;
    std::size_t at = d;
    for (; at < e && !index; ++at) index = IndexIn(list.names, at);
    if (!index || list.declared[*index]) return false;
    for (; at < e; at = After(at)) {   // behind the name only ")", "[...]" and "(...)"
      if (IsIdentifier(at) || (!IsOpen(at) && !IsPunctuator(tokens_[at], ')'))) return false;
    }
    list.declared[*index] = true;
    list.found[*index] = {from, specEnd, d, e};
    d = e < end ? e + 1 : e;
  }
  return true;
}

// What stands in front of the declarator must look like declaration specifiers: words, macro
// calls and attributes, "*". definesType: it holds the braces of a struct, union or enum.
bool Item::PrefixIsDeclaration(std::size_t end, bool& definesType) const {
  definesType = false;
  for (std::size_t j = 0; j < end;) {
    if (IsIdentifier(j)) {
      if ((KindOf(Word(j)) & kStatement) || Word(j) == "typedef") return false;   // no definition
      j = IsOpenParen(j + 1) ? partner_[j + 1] + 1 : j + 1;
    } else if (IsPunctuator(tokens_[j], '*')) {
      ++j;
    } else if (IsPunctuator(tokens_[j], '[') && j + 1 < end && IsPunctuator(tokens_[j + 1], '[')) {
      j = partner_[j] + 1;
    } else if (tokens_[j].kind == TokenKind::BraceGroup) {
      definesType = true;
      ++j;
    } else {
      return false;
    }
  }
  return true;
}

// Whether the specifiers in front of index end name a type (a macro or typedef counts).
bool Item::HasTypeWord(std::size_t end) const {
  for (std::size_t j = 0; j < end; j = After(j)) {
    if (!IsIdentifier(j)) continue;
    const std::uint8_t kind = KindOf(Word(j));
    if ((kind & kGroup)) {
      if ((kind & kTypeGroup)) return true;
      if (IsOpenParen(j + 1)) j = j + 1;   // After() then skips the group
      continue;
    }
    if (!(kind & kStorage)) return true;
  }
  return false;
}

// The default argument promotions of a value parameter declared with these specifiers; nullopt
// for a type this file does not define, whose promotion cannot be known.
std::optional<Promotion> Item::PromotionOf(std::size_t from, std::size_t to) const {
  bool basic = true, tagged = false;
  KeywordPromotion keywords;
  std::size_t wordCount = 0;
  std::string_view firstWord;
  for (std::size_t j = from; j < to; j = After(j)) {
    if (!IsIdentifier(j)) continue;
    std::string_view word = Word(j);
    const std::uint8_t kind = KindOf(word);
    if ((kind & kStorage)) continue;
    if ((kind & kGroup)) {
      if (IsOpenParen(j + 1)) j = j + 1;
      if ((kind & kTypeGroup)) tagged = true;
      continue;
    }
    if (wordCount++ == 0) firstWord = word;
    if (word == "struct" || word == "union" || word == "enum") tagged = true;
    keywords.Take(word);
    if (!(kind & kType)) basic = false;
  }
  if (tagged || wordCount == 0) return Promotion::None;
  if (basic) return keywords.Result();
  if (wordCount == 1) {
    auto at = names_.typedefs.find(firstWord);
    if (at != names_.typedefs.end()) return at->second;
  }
  return std::nullopt;
}

// Tokens [from, to) as the source spells them, each gap folded to one blank. Returns where the
// token at mark landed in out (out's size when mark is not in the range).
std::size_t Item::Append(std::string& out, std::size_t from, std::size_t to, RegisterWord registerWord,
                         std::size_t mark) const {
  std::size_t marked = out.size();
  if (from >= to) return marked;
  const std::string_view span = text_.substr(tokens_[from].begin, tokens_[to - 1].end - tokens_[from].begin);
  if (registerWord == RegisterWord::Keep && span.find('\\') == std::string_view::npos) {
    // No splice in the span: each run of tokens whose gaps in the source are already what the
    // folding makes of them (none, or one blank where a gap stands) is copied in one piece.
    // No token ends with a blank, so inside a run the folding adds no blank of its own.
    for (std::size_t j = from; j < to;) {
      if (tokens_[j].spaceBefore && !out.empty() && out.back() != ' ') out.push_back(' ');
      std::size_t last = j;
      while (last + 1 < to && (tokens_[last + 1].spaceBefore ? tokens_[last + 1].begin == tokens_[last].end + 1 &&
                                                               text_[tokens_[last].end] == ' '
                                                         : tokens_[last + 1].begin == tokens_[last].end)) {
        ++last;
      }
      if (mark >= j && mark <= last) marked = out.size() + (tokens_[mark].begin - tokens_[j].begin);
      out.append(text_.substr(tokens_[j].begin, tokens_[last].end - tokens_[j].begin));
      j = last + 1;
    }
    return marked;
  }
  for (std::size_t j = from; j < to; ++j) {
    if (registerWord == RegisterWord::Drop && IsIdentifier(j) && Word(j) == "register") continue;
    if (tokens_[j].spaceBefore && !out.empty() && out.back() != ' ') out.push_back(' ');
    if (j == mark) marked = out.size();
    AppendWithoutSplices(out, Word(j));
  }
  return marked;
}

// Where the name token of text begins: the run of non-blanks that ends with the name.
std::size_t NameTokenStart(const std::string& text, std::size_t name) {
  while (name > 0 && text[name - 1] != ' ') --name;
  return name;
}

Declaration Item::Prototype(const Candidate& c) const {
  Declaration d;
  d.kind = Declaration::Kind::Definition;
  d.line = tokens_[0].line;
  std::string& out = d.text;
  out.reserve(tokens_[c.declEnd - 1].end - tokens_[0].begin + 8);   // the source's bytes, "int " and ";" at most
  Append(out, 0, c.declStart);
  if (!typed_) {   // no return type (Build found none in front of c): the int it stands for
    if (!out.empty()) out.push_back(' ');
    out += "int ";
  } else if (!out.empty() && !tokens_[c.declStart].spaceBefore && out.back() != ' ') {
    out.push_back(' ');   // "char*f" would fold the name into its type
  }
  std::size_t name = AppendDeclarator(out, c, c.declStart, c.declEnd, c.name);
  out.push_back(';');
  d.namePosition = NameTokenStart(out, name);
  return d;
}

// Tokens [from, to) of c's declarator as Append writes them, without the parameter names that
// are C++ keywords when the header is for C++ too: what is left is the parameter's type.
std::size_t Item::AppendDeclarator(std::string& out, const Candidate& c, std::size_t from, std::size_t to,
                                   std::size_t mark) const {
  if (!names_.withoutCxxKeywordNames) return Append(out, from, to, RegisterWord::Keep, mark);
  std::size_t marked = SIZE_MAX;
  std::size_t start = from;
  auto piece = [&](std::size_t end) {
    const std::size_t at = Append(out, start, end, RegisterWord::Keep, mark);
    if (mark >= start && mark < end) marked = at;
  };
  for (std::size_t j = std::max(from, c.open + 1); j < std::min(to, c.close); ++j) {
    if (IsIdentifier(j) && (KindOf(Word(j)) & kCxx) && EndsDeclarator(j + 1) && TypedInFront(c, j)) {
      piece(j);
      start = j + 1;
    }
  }
  piece(to);
  return marked == SIZE_MAX ? out.size() : marked;
}

Declaration Item::OldStylePrototype(const Candidate& c, const std::vector<OldStyleParameter>& declared) const {
  Declaration d = Prototype(Candidate{c.name, c.open, c.close, c.declStart, c.open + 1});
  std::string& out = d.text;
  out.pop_back();   // the ";"
  const std::vector<std::string_view> names = IdentifierList(c);
  const std::string_view function = Word(c.name);
  std::string unknown;   // the parameters whose promotion cannot be known
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    const OldStyleParameter& p = declared[i];
    // A name that C++ reserves is left out of a header for C++: the type alone stays.
    const bool named = !names_.withoutCxxKeywordNames || !(KindOf(names[i]) & kCxx);
    if (p.specStart == p.specEnd) {   // not declared: int
      out += "int";
      if (named) out.append(" ").append(names[i]);
      continue;
    }
    const bool plain = p.declEnd == p.declStart + 1;
    const std::optional<Promotion> promotion = plain ? PromotionOf(p.specStart, p.specEnd) : Promotion::None;
    if (promotion == Promotion::ToInt || promotion == Promotion::ToDouble) {
      out += promotion == Promotion::ToInt ? "int" : "double";
      if (named) out.append(" ").append(names[i]);
      continue;
    }
    std::string specifiers;
    Append(specifiers, p.specStart, p.specEnd, RegisterWord::Drop);
    if (specifiers.empty()) specifiers = "int";
    out += specifiers;
    if (named) {
      out.push_back(' ');
      Append(out, p.declStart, p.declEnd);
    } else if (!plain) {   // "*new", "(*delete)(int)": the declarator without its name
      out.push_back(' ');
      for (std::size_t j = p.declStart; j < p.declEnd; ++j) {
        if (!(IsIdentifier(j) && Word(j) == names[i])) Append(out, j, j + 1);
      }
    }
    if (!promotion) {
      unknown += (unknown.empty() ? "" : ", ") + specifiers + " " + std::string(names[i]);
      ++d.unknownTypes;
    }
  }
  if (c.close > c.open + 1 && IsEllipsis(tokens_[c.close - 1])) out += names.empty() ? "..." : ", ...";
  out += ")";
  Append(out, c.close + 1, c.declEnd);   // the rest of a nested declarator: "))[4])(char)"
  out += ";";
  if (!unknown.empty()) {
    d.notes.push_back({warning::kKnrTypedef, "K&R definition of '" + std::string(function) + "': " + unknown +
                      ": type not defined in this file, written as declared (not promoted)"});
  }
  return d;
}

// A definition made by a macro (NAME(a, b) { with no type in front): its declaration as the
// source spells it, so that the macro makes the declaration as it made the definition.
Declaration Item::Verbatim(const Candidate& c) const {
  Declaration d;
  d.kind = Declaration::Kind::Definition;
  d.line = tokens_[0].line;
  std::size_t name = Append(d.text, 0, c.declEnd, RegisterWord::Keep, c.name);
  d.text.push_back(';');
  d.namePosition = NameTokenStart(d.text, name);
  return d;
}

// The item's candidates are tried in order, and the first that fits is the definition's
// declarator:
//   - its parentheses must be a parameter list: (), (void), declarations (Prototype), or a K&R
//     identifier list (Identifiers); numbers, strings and operators in them make a macro call;
//   - behind a Prototype list only annotations may stand; behind an identifier list only its
//     declaration list (or nothing: all int);
//   - in front of it only declaration specifiers: words, macro calls, attributes, "*".
// A candidate with no type in front and no prototype list of a lower-case name is a definition
// made by a macro, and written as spelled. An item whose parentheses do not pair up, or that
// holds an unterminated literal, defines nothing.
Declaration Item::Build() {
  if (count_ == 0 || !MatchGroups()) return {};
  if (unterminated_) return {};   // a quote the line ended: no declaration to write
  const std::vector<Candidate>& candidates = Candidates();
  for (const Candidate& c : candidates) {
    Reading reading;
    Note why;
    switch (Judge(c, reading, why)) {
      case Verdict::NotDeclarator: continue;
      case Verdict::Declarator: return WriteDeclaration(c, reading);
      case Verdict::NoDefinition: return {};
      case Verdict::Refused: return Refused(std::move(why));
    }
  }
  return WithoutDeclarator(candidates);
}

// Whether candidate c is the definition's declarator (reading: how it reads), is not and the
// next candidate may be, or shows that the item defines nothing or is refused (why: the warning).
Item::Verdict Item::Judge(const Candidate& c, Reading& reading, Note& why) {
  if (!ReadCandidate(c, reading)) return Verdict::NotDeclarator;
  const bool annotations = reading.kind != Parameters::Identifiers || reading.madeByMacro;
  if (annotations ? !IsAnnotationTail(c.declEnd)
                  : !(reading.oldStyle || ParseOldStyleDeclarations(c, reading.declared))) {
    if (annotations || !DeclaredByMacro(c.declEnd)) return Verdict::NotDeclarator;
    // "yyparse (YYPARSE_PARAM_ARG) YYPARSE_PARAM_DECL {"
    why = {warning::kKnrMacroParameters, "'" + std::string(Word(c.name)) +
                                             "': its parameters are declared by the macro '" +
                                             std::string(Word(c.declEnd)) + "': left out"};
    return Verdict::Refused;
  }
  bool definesType = false;
  if (!PrefixIsDeclaration(c.declStart, definesType)) return Verdict::NoDefinition;
  // Braces inside the parentheses of a specifier (bad input) are written nowhere.
  if (!definesType && HoldsBraceGroup(0, c.declStart)) return Verdict::NotDeclarator;
  if (HoldsBraceGroup(c.declStart, c.declEnd)) {
    // A type declared in the parameter list is a new type in every declaration: none can
    // agree with the definition. A macro call with braces in it is no declaration at all.
    if (reading.madeByMacro) return Verdict::NotDeclarator;
    why = {warning::kDefinedParameterType, "'" + std::string(Word(c.name)) +
                                               "' declares a type in its parameter list: no declaration "
                                               "can agree with the definition, left out"};
    return Verdict::Refused;
  }
  if (definesType) {
    why = {warning::kDefinedReturnType,
           "'" + std::string(Word(c.name)) + "' returns a type defined in front of it: left out"};
    return Verdict::Refused;
  }
  return Verdict::Declarator;
}

// How candidate c's declarator reads; false when its parentheses are no parameter list and no
// macro makes the definition, or when it is a macro call that makes the type of the next.
bool Item::ReadCandidate(const Candidate& c, Reading& reading) const {
  reading.kind = Classify(c.open, c.close);
  if (c.macroName && (reading.kind != Parameters::Prototype ||
                      Classify(c.name + 1, partner_[c.name + 1]) == Parameters::Bad)) {
    return false;
  }
  reading.typed = HasTypeWord(c.declStart);
  // "invert (count, key) int count, key; {": an identifier list with its declarations behind
  // it is an old-style definition, with a type in front or without one (int).
  reading.oldStyle = !reading.typed && reading.kind == Parameters::Identifiers && c.declEnd < count_ &&
                     ParseOldStyleDeclarations(c, reading.declared);
  // A name made by a macro (NAME(x)(params)), an upper-case name or a list of no parameter
  // declarations, with no type in front: the macro makes the definition.
  reading.madeByMacro = !reading.typed && !reading.oldStyle &&
                        (c.macroName || reading.kind != Parameters::Prototype || !HasLowerCase(Word(c.name)));
  if (reading.kind == Parameters::Bad && !reading.madeByMacro) return false;
  // "INLINE_BITS(unsigned) MASKED(unsigned w)": a macro call that makes a type is the return
  // type of a declarator behind it.
  return !(reading.madeByMacro && c.declEnd < count_ && IsTypeName(text_, tokens_, c.open, c.close));
}

// The declaration of the definition whose declarator is c.
Declaration Item::WriteDeclaration(const Candidate& c, const Reading& reading) {
  typed_ = reading.typed;
  madeByMacro_ = reading.madeByMacro;
  declaratorEnd_ = c.declEnd;
  if (reading.madeByMacro) return Verbatim(c);
  Declaration d = reading.kind == Parameters::Prototype ? Prototype(c) : OldStylePrototype(c, reading.declared);
  d.typed = reading.typed;
  return d;
}

// An item none of whose candidates is its declarator: a head a macro makes whole, a head whose
// name cannot be told (refused), or no definition.
Declaration Item::WithoutDeclarator(const std::vector<Candidate>& candidates) {
  if (candidates.empty() && IsLoneMacroHead()) {   // "YY_DECL {": the macro makes the whole head
    typed_ = false;
    madeByMacro_ = true;
    declaratorEnd_ = count_;
    return Verbatim(Candidate{count_ - 1, count_, count_, count_ - 1, count_});
  }
  if (!candidates.empty() && IsPunctuator(tokens_[count_ - 1], ')')) {
    bool definesType = false;
    if (!PrefixIsDeclaration(candidates.front().declStart, definesType)) return {};
    return Refused({warning::kUnknownName, "cannot tell which name this definition defines: left out"});
  }
  return {};
}

// An item that defines a function for which no declaration is written, and why.
Declaration Item::Refused(Note why) const {
  Declaration d;
  d.kind = Declaration::Kind::Refused;
  d.line = tokens_[0].line;
  d.notes.push_back(std::move(why));
  return d;
}

// Of an item's line-ending calls, only the last ones are tried as its start: a declaration head
// follows the call that ends the item in front of it, and the work per item stays linear.
constexpr std::size_t kMaxLineEndingCalls = 8;

std::vector<LineEndingCall>& LineEndingCalls(std::string_view text, const Token* tokens, std::size_t count) {
  std::vector<LineEndingCall>& calls = ThreadScratch().lineEndingCalls;
  calls.clear();
  std::size_t depth = 0;
  std::size_t open = 0;   // the "(" that opened depth 1
  for (std::size_t j = 0; j < count; ++j) {
    if (IsPunctuator(tokens[j], '(') || IsPunctuator(tokens[j], '[')) {
      if (depth++ == 0) open = j;
    } else if (IsPunctuator(tokens[j], ')') || IsPunctuator(tokens[j], ']')) {
      if (depth == 0) break;   // unpaired: the item defines nothing
      if (--depth == 0 && IsPunctuator(tokens[j], ')') && open > 0 && tokens[open - 1].kind == TokenKind::Identifier &&
          j + 1 < count && tokens[j + 1].line > tokens[j].line) {
        const std::uint8_t kind = KindOf(TextOf(text, tokens[open - 1]));
        if (!(kind & (kStorage | kType | kStatement | kGroup))) calls.push_back({open - 1, j});
      }
    }
  }
  return calls;
}

bool MakesType(std::string_view text, const Token* tokens, const LineEndingCall& call) {
  return IsTypeName(text, tokens, call.name + 1, call.close);
}

// Whether the call's argument is one word ("STACK_OF(X509)"): it may name a type.
bool MayMakeType(std::string_view text, const Token* tokens, const LineEndingCall& call) {
  return MakesType(text, tokens, call) ||
         (call.close == call.name + 3 && tokens[call.name + 2].kind == TokenKind::Identifier);
}

// Whether the call ends an item that began at pieceStart: a call alone ("hidden_def (f)",
// "EXPORT_SYMBOL(f)"), one behind a type or a name ("CAMLprim value f CMP(==)": a definition
// the macro completes), or behind storage classes only when its argument holds a type
// ("static inline _syscall1(int, f, int, a)"); behind storage classes alone it is an attribute
// of the head behind it ("static __printf(3, 4)" / "void f(const char *fmt, ...)").
bool EndsItem(std::string_view text, const Token* tokens, std::size_t pieceStart, const LineEndingCall& call) {
  bool storageOnly = true;
  for (std::size_t j = pieceStart; j < call.name && storageOnly; ++j) {
    storageOnly = tokens[j].kind == TokenKind::Identifier && (KindOf(TextOf(text, tokens[j])) & kStorage);
  }
  if (!storageOnly || pieceStart == call.name) return true;
  for (std::size_t j = call.name + 2; j < call.close; ++j) {
    if (tokens[j].kind == TokenKind::Identifier && (KindOf(TextOf(text, tokens[j])) & kType)) return true;
  }
  return false;
}

// A call that ends an item with words in front of it on its line is a definition a macro
// completes; no declaration can be written for it.
void NoteMacroDefinition(std::string_view text, const Token* tokens, std::size_t pieceStart, const LineEndingCall& call,
                         Declaration& declaration) {
  if (call.name == pieceStart || tokens[call.name - 1].line != tokens[call.name].line) return;
  std::size_t lineStart = call.name - 1;
  while (lineStart > pieceStart && tokens[lineStart - 1].line == tokens[call.name].line) --lineStart;
  const std::string macro(TextOf(text, tokens[call.name]));
  const Token& before = tokens[call.name - 1];
  std::string note;
  if (before.kind == TokenKind::Identifier && !IsReserved(TextOf(text, before))) {
    note = "'" + std::string(TextOf(text, before)) + "' is defined by the macro '" + macro +
           "': no declaration can be written, left out";
  } else {
    note = "the macro '" + macro + "' makes a definition of its own: no declaration can be written, left out";
  }
  declaration.notes.push_back({warning::kMacroDefinition, std::move(note), tokens[lineStart].line});
}

}  // namespace

// The item begins behind the last line-ending macro call that ends an item (EndsItem) and is
// followed by a declaration head of its own ("hidden_def (f)" / "int g(void) {"): one with a type
// in front of its name, or, behind a call alone on its line that makes no type, a definition made
// by a macro ("strong_alias (f, g)" / "DL_START(args) {"). A call behind the declarator of a head
// with a type is an annotation of it ("f(void)" / "__acquires(lock)" / "{"); a call whose
// argument is a type ("INLINE_BITS(unsigned)" / "MASKED (unsigned w) {") is part of the head.
Declaration BuildDeclaration(std::string_view text, const Token* tokens, std::size_t count, const FileNames& names) {
  Item whole(text, tokens, count, names);
  Declaration declaration = whole.Build();
  if (!whole.MayHoldLineEndingCalls()) return declaration;
  const std::vector<LineEndingCall>& found = LineEndingCalls(text, tokens, count);
  if (found.empty()) return declaration;
  // The calls that end an item, each with where its piece began.
  std::vector<std::pair<LineEndingCall, std::size_t>>& ends = ThreadScratch().itemEnds;
  ends.clear();
  std::size_t pieceStart = 0;
  for (const LineEndingCall& call : found) {
    if (!EndsItem(text, tokens, pieceStart, call)) continue;
    ends.emplace_back(call, pieceStart);
    pieceStart = call.close + 1;
  }
  const bool typedHead = declaration.kind == Declaration::Kind::Definition && whole.Typed();
  const std::size_t headEnd = whole.DeclaratorEnd();
  const std::size_t first = ends.size() > kMaxLineEndingCalls ? ends.size() - kMaxLineEndingCalls : 0;
  for (std::size_t k = ends.size(); k-- > first;) {
    const auto& [call, start] = ends[k];
    const std::size_t rest = call.close + 1;
    if (typedHead && headEnd <= rest) continue;   // a call behind the head annotates it
    Item tail(text, tokens + rest, count - rest, names);
    Declaration behind = tail.Build();
    if (behind.kind != Declaration::Kind::Definition) continue;
    if (!tail.Typed() &&
        (call.name != start ||
         tokens[call.name].line == (call.name > 0 ? tokens[call.name - 1].line : 0) ||
         (tail.MadeByMacro() ? MakesType(text, tokens, call) : MayMakeType(text, tokens, call)))) {
      continue;
    }
    for (std::size_t i = 0; i <= k; ++i) NoteMacroDefinition(text, tokens, ends[i].second, ends[i].first, behind);
    return behind;
  }
  return declaration;
}

// "typedef specifiers name, *other;": name takes the promotion of the specifiers, other none.
void CollectTypedef(std::string_view text, const Token* tokens, std::size_t count, FileNames& names) {
  std::size_t a = 1;
  std::size_t end = a;
  int depth = 0;
  while (end < count && !(depth == 0 && IsPunctuator(tokens[end], ','))) {
    if (IsPunctuator(tokens[end], '(') || IsPunctuator(tokens[end], '[')) ++depth;
    if (IsPunctuator(tokens[end], ')') || IsPunctuator(tokens[end], ']')) --depth;
    ++end;
  }
  if (end <= a) return;
  const Token& last = tokens[end - 1];
  if (last.kind != TokenKind::Identifier) {   // (*name)(...), name[...]: not a value of a basic type
    std::size_t j = a;
    while (j < end && !IsPunctuator(tokens[j], '(') && !IsPunctuator(tokens[j], '[')) ++j;
    std::size_t name = j;
    if (j < end && IsPunctuator(tokens[j], '[')) {
      name = j - 1;
    } else if (j < end) {
      name = j + 1;
      while (name < end && (IsPunctuator(tokens[name], '*') ||
                            (tokens[name].kind == TokenKind::Identifier &&
                             (KindOf(TextOf(text, tokens[name])) & kStorage)))) {
        ++name;
      }
    }
    if (name > a && name < end && tokens[name].kind == TokenKind::Identifier) {
      names.typedefs.emplace(TextOf(text, tokens[name]), Promotion::None);
    }
    return;
  }
  Promotion promotion = Promotion::None;
  if (end >= 2 && !IsPunctuator(tokens[end - 2], '*')) {
    bool basic = true, words = false;
    KeywordPromotion keywords;
    std::optional<Promotion> alias;
    for (std::size_t j = a; j + 1 < end; ++j) {
      if (tokens[j].kind != TokenKind::Identifier) {
        basic = false;
        continue;
      }
      std::string_view word = TextOf(text, tokens[j]);
      if ((KindOf(word) & kStorage)) continue;
      words = true;
      keywords.Take(word);
      if (!(KindOf(word) & kType) || word == "struct" || word == "union" || word == "enum") {
        basic = false;
        auto at = names.typedefs.find(word);
        if (end - a == 2 && at != names.typedefs.end()) alias = at->second;
      }
    }
    if (alias) {
      promotion = *alias;
    } else if (basic && words) {
      promotion = keywords.Result();
    }
  }
  names.typedefs.emplace(TextOf(text, last), promotion);
}

bool MayBeginOldStyleDefinition(std::string_view text, const Token* tokens, std::size_t count) {
  for (std::size_t i = 0; i + 2 < count; ++i) {
    if (tokens[i].kind != TokenKind::Identifier || !IsPunctuator(tokens[i + 1], '(')) continue;
    std::string_view word = TextOf(text, tokens[i]);
    if (IsReserved(word) || (KindOf(word) & kGroup)) continue;
    // (a, b, c) followed by the first declaration's type
    std::size_t j = i + 2;
    bool expectName = true;
    while (j < count && !IsPunctuator(tokens[j], ')')) {
      if (expectName && IsEllipsis(tokens[j]) && j + 1 < count && IsPunctuator(tokens[j + 1], ')')) {
        expectName = false;   // "f(fmt, ...)": the variable part of an old-style list
        ++j;
        break;
      }
      if (expectName ? tokens[j].kind != TokenKind::Identifier : !IsPunctuator(tokens[j], ',')) break;
      expectName = !expectName;
      ++j;
    }
    if (j < count && IsPunctuator(tokens[j], ')') && !expectName && j + 1 < count &&
        tokens[j + 1].kind == TokenKind::Identifier) {
      return true;
    }
  }
  return false;
}

bool MayDeclareOldStyleParameters(std::string_view, const Token* tokens, std::size_t count) {
  if (count == 0 || tokens[0].kind != TokenKind::Identifier) return false;
  for (std::size_t j = 0; j < count; ++j) {
    if (tokens[j].kind == TokenKind::String || tokens[j].kind == TokenKind::BraceGroup) return false;
  }
  return true;
}

namespace {

// The index behind the group that opens at open ("(" or "["), or count when it never closes.
std::size_t BehindGroup(const Token* tokens, std::size_t open, std::size_t count) {
  int depth = 0;
  for (std::size_t j = open; j < count; ++j) {
    if (IsPunctuator(tokens[j], '(') || IsPunctuator(tokens[j], '[')) ++depth;
    if ((IsPunctuator(tokens[j], ')') || IsPunctuator(tokens[j], ']')) && --depth == 0) return j + 1;
  }
  return count;
}

bool IsTagKeyword(std::string_view word) { return word == "struct" || word == "union" || word == "enum"; }

// The declared name of the declarator in tokens[from, to): the last identifier that is neither a
// keyword, a tag nor an attribute, outside brackets and parameter lists; nullopt when none. A
// word of "__" right behind such an identifier is an attribute macro ("x __read_mostly").
std::optional<std::size_t> DeclaredName(std::string_view text, const Token* tokens, std::size_t from, std::size_t to) {
  std::optional<std::size_t> name;
  for (std::size_t j = from; j < to;) {
    const Token& token = tokens[j];
    if (token.kind == TokenKind::Identifier) {
      const std::string_view word = TextOf(text, token);
      const std::uint8_t kind = KindOf(word);
      if ((kind & kGroup) && j + 1 < to && IsPunctuator(tokens[j + 1], '(')) {
        j = BehindGroup(tokens, j + 1, to);   // __attribute__((...)), alignas(...), typeof(...)
        continue;
      }
      if (IsTagKeyword(word) && j + 1 < to && tokens[j + 1].kind == TokenKind::Identifier) {
        j += 2;   // the tag
        continue;
      }
      const bool attributeBehindName = name && *name == j - 1 && word.starts_with("__");
      if (!(kind & (kStorage | kType | kGroup)) && !attributeBehindName) name = j;
      ++j;
      continue;
    }
    if (IsPunctuator(token, '[')) {
      j = BehindGroup(tokens, j, to);
      continue;
    }
    // "(" behind a name or a ")" opens a parameter list; any other groups a declarator.
    if (IsPunctuator(token, '(') && j > from &&
        ((name && *name == j - 1) || IsPunctuator(tokens[j - 1], ')'))) {
      j = BehindGroup(tokens, j, to);
      continue;
    }
    ++j;
  }
  return name;
}

// Whether the declarator whose name is at name declares a function: the name followed by its
// parameter list, or by ")" of parentheses that hold no "*" in front of it ("int (f)(void)").
bool DeclaresFunction(const Token* tokens, std::size_t from, std::size_t name, std::size_t to) {
  if (name + 1 >= to) return false;
  if (IsPunctuator(tokens[name + 1], '(')) return true;
  if (!IsPunctuator(tokens[name + 1], ')')) return false;
  for (std::size_t j = name; j-- > from;) {
    if (IsPunctuator(tokens[j], '*') || IsPunctuator(tokens[j], '^')) return false;
    if (IsPunctuator(tokens[j], '(')) return true;
  }
  return false;
}

// Tokens [from, to) as the source spells them, each gap folded to one blank, the token at skip
// left out. Returns where the token at mark landed in out.
std::size_t AppendTokens(std::string& out, std::string_view text, const Token* tokens, std::size_t from, std::size_t to,
                         std::size_t mark, std::size_t skip) {
  std::size_t marked = out.size();
  for (std::size_t j = from; j < to; ++j) {
    if (j == skip) continue;
    if ((tokens[j].spaceBefore || j == skip + 1) && !out.empty() && out.back() != ' ') out.push_back(' ');
    if (j == mark) marked = out.size();
    AppendWithoutSplices(out, TextOf(text, tokens[j]));
  }
  return marked;
}

// A word in front of a variable's type that neither C nor the file defines ("local" of "#define
// local static" in a header): the macro may make the variable static, and "extern" with it
// would not compile. It is a word followed by a type word, a tag or another such word; words of
// "__" are the attribute macros ("__read_mostly", "__visible"), never it. none: nullopt.
std::optional<std::size_t> MacroInFrontOfType(std::string_view text, const Token* tokens,
                                              std::size_t from, std::size_t name,
                                              const FileNames& names) {
  std::optional<std::size_t> unknown;
  for (std::size_t j = from; j < name; ++j) {
    if (tokens[j].kind != TokenKind::Identifier) {
      if (IsPunctuator(tokens[j], '(') || IsPunctuator(tokens[j], '[')) j = BehindGroup(tokens, j, name) - 1;
      if (IsPunctuator(tokens[j], '*')) break;   // the declarator
      continue;
    }
    const std::string_view word = TextOf(text, tokens[j]);
    const std::uint8_t kind = KindOf(word);
    if (kind & kType) {
      if (unknown) return unknown;
      if (IsTagKeyword(word)) ++j;   // the tag
      continue;
    }
    if ((kind & (kStorage | kGroup)) || word.starts_with("__")) continue;
    if (unknown) return unknown;
    if (!unknown && names.typedefs.count(word) == 0) unknown = j;
  }
  return std::nullopt;
}

// A ";"-ended segment at file scope, read as a definition of variables that other files may
// declare (BuildVariableDeclaration).
class VariableSegment {
 public:
  VariableSegment(std::string_view text, const Token* tokens, std::size_t count, const FileNames& names)
      : text_(text), tokens_(tokens), count_(count), names_(names) {}

  Declaration Build();

 private:
  std::string_view Word(std::size_t j) const { return TextOf(text_, tokens_[j]); }
  bool IsIdentifier(std::size_t j) const { return tokens_[j].kind == TokenKind::Identifier; }
  // A word with "(" behind it that is no attribute, asm label or typeof: a macro call, or the
  // name of a function.
  bool IsCall(std::size_t j) const {
    return IsIdentifier(j) && !(KindOf(Word(j)) & kGroup) && IsPunctuator(tokens_[j + 1], '(');
  }
  bool FindFirstDeclaration();
  void SplitDeclarators();
  bool RulesOutSharedVariable() const;
  std::size_t BehindLineEndingCalls() const;
  bool IsOldStyleHead() const;
  bool FindTagMembers(Declaration& variable);
  bool FirstMayBeDeclared(std::optional<std::size_t> name, Declaration& variable) const;
  Declaration MacroVariableOrNone(Declaration variable) const;

  std::string_view text_;
  const Token* tokens_;
  std::size_t count_;
  const FileNames& names_;
  // The declarators at the commas of the top level, each without its initialiser.
  std::vector<std::pair<std::size_t, std::size_t>> declarators_;
  std::size_t first_ = 0;      // the first declaration, its specifiers included: [first_, firstEnd_)
  std::size_t firstEnd_ = 0;
  std::size_t braces_ = 0;     // the members of a struct, union or enum in front of the names; count_: none
  std::size_t namesFrom_ = 0;  // where the first declarator's name is looked for: behind braces_
};

Declaration VariableSegment::Build() {
  Declaration variable;
  variable.line = tokens_[0].line;
  if (!FindFirstDeclaration()) return variable;
  variable.line = tokens_[first_].line;
  if (!FindTagMembers(variable)) return variable;
  // Each declarator's name; those of functions are left out.
  std::string out = "extern ";
  std::optional<std::size_t> namePosition;
  for (std::size_t d = 0; d < declarators_.size(); ++d) {
    const std::size_t from = d == 0 ? first_ : declarators_[d].first;
    const std::size_t to = d == 0 ? firstEnd_ : declarators_[d].second;
    const std::optional<std::size_t> name = DeclaredName(text_, tokens_, d == 0 ? namesFrom_ : from, to);
    if (d == 0 && !FirstMayBeDeclared(name, variable)) return variable;
    if (!name || DeclaresFunction(tokens_, from, *name, to)) continue;
    if (namePosition) out += ", ";
    const std::size_t marked = AppendTokens(out, text_, tokens_, from, to, *name, d == 0 ? braces_ : count_);
    if (!namePosition) namePosition = marked;
  }
  if (!namePosition) return MacroVariableOrNone(std::move(variable));
  out += ';';
  variable.kind = Declaration::Kind::Definition;
  variable.text = std::move(out);
  variable.namePosition = NameTokenStart(variable.text, *namePosition);   // the column prototypes align
  return variable;
}

// Splits the segment into its declarators and finds where its declaration begins; false when
// it can be no definition of a variable that another file may declare.
bool VariableSegment::FindFirstDeclaration() {
  SplitDeclarators();
  std::tie(first_, firstEnd_) = declarators_.front();
  if (RulesOutSharedVariable()) return false;
  first_ = BehindLineEndingCalls();
  return first_ < firstEnd_ && !IsOldStyleHead();
}

void VariableSegment::SplitDeclarators() {
  std::size_t start = 0;
  bool initialiser = false;
  int depth = 0;
  for (std::size_t j = 0; j <= count_; ++j) {
    if (j == count_ || (depth == 0 && IsPunctuator(tokens_[j], ','))) {
      if (!initialiser) declarators_.emplace_back(start, j);
      initialiser = false;
      start = j + 1;
      continue;
    }
    if (IsPunctuator(tokens_[j], '(') || IsPunctuator(tokens_[j], '[')) ++depth;
    if ((IsPunctuator(tokens_[j], ')') || IsPunctuator(tokens_[j], ']')) && depth > 0) --depth;
    if (depth == 0 && IsPunctuator(tokens_[j], '=') && tokens_[j].end - tokens_[j].begin == 1 && !initialiser) {
      declarators_.emplace_back(start, j);
      initialiser = true;
    }
  }
}

// Whether the first declaration holds what no definition of another file's variable holds.
bool VariableSegment::RulesOutSharedVariable() const {
  for (std::size_t j = first_; j < firstEnd_; ++j) {
    if (tokens_[j].kind == TokenKind::String) return true;   // extern "C", asm("...")
    if (!IsIdentifier(j)) continue;
    const std::string_view word = Word(j);
    if (word == "typedef" || word == "extern" || word == "static" || word == "register" || word == "auto" ||
        word == "constexpr" || (KindOf(word) & kStatement)) {
      return true;
    }
  }
  return false;
}

// A macro call that ends its line ("EXPORT_SYMBOL(f)" without a ";") is no part of the next
// declaration: where the declaration begins behind the calls in front of it.
std::size_t VariableSegment::BehindLineEndingCalls() const {
  std::size_t first = first_;
  for (std::size_t j = first_; j + 1 < firstEnd_; ++j) {
    if (!IsCall(j)) continue;
    const std::size_t behind = BehindGroup(tokens_, j + 1, firstEnd_);
    if (behind < firstEnd_ && tokens_[behind].line > tokens_[behind - 1].line && j == first) first = behind;
    j = behind - 1;
  }
  return first;
}

// "f(a, b) int a": a parameter list with words behind it is the head of a K&R definition.
bool VariableSegment::IsOldStyleHead() const {
  for (std::size_t j = first_; j + 1 < firstEnd_; ++j) {
    if (!IsCall(j)) continue;
    const std::size_t behind = BehindGroup(tokens_, j + 1, firstEnd_);
    if (behind < firstEnd_ && IsIdentifier(behind) && !(KindOf(Word(behind)) & kGroup)) return true;
    j = behind - 1;
  }
  return false;
}

// The members of a struct, union or enum in front of the names: the type is named by its tag.
// false when it has none, refused with a note in variable when a variable is of that type.
bool VariableSegment::FindTagMembers(Declaration& variable) {
  braces_ = count_;
  namesFrom_ = first_;
  for (std::size_t j = first_; j < firstEnd_; ++j) {
    if (tokens_[j].kind == TokenKind::BraceGroup) braces_ = j;
  }
  if (braces_ == count_) return true;
  namesFrom_ = braces_ + 1;
  const bool tagged = braces_ >= first_ + 2 && IsIdentifier(braces_ - 1) && IsTagKeyword(Word(braces_ - 2));
  const bool anonymous = braces_ >= first_ + 1 && IsIdentifier(braces_ - 1) && IsTagKeyword(Word(braces_ - 1));
  if (!tagged && !anonymous) return false;
  if (!anonymous) return true;
  if (!DeclaredName(text_, tokens_, namesFrom_, firstEnd_)) return false;   // "struct { ... };"
  variable.kind = Declaration::Kind::Refused;
  variable.notes.push_back({warning::kAnonymousType,
                            "a variable of an anonymous " + std::string(Word(braces_ - 1)) +
                                " type, which no other file can name: left out", 0});
  return false;
}

// Whether the first declarator, whose name is name, leaves a definition that another file may
// declare: it has a name, a type in front of it and no word there that may make it static
// (refused with a note in variable). A function's declarator is passed over.
bool VariableSegment::FirstMayBeDeclared(std::optional<std::size_t> name, Declaration& variable) const {
  if (!name) return false;   // no name at all
  if (DeclaresFunction(tokens_, first_, *name, firstEnd_)) return true;
  if (*name == first_) return false;   // no type in front of the name
  const std::optional<std::size_t> macro = MacroInFrontOfType(text_, tokens_, namesFrom_, *name, names_);
  if (!macro) return true;
  variable.kind = Declaration::Kind::Refused;
  variable.notes.push_back({warning::kMacroSpecifier, "'" + std::string(Word(*macro)) + "' in front of the type of '" +
                                                          std::string(Word(*name)) +
                                                          "' may be a macro that makes it static: left out", 0});
  return false;
}

// No declarator is left to write. "DEFINE_BITMAP(bits, 64) = { 0 };": a macro call that
// defines a variable, which only the macro could declare (refused); else no variable at all.
Declaration VariableSegment::MacroVariableOrNone(Declaration variable) const {
  const bool initialised = std::any_of(tokens_, tokens_ + count_, [](const Token& token) {
    return IsPunctuator(token, '=') && token.end - token.begin == 1;
  });
  const std::optional<std::size_t> name = DeclaredName(text_, tokens_, namesFrom_, firstEnd_);
  if (initialised && name && DeclaresFunction(tokens_, first_, *name, firstEnd_)) {
    variable.kind = Declaration::Kind::Refused;
    variable.notes.push_back({warning::kMacroVariable,
                              "a macro call with an initialiser defines a variable that only the macro "
                              "can declare: left out", 0});
  }
  return variable;
}

}  // namespace

Declaration BuildVariableDeclaration(std::string_view text, const Token* tokens, std::size_t count,
                                     const FileNames& names) {
  if (count == 0) return {};
  return VariableSegment(text, tokens, count, names).Build();
}

}  // namespace vandrel::engine::accurate
