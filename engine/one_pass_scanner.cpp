// The one-pass scan: a copy loop that takes a source's bytes into the text window piece by
// piece (the stripper's and the DOS reader's rules applied on the way), noting where quotes
// and braces land, and the scanner's logical lines and character rules over those notes.
#include "engine/one_pass_scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/character_classes.h"
#include "engine/prototype_extractor.h"
#include "engine/work_areas.h"
#include "platform/dos/byte_search.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {
namespace {

static_assert(kOnePassSlack >= dos::kBlockSlack && kWindowSearchSlack >= dos::kBlockSlack,
              "the copy loop moves sixteen bytes a step");

constexpr std::size_t kNoNul = static_cast<std::size_t>(-1);
constexpr char kCtrlZ = static_cast<char>(dos::kCtrlZ);

// Where the scanner's marks go: the window index of every quote, apostrophe and brace of the
// current logical line, in order. Indexes fit 16 bits: the window is smaller.
static_assert(kWindowSize < 65536);
struct MarkList {
  std::uint16_t* next;
};

using dos::Block16;
using dos::Lanes16;

// The bytes 0x00-0x1F of a block.
inline Lanes16 ControlBytes(Block16 block) { return dos::Below(block, 0x20); }
// The block with every tab (the lanes of tabs) turned into a blank, as the stripper writes it.
inline Block16 TabsBlanked(Block16 block, Lanes16 tabs) { return dos::WithLanesFlipped(block, tabs, '\t' ^ ' '); }
// The stops of a copy of whole lines: control bytes but tabs and line feeds, quotes, braces,
// backslashes and "#".
inline Lanes16 WholeLineStops(Block16 block, Lanes16 tabs, Lanes16 feeds) {
  return dos::Without(ControlBytes(block), tabs | feeds) | dos::EqualToAny<'"', '\'', '{', '}', '\\', '#'>(block);
}

// Moves a block of sixteen bytes and tells which of them the copy must look at: control
// characters but the tab (LF unless kLineFeeds is false, CR, Ctrl-Z, NUL and the rare others),
// the scanner's quotes and braces, and when comments are stripped the slash. Bit i for byte i.
// The stripper turns every tab into a blank: with kStrip the block is stored so. Without
// kMarks (no marks are taken) apostrophes and braces are plain bytes.
template <bool kStrip, bool kLineFeeds = true, bool kMarks = true>
inline unsigned MoveAndClassify16(char* to, const char* from) {
  Block16 block = dos::Load16(from);
  const Lanes16 tabs = dos::Equal(block, '\t');
  Lanes16 hits = dos::Without(ControlBytes(block), tabs);
  if constexpr (!kLineFeeds) hits = dos::Without(hits, dos::Equal(block, '\n'));
  hits = hits | dos::Equal(block, '"');
  if constexpr (kMarks) hits = hits | dos::EqualToAny<'\'', '{', '}'>(block);
  if constexpr (kStrip) {
    hits = hits | dos::Equal(block, '/');
    block = TabsBlanked(block, tabs);
  }
  dos::Store16(to, block);
  return dos::Bits(hits);
}

// Moves sixteen bytes as MoveAndClassify16 stores them, without classifying them.
template <bool kStrip>
inline void Move16(char* to, const char* from) {
  Block16 block = dos::Load16(from);
  if constexpr (kStrip) block = TabsBlanked(block, dos::Equal(block, '\t'));
  dos::Store16(to, block);
}

// The same for the copy of whole lines: line feeds are no stop (their bits go to lineFeeds),
// but backslashes and "#" are, since they can make a line end a logical line differently.
template <bool kStrip>
inline unsigned MoveAndClassifyLines16(char* to, const char* from, unsigned& lineFeeds) {
  Block16 block = dos::Load16(from);
  const Lanes16 tabs = dos::Equal(block, '\t');
  const Lanes16 feeds = dos::Equal(block, '\n');
  Lanes16 hits = WholeLineStops(block, tabs, feeds);
  if constexpr (kStrip) {
    hits = hits | dos::Equal(block, '/');
    block = TabsBlanked(block, tabs);
  }
  dos::Store16(to, block);
  lineFeeds = dos::Bits(feeds);
  return dos::Bits(hits);
}

// The stripper's states (tests/reference/comment_stripper.h has the machine): the copy loop
// follows the same moves, but looks only at the bytes that can make one.
enum class StripState { Code, String, BlockComment };

// What one piece read gave: the bytes written (0: the text had ended), and how many of them
// count, up to the first NUL they hold (the scanner's text ends there).
struct Piece {
  std::size_t written = 0;
  std::size_t counted = 0;
};

// The fused read: the bytes as a DOS text read gives them (CRs dropped, nothing from a Ctrl-Z
// on), through the comment stripper when kStrip, cut into line reads as fgets cuts them (or,
// with kWholeLines false, into pieces that only the room ends; with kCrLf every LF then written
// as CR LF, as a DOS text file holds it).
template <bool kStrip, bool kWholeLines = true, bool kCrLf = false>
class PieceCopier {
  static_assert(!(kCrLf && kWholeLines), "CR LF only for pieces that only the room ends");

