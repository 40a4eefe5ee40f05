// The definition scanner one character at a time, as the classic rules describe it: the oracle that
// the engine's scanner (which jumps between the characters that matter) is checked against.
// Extraction is the engine's own: only the scan that finds the "{" is re-done here.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/character_classes.h"
#include "engine/text_window.h"
#include "engine/prototype_extractor.h"

namespace vandrel::engine::testing {

class ReferenceScanner {
 public:
  // strippedText: what pass 1 wrote, as pass 2 reads it back (LF line ends).
  ReferenceScanner(std::string_view strippedText, const std::string& modulePath)
      : input_(strippedText), modulePath_(modulePath), storage_(1 + kWindowSize, '\0') {}

  std::vector<PrototypeRecord> Run() {
    for (;;) {
      if (end_ > kShiftThreshold) {   // window shift
        std::memmove(Window(), Window() + kShiftLength, end_ - kShiftLength + 1);
        end_ -= kShiftLength;
      }
      lineStart_ = end_;
      if (!ReadPiece()) break;
      ReadContinuationLines();
      CutDirective();
      ScanCharacters();
      if (endOfFile_) break;
    }
    return std::move(records_);
  }

 private:
  char* Window() { return storage_.data() + 1; }

  // fgets with a limit of 4096 into destination; the count of bytes read.
  std::size_t ReadLine(char* destination) {
    std::size_t count = 0;
    while (count + 1 < kLineReadLimit && next_ < input_.size()) {
      char c = input_[next_++];
      destination[count++] = c;
      if (c == '\n') break;
    }
    if (count > 0) destination[count] = '\0';
    return count;
  }

  bool ReadPiece() {
    if (ReadLine(Window() + end_) == 0) return false;
    end_ += std::strlen(Window() + end_);
    return true;
  }

  // The last backslash of text, when nothing but white space follows it.
  static bool Continues(std::string_view text) {
    std::size_t backslash = text.rfind('\\');
    if (backslash == std::string_view::npos) return false;
    for (std::size_t i = backslash + 1; i < text.size(); ++i) {
      if (!IsWhiteSpace(text[i])) return false;
    }
    return true;
  }

  void ReadContinuationLines() {
    while (Continues(std::string_view(Window() + lineStart_, end_ - lineStart_))) {
      if (end_ + kLineReadLimit > kWindowSize) return DropOverfullDirective();
      if (!ReadPiece()) {
        endOfFile_ = true;
        return;
      }
    }
  }

  // A continued line that fills the window (the engine's own choice): a directive drops its
  // remaining continuation lines with it; any other line simply ends here.
  void DropOverfullDirective() {
    if (DirectiveAt() == std::string::npos) return;
    std::string logical(Window() + lineStart_, end_ - lineStart_);
    char piece[kLineReadLimit];
    while (Continues(logical)) {
      if (ReadLine(piece) == 0) {
        endOfFile_ = true;
        break;
      }
      logical += std::string(piece, std::strlen(piece));
    }
  }

  // Where a directive entry matches after the line's leading white space; npos when none.
  std::size_t DirectiveAt() {
    static const char* const kEntries[] = {"#include", "#define", "#def", "#undef",
                                           "#pragma",  "#if",     "#else", "#endif"};
    std::size_t at = lineStart_;
    while (IsWhiteSpace(Window()[at])) ++at;
    for (const char* entry : kEntries) {
      std::size_t n = 0;
      while (entry[n] != '\0' && FoldCase(Window()[at + n]) == entry[n]) ++n;
      if (entry[n] == '\0') return at;
    }
    return std::string::npos;
  }

  void CutDirective() {
    std::size_t at = DirectiveAt();
    if (at == std::string::npos) return;
    std::memcpy(Window() + at, "; ", 3);
    end_ = at + 2;
  }

  void ScanCharacters() {
    const std::size_t lineEnd = end_;   // the line as read, whatever extraction cuts
    for (std::size_t i = lineStart_; i < lineEnd; ++i) {
      char c = Window()[i];
      if (c == '"') inString_ = !inString_;
      if (inString_) continue;
      if (c == '\'') {
        if (i + 1 >= lineEnd || i + 2 >= lineEnd) return;
        i += 2;
      } else if (c == '{') {
        if (lastSignificant_ == ')' && depth_ == 0) {
          if (auto newEnd = ExtractPrototype(Window(), i, modulePath_, records_)) end_ = std::min(end_, *newEnd);
        }
        ++depth_;
      } else if (c == '}') {
        --depth_;
      } else if (!IsWhiteSpace(c)) {
        lastSignificant_ = c;
      }
    }
  }

  std::string_view input_;
  std::size_t next_ = 0;
  const std::string& modulePath_;
  std::string storage_;
  std::size_t end_ = 0;
  std::size_t lineStart_ = 0;
  char lastSignificant_ = 0;
  std::int16_t depth_ = 0;
  bool inString_ = false;
  bool endOfFile_ = false;
  std::vector<PrototypeRecord> records_;
};

inline std::vector<PrototypeRecord> ReferenceScan(std::string_view strippedText, const std::string& modulePath) {
  return ReferenceScanner(strippedText, modulePath).Run();
}

}  // namespace vandrel::engine::testing
