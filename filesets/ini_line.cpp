// Classifying one line of the settings file, and writing section and key lines that the
// classification reads back unchanged.
#include "filesets/ini_line.h"

namespace vandrel::filesets {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

bool IsQuoted(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// A value that reading would change (trimmed ends, dropped quotes) is protected by quotes.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  return IsBlankOrTab(value.front()) || IsBlankOrTab(value.back()) || IsQuoted(value);
}

std::string_view DecodeValue(std::string_view raw) {
  std::string_view value = TrimBlanks(raw);
  if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

IniLine ParseIniLine(std::string_view text) {
  IniLine line;
  // A byte order mark in front of a later line (files joined with cat) is skipped as well, so
  // that the line reads the same when the lines above it are deleted and the mark begins the file.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  if (TrimBlanks(text).empty()) {
    line.kind = IniLineKind::Blank;
    return line;
  }
  if (text.front() == ';') {
    line.kind = IniLineKind::Comment;
    return line;
  }
  if (text.front() == '[') {
    // The last "]" closes the name, so that names holding "]" read back whole.
    const std::size_t close = text.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = IniLineKind::Section;
      line.name = text.substr(1, close - 1);
      return line;
    }
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return line;  // Other
  line.kind = IniLineKind::Key;
  line.name = TrimBlanks(text.substr(0, equals));
  line.value = DecodeValue(text.substr(equals + 1));
  return line;
}

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IsWritableKey(std::string_view key) {
  if (key.empty() || HoldsLineBreak(key)) return false;
  if (key.find('=') != std::string_view::npos) return false;
  if (key.front() == '[' || key.front() == ';' || key.starts_with(kByteOrderMark)) return false;
  return TrimBlanks(key).size() == key.size();
}

std::string FormatSectionLine(std::string_view name) {
  std::string line = "[";
  line += name;
  line += ']';
  return line;
}

std::string FormatKeyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  if (NeedsQuotes(value)) {
    line += '"';
    line += value;
    line += '"';
  } else {
    line += value;
  }
  return line;
}

}  // namespace vandrel::filesets