 public:
  PieceCopier(const char* bytes, std::size_t size) : in_(bytes), end_(bytes + size) {}

  // Copies up to and including the next LF, at most room bytes, to destination (which must
  // have sixteen bytes of slack behind room); a NUL is not stored behind them. marks, when
  // given, gets the window index (base + offset) of each quote, apostrophe and brace written
  // before the first NUL.
  Piece Copy(char* destination, std::size_t room, MarkList* marks, std::size_t base) {
    Cursor at{in_, destination, destination, destination + room};
    PieceNotes notes{marks, base};
    while (at.out < at.outEnd) {
      if (kStrip && state_ == StripState::BlockComment) at.in = PassComment(at.in);
      if (at.in >= end_) break;
      if (MovePlainBytes(at) == 0) continue;   // the whole block was plain
      if (at.out == at.outEnd || at.in == end_ || !TakeStop(at, notes)) break;
    }
    in_ = at.in;
    return Done(destination, at.out, notes.nulAt);
  }

  // Copies as many whole lines as fit in room (and all that is left at the end of the text),
  // when none of them could make the scanner's logical lines differ from one line read each:
  // no NUL, no line of kLineReadLimit bytes or more, no backslash that may end a line, no "#"
  // first on a line, and nothing behind the line of an apostrophe or "{" (where the character
  // scan may end the line early or extraction cut it). Marks as for Copy. Returns the bytes
  // written; 0 when not even the first line qualifies, the copier then unchanged.
  std::size_t CopyLines(char* destination, std::size_t room, MarkList& marks, std::size_t base) {
    LineBatch batch{{in_, destination, destination, destination + room}, marks, base, state_, marks.next,
                    destination, in_, state_, marks.next};
    for (;;) {
      if (kStrip && state_ == StripState::BlockComment) batch.at.in = PassComment(batch.at.in);
      const BatchStep step = batch.at.in >= end_ ? AtTextEnd(batch) : CopyLinesStep(batch);
      if (step != BatchStep::Going) return Finish(batch, step == BatchStep::AllTaken);
    }
  }

 private:
  // Where a copy stands: the next byte to read, the next to write, where the writing began and
  // the end of its room.
  struct Cursor {
    const char* in;
    char* out;
    char* const start;
    char* const outEnd;
  };

  // The window index of the byte written next, for a mark.
  static std::uint16_t MarkAt(const Cursor& at, std::size_t base) {
    return static_cast<std::uint16_t>(base + static_cast<std::size_t>(at.out - at.start));
  }

  void ToggleString() { state_ = state_ == StripState::String ? StripState::Code : StripState::String; }

  // --- Copy: one line read, or one piece that the room ends.

