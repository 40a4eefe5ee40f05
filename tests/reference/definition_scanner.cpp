// The two-pass definition scanner: logical lines in the text window (shift, read, continuation,
// directive cut), then the character scan over each line.
#include "tests/reference/definition_scanner.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/byte_search.h"
#include "engine/character_classes.h"
#include "engine/prototype_extractor.h"
#include "engine/work_areas.h"

namespace vandrel::engine {
namespace {

static_assert(kWindowSearchSlack >= dos::kLineCopySlack && kWindowSearchSlack >= dos::kSearchBlock);

class Scanner {
 public:
  Scanner(LineSource& lines, const std::string& modulePath, TextWindow& window,
          std::vector<PrototypeRecord>& records)
      : lines_(lines), modulePath_(modulePath), window_(window.Text()), records_(records) {
    std::memset(window.storage, 0, sizeof window.storage);
  }

  void Run() {
    while (ReadLogicalLine()) {
      ScanCharacters(lineStart_);
      if (endOfFile_) break;
    }
  }

 private:
  // Reads one piece onto the end of the text; its bytes count up to a NUL they hold, like the
  // text of a C string. Returns false at the end of the file.
  bool ReadPiece() {
    std::size_t got = lines_.ReadLine(window_ + textEnd_, kLineReadLimit);
    if (got == 0) return false;
    textEnd_ += dos::FindFirstOf<'\0'>(std::string_view(window_ + textEnd_, got), Readable(textEnd_));
    return true;
  }

  // Shift, read, continuation, directive cut. False when nothing was left to read.
  bool ReadLogicalLine() {
    ShiftTextWindow(window_, textEnd_);
    lineStart_ = textEnd_;
    if (!ReadPiece()) return false;
    bool continued = ContinuesAfter(window_ + lineStart_, textEnd_ - lineStart_, false);
    while (continued) {
      if (textEnd_ + kLineReadLimit > kWindowSize) return EndOverfullLine(continued);
      std::size_t pieceStart = textEnd_;
      if (!ReadPiece()) {
        endOfFile_ = true;
        break;
      }
      continued = ContinuesAfter(window_ + pieceStart, textEnd_ - pieceStart, continued);
    }
    if (std::size_t cut = CutDirective(window_ + lineStart_)) textEnd_ = lineStart_ + cut;
    return true;
  }

  // A continued line that has filled the window. A directive loses its continuation lines
  // anyway: they are read and dropped, as if they had been cut with it. Any other line ends
  // here, and its continuation is read as the next logical line.
  bool EndOverfullLine(bool continued) {
    std::size_t cut = CutDirective(window_ + lineStart_);
    if (cut == 0) return true;
    textEnd_ = lineStart_ + cut;
    char piece[kLineReadLimit + kWindowSearchSlack];
    while (continued) {
      std::size_t got = lines_.ReadLine(piece, kLineReadLimit);
      if (got == 0) {
        endOfFile_ = true;
        break;
      }
      continued = ContinuesAfter(piece, std::strlen(piece), continued);
    }
    return true;
  }

  // The character scan of one logical line, from its start to its terminator. Extraction
  // only writes in front of the current "{", so the rest of the line stays as read. Between
  // quotes and braces nothing but the last significant character changes, so the scan jumps
  // from one to the next and takes the last non-blank character of the run in between.
  void ScanCharacters(std::size_t from) {
    const std::size_t end = textEnd_;
    for (std::size_t i = from; i < end; ++i) {
      if (inString_) i = SkipString(i, end);   // i is at the closing quote, or at end
      std::size_t runStart = i;
      i += dos::FindFirstOf<'"', '\'', '{', '}'>(std::string_view(window_ + i, end - i), Readable(i));
      TakeLastSignificant(runStart, i);
      if (i >= end) break;
      switch (window_[i]) {
        case '"':
          inString_ = !inString_;
          if (!inString_) lastSignificant_ = '"';   // a closing quote is significant, an opening one not
          break;
        case '\'':
          // The quote and the two characters after it pass unseen, whatever they are.
          if (i + 2 >= end) return;
          i += 2;
          break;
        case '{':
          if (lastSignificant_ == ')' && depth_ == 0) Extract(i);
          depth_ = static_cast<std::int16_t>(depth_ + 1);
          break;
        default:   // '}'
          depth_ = static_cast<std::int16_t>(depth_ - 1);
          break;
      }
    }
  }

  // The last character of [from, to) that is not white space, if any, becomes the last
  // significant character.
  void TakeLastSignificant(std::size_t from, std::size_t to) {
    while (to > from && IsWhiteSpace(window_[to - 1])) --to;
    if (to > from) lastSignificant_ = window_[to - 1];
  }

  // Inside a string only the next double quote counts: returns its index, or end.
  std::size_t SkipString(std::size_t i, std::size_t end) {
    return i + dos::FindFirstOf<'"'>(std::string_view(window_ + i, end - i), Readable(i));
  }

  // How many bytes a search from index may load: the window and the slack behind it.
  static std::size_t Readable(std::size_t index) { return kWindowSize + kWindowSearchSlack - index; }

  void Extract(std::size_t brace) {
    if (std::optional<std::size_t> newEnd = ExtractPrototype(window_, brace, modulePath_, records_)) {
      textEnd_ = std::min(textEnd_, *newEnd);
    }
  }

  LineSource& lines_;
  const std::string& modulePath_;
  char* window_;
  std::vector<PrototypeRecord>& records_;
  std::size_t textEnd_ = 0;          // index of the window text's terminator
  std::size_t lineStart_ = 0;        // where the current logical line begins
  char lastSignificant_ = 0;
  std::int16_t depth_ = 0;           // a 16-bit count, as the classic rules have it: it wraps the same
  bool inString_ = false;
  bool endOfFile_ = false;           // a continuation read found the end of the file
};

}  // namespace

void ScanDefinitions(LineSource& lines, const std::string& modulePath, TextWindow& window,
                     std::vector<PrototypeRecord>& records) {
  Scanner(lines, modulePath, window, records).Run();
}

}  // namespace vandrel::engine
