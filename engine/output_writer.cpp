// Formatting the output file: module headers from the module path or its file name, one
// prototype a line, and the final empty line.
#include "engine/output_writer.h"

#include <cstring>
#include <string_view>

namespace vandrel::engine {
namespace {

// A module header is these two around the path shown.
constexpr std::string_view kHeaderStart = "\n/* Prototypes for ";
constexpr std::string_view kHeaderEnd = " */\n\n";
constexpr std::size_t kHeaderLineFeeds = 3;

}  // namespace

std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style) {
  std::string shown = modulePath;
  if (!fullPath) {
    dos::PathParts parts = dos::SplitPath(modulePath, style);
    shown = parts.name + parts.extension;
  }
  std::string header;
  header.reserve(kHeaderStart.size() + shown.size() + kHeaderEnd.size());
  header.append(kHeaderStart).append(shown).append(kHeaderEnd);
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

}  // namespace

std::string FormatPrototypeFile(const std::vector<PrototypeRecord>& records, bool fullPath, dos::PathStyle style,
                                const TextLayout& layout) {
  const std::string_view lineEnd = layout.lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
  std::string text;
  text.reserve(ExpectedSize(records, layout));
  static const std::string kNoModule;
  const std::string* currentModule = &kNoModule;   // the first record gets a header
  for (const PrototypeRecord& record : records) {
    if (record.modulePath != *currentModule) {
      currentModule = &record.modulePath;
      AppendText(text, ModuleHeader(*currentModule, fullPath, style), layout.lineEnds);
    }
    AppendPrototype(text, record, PaddingOf(record, layout));
    text.append(lineEnd);
  }
  text.append(lineEnd);
  return text;
}

}  // namespace vandrel::engine