  // What Copy notes beside the bytes: the marks (none when null) and the first NUL's index.
  struct PieceNotes {
    MarkList* const marks;
    const std::size_t base;
    std::size_t nulAt = kNoNul;
  };

  // One step of Copy: the block at the cursor stored, the cursor moved over its plain bytes.
  // Returns the block's stops (0: all sixteen bytes were plain).
  [[gnu::always_inline]] unsigned MovePlainBytes(Cursor& at) {
    unsigned stops = MoveAndClassify16<kStrip, kWholeLines || kCrLf, !kCrLf>(at.out, at.in);
    const std::size_t available = static_cast<std::size_t>(end_ - at.in);
    const std::size_t left = static_cast<std::size_t>(at.outEnd - at.out);
    if (available < 16) stops |= 1u << available;
    if (left < 16) stops |= 1u << left;
    if constexpr (kCrLf) {
      if (left >= 32) stops = WriteCrLfsInStep(at, stops, available);
    }
    const unsigned plain = stops == 0 ? 16u : static_cast<unsigned>(std::countr_zero(stops));
    at.in += plain;
    at.out += plain;
    return stops;
  }

  // The LFs in front of the block's first other stop become CR LF within the step: a CR is put
  // in front of each LF and the block from the LF on is stored again one byte further, so out
  // runs one byte more ahead of in for each. The stop bits stay those of the bytes as read;
  // with 32 bytes of room left no step can reach the end of the room (nor set its bit).
  // Returns the stops left.
  [[gnu::always_inline]] unsigned WriteCrLfsInStep(Cursor& at, unsigned stops, std::size_t available) {
    for (; stops != 0; stops &= stops - 1) {
      const unsigned i = static_cast<unsigned>(std::countr_zero(stops));
      if (i >= available || at.in[i] != '\n') break;
      at.out[i] = '\r';
      ++at.out;
      Move16<kStrip>(at.out + i, at.in + i);
    }
    return stops;
  }

  // The stop byte at the cursor, taken as the DOS read and the stripper take it. False when the
  // piece ends here: a line read's LF is written, or a CR LF has no room.
  [[gnu::always_inline]] bool TakeStop(Cursor& at, PieceNotes& notes) {
    const char c = *at.in;
    if (c == '\n') return TakeLineFeed(at);   // the most frequent
    switch (c) {
      case '\r':
        return TakeCarriageReturn(at);
      case kCtrlZ:   // the text ends here
        at.in = end_;
        return true;
      case '\0':
        if (notes.nulAt == kNoNul) notes.nulAt = static_cast<std::size_t>(at.out - at.start);
        break;
      case '"':
        if (kStrip) ToggleString();
        [[fallthrough]];
      case '\'':
      case '{':
      case '}':
        if (notes.marks != nullptr && notes.nulAt == kNoNul) *notes.marks->next++ = MarkAt(at, notes.base);
        break;
      case '/':
        if constexpr (kStrip) {
          at.in = AfterSlash(at.in, at.out);
          return true;
        }
        break;
      default:   // another control character: plain
        break;
    }
    ++at.out;
    ++at.in;
    return true;
  }

  // A LF: written (stored with its block, or as CR LF with kCrLf); a line read ends behind it.
  [[gnu::always_inline]] bool TakeLineFeed(Cursor& at) {
    if constexpr (kCrLf) {
      if (at.outEnd - at.out < 2) return false;
      *at.out++ = '\r';
      *at.out++ = '\n';
      ++at.in;
      return true;
    }
    ++at.in;
    ++at.out;
    return !kWholeLines;
  }

  // A DOS text read drops a CR wherever it stands; mostly it is in front of a LF.
  bool TakeCarriageReturn(Cursor& at) {
    if constexpr (kCrLf) {
      if (at.outEnd - at.out < 2) return false;   // no room for a CR LF: the next piece takes it
    }
    if (at.in + 1 < end_ && at.in[1] == '\n') {
      if constexpr (kCrLf) *at.out++ = '\r';
      *at.out++ = '\n';
      at.in += 2;
      return !kWholeLines;
    }
    ++at.in;
    return true;
  }

