// Section and key operations over the lines of a settings file held in memory; lines that no
// operation touches are written back with their own bytes and line ends.
#include "filesets/ini_document.h"

#include "filesets/ascii_case.h"

namespace vandrel::filesets {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

IniDocument::Line IniDocument::MakeLine(std::string text, std::string end) {
  Line line;
  line.text = std::move(text);
  line.end = std::move(end);
  IniLine parsed = ParseIniLine(line.text);
  line.kind = parsed.kind;
  line.name = std::string(parsed.name);
  line.value = std::move(parsed.value);
  return line;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument document;
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    document.byteOrderMark_ = kByteOrderMark;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  bool newLineChosen = false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t feed = bytes.find('\n', start);
    std::string_view text =
        bytes.substr(start, feed == std::string_view::npos ? feed : feed - start);
    std::string end;
    if (feed != std::string_view::npos) {
      end = "\n";
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        end = "\r\n";
      }
      if (!newLineChosen) document.newLine_ = end;
      newLineChosen = true;
    }
    document.lines_.push_back(MakeLine(std::string(text), std::move(end)));
    start = feed == std::string_view::npos ? bytes.size() : feed + 1;
  }
  return document;
}

std::string IniDocument::Serialize() const {
  std::size_t lastVisible = lines_.size();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].removed) lastVisible = i;
  }
  std::string bytes = byteOrderMark_;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.removed) continue;
    bytes += line.text;
    // A last line without a line end gets one only when lines were added after it.
    bytes += (line.end.empty() && i != lastVisible) ? newLine_ : line.end;
  }
  return bytes;
}

// Only the first section of the name counts, as the Windows profile functions read a file: a
// later copy of it is never read, and never takes a key that is written.
std::optional<std::size_t> IniDocument::FindKeyLine(std::string_view section,
                                                    std::string_view key) const {
  const std::optional<std::size_t> header = FindHeader(section, false);
  if (!header) return std::nullopt;
  for (std::size_t i = *header + 1; i < lines_.size() && !IsHeader(i); ++i) {
    if (lines_[i].kind == IniLineKind::Key && EqualIgnoringAsciiCase(lines_[i].name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::FindHeader(std::string_view section, bool removed) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (IsHeader(i) && lines_[i].removed == removed &&
        EqualIgnoringAsciiCase(lines_[i].name, section)) {
      return i;
    }
  }
  return std::nullopt;
}

std::size_t IniDocument::EndOfKeys(std::size_t header) const {
  std::size_t end = header + 1;
  for (std::size_t i = header + 1; i < lines_.size() && !IsHeader(i); ++i) {
    if (lines_[i].kind == IniLineKind::Key) end = i + 1;
  }
  return end;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const std::optional<std::size_t> index = FindKeyLine(section, key);
  if (!index) return std::nullopt;
  return lines_[*index].value;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Line keyLine = MakeLine(FormatKeyLine(key, value), newLine_);
  if (const std::optional<std::size_t> index = FindKeyLine(section, key)) {
    keyLine.end = lines_[*index].end;  // the line keeps its own line end
    lines_[*index] = std::move(keyLine);
  } else if (const std::optional<std::size_t> header = FindHeader(section, false)) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(EndOfKeys(*header)),
                  std::move(keyLine));
  } else if (const std::optional<std::size_t> old = FindHeader(section, true)) {
    // A section written again after its deletion (a fileset saved anew) keeps its place.
    lines_[*old] = MakeLine(FormatSectionLine(section), lines_[*old].end);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*old + 1), std::move(keyLine));
  } else {
    AppendSection(section, key, value);
  }
}

void IniDocument::AppendSection(std::string_view section, std::string_view key,
                                std::string_view value) {
  bool endsBlank = true;
  for (std::size_t i = lines_.size(); i-- > 0;) {
    if (lines_[i].removed) continue;
    endsBlank = lines_[i].kind == IniLineKind::Blank;
    break;
  }
  if (!endsBlank) lines_.push_back(MakeLine(std::string(), newLine_));
  lines_.push_back(MakeLine(FormatSectionLine(section), newLine_));
  lines_.push_back(MakeLine(FormatKeyLine(key, value), newLine_));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  bool removed = false;
  while (const std::optional<std::size_t> index = FindKeyLine(section, key)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
    removed = true;
  }
  return removed;
}

bool IniDocument::DeleteSection(std::string_view section) {
  bool inSection = false;
  bool removed = false;
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (IsHeader(i)) {
      inSection = EqualIgnoringAsciiCase(line.name, section);
      removed = removed || (inSection && !line.removed);
      if (inSection) line.removed = true;
    } else if (inSection && line.kind == IniLineKind::Key) {
      continue;
    }
    kept.push_back(std::move(line));
  }
  lines_ = std::move(kept);
  return removed;
}

}  // namespace vandrel::filesets
