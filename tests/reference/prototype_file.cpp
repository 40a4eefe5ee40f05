// The output file's text built up as one string from a table of records.
#include "tests/reference/prototype_file.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vandrel::engine {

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
  const std::size_t kHeaderRoom = ModuleHeaderSize("", HeaderStyle{.lineEnds = LineEnds::CrLf});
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

}  // namespace vandrel::engine