  // --- CopyLines: whole lines at once.

  static constexpr std::ptrdiff_t kLongestLine = static_cast<std::ptrdiff_t>(kLineReadLimit) - 1;

  // A batch of whole lines being copied: the cursor, what to go back to when not even the first
  // line qualifies, and the state behind the last LF written, where a batch that cannot take
  // the line it is in ends instead.
  struct LineBatch {
    Cursor at;
    MarkList& marks;
    const std::size_t base;
    const StripState startState;
    std::uint16_t* const startMarks;
    char* lineStart;   // behind the last LF written
    const char* inAfterLine;
    StripState stateAfterLine;
    std::uint16_t* marksAfterLine;
    bool endAtLineFeed = false;   // an apostrophe or "{" was written: the batch ends with its line
  };

  // How a step leaves a batch: going on, ended with everything written, or cut back to its
  // last whole line.
  enum class BatchStep { Going, AllTaken, CutAtLastLine };

  // The batch taken so far: all of it, or up to its last LF. Returns the bytes it holds.
  std::size_t Finish(LineBatch& batch, bool all) {
    if (all) {
      in_ = batch.at.in;
      return static_cast<std::size_t>(batch.at.out - batch.at.start);
    }
    if (batch.lineStart == batch.at.start) {   // the first line does not qualify: the line reads take it
      state_ = batch.startState;
      batch.marks.next = batch.startMarks;
      return 0;
    }
    in_ = batch.inAfterLine;
    state_ = batch.stateAfterLine;
    batch.marks.next = batch.marksAfterLine;
    return static_cast<std::size_t>(batch.lineStart - batch.at.start);
  }

  // A LF written: the line is whole, the batch may end behind it (in and out there).
  void NoteLineEnd(LineBatch& batch, const char* in, char* out) {
    batch.lineStart = out;
    batch.inAfterLine = in;
    batch.stateAfterLine = state_;
    batch.marksAfterLine = batch.marks.next;
  }

  static bool LineTooLong(const LineBatch& batch, const char* lineEnd) {
    return lineEnd - batch.lineStart > kLongestLine;
  }

  BatchStep AtTextEnd(const LineBatch& batch) {
    return LineTooLong(batch, batch.at.out) ? BatchStep::CutAtLastLine : BatchStep::AllTaken;
  }

  // One step of CopyLines: the block at the cursor stored, the cursor moved over its plain
  // bytes and the line ends among them, then the stop behind them taken.
  [[gnu::always_inline]] BatchStep CopyLinesStep(LineBatch& batch) {
    Cursor& at = batch.at;
    unsigned lineFeeds = 0;
    unsigned stops = MoveAndClassifyLines16<kStrip>(at.out, at.in, lineFeeds);
    const std::size_t available = static_cast<std::size_t>(end_ - at.in);
    const std::size_t left = static_cast<std::size_t>(at.outEnd - at.out);
    if (available < 16) stops |= 1u << available;
    if (left < 16) stops |= 1u << left;
    if constexpr (!kStrip) {
      if (left >= 16) {
        const BatchStep step = TakeReadBackLineEndsInStep(batch, stops, lineFeeds, available);
        if (step != BatchStep::Going) return step;
      }
    }
    const unsigned plain = stops == 0 ? 16u : static_cast<unsigned>(std::countr_zero(stops));
    lineFeeds &= (1u << plain) - 1;
    if (lineFeeds != 0) {
      const BatchStep step = TakeLineFeedsInStep(batch, lineFeeds);
      if (step != BatchStep::Going) return step;
    }
    at.in += plain;
    at.out += plain;
    if (LineTooLong(batch, at.out)) return BatchStep::CutAtLastLine;
    if (plain == 16 || at.in == end_) return BatchStep::Going;   // the end of the text is taken at the top
    if (at.out == at.outEnd) return BatchStep::CutAtLastLine;
    return TakeLineStop(batch);
  }

