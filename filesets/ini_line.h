// One line of the settings file: what kind of line it is, and the text of a section or key line
// as this program writes it. Kept apart from the section and key operations (ini_document.h).
#pragma once

#include <string>
#include <string_view>

namespace vandrel::filesets {

// The rules, chosen so that every name and value this program writes reads back as written:
// - A UTF-8 byte order mark at the start of a line (files joined with cat hold one), then
//   leading blanks and tabs are skipped. Nothing else: a line is blank, a comment (";" first), a
//   section header ("[" first and a "]" later), a key line (holds "="), or other text (ignored).
// - A section name runs from the first "[" to the LAST "]" of the line, untrimmed: "[a]b]" names
//   "a]b", "[;x]" names ";x", "[ x]" names " x". A section name may hold anything but CR and LF.
// - A key runs to the first "=" and is trimmed of blanks and tabs; the value is the rest, trimmed
//   too, so a value may hold "=", ";", "[" or "]" freely. A value that has blanks or tabs at an
//   end, or that begins and ends with '"', is written inside a pair of '"', which reading drops
//   (as a hand-written `Output="my file.h"` is read too).
// - Keys are names of our own; they never start with "[", ";" or a byte order mark and never
//   hold "=".
// So a fileset name is stored as it is typed, as a "FileList %d" value and as its section's name,
// and comes back whole whatever brackets, "=" or ";" it holds. The price: text after the closing
// "]" of a hand-written header belongs to the name ("[a] ; note" names "a] ; note").
enum class IniLineKind {
  Blank,    // nothing but blanks and tabs
  Comment,  // ";" is its first character after blanks
  Section,  // "[name]"
  Key,      // "key=value"
  Other,    // anything else: kept as it is, never read
};

struct IniLine {
  IniLineKind kind = IniLineKind::Other;
  std::string_view name;   // Section: the section's name; Key: the key (trimmed)
  std::string_view value;  // Key: the value, trimmed and with its quotes dropped
};

// text is one line without its line end. The views point into text; nothing is allocated.
IniLine ParseIniLine(std::string_view text);

bool HoldsLineBreak(std::string_view text);  // a CR or an LF
// A key this program may write: not empty, no line break, no "=", no blank or tab at an end,
// not starting with "[", ";" or a byte order mark.
bool IsWritableKey(std::string_view key);

// The lines this program writes (without line ends). The caller has refused line breaks.
std::string FormatSectionLine(std::string_view name);
std::string FormatKeyLine(std::string_view key, std::string_view value);

}  // namespace vandrel::filesets
