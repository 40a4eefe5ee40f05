// Pass 1 feeding pass 2 without a file, the two machines one after the other: the stripper runs
// only as far as the scanner has asked for lines, so a source of any size needs one chunk. The
// bytes are those the temporary file would hold after its round trip (LF to CR LF on writing,
// CR dropped on reading). The run uses the one-pass scan; this is what tests check it against.
#pragma once

#include <algorithm>
#include <cstring>

#include "platform/dos/byte_search.h"
#include "tests/reference/comment_stripper.h"
#include "tests/reference/definition_scanner.h"

namespace vandrel::engine {

inline constexpr std::size_t kChunkSize = 16384;   // pass-1 text handed on at a time
// The chunk's allocation: line reads load whole blocks of sixteen bytes, also past its text.
inline constexpr std::size_t kChunkAllocation = kChunkSize + dos::kLineCopySlack;

// A sink over a fixed chunk: the stripper pauses when it is full.
struct ChunkSink {
  char* next;
  char* limit;
  void Put(char c) { *next++ = c; }
  void Write(const char* bytes, std::size_t count) {
    std::memcpy(next, bytes, count);
    next += count;
  }
  bool Full() const { return next == limit; }
  std::size_t Room() const { return static_cast<std::size_t>(limit - next); }
};

// Lines of pass 1's text, produced on demand.
template <class Source>
class StrippedLines : public LineSource {
 public:
  StrippedLines(CommentStripper<Source>& stripper, char* chunk) : stripper_(stripper), chunk_(chunk) {}

  std::size_t ReadLine(char* destination, std::size_t limit) override {
    std::size_t count = 0;
    while (count + 1 < limit) {
      if (next_ == end_ && !Refill()) break;
      std::size_t wanted = std::min<std::size_t>(limit - 1 - count, end_ - next_);
      std::size_t taken = dos::CopyThroughLineFeed(destination + count, next_, wanted);
      next_ += taken;
      count += taken;
      if (destination[count - 1] == '\n') break;
    }
    if (count > 0) destination[count] = '\0';
    return count;
  }

 private:
  bool Refill() {
    if (!more_) return false;
    ChunkSink sink{chunk_, chunk_ + kChunkSize};
    more_ = stripper_.Run(sink);
    next_ = chunk_;
    end_ = sink.next;
    return next_ != end_;
  }

  CommentStripper<Source>& stripper_;
  char* chunk_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool more_ = true;
};

}  // namespace vandrel::engine
