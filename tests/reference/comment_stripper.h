// Pass 1 of a source file: copies the text without its block and line comments and turns every
// tab into a blank. A template over the byte source (Get, Buffered, BufferedData, Skip) and the
// sink (Put, Write; optionally Full, Room), so that the file pass and the in-memory pass are
// the same code and the per-byte calls inline.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos/byte_search.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {

// A DOS text held in memory, read as a DOS text file is: CRs dropped, a Ctrl-Z ends it.
class MemoryTextSource {
 public:
  explicit MemoryTextSource(std::string_view bytes) {
    text_.reserve(bytes.size());
    for (char c : bytes) {
      if (c == dos::kCtrlZ) break;
      if (c != '\r') text_.push_back(c);
    }
  }
  int Get() { return next_ < text_.size() ? static_cast<unsigned char>(text_[next_++]) : dos::kEndOfText; }
  std::string_view Buffered() const { return std::string_view(text_).substr(next_); }
  char* BufferedData() { return text_.data() + next_; }
  void Skip(std::size_t count) { next_ += count; }

 private:
  std::string text_;
  std::size_t next_ = 0;
};

// Collects what a pass writes, as it would stand in the file after a round trip through DOS
// text mode (the LF to CR LF on writing and the CR removal on reading cancel out).
class MemorySink {
 public:
  explicit MemorySink(std::string& text) : text_(text) {}
  void Put(char c) { text_.push_back(c); }
  void Write(const char* bytes, std::size_t count) { text_.append(bytes, count); }

 private:
  std::string& text_;
};

// The machine looks at pairs of adjacent characters: the previous one, which each step writes
// or drops, and the current one read after it. Its states:
enum class StripState {
  Code,           // outside strings and comments
  String,         // after an odd number of written double quotes; /* is not a comment here
  BlockComment,   // between /* and */; nothing is written
};
// Moves: "/*" outside a string enters BlockComment; "*/" inside one returns to Code; each
// written double quote toggles Code and String. "//" in any state drops the rest of the line
// (its line feed is kept) and changes no state, so it cuts strings and block comments too.
// These quirks (no backslash escapes, no character literals) are kept on purpose: the output
// must stay byte for byte what the classic rules give, which the dialog has always written.
//
// The machine can stop and resume between steps, so that the in-memory pass hands its text
// to the scanner chunk by chunk: the bytes come out the same however they are chunked. Runs
// of characters that no rule looks at pass in one go (see CopyPlainRun).


template <class Source>
class CommentStripper {
 public:
  explicit CommentStripper(Source& source) : source_(source) {}

  // Runs steps until the text has ended or the sink is full (a sink without Full() never
  // is). Returns true while steps remain.
  template <class Sink>
  bool Run(Sink& sink) {
    constexpr int kEnd = dos::kEndOfText;
    if (!started_) {
      started_ = true;
      current_ = Read();
      atEnd_ = current_ == kEnd;   // an empty source writes nothing
    }
    while (!atEnd_) {
      if constexpr (requires { sink.Full(); }) {
        if (sink.Full()) return true;
      }
      if (state_ == StripState::BlockComment ? SkipInsideComment() : CopyPlainRun(sink)) continue;
      int previous = current_;
      current_ = Read();
      atEnd_ = current_ == kEnd;   // the step still runs, with no current character
      if (previous == '/' && current_ == '/') {
        SkipLineComment();
        continue;
      }
      if (state_ == StripState::BlockComment && previous == '*' && current_ == '/') {
        current_ = Read();   // the character after the comment is the next previous one
        atEnd_ = current_ == kEnd;
        state_ = StripState::Code;
        continue;
      }
      if (state_ != StripState::String && previous == '/' && current_ == '*') {
        state_ = StripState::BlockComment;
      }
      if (state_ == StripState::BlockComment) continue;
      if (previous == '"') state_ = (state_ == StripState::String) ? StripState::Code : StripState::String;
      sink.Put(static_cast<char>(previous));
    }
    return false;
  }

 private:
  int Read() {
    int c = source_.Get();
    return c == '\t' ? ' ' : c;
  }

  // The steps over a run of plain characters in one go: outside comments, a character other
  // than / and " is written whatever follows it, so the current character and every plain
  // one behind it are written as they stand. False when the current character is not plain.
  template <class Sink>
  bool CopyPlainRun(Sink& sink) {
    if (current_ == '/' || current_ == '"') return false;
    sink.Put(static_cast<char>(current_));
    std::size_t run = dos::FindFirstOf<'/', '"'>(source_.Buffered());
    if constexpr (requires { sink.Room(); }) run = std::min(run, sink.Room());
    char* bytes = source_.BufferedData();
    dos::ReplaceByte<'\t', ' '>(bytes, run);   // in the source's own buffer: it is read only once
    sink.Write(bytes, run);
    source_.Skip(run);
    current_ = Read();
    atEnd_ = current_ == dos::kEndOfText;
    return true;
  }

  // Inside a block comment only * and / can change anything: the rest is passed over.
  bool SkipInsideComment() {
    if (current_ == '*' || current_ == '/') return false;
    std::string_view ahead = source_.Buffered();
    source_.Skip(dos::FindFirstOf<'*', '/'>(ahead));
    current_ = Read();
    atEnd_ = current_ == dos::kEndOfText;
    return true;
  }

  // Drops the rest of a line comment: its line feed becomes the current character.
  void SkipLineComment() {
    for (;;) {
      source_.Skip(dos::FindFirstOf<'\n'>(source_.Buffered()));
      current_ = Read();
      if (current_ == '\n' || current_ == dos::kEndOfText) break;
    }
    atEnd_ = current_ == dos::kEndOfText;
  }

  Source& source_;
  int current_ = dos::kEndOfText;
  StripState state_ = StripState::Code;
  bool started_ = false;
  bool atEnd_ = false;
};

// The whole pass in one go.
template <class Source, class Sink>
void StripComments(Source& source, Sink& sink) {
  CommentStripper<Source> stripper(source);
  stripper.Run(sink);
}

// The comment-free text of a DOS text held in memory, LF line ends: the way into the stripper
// for the fuzzer and the tests, with no file.
std::string StripCommentsFromText(std::string_view sourceBytes);

}  // namespace vandrel::engine