  // The LF at index i of the step: the line through it may be too long; after an apostrophe
  // or "{" the batch ends behind it; otherwise it may end there.
  [[gnu::always_inline]] BatchStep TakeLineFeedAt(LineBatch& batch, unsigned i) {
    Cursor& at = batch.at;
    if (LineTooLong(batch, at.out + i + 1)) return BatchStep::CutAtLastLine;
    if (batch.endAtLineFeed) {
      at.in += i + 1;
      at.out += i + 1;
      return BatchStep::AllTaken;
    }
    NoteLineEnd(batch, at.in + i + 1, at.out + i + 1);
    return BatchStep::Going;
  }

  // The LFs among a step's plain bytes: the first decides (the lines behind it in the step are
  // shorter than a step), the batch may end behind the last.
  [[gnu::always_inline]] BatchStep TakeLineFeedsInStep(LineBatch& batch, unsigned lineFeeds) {
    const BatchStep step = TakeLineFeedAt(batch, static_cast<unsigned>(std::countr_zero(lineFeeds)));
    if (step == BatchStep::Going) {
      const unsigned last = 31u - static_cast<unsigned>(std::countl_zero(lineFeeds));
      NoteLineEnd(batch, batch.at.in + last + 1, batch.at.out + last + 1);
    }
    return step;
  }

  // Read-back text: the line ends in front of the block's first other stop are taken within
  // the step, and every CR there is dropped (as a DOS text read drops it) by storing the block
  // behind it again one byte back, so that out runs one byte less ahead of in for each. The
  // masks stay those of the bytes as read (what is left of them is handed back); with 16 bytes
  // of room left no step reaches the room's end.
  [[gnu::always_inline]] BatchStep TakeReadBackLineEndsInStep(LineBatch& batch, unsigned& stops, unsigned& lineFeeds,
                                                              std::size_t available) {
    Cursor& at = batch.at;
    unsigned pending = stops | lineFeeds;
    for (; pending != 0; pending &= pending - 1) {
      const unsigned i = static_cast<unsigned>(std::countr_zero(pending));
      if (i >= available) break;
      if ((lineFeeds >> i) & 1u) {
        const BatchStep step = TakeLineFeedAt(batch, i);
        if (step != BatchStep::Going) return step;
      } else if (at.in[i] == '\r') {
        Move16<false>(at.out + i, at.in + i + 1);
        --at.out;
      } else {
        break;
      }
    }
    stops &= pending;
    lineFeeds &= pending;
    return BatchStep::Going;
  }

  // The stop byte at a batch's cursor: a CR, Ctrl-Z, or a character that the scanner's lines
  // or marks depend on.
  [[gnu::always_inline]] BatchStep TakeLineStop(LineBatch& batch) {
    Cursor& at = batch.at;
    switch (*at.in) {
      case '\r':
        return TakeCarriageReturnInBatch(batch);
      case kCtrlZ:
        at.in = end_;
        return BatchStep::Going;
      case '\0':
        return BatchStep::CutAtLastLine;
      case '\\':   // only a backslash with white space (or a comment) behind it can continue a line
        if (at.in + 1 >= end_ || static_cast<unsigned char>(at.in[1]) <= ' ' || at.in[1] == '/') {
          return BatchStep::CutAtLastLine;
        }
        break;
      case '#':   // first on its line, it may begin a directive
        if (std::all_of(static_cast<const char*>(batch.lineStart), static_cast<const char*>(at.out), IsWhiteSpace)) {
          return BatchStep::CutAtLastLine;
        }
        break;
      case '"':
        if (kStrip) ToggleString();
        *batch.marks.next++ = MarkAt(at, batch.base);
        break;
      case '\'':
      case '{':
        batch.endAtLineFeed = true;
        [[fallthrough]];
      case '}':
        *batch.marks.next++ = MarkAt(at, batch.base);
        break;
      case '/':
        if constexpr (kStrip) {
          at.in = AfterSlash(at.in, at.out);
          return BatchStep::Going;
        }
        break;
      default:
        break;
    }
    ++at.out;
    ++at.in;
    return BatchStep::Going;
  }

