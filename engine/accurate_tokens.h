// What the accurate recognizer's lexer hands to the declaration builder: the tokens of one
// top-level item, and what the builder needs to know of the file around it (FileNames).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vandrel::engine::accurate {

enum class TokenKind : std::uint8_t {
  Identifier,   // also keywords
  Number,       // a preprocessing number
  String,       // "..." with its prefix
  Character,    // '...' with its prefix
  Punctuator,   // one character, "...", "->", or a digraph with the character it stands for
  BraceGroup,   // a {...} at file scope that was no body, kept as one token
};

struct Token {
  std::uint32_t begin;      // in the source text
  std::uint32_t end;
  std::uint32_t line;
  TokenKind kind;
  char punctuator;          // first character of a punctuator, '{' for a brace group, else 0
  bool spaceBefore;         // white space or a comment stands in front of it
  bool unterminated = false;   // a literal that the line (or the text) ended before its quote
};

// What a value parameter of a K&R definition becomes in a prototype.
enum class Promotion : std::uint8_t {
  None,       // a type of its own (struct, int, long, a pointer typedef...)
  ToInt,      // char, short, their signed and unsigned forms, _Bool
  ToDouble,   // float
};

// What the builder knows of the file so far: its typedef names (views into the source), each
// with what a K&R parameter of that type becomes, and what the header is for.
struct FileNames {
  std::unordered_map<std::string_view, Promotion> typedefs;
  // The declarations go into a header C++ includes too (extern "C"): parameter names that are
  // C++ keywords ("void *new") are left out.
  bool withoutCxxKeywordNames = false;
};

// A doubt about an item, or why it was refused: the warning's name (accurate_scanner.h) and text.
struct Note {
  std::string_view name;
  std::string text;
  std::uint32_t line = 0;   // where the warning points; 0: the declaration's line
};

// What one item ending in "{" turned out to be.
struct Declaration {
  enum class Kind { NotDefinition, Definition, Refused };
  Kind kind = Kind::NotDefinition;
  std::string text;                 // Definition: the prototype, ";" included
  std::size_t namePosition = 0;
  std::uint32_t line = 0;           // of the first token
  std::uint32_t unknownTypes = 0;   // K&R parameters of types this file does not define
  bool typed = false;               // Definition: a type stands in front of the declarator
  std::vector<Note> notes;          // Refused: why; Definition: doubts worth a warning
};

// tokens[0, count): the item in front of a "{" at file scope (several ";"-separated segments
// for a K&R definition).
Declaration BuildDeclaration(std::string_view text, const Token* tokens, std::size_t count,
                             const FileNames& names);

// tokens[0, count): a ";"-ended segment at file scope. Definition when it defines variables
// that other files may declare: text is "extern" and the declaration without initialisers,
// namePosition at the first variable's name. Refused (with a note) for a variable that cannot
// be declared elsewhere; NotDefinition for everything else (typedefs, prototypes, extern and
// static declarations, tags alone, macro calls). names: the file's typedefs so far.
Declaration BuildVariableDeclaration(std::string_view text, const Token* tokens, std::size_t count,
                                     const FileNames& names);

// A "typedef ... ;" item: its names join names.typedefs.
void CollectTypedef(std::string_view text, const Token* tokens, std::size_t count, FileNames& names);

// Whether a ";"-ended segment may be the head of a K&R definition: "name(a, b) type a".
bool MayBeginOldStyleDefinition(std::string_view text, const Token* tokens, std::size_t count);
// Whether a ";"-ended segment may be one parameter declaration of a K&R definition.
bool MayDeclareOldStyleParameters(std::string_view text, const Token* tokens, std::size_t count);

inline std::string_view TextOf(std::string_view text, const Token& token) {
  return text.substr(token.begin, token.end - token.begin);
}
// The punctuators of more than one character are "...", "->" and the digraphs ("<:" for "[").
inline bool IsPunctuator(const Token& token, char c) {
  return token.kind == TokenKind::Punctuator && token.punctuator == c &&
         (token.end - token.begin == 1 || (c != '.' && c != '-'));
}

}  // namespace vandrel::engine::accurate
