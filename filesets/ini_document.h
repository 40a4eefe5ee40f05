// The settings file in memory as a list of lines, with the section and key operations over it.
// Every line that an operation does not touch is serialized byte for byte as it was read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filesets/ini_line.h"

namespace vandrel::filesets {

class IniDocument {
 public:
  IniDocument() = default;
  // Reads LF and CR LF line ends (one CR before an LF belongs to the line end). A UTF-8 byte
  // order mark in front of the first line is skipped when reading and kept when writing.
  static IniDocument Parse(std::string_view bytes);
  std::string Serialize() const;

  // Sections and keys match ignoring ASCII case. Where a hand-made file repeats a section, only
  // the first one of the name is read and written (a key found only in a later one is missing);
  // where a section repeats a key, the first one is read and replaced.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // Replaces the key's value in place, or adds the key after the section's last key, or adds
  // the section at the end of the file. A section deleted earlier comes back at its old place.
  // The caller has checked the names and the value (IsWritableKey, HoldsLineBreak).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Both give whether anything was removed.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every header of that name and the key lines under them, so that no later copy comes
  // to light when the first is written again (in the first one's place). Comments, blank lines
  // and other text under them stay (they are no keys of it).
  bool DeleteSection(std::string_view section);

 private:
  struct Line {
    std::string text;  // without the line end
    std::string end;   // "\n", "\r\n", or empty for a last line without one
    IniLineKind kind = IniLineKind::Other;
    std::string name;      // section or key, as ParseIniLine found it
    std::string value;     // key lines
    bool removed = false;  // a deleted section's header, kept as the place to re-add it
  };

  static Line MakeLine(std::string text, std::string end);
  bool IsHeader(std::size_t index) const { return lines_[index].kind == IniLineKind::Section; }
  std::optional<std::size_t> FindKeyLine(std::string_view section, std::string_view key) const;
  std::optional<std::size_t> FindHeader(std::string_view section, bool removed) const;
  std::size_t EndOfKeys(std::size_t header) const;
  void AppendSection(std::string_view section, std::string_view key, std::string_view value);

  std::vector<Line> lines_;
  std::string byteOrderMark_;
  std::string newLine_ = "\r\n";  // the file's own line end; CR LF for a new file
};

}  // namespace vandrel::filesets
