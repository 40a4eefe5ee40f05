// The shared header's work on declaration texts: a small lexer over one declaration (words,
// literals skipped whole, one-character punctuators), and what is read with it: the inline
// specifier, the tags to declare ahead, and the file's own types.
#include "engine/shared_header.h"

#include <algorithm>


namespace vandrel::engine {
namespace {

bool IsWordByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
         u >= 0x80;
}

struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool word = false;   // an identifier or keyword (or a number, which names nothing)
  char punctuator = 0; // the character of a punctuator; 0 for a word or a literal
};

// The pieces of one declaration in order. A declaration's text has its comments made blanks
// already; a literal ("section(\"x\")") is one piece, its words no words.
class Pieces {
 public:
  explicit Pieces(std::string_view text) : text_(text) {}

  bool Next(Piece& piece) {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
    if (pos_ >= text_.size()) return false;
    piece = Piece{pos_, pos_ + 1, false, 0};
    const char c = text_[pos_];
    if (IsWordByte(c)) {
      while (piece.end < text_.size() && IsWordByte(text_[piece.end])) ++piece.end;
      piece.word = true;
    } else if (c == '"' || c == '\'') {
      while (piece.end < text_.size() && text_[piece.end] != c) piece.end += text_[piece.end] == '\\' ? 2 : 1;
      piece.end = std::min(piece.end + 1, text_.size());
    } else {
      piece.punctuator = c;
    }
    pos_ = piece.end;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::vector<Piece> PiecesOf(std::string_view text) {
  std::vector<Piece> pieces;
  Pieces reader(text);
  for (Piece piece; reader.Next(piece);) pieces.push_back(piece);
  return pieces;
}

std::string_view TextOf(std::string_view text, const Piece& piece) {
  return text.substr(piece.begin, piece.end - piece.begin);
}

bool IsInlineWord(std::string_view word) { return word == "inline" || word == "__inline" || word == "__inline__"; }

// The words in front of the name at parenthesis depth 0 (the specifiers, not a macro's or an
// attribute's arguments), and whether the gnu_inline attribute stands anywhere there.
struct HeadWords {
  bool inlineWord = false;
  bool externWord = false;
  bool staticWord = false;
  bool gnuInline = false;
};

HeadWords ReadHead(std::string_view head) {
  HeadWords words;
  int depth = 0;
  Pieces reader(head);
  for (Piece piece; reader.Next(piece);) {
    if (piece.punctuator == '(' || piece.punctuator == '[') ++depth;
    if (piece.punctuator == ')' || piece.punctuator == ']') --depth;
    if (!piece.word) continue;
    const std::string_view word = TextOf(head, piece);
    if (word == "gnu_inline" || word == "__gnu_inline__") words.gnuInline = true;
    if (depth != 0) continue;
    if (IsInlineWord(word)) words.inlineWord = true;
    if (word == "extern") words.externWord = true;
    if (word == "static") words.staticWord = true;
  }
  return words;
}

// Past the attributes at pieces[at]: __attribute__((...)), __declspec(...), alignas(...) and
// [[...]]; the index of the first piece that is none.
std::size_t SkipAttributes(std::string_view text, const std::vector<Piece>& pieces, std::size_t at) {
  auto skipGroup = [&pieces](std::size_t from) {   // from: an opening "(" or "["
    int open = 0;
    for (std::size_t j = from; j < pieces.size(); ++j) {
      const char p = pieces[j].punctuator;
      if (p == '(' || p == '[') ++open;
      if ((p == ')' || p == ']') && --open == 0) return j + 1;
    }
    return pieces.size();
  };
  while (at < pieces.size()) {
    const bool opensNext = at + 1 < pieces.size() && pieces[at + 1].punctuator == '(';
    if (pieces[at].word && opensNext) {
      const std::string_view word = TextOf(text, pieces[at]);
      if (word != "__attribute__" && word != "__attribute" && word != "__declspec" && word != "alignas" &&
          word != "_Alignas") {
        return at;
      }
      at = skipGroup(at + 1);
    } else if (pieces[at].punctuator == '[' && at + 1 < pieces.size() && pieces[at + 1].punctuator == '[') {
      at = skipGroup(at);
    } else {
      return at;
    }
  }
  return at;
}

// The name of the declared function as its text spells it: the first word from the name
// position on (which may stand at the "*" written against the name).
std::string_view NameOf(const PrototypeRecord& record) {
  const std::string_view text = record.text;
  std::size_t begin = record.namePosition;
  while (begin < text.size() && !IsWordByte(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && IsWordByte(text[end])) ++end;
  return text.substr(begin, end - begin);
}

// One warning for each local type, at the first declaration that uses it, with the count of
// the others: a file of many such declarations would bury every other warning.
void WarnAboutLocalTypes(AccurateScanResult& scan, StaticFilter statics) {
  if (statics == StaticFilter::Only) return;   // every declaration written is static
  const LocalTypes local(scan.types);
  struct Use {
    std::string type;
    std::string_view firstName;
    std::uint32_t line;
    std::size_t more = 0;
  };
  std::vector<Use> uses;
  for (const PrototypeRecord& record : scan.records) {
    if (IsDeclaredStatic(record.text, record.namePosition)) continue;   // the file's own
    for (std::string& type : local.UsedBy(record.text, record.line)) {
      auto seen = std::find_if(uses.begin(), uses.end(), [&type](const Use& use) { return use.type == type; });
      if (seen != uses.end()) {
        ++seen->more;
      } else {
        uses.push_back({std::move(type), NameOf(record), record.line});
      }
    }
  }
  for (const Use& use : uses) {
    std::string text = "'" + std::string(use.firstName) + "' uses '" + use.type + "', a type this file defines that other files do not see";
    if (use.more > 0) {
      text += ", and so " + std::string(use.more == 1 ? "does " : "do ") + std::to_string(use.more) + " more " +
              (use.more == 1 ? "declaration" : "declarations") + " of this file";
    }
    text += ": written all the same [" + std::string(warning::kLocalType) + "]";
    auto at = std::upper_bound(scan.warnings.begin(), scan.warnings.end(), use.line,
                               [](std::uint32_t line, const ScanWarning& warning) { return line < warning.line; });
    scan.warnings.insert(at, ScanWarning{use.line, std::move(text), warning::kLocalType});
  }
}

}  // namespace

InlineKind KindOfInline(std::string_view prototype, std::size_t namePosition) {
  const std::string_view head = prototype.substr(0, namePosition);
  if (head.find("inline") == std::string_view::npos) return InlineKind::NotInline;   // most heads: not read
  const HeadWords words = ReadHead(head);
  if (!words.inlineWord) return InlineKind::NotInline;
  if (words.staticWord) return InlineKind::InlineOnly;
  // C99: "extern inline" is the external definition, "inline" alone is not. gnu_inline keeps
  // GNU's older meaning, the other way round.
  if (words.gnuInline) return words.externWord ? InlineKind::InlineOnly : InlineKind::GnuExternalDefinition;
  return words.externWord ? InlineKind::ExternalDefinition : InlineKind::InlineOnly;
}

void DropInlineWords(std::string& prototype, std::size_t& namePosition) {
  std::vector<Piece> drops;
  int depth = 0;
  Pieces reader(std::string_view(prototype).substr(0, namePosition));
  for (Piece piece; reader.Next(piece);) {
    if (piece.punctuator == '(' || piece.punctuator == '[') ++depth;
    if (piece.punctuator == ')' || piece.punctuator == ']') --depth;
    if (depth == 0 && piece.word && IsInlineWord(TextOf(prototype, piece))) drops.push_back(piece);
  }
  for (auto piece = drops.rbegin(); piece != drops.rend(); ++piece) {   // from the back: the positions stay
    std::size_t begin = piece->begin, end = piece->end;
    if (end < prototype.size() && prototype[end] == ' ') {
      ++end;
    } else if (begin > 0 && prototype[begin - 1] == ' ') {
      --begin;
    }
    prototype.erase(begin, end - begin);
    namePosition -= end - begin;
  }
}

void CollectTags(std::string_view declaration, std::vector<TagUse>& tags) {
  if (declaration.find("struct") == std::string_view::npos && declaration.find("union") == std::string_view::npos) {
    return;   // most declarations: not read
  }
  const std::vector<Piece> pieces = PiecesOf(declaration);
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    if (!pieces[j].word) continue;
    const std::string_view keyword = TextOf(declaration, pieces[j]);
    if (keyword != "struct" && keyword != "union") continue;
    const std::size_t tag = SkipAttributes(declaration, pieces, j + 1);
    if (tag >= pieces.size() || !pieces[tag].word) continue;
    if (tag + 1 < pieces.size() && pieces[tag + 1].punctuator == '{') continue;   // defined here
    tags.push_back({keyword, TextOf(declaration, pieces[tag])});
    j = tag;
  }
}

LocalTypes::LocalTypes(const std::vector<FileType>& types) {
  for (const FileType& type : types) {
    if (type.kind == FileType::Kind::Typedef) {
      typedefs_.emplace(type.name, type.line);
    } else {
      tags_.emplace(type.name, std::make_pair(type.kind, type.line));
    }
  }
}

std::vector<std::string> LocalTypes::UsedBy(std::string_view declaration, std::uint32_t line) const {
  std::vector<std::string> used;
  auto add = [&used](std::string type) {
    if (std::find(used.begin(), used.end(), type) == used.end()) used.push_back(std::move(type));
  };
  const std::vector<Piece> pieces = PiecesOf(declaration);
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    if (!pieces[j].word) continue;
    const std::string_view word = TextOf(declaration, pieces[j]);
    if (word == "struct" || word == "union" || word == "enum") {
      const std::size_t tag = SkipAttributes(declaration, pieces, j + 1);
      if (tag >= pieces.size() || !pieces[tag].word) continue;
      j = tag;
      const auto defined = tags_.find(TextOf(declaration, pieces[tag]));
      if (defined == tags_.end() || defined->second.second > line) continue;
      if (word != "enum") {   // a struct or union: only what stands behind a pointer is fine
        // Past the words behind the tag (qualifiers, annotations such as __user, a name):
        // a "*" there makes a pointer, anything else a value ("struct s v,", "struct s f(").
        std::size_t after = tag + 1;
        while (after < pieces.size()) {
          const std::size_t past = SkipAttributes(declaration, pieces, after);
          after = past < pieces.size() && pieces[past].word ? past + 1 : past;
          if (after == past) break;
        }
        if (after < pieces.size() && (pieces[after].punctuator == '*' || pieces[after].punctuator == '{')) continue;
      }
      add(std::string(word) + " " + std::string(TextOf(declaration, pieces[tag])));
      continue;
    }
    const auto defined = typedefs_.find(word);
    if (defined != typedefs_.end() && defined->second <= line) add(std::string(word));
  }
  return used;
}

void ShapeForHeader(AccurateScanResult& scan, const HeaderShape& shape) {
  if (shape.inlines == InlineFilter::Omit) {
    std::vector<PrototypeRecord>& records = scan.records;
    std::erase_if(records, [](PrototypeRecord& record) {
      switch (KindOfInline(record.text, record.namePosition)) {
        case InlineKind::NotInline:
        case InlineKind::GnuExternalDefinition: return false;
        case InlineKind::InlineOnly: return true;
        case InlineKind::ExternalDefinition:
          // Declared inline, it would need a definition in every file that includes it.
          DropInlineWords(record.text, record.namePosition);
          return false;
      }
      return false;
    });
  }
  if (shape.localTypeWarnings && !scan.types.empty()) WarnAboutLocalTypes(scan, shape.statics);
}

}  // namespace vandrel::engine
