// Fuzzes the output file's text (engine/output_writer.h) on records made from the input: the
// first byte chooses the layout (full path, path style, #if conditions, locations), the second
// the name column; the rest, cut at NUL bytes, gives module path and prototype text in turn, so
// that module paths hold line feeds, "*/" and anything else a file name may hold. Besides the
// sanitizers' checks:
// - a module header's size, the header written into a buffer and ModuleHeader agree, in both
//   line ends, and the CR LF header is the LF one with every LF made CR LF;
// - a header is "\n/* Prototypes for PATH */\n\n" with the path shown whole or as its name and
//   extension, "*/" in it written "*\/" and nothing that ends the comment early;
// - the CR LF text is the LF text with every LF made CR LF;
// - aligned names are the records with the blanks inserted in front of their names;
// - the #if groups are balanced; every guard name is a C identifier, and the guard wraps the
//   text whole.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reference/prototype_file.h"
#include "platform/dos/path.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vandrel::engine;
using vandrel::dos::PathStyle;
using vandrel::fuzz::Fail;
using vandrel::fuzz::Quoted;
using vandrel::fuzz::WithCrLf;

constexpr std::size_t kMostRecords = 16;

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

void CheckHeader(const std::string& path, bool fullPath, PathStyle style) {
  std::string lf;
  for (LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
    const HeaderStyle headerStyle{fullPath, style, lineEnds};
    const std::size_t size = ModuleHeaderSize(path, headerStyle);
    std::string written(size + 1, '\x7f');
    const char* end = WriteModuleHeader(written.data(), path, headerStyle);
    if (end != written.data() + size || written.back() != '\x7f') Fail("a header is not the size it gives", path);
    written.pop_back();
    if (lineEnds == LineEnds::Lf) {
      if (written != ModuleHeader(path, fullPath, style)) Fail("two ways give two headers", path);
      lf = written;
    } else if (written != WithCrLf(lf)) {
      Fail("the CR LF header is not the LF one with CR LF: " + Quoted(written), path);
    }
  }
  constexpr std::string_view start = "\n/* Prototypes for ", finish = " */\n\n";
  if (lf.size() < start.size() + finish.size() || lf.compare(0, start.size(), start) != 0 ||
      lf.compare(lf.size() - finish.size(), finish.size(), finish) != 0) {
    Fail("a header is not made of its fixed texts: " + Quoted(lf), path);
  }
  const std::string shown = lf.substr(start.size(), lf.size() - start.size() - finish.size());
  if (shown.find("*/") != std::string::npos) {
    Fail("a header's comment ends early: " + Quoted(lf), path);
  }
  const vandrel::dos::PathPartViews parts = vandrel::dos::SplitPathViews(path, style);
  const std::string whole = fullPath ? path : std::string(parts.name) + std::string(parts.extension);
  std::string expected;   // a '/' behind a '*' gets a '\' in front of it
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == '/' && i > 0 && whole[i - 1] == '*') expected += '\\';
    expected += whole[i];
  }
  if (shown != expected) Fail("a header shows " + Quoted(shown) + ", not " + Quoted(expected), path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t choice = data[0];
  const bool fullPath = (choice & 1) != 0;
  const PathStyle style = (choice & 2) != 0 ? PathStyle::Dos : PathStyle::Posix;
  const bool withConditions = (choice & 4) != 0;
  const bool withLocations = (choice & 8) != 0;
  const std::size_t nameColumn = data[1] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string> pieces;
  while (pieces.size() < 2 * kMostRecords) {
    const std::size_t end = std::min(input.find('\0'), input.size());
    pieces.emplace_back(input.substr(0, end));
    if (end == input.size()) break;
    input.remove_prefix(end + 1);
  }
  // File scope and two groups of one branch each.
  const std::vector<ConditionBranch> conditions = {
      {}, {0, 1, 0, 1, "#if defined(UNIX)"}, {0, 2, 0, 1, "#if VERSION > 2 && !defined(OLD)"}};
  std::vector<std::string> locationFiles;
  std::vector<PrototypeRecord> records;
  for (std::size_t i = 0; i + 1 < pieces.size() || (i == 0 && !pieces.empty()); i += 2) {
    PrototypeRecord record;
    record.modulePath = pieces[i];
    record.text = i + 1 < pieces.size() ? pieces[i + 1] : "int f(void);";
    for (char& c : record.text) c = c == '\n' ? ' ' : c;   // a prototype is one line,
    if (!record.text.empty() && record.text[0] == '#') record.text.insert(0, "int ");   // never a directive
    const std::size_t open = record.text.find('(');
    record.namePosition = open == std::string::npos ? 0 : open / 2;
    record.line = static_cast<std::uint32_t>(i + 1);
    record.condition = withConditions ? static_cast<std::uint32_t>((record.text.size() + i) % conditions.size()) : 0;
    record.module = static_cast<std::uint32_t>(locationFiles.size());
    locationFiles.push_back(record.modulePath);
    records.push_back(std::move(record));
  }

  for (const PrototypeRecord& record : records) CheckHeader(record.modulePath, fullPath, style);

  TextLayout layout;
  layout.conditions = withConditions ? &conditions : nullptr;
  layout.locationFiles = withLocations ? &locationFiles : nullptr;
  const std::string lf = FormatPrototypeFile(records, fullPath, style, layout);
  layout.lineEnds = LineEnds::CrLf;
  const std::string crLf = FormatPrototypeFile(records, fullPath, style, layout);
  if (crLf != WithCrLf(lf)) Fail("the CR LF text is not the LF text with CR LF: " + Quoted(crLf));
  if (lf.empty() || lf.back() != '\n') Fail("the text does not end in a line end");
  // Counted by lines, where no module path holds a line of its own.
  const bool pathLines = std::any_of(records.begin(), records.end(), [](const PrototypeRecord& record) {
    return record.modulePath.find('\n') != std::string::npos;
  });
  if (withConditions && !pathLines && Count("\n" + lf, "\n#if ") != Count(lf, "\n#endif\n")) {
    Fail("the #if groups are not balanced: " + Quoted(lf));
  }

  // Aligned names: the records with the blanks put in front of their names by hand.
  layout.lineEnds = LineEnds::Lf;
  layout.nameColumn = nameColumn;
  std::vector<PrototypeRecord> padded = records;
  for (PrototypeRecord& record : padded) {
    if (record.namePosition < nameColumn) {
      record.text.insert(record.namePosition, nameColumn - record.namePosition, ' ');
      record.namePosition = nameColumn;
    }
  }
  TextLayout plain = layout;
  plain.nameColumn = 0;
  if (FormatPrototypeFile(records, fullPath, style, layout) != FormatPrototypeFile(padded, fullPath, style, plain)) {
    Fail("aligned names are not the records with blanks in front of their names");
  }

  for (const std::string& path : {records.front().modulePath, std::string("-")}) {
    const std::string guard = IncludeGuardName(path);
    if (!IsCIdentifier(guard)) Fail("a guard name is no C identifier: " + Quoted(guard), path);
    for (LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
      const std::string& text = lineEnds == LineEnds::Lf ? lf : crLf;
      const std::string wrapped = WrapInIncludeGuard(text, guard, lineEnds);
      const std::string end = lineEnds == LineEnds::Lf ? "\n" : "\r\n";
      const std::string opening = "#ifndef " + guard + end + "#define " + guard + end;
      if (wrapped.compare(0, opening.size(), opening) != 0 || wrapped.find(text) == std::string::npos ||
          wrapped.size() < end.size() + 6 || wrapped.compare(wrapped.size() - 6 - end.size(), 6 + end.size(), "#endif" + end) != 0) {
        Fail("the guard does not wrap the text: " + Quoted(wrapped));
      }
    }
  }
  return 0;
}