  // A CR in a batch: dropped; with a LF behind it, the LF written and the line whole.
  BatchStep TakeCarriageReturnInBatch(LineBatch& batch) {
    Cursor& at = batch.at;
    if (at.in + 1 >= end_ || at.in[1] != '\n') {
      ++at.in;
      return BatchStep::Going;
    }
    *at.out++ = '\n';
    at.in += 2;
    if (LineTooLong(batch, at.out)) return BatchStep::CutAtLastLine;
    NoteLineEnd(batch, at.in, at.out);
    return batch.endAtLineFeed ? BatchStep::AllTaken : BatchStep::Going;
  }

  // --- Both: the stripper's moves.

  static Piece Done(const char* destination, const char* out, std::size_t nulAt) {
    Piece piece;
    piece.written = static_cast<std::size_t>(out - destination);
    piece.counted = nulAt == kNoNul ? piece.written : nulAt;
    return piece;
  }

  // The character at at, as the stripper reads it (CRs dropped, a tab as a blank), and where
  // it stands; -1 at the end of the text.
  int CharacterAt(const char*& at) const {
    while (at < end_ && *at == '\r') ++at;
    if (at >= end_ || *at == kCtrlZ) return -1;
    return *at == '\t' ? ' ' : static_cast<unsigned char>(*at);
  }

  // A "/" outside a comment, at in: "//" drops the rest of the line (its LF is read next),
  // "/*" outside a string opens a comment whose "*" may also close it ("/*/"), any other "/"
  // is written. Returns where the reading goes on; out moves past a written "/".
  const char* AfterSlash(const char* in, char*& out) {
    const char* next = in + 1;
    const int following = CharacterAt(next);
    if (following == '/') return SkipLineComment(next + 1);
    if (following == '*' && state_ == StripState::Code) {
      state_ = StripState::BlockComment;
      return next;
    }
    ++out;   // the "/" itself was stored with its block
    return in + 1;
  }

  // The rest of a line comment: reading goes on at its LF (or where the text ends).
  const char* SkipLineComment(const char* from) const { return dos::FindFirstOfWithSlack<'\n', kCtrlZ>(from, end_); }

  // Inside a block comment nothing is written: only "*/" ends it, and "//" drops the rest of
  // the line (so a "*/" there does not count). Returns where reading goes on. Every "*/" and
  // "//" holds a slash, so only slashes are looked for: a slash closes when a "*" stands in
  // front of it (CRs between them are dropped, and the comment's own "*" counts: "/*/").
  const char* PassComment(const char* in) {
    const char* const start = in;
    for (;;) {
      const char* at = dos::FindFirstOfWithSlack<'/', kCtrlZ>(in, end_);
      if (at >= end_ || *at == kCtrlZ) return end_;
      const char* before = at - 1;
      while (before >= start && *before == '\r') --before;
      if (before >= start && *before == '*') {
        state_ = StripState::Code;
        return at + 1;
      }
      const char* next = at + 1;
      in = CharacterAt(next) == '/' ? SkipLineComment(next + 1) : at + 1;
    }
  }

  const char* in_;
  const char* const end_;
  StripState state_ = StripState::Code;
};

// The copier's three uses: the line reads of a source, comments stripped on the way; the line
// reads of pass 1's text read back; pass 1's text alone in pieces, every line end written as
// CR LF.
using SourceLineCopier = PieceCopier<true>;
using ReadBackLineCopier = PieceCopier<false>;
using StrippedCrLfPieceCopier = PieceCopier<true, false, true>;

// The definition scanner over the copy loop's pieces: logical lines as the two-pass scanner
// makes them (shift, read, continuation, directive cut), then the character rules applied at the
// marks of the line instead of at every byte.
template <bool kStrip>
class OnePassScanner {
 public:
  OnePassScanner(const char* bytes, std::size_t size, const std::string& modulePath, TextWindow& window,
                 std::vector<PrototypeRecord>& records)
      : copier_(bytes, size), modulePath_(modulePath), window_(window.Text()), records_(records),
        spareTexts_(window.spareTexts), marks_(window.marks) {
    window.storage[0] = '\0';   // the backward walks of extraction end there
    window_[0] = '\0';
  }

