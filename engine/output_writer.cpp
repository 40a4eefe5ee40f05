// Formatting the output file: module headers from the module path or its file name, one
// prototype a line, and the final empty line.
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
constexpr std::size_t kHeaderLineFeeds = 3;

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

std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style) {
  const HeaderStyle headerStyle{fullPath, style, LineEnds::Lf};
  std::string header(ModuleHeaderSize(modulePath, headerStyle), '\0');
  WriteModuleHeader(header.data(), modulePath, headerStyle);
  return header;
}

namespace {

// Appends text, each LF as CR LF when the layout asks for it. A module path may hold a LF too.
void AppendText(std::string& out, std::string_view text, LineEnds lineEnds) {
  if (lineEnds == LineEnds::Lf) {
    out.append(text);
    return;
  }
  while (!text.empty()) {
    const char* lineFeed = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    if (lineFeed == nullptr) {
      out.append(text);
      return;
    }
    const std::size_t line = static_cast<std::size_t>(lineFeed - text.data());
    out.append(text.data(), line);
    out.append("\r\n", 2);
    text.remove_prefix(line + 1);
  }
}

// Blanks that bring a record's name to the layout's column.
std::size_t PaddingOf(const PrototypeRecord& record, const TextLayout& layout) {
  return layout.nameColumn > record.namePosition ? layout.nameColumn - record.namePosition : 0;
}

// The prototype with its name moved right by padding blanks.
void AppendPrototype(std::string& out, const PrototypeRecord& record, std::size_t padding) {
  if (padding == 0) {
    out.append(record.text);
    return;
  }
  const std::string_view prototype = record.text;
  out.append(prototype.substr(0, record.namePosition));
  out.append(padding, ' ');
  out.append(prototype.substr(record.namePosition));
}

// Room for the whole text, so that it is built without growing: the records, their padding and
// line ends, and a header per module (its fixed text and the module path at most).
std::size_t ExpectedSize(const std::vector<PrototypeRecord>& records, const TextLayout& layout) {
  // A header's fixed text, each of its LFs as CR LF.
  constexpr std::size_t kHeaderRoom = kHeaderStart.size() + kHeaderEnd.size() + kHeaderLineFeeds;
  std::size_t size = 2;
  const std::string* module = nullptr;
  for (const PrototypeRecord& record : records) {
    if (module == nullptr || record.modulePath != *module) {   // a header at most
      module = &record.modulePath;
      size += kHeaderRoom + module->size();
    }
    size += record.text.size() + PaddingOf(record, layout) + 2;
  }
  return size;
}

// Lines of the accurate path around and behind a record: its #if group and its location.
class RecordExtras {
 public:
  RecordExtras(const TextLayout& layout, std::string_view lineEnd) : layout_(layout), lineEnd_(lineEnd) {}

  // Closes the group open in front of a module header.
  void EndModule(std::string& out) { SwitchCondition(out, 0); }

  // The groups between the record before and this one are closed and opened, nested as in
  // the source.
  void SwitchCondition(std::string& out, std::uint32_t condition) {
    if (layout_.conditions == nullptr || condition == current_) return;
    SwitchBranch(*layout_.conditions, current_, condition, path_,
                 [&](std::string_view line) { out.append(line).append(lineEnd_); });
    current_ = condition;
  }

  // A file name may hold a LF too: in CR LF text it is written CR LF, as the header's is.
  void AppendLocation(std::string& out, const PrototypeRecord& record) const {
    if (layout_.locationFiles == nullptr) return;
    std::string file = (*layout_.locationFiles)[record.module];
    for (std::size_t at = file.find("*/"); at != std::string::npos; at = file.find("*/", at + 3)) file.insert(at + 1, "\\");
    out.append(" /* ");
    AppendText(out, file, layout_.lineEnds);
    out.append(":").append(std::to_string(record.line)).append(" */");
  }

 private:
  const TextLayout& layout_;
  std::string_view lineEnd_;
  std::uint32_t current_ = 0;
  std::vector<std::uint32_t> path_;
};

}  // namespace

std::string FormatPrototypeFile(const std::vector<PrototypeRecord>& records, bool fullPath, dos::PathStyle style,
                                const TextLayout& layout) {
  const std::string_view lineEnd = layout.lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
  std::string text;
  text.reserve(ExpectedSize(records, layout));
  static const std::string kNoModule;
  const std::string* currentModule = &kNoModule;   // the first record gets a header
  RecordExtras extras(layout, lineEnd);
  for (const PrototypeRecord& record : records) {
    if (record.modulePath != *currentModule) {
      extras.EndModule(text);
      currentModule = &record.modulePath;
      AppendText(text, ModuleHeader(*currentModule, fullPath, style), layout.lineEnds);
    }
    extras.SwitchCondition(text, record.condition);
    AppendPrototype(text, record, PaddingOf(record, layout));
    extras.AppendLocation(text, record);
    text.append(lineEnd);
  }
  extras.EndModule(text);
  text.append(lineEnd);
  return text;
}

std::string WrapInIncludeGuard(const std::string& text, const std::string& name, LineEnds lineEnds) {
  const std::string_view lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
  std::string out;
  out.reserve(text.size() + 2 * name.size() + 128);
  for (std::string_view line : {std::string_view("#ifndef "), std::string_view("#define ")}) {
    out.append(line).append(name).append(lineEnd);
  }
  out.append("#ifdef __cplusplus").append(lineEnd).append("extern \"C\" {").append(lineEnd);
  out.append("#endif").append(lineEnd);
  out.append(text);
  out.append("#ifdef __cplusplus").append(lineEnd).append("}").append(lineEnd).append("#endif").append(lineEnd);
  out.append("#endif").append(lineEnd);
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
