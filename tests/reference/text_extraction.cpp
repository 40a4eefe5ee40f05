// Both passes over a source held in memory, with the text window and the chunk of their
// own: nothing is read from or written to a file.
#include "tests/reference/text_extraction.h"

#include <memory>

#include "tests/reference/stripped_lines.h"

namespace vandrel::engine {

std::vector<PrototypeRecord> ExtractFromText(std::string_view sourceBytes, const std::string& modulePath) {
  MemoryTextSource source(sourceBytes);
  CommentStripper<MemoryTextSource> stripper(source);
  auto chunk = std::make_unique<char[]>(kChunkAllocation);
  StrippedLines<MemoryTextSource> lines(stripper, chunk.get());
  auto window = std::make_unique<TextWindow>();
  std::vector<PrototypeRecord> records;
  ScanDefinitions(lines, modulePath, *window, records);
  return records;
}

std::vector<PrototypeRecord> ExtractInOnePass(std::string_view bytes, const std::string& modulePath,
                                              OnePassInput input) {
  // A copy with the slack the copy loop loads behind the text, and nothing of the text there.
  std::string padded(bytes);
  padded.append(kOnePassSlack, '\0');
  auto window = std::make_unique<TextWindow>();
  std::vector<PrototypeRecord> records;
  ScanInOnePass(padded.data(), bytes.size(), input, modulePath, *window, records);
  return records;
}

std::string StripToTemporaryFile(std::string_view sourceBytes) {
  // Room for all of it in one piece, as the pass mode gives a source of this size.
  const std::size_t room = 2 * sourceBytes.size() + 2;
  std::string padded(sourceBytes);
  padded.append(kOnePassSlack, '\0');
  auto chunk = std::make_unique<char[]>(room + kOnePassSlack);
  std::string file;
  StripInOnePassWithCrLf(padded.data(), sourceBytes.size(), chunk.get(), room,
                         [&file](const char* bytes, std::size_t size) { file.append(bytes, size); });
  return file;
}

const char* NameOf(ClassicRoute route) {
  switch (route) {
    case ClassicRoute::ReferencePasses:
      return "ReferencePasses";
    case ClassicRoute::OnePassOverSource:
      return "OnePassOverSource";
    case ClassicRoute::OnePassOverTemporaryFile:
      return "OnePassOverTemporaryFile";
  }
  return "?";
}

std::vector<PrototypeRecord> ExtractThrough(ClassicRoute route, std::string_view sourceBytes,
                                            const std::string& modulePath) {
  switch (route) {
    case ClassicRoute::ReferencePasses:
      return ExtractFromText(sourceBytes, modulePath);
    case ClassicRoute::OnePassOverSource:
      return ExtractInOnePass(sourceBytes, modulePath, OnePassInput::SourceFile);
    case ClassicRoute::OnePassOverTemporaryFile:
      return ExtractInOnePass(StripToTemporaryFile(sourceBytes), modulePath, OnePassInput::StrippedText);
  }
  return {};
}

}  // namespace vandrel::engine
