// Section and key operations over a settings file held in memory as its own bytes and an index
// of its section and key lines; lines that no operation touches are written back with their
// own bytes and line ends.
#include "filesets/ini_document.h"

#include "filesets/ascii_case.h"

namespace vandrel::filesets {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only sections and keys are ever looked up; every other line is carried in the bytes between.
bool IsIndexed(IniLineKind kind) {
  return kind == IniLineKind::Section || kind == IniLineKind::Key;
}

// Calls visit(start, text, end) for each line of bytes: where it starts, its text without the
// line end, and the line end. A CR at the end of a line is part of the line end.
template <class LineEnd, class Visit>
void ForEachLine(std::string_view bytes, Visit visit) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t feed = bytes.find('\n', start);
    const std::size_t stop = feed == std::string_view::npos ? bytes.size() : feed;
    std::string_view text = bytes.substr(start, stop - start);
    const bool carriageReturn = !text.empty() && text.back() == '\r';
    if (carriageReturn) text.remove_suffix(1);
    LineEnd end = carriageReturn ? LineEnd::Cr : LineEnd::None;
    if (feed != std::string_view::npos) end = carriageReturn ? LineEnd::CrLf : LineEnd::Lf;
    visit(start, text, end);
    start = feed == std::string_view::npos ? bytes.size() : feed + 1;
  }
}

// The last line of whole lines (the last may lack its line end), without its line end.
std::string_view LastLineOf(std::string_view lines) {
  if (!lines.empty() && lines.back() == '\n') lines.remove_suffix(1);
  if (!lines.empty() && lines.back() == '\r') lines.remove_suffix(1);
  const std::size_t feed = lines.rfind('\n');
  return feed == std::string_view::npos ? lines : lines.substr(feed + 1);
}

// FNV-1a over the folded bytes: names that are equal ignoring ASCII case hash alike.
std::uint64_t FoldedHash(std::string_view name, std::uint64_t seed = 14695981039346656037ull) {
  std::uint64_t hash = seed;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(FoldAsciiCase(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

// A section is walked for its keys this many times before it gets an index of them: a lookup
// or two in a large file costs no memory, a fileset read or written key by key costs one walk
// and an index.
constexpr unsigned kWalksBeforeIndex = 4;

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes) { return ParseBuffer(std::string(bytes)); }

IniDocument IniDocument::ParseBuffer(std::string&& bytes) {
  IniDocument document;
  if (std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    document.byteOrderMark_ = true;
    bytes.erase(0, kByteOrderMark.size());
  }
  document.bytes_ = std::move(bytes);
  bool newLineChosen = false;
  std::optional<std::size_t> header;   // of the section being read
  ForEachLine<LineEnd>(document.bytes_, [&](std::size_t start, std::string_view text, LineEnd end) {
    if (!newLineChosen && (end == LineEnd::Lf || end == LineEnd::CrLf)) {
      document.newLine_ = end;
      newLineChosen = true;
    }
    const IniLine parsed = ParseIniLine(text);
    if (!IsIndexed(parsed.kind)) return;
    Line line{};
    line.place = start;
    line.kind = static_cast<std::uint64_t>(parsed.kind);
    const std::size_t index = document.lines_.size();
    document.lines_.push_back(line);
    if (parsed.kind == IniLineKind::Section) {
      header = index;
      document.headers_.emplace(FoldedHash(parsed.name), index);
      document.lastKeys_[index] = index;
    } else if (header) {   // a key in front of every section belongs to none
      document.lastKeys_[*header] = index;
    }
  });
  Line end{};
  end.place = document.bytes_.size();
  end.kind = static_cast<std::uint64_t>(IniLineKind::Other);
  end.removed = 1;
  document.lines_.push_back(end);
  document.readLines_ = document.lines_.size();
  document.last_ = document.readLines_ - 1;
  return document;
}

void IniDocument::KeyIndex::Add(std::uint64_t hash, std::size_t line) {
  if (2 * (used_ + 1) > slots_.size()) Grow();
  std::size_t i = hash & (slots_.size() - 1);
  while (slots_[i].line != kFree) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = Slot{hash, line};
  ++used_;
}

void IniDocument::KeyIndex::Remove(std::uint64_t hash, std::size_t line) {
  if (slots_.empty()) return;
  for (std::size_t i = hash & (slots_.size() - 1); slots_[i].line != kFree; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].line == line) {
      slots_[i].line = kRemoved;   // kept as a step of the probes that pass it
      return;
    }
  }
}

