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
  ForEachLine<LineEnd>(document.bytes_, [&](std::size_t start, std::string_view text, LineEnd end) {
    if (!newLineChosen && (end == LineEnd::Lf || end == LineEnd::CrLf)) {
      document.newLine_ = end;
      newLineChosen = true;
    }
    const IniLineKind kind = ParseIniLine(text).kind;
    if (!IsIndexed(kind)) return;
    Line line{};
    line.place = start;
    line.kind = static_cast<std::uint64_t>(kind);
    document.lines_.push_back(line);
  });
  Line end{};
  end.place = document.bytes_.size();
  end.kind = static_cast<std::uint64_t>(IniLineKind::Other);
  end.removed = 1;
  document.lines_.push_back(end);
  return document;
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
    line = MakeWritten(std::move(text), ReadLineEnd(place), place);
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
  for (std::size_t i = 0; i < lines_.size(); ++i) {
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
// later copy of it is never read, and never takes a key that is written.
std::optional<std::size_t> IniDocument::FindKeyLine(std::string_view section,
                                                    std::string_view key) const {
  const std::optional<std::size_t> header = FindHeader(section, false);
  if (!header) return std::nullopt;
  for (std::size_t i = *header + 1; i < lines_.size() && !IsHeader(i); ++i) {
    if (IsLiveKey(i) && EqualIgnoringAsciiCase(NameOf(i), key)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindHeader(std::string_view section, bool removed) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (IsHeader(i) && (lines_[i].removed != 0) == removed && EqualIgnoringAsciiCase(NameOf(i), section)) {
      return i;
    }
  }
  return std::nullopt;
}

std::size_t IniDocument::EndOfKeys(std::size_t header) const {
  std::size_t end = header + 1;
  for (std::size_t i = header + 1; i < lines_.size() && !IsHeader(i); ++i) {
    if (IsLiveKey(i)) end = i + 1;
  }
  return end;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const std::optional<std::size_t> index = FindKeyLine(section, key);
  if (!index) return std::nullopt;
  return std::string(ParseIniLine(TextOf(*index)).value);
}

void IniDocument::Insert(std::size_t index, Line line) {
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), line);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = FormatKeyLine(key, value);
  if (const std::optional<std::size_t> index = FindKeyLine(section, key)) {
    Rewrite(*index, std::move(text));  // the line keeps its own line end
  } else if (const std::optional<std::size_t> header = FindHeader(section, false)) {
    Insert(EndOfKeys(*header), MakeWritten(std::move(text), newLine_, std::nullopt));
  } else if (const std::optional<std::size_t> old = FindHeader(section, true)) {
    // A section written again after its deletion (a fileset saved anew) keeps its place.
    Rewrite(*old, FormatSectionLine(section));
    Insert(*old + 1, MakeWritten(std::move(text), newLine_, std::nullopt));
  } else {
    AppendSection(section, key, value);
  }
}

// The lines are looked at from the end as Serialize writes them: a line, then the lines read
// between it and the read line before it.
bool IniDocument::LastVisibleLineIsBlank() const {
  for (std::size_t i = lines_.size(); i-- > 0;) {
    if (!lines_[i].removed) return KindOf(i) == IniLineKind::Blank;
    const std::optional<std::size_t> place = ReadPlaceOf(i);
    if (!place) continue;
    std::size_t between = 0;  // where the lines between begin: after the read line before
    for (std::size_t j = i; j-- > 0;) {
      if (const std::optional<std::size_t> before = ReadPlaceOf(j)) {
        between = EndOfReadLine(*before);
        break;
      }
    }
    if (between < *place) {
      return ParseIniLine(LastLineOf(std::string_view(bytes_).substr(between, *place - between))).kind ==
             IniLineKind::Blank;
    }
  }
  return true;  // nothing written: no blank line needed in front of a first section
}

void IniDocument::AppendSection(std::string_view section, std::string_view key,
                                std::string_view value) {
  if (!LastVisibleLineIsBlank()) lines_.push_back(MakeWritten(std::string(), newLine_, std::nullopt));
  lines_.push_back(MakeWritten(FormatSectionLine(section), newLine_, std::nullopt));
  lines_.push_back(MakeWritten(FormatKeyLine(key, value), newLine_, std::nullopt));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const std::optional<std::size_t> header = FindHeader(section, false);
  if (!header) return false;
  bool removed = false;
  for (std::size_t i = *header + 1; i < lines_.size() && !IsHeader(i); ++i) {
    if (IsLiveKey(i) && EqualIgnoringAsciiCase(NameOf(i), key)) {
      lines_[i].removed = 1;
      removed = true;
    }
  }
  return removed;
}

bool IniDocument::DeleteSection(std::string_view section) {
  bool inSection = false;
  bool removed = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (IsHeader(i)) {
      inSection = EqualIgnoringAsciiCase(NameOf(i), section);
      if (!inSection) continue;
      removed = removed || lines_[i].removed == 0;
      lines_[i].removed = 1;
    } else if (inSection && KindOf(i) == IniLineKind::Key) {
      lines_[i].removed = 1;
    }
  }
  return removed;
}

}  // namespace vandrel::filesets
