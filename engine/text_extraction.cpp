// Both passes over a source held in memory, with the text window and the chunk of their
// own: nothing is read from or written to a file.
#include "engine/text_extraction.h"

#include <memory>

#include "engine/stripped_lines.h"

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

}  // namespace vandrel::engine
