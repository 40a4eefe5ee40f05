// Module headers from the module path or its file name, and the include guard's name.
#include "engine/output_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vandrel::engine {
namespace {

// A module header is these two around the path shown.
constexpr std::string_view kHeaderStart = "\n/* Prototypes for ";
constexpr std::string_view kHeaderEnd = " */\n\n";
constexpr std::string_view kCrLfHeaderStart = "\r\n/* Prototypes for ";
constexpr std::string_view kCrLfHeaderEnd = " */\r\n\r\n";

// What a header shows of the module path, in two pieces (the DOS split cuts the name and the
// extension apart): the path whole, or the name and the extension of its split.
struct ShownPath {
  std::string_view first;
  std::string_view second;
};

ShownPath ShownPathOf(std::string_view modulePath, const HeaderStyle& style) {
  if (style.fullPath) return {modulePath, {}};
  const dos::PathPartViews parts = dos::SplitPathViews(modulePath, style.style);
  return {parts.name, parts.extension};
}

// Most paths show no LF and no "*/": the header is then the fixed texts and the path shown,
// copied as they are.
bool IsPlain(const ShownPath& shown) {
  char before = '\0';
  for (std::string_view piece : {shown.first, shown.second}) {
    for (char c : piece) {   // a few bytes: a loop costs less here than a search each
      if (c == '\n' || (c == '/' && before == '*')) return false;
      before = c;
    }
  }
  return true;
}

// Copies bytes to out; returns their end. An empty view may have no data at all.
char* CopyBytes(char* out, std::string_view bytes) {
  if (bytes.empty()) return out;
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// The fixed texts as constants: each copy is then a few moves, not a call.
template <const std::string_view& start, const std::string_view& end>
char* WritePlainHeader(char* out, const ShownPath& shown) {
  std::memcpy(out, start.data(), start.size());
  out += start.size();
  out = CopyBytes(out, shown.first);
  out = CopyBytes(out, shown.second);
  std::memcpy(out, end.data(), end.size());
  return out + end.size();
}

// Every byte of a header through put(bytes): the fixed text around the path shown, each LF as
// CR LF when asked. A POSIX path may hold "*/", which would end the comment early: it is
// written "*\/" (a "*" that a "/" follows gets a "\" behind it).
template <class Put>
void ForEachHeaderPiece(std::string_view modulePath, const HeaderStyle& style, Put put) {
  const bool crLf = style.lineEnds == LineEnds::CrLf;
  auto putText = [&](std::string_view text) {   // text between line feeds, put whole
    for (std::size_t lineFeed; crLf && (lineFeed = text.find('\n')) != std::string_view::npos;) {
      put(text.substr(0, lineFeed));
      put("\r\n");
      text.remove_prefix(lineFeed + 1);
    }
    put(text);
  };
  putText(kHeaderStart);
  const ShownPath shown = ShownPathOf(modulePath, style);
  char before = '\0';   // the byte shown in front of the piece
  for (std::string_view piece : {shown.first, shown.second}) {
    for (std::size_t slash; (slash = piece.find('/')) != std::string_view::npos;) {
      const char inFront = slash > 0 ? piece[slash - 1] : before;
      putText(piece.substr(0, slash));
      if (inFront == '*') put("\\");
      put("/");
      before = '/';
      piece.remove_prefix(slash + 1);
    }
    putText(piece);
    if (!piece.empty()) before = piece.back();
  }
  putText(kHeaderEnd);
}

}  // namespace

std::size_t ModuleHeaderSize(std::string_view modulePath, const HeaderStyle& style) {
  if (const ShownPath shown = ShownPathOf(modulePath, style); IsPlain(shown)) {
    const bool crLf = style.lineEnds == LineEnds::CrLf;
    return (crLf ? kCrLfHeaderStart : kHeaderStart).size() + shown.first.size() + shown.second.size() +
           (crLf ? kCrLfHeaderEnd : kHeaderEnd).size();
  }
  std::size_t size = 0;
  ForEachHeaderPiece(modulePath, style, [&size](std::string_view bytes) { size += bytes.size(); });
  return size;
}

char* WriteModuleHeader(char* out, std::string_view modulePath, const HeaderStyle& style) {
  if (const ShownPath shown = ShownPathOf(modulePath, style); IsPlain(shown)) {
    return style.lineEnds == LineEnds::CrLf ? WritePlainHeader<kCrLfHeaderStart, kCrLfHeaderEnd>(out, shown)
                                            : WritePlainHeader<kHeaderStart, kHeaderEnd>(out, shown);
  }
  ForEachHeaderPiece(modulePath, style, [&out](std::string_view bytes) { out = CopyBytes(out, bytes); });
  return out;
}

std::string IncludeGuardName(const std::string& outputPath) {
  if (outputPath == "-") return "PROTOTYPES_H";
  std::string_view name = outputPath;
  if (std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string guard;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') guard.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) guard.push_back(c);
    else guard.push_back('_');
  }
  if (guard.empty() || (guard[0] >= '0' && guard[0] <= '9')) guard.insert(0, "_");
  return guard;
}

bool IsCIdentifier(const std::string& text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace vandrel::engine