  void Run() {
    while (ReadLogicalLine()) {
      if (lineCut_) ScanCutLine();
      else ScanMarks();
      if (endOfFile_) break;
    }
  }

 private:
  bool ReadPiece() {
    MarkList marks{marks_ + markCount_};
    Piece piece = copier_.Copy(window_ + textEnd_, kLineReadLimit - 1, &marks, textEnd_);
    if (piece.written == 0) return false;
    markCount_ = static_cast<std::size_t>(marks.next - marks_);
    window_[textEnd_ + piece.written] = '\0';
    textEnd_ += piece.counted;
    return true;
  }

  // Several lines read as one logical line, where that changes nothing (see CopyLines): up to
  // the shift threshold, so that no shift falls between them. False when the line reads must
  // take the next line.
  bool ReadLines() {
    if (textEnd_ >= kShiftThreshold) return false;
    MarkList marks{marks_};
    const std::size_t written = copier_.CopyLines(window_ + textEnd_, kShiftThreshold - textEnd_, marks, textEnd_);
    if (written == 0) return false;
    markCount_ = static_cast<std::size_t>(marks.next - marks_);
    window_[textEnd_ + written] = '\0';
    textEnd_ += written;
    ContinuesAfterPiece(lineStart_, false);   // notes the last character that is not white space
    return true;
  }

  bool ReadLogicalLine() {
    ShiftTextWindow(window_, textEnd_);
    lineStart_ = textEnd_;
    markCount_ = 0;
    lineCut_ = false;
    lastNonWhite_ = kNoNul;
    if (ReadLines()) return true;
    if (!ReadPiece()) return false;
    bool continued = ContinuesAfterPiece(lineStart_, false);
    while (continued) {
      if (textEnd_ + kLineReadLimit > kWindowSize) return EndOverfullLine(continued);
      std::size_t pieceStart = textEnd_;
      if (!ReadPiece()) {
        endOfFile_ = true;
        break;
      }
      continued = ContinuesAfterPiece(pieceStart, continued);
    }
    CutIfDirective();
    return true;
  }

  // ContinuesAfter for the piece just read at pieceStart, noting where the line's last
  // character that is not white space stands: the character scan ends with it.
  bool ContinuesAfterPiece(std::size_t pieceStart, bool continuedBefore) {
    const std::size_t length = LengthWithoutTrailingWhiteSpace(window_ + pieceStart, textEnd_ - pieceStart);
    if (length != 0) lastNonWhite_ = pieceStart + length - 1;
    return ContinuesAfter(window_ + pieceStart, length, continuedBefore);
  }

  void CutIfDirective() {
    // Most lines are no directive, and their first character that is not white space says so.
    const char* first = window_ + lineStart_;
    while (IsWhiteSpace(*first)) ++first;
    if (!MayBeginDirective(*first)) return;
    if (std::size_t cut = CutDirective(window_ + lineStart_)) {
      textEnd_ = lineStart_ + cut;
      lineCut_ = true;
    }
  }

  // A continued line that has filled the window: a directive drops its continuation lines,
  // any other line ends here (as in tests/reference/definition_scanner.cpp).
  bool EndOverfullLine(bool continued) {
    CutIfDirective();
    if (!lineCut_) return true;
    char piece[kLineReadLimit + kWindowSearchSlack];
    while (continued) {
      Piece got = copier_.Copy(piece, kLineReadLimit - 1, nullptr, 0);
      if (got.written == 0) {
        endOfFile_ = true;
        break;
      }
      continued = ContinuesAfter(piece, got.counted, continued);
    }
    return true;
  }

