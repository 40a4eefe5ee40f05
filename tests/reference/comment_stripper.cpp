// Pass 1 over a text held in memory: the stripper with a string as its sink, for the tests
// and for callers that have the source's bytes already.
#include "tests/reference/comment_stripper.h"

namespace vandrel::engine {

std::string StripCommentsFromText(std::string_view sourceBytes) {
  std::string text;
  MemoryTextSource source(sourceBytes);
  MemorySink sink(text);
  StripComments(source, sink);
  return text;
}

}  // namespace vandrel::engine
