// JSON Lines of a run: one object a declaration, its fields in a fixed order. File names may
// hold any byte, so a name that is not valid UTF-8 is written with U+FFFD where it breaks and
// also whole, in base64, as "file_bytes".
#include "engine/json_lines.h"

#include <charconv>
#include <cstdint>

#include "engine/character_classes.h"
#include "engine/condition_tree.h"
#include "engine/shared_header.h"

namespace vandrel::engine {
namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;    // no overlong forms
    if (lead == 0xED) high = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;   // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}


// The #if lines that lead from file scope into the record's branch, one a line.
std::string ConditionLines(const StoredBranch* branches, std::uint32_t branch) {
  std::string lines;
  std::vector<std::uint32_t> path;
  SwitchBranch(branches, 0, branch, path, [&lines](std::string_view line) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  });
  return lines;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) {
      out += "\\uFFFD";
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(text, at, length);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    at += length;
  }
  out += '"';
  return out;
}

std::string FormatRunTableAsJsonLines(const RunTable& table, SortMode sort, const std::vector<std::string>& files) {
  std::string out;
  ForEachRecordInOutputOrder(table, sort, [&](const StoredRecord& record) {
    const std::string_view text = record.Text();
    const std::string& file = files[record.module];
    // The name column may stand at the "*" or "(" of the declarator in front of the name.
    std::size_t nameStart = record.namePosition;
    while (nameStart < text.size() && !IsWordByte(text[nameStart])) ++nameStart;
    std::size_t nameEnd = nameStart;
    while (nameEnd < text.size() && IsWordByte(text[nameEnd])) ++nameEnd;
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, record.line);
    (void)error;
    out += "{\"file\": " + JsonString(file);
    if (!IsValidUtf8(file)) out += ", \"file_bytes\": \"" + Base64(file) + "\"";
    out += ", \"line\": ";
    out.append(digits, end);
    out += ", \"name\": " + JsonString(text.substr(nameStart, nameEnd - nameStart));
    out += record.variable ? ", \"kind\": \"variable\"" : ", \"kind\": \"function\"";
    out += ", \"declaration\": " + JsonString(text);
    out += IsDeclaredStatic(text, record.namePosition) ? ", \"static\": true" : ", \"static\": false";
    out += KindOfInline(text, record.namePosition) != InlineKind::NotInline ? ", \"inline\": true"
                                                                             : ", \"inline\": false";
    out += ", \"conditions\": ";
    const StoredBranch* branches = table.Entries()[record.module].conditions;
    out += record.condition != 0 && branches != nullptr ? JsonString(ConditionLines(branches, record.condition)) : "null";
    out += "}\n";
  });
  return out;
}

}  // namespace vandrel::engine
