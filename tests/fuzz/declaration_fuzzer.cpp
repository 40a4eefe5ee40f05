// Fuzzes the accurate path's declaration builder on long C-shaped token sequences: each input
// byte picks a token (words, keywords, macro calls, punctuators, literals, directives, splices,
// digraphs, brace groups) and whether a blank or a line feed follows it; a body closes the
// text. The first byte chooses a header for C++ (--guard). Besides the sanitizers' checks:
// - every warning's text ends with its name in brackets, a name --no-warn takes;
// - every declaration written ends with its ";", holds no brace and no other ";" outside its
//   literals, and pairs its parentheses and brackets;
// - every declaration written, given a body, is scanned back to itself: it is one definition
//   whose declaration is the same text (where the file has no typedef to read it by);
// - a header for C++ declares the definitions a header for C declares.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/accurate_scanner.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vandrel::engine;
using vandrel::fuzz::Fail;
using vandrel::fuzz::Quoted;

constexpr std::string_view kTokens[] = {
    // words and macro-looking names
    "f", "g", "name", "x", "value", "size_t", "T", "FOO", "BAR", "SAFE", "hidden_def", "CMP", "YY_DECL",
    "MASKED", "INLINE_BITS", "_syscall1", "__printf", "__acquires", "DL_START", "new", "class", "this",
    // keywords
    "int", "char", "unsigned", "long", "void", "static", "inline", "const", "struct", "union", "enum", "extern",
    "register", "typedef", "double", "float", "short", "return", "if", "sizeof", "__attribute__",
    "__asm__", "__typeof__",
    // punctuators
    "(", ")", "(", ")", "*", ",", ",", "[", "]", ";", "...", "=", "==", "<:", ":>", "<%", "%>", "&", "-",
    "->", ":", "#", "%:",
    // literals and the rest
    "3", "0x1f", "\"s\"", "'c'", "\"a;{\"", "L\"w\"", "/* c */", "// c\n", "\\\n", "{ }", "{ int a; }", "{", "}",
    "\n#define X 1\n", "\n#if A\n", "\n#else\n", "\n#elif B\n", "\n#endif\n", "\n#ifdef C\n", "\n#undef X\n",
    "\n%:if D\n", "\"multi\nline\"", "extern \"C\" {",
};
constexpr std::size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

std::string TokenText(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 1; i < size; ++i) {
    text += kTokens[data[i] % kTokenCount];
    const unsigned gap = data[i] / kTokenCount;   // what follows the token
    text += gap % 3 == 0 ? "\n" : gap % 3 == 1 ? " " : "";
  }
  text += "\n{\n}\n";
  return text;
}

// The declaration's text outside its string and character literals.
std::string OutsideLiterals(std::string_view text) {
  std::string outside;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '"' && c != '\'') {
      outside.push_back(c);
      continue;
    }
    for (++i; i < text.size() && text[i] != c; ++i) {
      if (text[i] == '\\') ++i;
    }
  }
  return outside;
}

void CheckDeclaration(const std::string& declaration, const std::string& source) {
  if (declaration.empty() || declaration.back() != ';') Fail("a declaration without its \";\"", declaration);
  const std::string outside = OutsideLiterals(std::string_view(declaration).substr(0, declaration.size() - 1));
  int parentheses = 0, brackets = 0;
  for (std::size_t i = 0; i < outside.size(); ++i) {
    const char c = outside[i];
    const char next = i + 1 < outside.size() ? outside[i + 1] : '\0';
    if (c == '{' || c == '}' || c == ';' || (c == '<' && next == '%') || (c == '%' && next == '>')) {
      Fail("a brace or a \";\" inside a declaration", declaration + " of " + Quoted(source));
    }
    if (c == '(') ++parentheses;
    if (c == ')' && --parentheses < 0) break;
    if (c == '[' || (c == '<' && next == ':')) ++brackets;
    if ((c == ']' || (c == ':' && next == '>')) && --brackets < 0) break;
  }
  if (parentheses != 0 || brackets != 0) Fail("unpaired parentheses or brackets", declaration + " of " + Quoted(source));
}

void CheckWarnings(const AccurateScanResult& result, const std::string& source) {
  for (const ScanWarning& warning : result.warnings) {
    bool known = false;
    for (std::string_view name : kWarningNames) known = known || name == warning.name;
    const std::string end = " [" + std::string(warning.name) + "]";
    if (!known || warning.text.size() < end.size() || warning.text.compare(warning.text.size() - end.size(), end.size(), end) != 0) {
      Fail("a warning without its name at the end", warning.text + " of " + Quoted(source));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const bool forCxx = (data[0] & 1) != 0;
  const std::string source = TokenText(data, size);
  AccurateScanResult result;
  ScanAccurately(source, "f.c", result, forCxx);
  CheckWarnings(result, source);
  if (forCxx) {   // the same definitions as for C, each at the same line
    AccurateScanResult plain;
    ScanAccurately(source, "f.c", plain);
    bool same = plain.records.size() == result.records.size();
    for (std::size_t i = 0; same && i < plain.records.size(); ++i) same = plain.records[i].line == result.records[i].line;
    if (!same) Fail("a header for C++ declares other definitions than one for C", Quoted(source));
  }
  // The variables and comments add records and texts beside the functions, never change them.
  if ((data[0] & 2) != 0) {
    AccurateScanResult extended;
    ScanAccurately(source, "f.c", extended, forCxx, ScanExtras{true, true});
    CheckWarnings(extended, source);
    std::vector<const PrototypeRecord*> functions;
    for (const PrototypeRecord& record : extended.records) {
      if (!record.variable) {
        functions.push_back(&record);
        continue;
      }
      if (record.text.rfind("extern ", 0) != 0 || record.text.back() != ';' || record.namePosition >= record.text.size()) {
        Fail("a variable's declaration that is not extern NAME ...;", record.text + " of " + Quoted(source));
      }
    }
    bool same = functions.size() == result.records.size();
    for (std::size_t i = 0; same && i < functions.size(); ++i) {
      same = functions[i]->text == result.records[i].text && functions[i]->line == result.records[i].line;
    }
    if (!same) Fail("--variables or --comments changed the functions' declarations", Quoted(source));
  }
  // The typedefs of a file decide how its declarations read (K&R lists, parenthesised names);
  // a declaration alone is read without them, and so is one whose names a header for C++ left out.
  const bool typedefs = forCxx || source.find("typedef") != std::string::npos;
  std::size_t checked = 0;
  for (const PrototypeRecord& record : result.records) {
    if (record.namePosition >= record.text.size()) Fail("a name behind its declaration", record.text);
    CheckDeclaration(record.text, source);
    if (typedefs || ++checked > 16) continue;
    // Scanned back with a body of its own, the declaration is the one definition's.
    const std::string again = record.text.substr(0, record.text.size() - 1) + "\n{\n}\n";
    AccurateScanResult rescanned;
    ScanAccurately(again, "f.c", rescanned);
    if (rescanned.records.size() != 1 || rescanned.records.front().text != record.text) {
      Fail("a declaration that is not scanned back to itself",
           record.text + " gave " + (rescanned.records.empty() ? std::string("nothing") : rescanned.records.front().text) +
               " (" + std::to_string(rescanned.records.size()) + " records), of " + Quoted(source));
    }
  }
  return 0;
}