// Twice the slots of the live keys (at least 16), the removed ones left out.
void IniDocument::KeyIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  std::size_t live = 0;
  for (const Slot& slot : old) live += slot.line != kFree && slot.line != kRemoved;
  std::size_t size = 16;
  while (size < 4 * (live + 1)) size *= 2;
  slots_.assign(size, Slot{});
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.line != kFree && slot.line != kRemoved) Add(slot.hash, slot.line);
  }
}

std::size_t IniDocument::Next(std::size_t index) const {
  if (lines_[index].linked) return links_.at(index);
  return index + 1 < readLines_ ? index + 1 : kNoLine;
}

void IniDocument::Link(std::size_t index, std::size_t next) {
  lines_[index].linked = 1;
  links_[index] = next;
}

std::size_t IniDocument::Append(Line line) {
  const std::size_t index = lines_.size();
  lines_.push_back(line);
  Link(index, kNoLine);
  Link(last_, index);
  last_ = index;
  return index;
}

std::size_t IniDocument::InsertAfter(std::size_t before, Line line) {
  const std::size_t index = lines_.size();
  lines_.push_back(line);
  Link(index, Next(before));
  Link(before, index);
  if (last_ == before) last_ = index;
  return index;
}

// A key line added to the section: indexed when the section has an index, and the place for
// the next key.
void IniDocument::AddKey(std::size_t header, std::size_t line) {
  if (auto index = keys_.find(header); index != keys_.end()) index->second.Add(FoldedHash(NameOf(line)), line);
  lastKeys_[header] = line;
}

// Marks the key line removed and takes it out of its section's index.
void IniDocument::RemoveKey(std::size_t header, std::size_t line) {
  if (auto index = keys_.find(header); index != keys_.end()) index->second.Remove(FoldedHash(NameOf(line)), line);
  lines_[line].removed = 1;
}