  // A directive line cut to white space and "; ": outside a string its ";" is the last
  // significant character; inside one nothing of it counts.
  void ScanCutLine() {
    if (!inString_) lastSignificant_ = ';';
  }

  // The character scan of the logical line from its marks: between two marks only the last
  // character that is not white space can matter.
  void ScanMarks() {
    const std::size_t end = textEnd_;   // the line as read, whatever extraction cuts
    std::size_t runStart = lineStart_;
    std::size_t unseenUntil = 0;        // an apostrophe hides itself and the two bytes after it
    for (std::size_t m = 0; m < markCount_; ++m) {
      const std::size_t i = marks_[m];
      if (i < unseenUntil) continue;
      const char c = window_[i];
      if (inString_) {   // only the closing quote counts, and it is significant
        if (c != '"') continue;
        inString_ = false;
        lastSignificant_ = '"';
        runStart = i + 1;
        continue;
      }
      TakeLastSignificant(runStart, i);
      runStart = i + 1;
      switch (c) {
        case '"':
          inString_ = true;
          break;
        case '\'':
          if (i + 2 >= end) return;
          unseenUntil = runStart = i + 3;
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
    // The run behind the last mark: its last character that is not white space, if any.
    if (!inString_ && lastNonWhite_ != kNoNul && lastNonWhite_ >= runStart) lastSignificant_ = window_[lastNonWhite_];
  }

  void TakeLastSignificant(std::size_t from, std::size_t to) {
    while (to > from && IsWhiteSpace(window_[to - 1])) --to;
    if (to > from) lastSignificant_ = window_[to - 1];
  }

  void Extract(std::size_t brace) {
    if (std::optional<std::size_t> newEnd = ExtractPrototype(window_, brace, modulePath_, records_, &spareTexts_)) {
      textEnd_ = std::min(textEnd_, *newEnd);
    }
  }

  PieceCopier<kStrip> copier_;
  const std::string& modulePath_;
  char* window_;
  std::vector<PrototypeRecord>& records_;
  std::vector<std::string>& spareTexts_;
  std::uint16_t* marks_;   // the current logical line's marks
  std::size_t markCount_ = 0;
  std::size_t textEnd_ = 0;
  std::size_t lineStart_ = 0;
  char lastSignificant_ = 0;
  std::int16_t depth_ = 0;
  bool inString_ = false;
  bool lineCut_ = false;       // the logical line was a directive, cut to "; "
  std::size_t lastNonWhite_ = kNoNul;   // the logical line's last character that is not white space
  bool endOfFile_ = false;
};

// The scanner over a source's bytes, and over pass 1's text read back.
using SourceScanner = OnePassScanner<true>;
using ReadBackScanner = OnePassScanner<false>;

// Pass 2's scan, a function of its own: the in-memory scan's code is not shaped by it.
[[gnu::noinline]] void ScanReadBackText(const char* bytes, std::size_t size, const std::string& modulePath,
                                        TextWindow& window, std::vector<PrototypeRecord>& records) {
  ReadBackScanner(bytes, size, modulePath, window, records).Run();
}

}  // namespace

void StripInOnePassWithCrLf(const char* bytes, std::size_t size, char* chunk, std::size_t room,
                            const std::function<void(const char*, std::size_t)>& write) {
  StrippedCrLfPieceCopier copier(bytes, size);
  for (;;) {
    const Piece piece = copier.Copy(chunk, room, nullptr, 0);
    if (piece.written == 0) break;
    write(chunk, piece.written);
  }
}

void ScanInOnePass(const char* bytes, std::size_t size, OnePassInput input, const std::string& modulePath,
                   TextWindow& window, std::vector<PrototypeRecord>& records) {
  FillDirectiveTable();
  if (input == OnePassInput::SourceFile) {
    SourceScanner(bytes, size, modulePath, window, records).Run();
  } else {
    ScanReadBackText(bytes, size, modulePath, window, records);
  }
}

}  // namespace vandrel::engine