std::string_view IniDocument::TextOf(std::size_t index) const {
  const Line& line = lines_[index];
  if (line.written) return written_[line.place].text;
  std::string_view text = std::string_view(bytes_).substr(line.place, EndOfReadLine(line.place) - line.place);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

std::optional<std::size_t> IniDocument::ReadPlaceOf(std::size_t index) const {
  const Line& line = lines_[index];
  if (line.written) return written_[line.place].replaces;
  return line.place;
}

std::size_t IniDocument::EndOfReadLine(std::size_t place) const {
  const std::size_t feed = bytes_.find('\n', place);
  return feed == std::string::npos ? bytes_.size() : feed + 1;
}

IniDocument::LineEnd IniDocument::ReadLineEnd(std::size_t place) const {
  const std::string_view bytes = std::string_view(bytes_).substr(place, EndOfReadLine(place) - place);
  if (bytes.ends_with("\r\n")) return LineEnd::CrLf;
  if (bytes.ends_with('\n')) return LineEnd::Lf;
  if (bytes.ends_with('\r')) return LineEnd::Cr;
  return LineEnd::None;
}

IniDocument::Line IniDocument::MakeWritten(std::string text, LineEnd end,
                                           std::optional<std::size_t> replaces) {
  Line line{};
  line.kind = static_cast<std::uint64_t>(ParseIniLine(text).kind);
  line.written = 1;
  line.place = written_.size();
  written_.push_back(WrittenLine{std::move(text), end, replaces});
  return line;
}

// The line at index takes text; it keeps its place and its line end, and is no longer removed.
void IniDocument::Rewrite(std::size_t index, std::string text) {
  Line& line = lines_[index];
  if (line.written) {
    line.kind = static_cast<std::uint64_t>(ParseIniLine(text).kind);
    written_[line.place].text = std::move(text);
  } else {
    const std::size_t place = line.place;
    const std::uint64_t linked = line.linked;
    line = MakeWritten(std::move(text), ReadLineEnd(place), place);
    line.linked = linked;
  }
  line.removed = 0;
}

// Each read line is written after the lines that lie between it and the read line before it
// (those lines come before any line added after that one), unless it was removed or replaced.
template <class Sink>
void IniDocument::WriteTo(Sink& sink) const {
  if (byteOrderMark_) sink(kByteOrderMark);
  char last = '\n';
  // A line without an LF (the file's last) gets one when lines follow it.
  auto put = [&](std::string_view lines, std::string_view end) {
    if (lines.empty() && end.empty()) return;
    if (last != '\n') sink(last == '\r' ? std::string_view("\n") : std::string_view(newLine_ == LineEnd::Lf ? "\n" : "\r\n"));
    sink(lines);
    sink(end);
    last = end.empty() ? lines.back() : end.back();
  };
  std::size_t readEnd = 0;
  for (std::size_t i = 0; i != kNoLine && i < lines_.size(); i = Next(i)) {
    const Line& line = lines_[i];
    if (const std::optional<std::size_t> place = ReadPlaceOf(i)) {
      put(std::string_view(bytes_).substr(readEnd, *place - readEnd), {});
      readEnd = EndOfReadLine(*place);
      if (!line.removed && !line.written) put(std::string_view(bytes_).substr(*place, readEnd - *place), {});
    }
    if (line.removed || !line.written) continue;
    const WrittenLine& written = written_[line.place];
    static constexpr std::string_view kEnds[] = {"", "\n", "\r\n", "\r"};
    put(written.text, kEnds[static_cast<std::size_t>(written.end)]);
  }
}

std::string IniDocument::Serialize() const {
  std::size_t size = 0;
  auto count = [&size](std::string_view piece) { size += piece.size(); };
  WriteTo(count);
  std::string bytes;
  bytes.reserve(size);
  auto append = [&bytes](std::string_view piece) { bytes += piece; };
  WriteTo(append);
  return bytes;
}

// Only the first section of the name counts, as the Windows profile functions read a file: a
// later copy of it is never read, and never takes a key that is written. Of the entries a name
// matches, the first in the file has the lowest number: headers and the lines read are made
// in file order, and a key line is only ever added to a section holding no live key of its
// name.
std::optional<std::size_t> IniDocument::FindKeyLine(std::string_view section,
                                                    std::string_view key) const {
  const std::optional<std::size_t> header = FindHeader(section, HeaderState::Live);
  if (!header) return std::nullopt;
  if (const KeyIndex* index = KeysOf(*header)) {
    std::optional<std::size_t> found;
    index->ForEach(FoldedHash(key), [&](std::size_t line) {
      if (!IsLiveKey(line) || !EqualIgnoringAsciiCase(NameOf(line), key)) return;
      if (!found || line < *found) found = line;
    });
    return found;
  }
  for (std::size_t i = Next(*header); i != kNoLine && !IsHeader(i); i = Next(i)) {
    if (IsLiveKey(i) && EqualIgnoringAsciiCase(NameOf(i), key)) return i;
  }
  return std::nullopt;
}

// The section's index of its keys, made at its walk after kWalksBeforeIndex; nullptr before.
const IniDocument::KeyIndex* IniDocument::KeysOf(std::size_t header) const {
  if (auto index = keys_.find(header); index != keys_.end()) return &index->second;
  if (++walks_[header] <= kWalksBeforeIndex) return nullptr;
  KeyIndex& index = keys_[header];
  for (std::size_t i = Next(header); i != kNoLine && !IsHeader(i); i = Next(i)) {
    if (IsLiveKey(i)) index.Add(FoldedHash(NameOf(i)), i);
  }
  return &index;
}

std::optional<std::size_t> IniDocument::FindHeader(std::string_view section,
                                                   HeaderState state) const {
  const bool removed = state == HeaderState::Removed;
  std::optional<std::size_t> found;
  auto [from, to] = headers_.equal_range(FoldedHash(section));
  for (auto it = from; it != to; ++it) {
    const std::size_t header = it->second;
    if (!IsHeader(header) || (lines_[header].removed != 0) != removed) continue;
    if (!EqualIgnoringAsciiCase(NameOf(header), section)) continue;
    if (!found || header < *found) found = header;
  }
  return found;
}

std::size_t IniDocument::LastKeyOf(std::size_t header) {
  if (const auto known = lastKeys_.find(header); known != lastKeys_.end()) return known->second;
  std::size_t last = header;
  for (std::size_t i = Next(header); i != kNoLine && !IsHeader(i); i = Next(i)) {
    if (IsLiveKey(i)) last = i;
  }
  lastKeys_[header] = last;
  return last;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const std::optional<std::size_t> index = FindKeyLine(section, key);
  if (!index) return std::nullopt;
  return std::string(ParseIniLine(TextOf(*index)).value);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = FormatKeyLine(key, value);
  if (const std::optional<std::size_t> index = FindKeyLine(section, key)) {
    Rewrite(*index, std::move(text));  // the line keeps its own line end
  } else if (const std::optional<std::size_t> header = FindHeader(section, HeaderState::Live)) {
    AddKey(*header, InsertAfter(LastKeyOf(*header), MakeWritten(std::move(text), newLine_, std::nullopt)));
  } else if (const std::optional<std::size_t> old = FindHeader(section, HeaderState::Removed)) {
    // A section written again after its deletion (a fileset saved anew) keeps its place.
    Rewrite(*old, FormatSectionLine(section));
    AddKey(*old, InsertAfter(*old, MakeWritten(std::move(text), newLine_, std::nullopt)));
  } else {
    AppendSection(section, key, value);
  }
}

// The state Serialize leaves: whether the last line it writes is blank. The lines are taken in
// file order as Serialize writes them: the lines read between an entry and the read entry
// before it, then the entry itself when it is written.
bool IniDocument::LastVisibleLineIsBlank() const {
  bool blank = true;  // nothing written: no blank line needed in front of a first section
  std::size_t readEnd = 0;
  for (std::size_t i = 0; i != kNoLine && i < lines_.size(); i = Next(i)) {
    if (const std::optional<std::size_t> place = ReadPlaceOf(i)) {
      if (readEnd < *place) {
        blank = ParseIniLine(LastLineOf(std::string_view(bytes_).substr(readEnd, *place - readEnd))).kind ==
                IniLineKind::Blank;
      }
      readEnd = EndOfReadLine(*place);
    }
    if (!lines_[i].removed) blank = KindOf(i) == IniLineKind::Blank;
  }
  return blank;
}

void IniDocument::AppendSection(std::string_view section, std::string_view key,
                                std::string_view value) {
  if (!LastVisibleLineIsBlank()) Append(MakeWritten(std::string(), newLine_, std::nullopt));
  const std::size_t header = Append(MakeWritten(FormatSectionLine(section), newLine_, std::nullopt));
  headers_.emplace(FoldedHash(section), header);
  AddKey(header, Append(MakeWritten(FormatKeyLine(key, value), newLine_, std::nullopt)));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const std::optional<std::size_t> header = FindHeader(section, HeaderState::Live);
  if (!header) return false;
  std::vector<std::size_t> matching;
  for (std::size_t i = Next(*header); i != kNoLine && !IsHeader(i); i = Next(i)) {
    if (IsLiveKey(i) && EqualIgnoringAsciiCase(NameOf(i), key)) matching.push_back(i);
  }
  for (std::size_t line : matching) RemoveKey(*header, line);
  if (!matching.empty()) lastKeys_.erase(*header);
  return !matching.empty();
}

bool IniDocument::DeleteSection(std::string_view section) {
  std::vector<std::size_t> headers;
  auto [from, to] = headers_.equal_range(FoldedHash(section));
  for (auto it = from; it != to; ++it) {
    if (IsHeader(it->second) && EqualIgnoringAsciiCase(NameOf(it->second), section)) headers.push_back(it->second);
  }
  bool removed = false;
  for (std::size_t header : headers) {
    removed = removed || lines_[header].removed == 0;
    lines_[header].removed = 1;
    for (std::size_t i = Next(header); i != kNoLine && !IsHeader(i); i = Next(i)) {
      if (IsLiveKey(i)) RemoveKey(header, i);
    }
    lastKeys_[header] = header;
  }
  return removed;
}

}  // namespace vandrel::filesets
