// Fuzzes the settings-file layer: the input is a settings file; a few changes chosen by its last
// bytes (set a key, delete a key, delete a section, with names found in the file or chosen from
// a pool of hard ones) are made to it in memory and through a transaction on a file. Besides
// the sanitizers' checks:
// - a file read and written unchanged keeps every byte;
// - the transaction's file holds the bytes of the document changed in memory, and it refuses
//   just the writes that the line rules cannot write back;
// - after the changes, and after the file is read again: a written value reads back, a deleted
//   key or section is gone, every other value reads as before;
// - every line that no change is about comes back byte for byte, in its order;
// - GetPrivateProfileString and a transaction's Read give the values cut to their capacity, and
//   a value written with WritePrivateProfileString reads back.
// It works in a scratch directory that it enters at its first input: seed paths given to it
// must be absolute (scripts/fuzz.sh passes them so).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "filesets/ini_document.h"
#include "filesets/ini_line.h"
#include "filesets/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using vandrel::filesets::IniDocument;
using vandrel::fuzz::Fail;
using vandrel::fuzz::Quoted;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
const std::string kSettingsPath = "fuzz.INI";

// The steps of the input at hand, shown with every failure.
std::string currentSteps;
[[noreturn]] void FailShowing(const std::string& what, std::string_view shown = {}) {
  Fail(what + "\nafter the steps:\n" + currentSteps, shown);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}
bool SameName(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

std::string_view TrimmedFront(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}
std::string_view Trimmed(std::string_view text) {
  text = TrimmedFront(text);
  const std::size_t end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// One line as the settings file's rules read it, with its bytes as they stand in the file.
struct FileLine {
  std::string raw;          // with its line end
  bool lastWithoutEnd = false;
  enum Kind { Header, Key, Other } kind = Other;
  std::string name;         // the section or the key
  std::string section;      // of a key line: the header above it (none: no section)
  bool inSection = false;
};

bool StartsWithMark(std::string_view bytes) { return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark; }

// The lines after the byte order mark, when the file has one.
std::vector<FileLine> ReadLines(std::string_view bytes, bool hasMark) {
  if (hasMark) bytes.remove_prefix(kByteOrderMark.size());
  std::vector<FileLine> lines;
  std::string section;
  bool inSection = false;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    FileLine line;
    line.raw = std::string(bytes.substr(0, feed == std::string_view::npos ? bytes.size() : feed + 1));
    line.lastWithoutEnd = feed == std::string_view::npos;
    bytes.remove_prefix(line.raw.size());
    std::string_view text = line.raw;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (StartsWithMark(text)) text.remove_prefix(kByteOrderMark.size());  // skipped at any line's start
    const std::string_view front = TrimmedFront(text);
    const std::size_t close = front.rfind(']');
    if (!front.empty() && front[0] == ';') {
      line.kind = FileLine::Other;
    } else if (!front.empty() && front[0] == '[' && close != std::string_view::npos && close > 0) {
      line.kind = FileLine::Header;
      line.name = std::string(front.substr(1, close - 1));
      section = line.name;
      inSection = true;
    } else if (const std::size_t equals = front.find('='); equals != std::string_view::npos) {
      line.kind = FileLine::Key;
      line.name = std::string(Trimmed(front.substr(0, equals)));
    }
    line.section = section;
    line.inSection = inSection;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Names and values that the rules make hard: blanks, quotes, brackets, "=", ";", case, line
// breaks (refused), the names this program writes.
const char* const kSections[] = {"Vandrel", "vandrel", "Fileset One", " spaced", "a]b", "", ";x", "[x", "k=v", "Tab\there", "cr\rlf"};
const char* const kKeys[] = {"FileList 1", "filelist 1", "Output", "Sort", "k", "K", " k", "a=b", "[k", ";k", "", "new\nkey", "x y"};
const char* const kValues[] = {"", "v", " padded ", "\"quoted\"", "\"", "\"\"", "a=b;c[d]", "tab\t", "line\nbreak", "cr\r", "C:\\SRC\\A.C"};

enum class Change { Set, DeleteKey, DeleteSection };
struct Step {
  Change change;
  std::string section;
  std::string key;
  std::string value;
};

template <typename Pool>
std::string Pick(FuzzedDataProvider& provider, const Pool& pool, const std::vector<std::string>& found) {
  const std::size_t count = std::size(pool) + found.size();
  const std::size_t at = provider.ConsumeIntegralInRange<std::size_t>(0, count - 1);
  return at < std::size(pool) ? std::string(pool[at]) : found[at - std::size(pool)];
}

std::vector<Step> ChooseSteps(FuzzedDataProvider& provider, const std::vector<FileLine>& lines) {
  std::vector<std::string> sections, keys, values;
  for (const FileLine& line : lines) {
    if (line.kind == FileLine::Header && sections.size() < 12) sections.push_back(line.name);
    if (line.kind == FileLine::Key && keys.size() < 12) keys.push_back(line.name);
    if (values.size() < 4) values.push_back(std::string(Trimmed(line.raw.substr(0, line.raw.find_first_of("\r\n")))));
  }
  std::vector<Step> steps(provider.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (Step& step : steps) {
    const std::uint8_t kind = provider.ConsumeIntegral<std::uint8_t>();
    step.change = kind % 8 < 5 ? Change::Set : kind % 8 < 7 ? Change::DeleteKey : Change::DeleteSection;
    step.section = Pick(provider, kSections, sections);
    step.key = Pick(provider, kKeys, keys);
    step.value = Pick(provider, kValues, values);
  }
  return steps;
}

// The value every (section, key) of interest should have, by lower-cased names.
using Expected = std::map<std::pair<std::string, std::string>, std::optional<std::string>>;

void Apply(const Step& step, bool accepted, Expected& expected) {
  if (!accepted) return;
  const std::string section = Lower(step.section);
  for (auto& [names, value] : expected) {
    if (names.first != section) continue;
    if (step.change == Change::DeleteSection) value.reset();
    if (names.second != Lower(step.key)) continue;
    if (step.change == Change::Set) value = step.value;
    if (step.change == Change::DeleteKey) value.reset();
  }
}

template <typename Reader>
void CheckValues(const Reader& reader, const Expected& expected, const std::string& where, const std::string& bytes) {
  for (const auto& [names, value] : expected) {
    const std::optional<std::string> found = reader.Find(names.first, names.second);
    if (found != value) {
      FailShowing("[" + Quoted(names.first) + "] " + Quoted(names.second) + " reads " + (found ? Quoted(*found) : "nothing") + " " +
                      where + ", not " + (value ? Quoted(*value) : "nothing"),
           bytes);
    }
  }
}

// Whether a line is one that a step may touch: a header of a section a step names, or a key
// line of a section a step names with the step's key (any key, for a deleted section).
bool Touched(const FileLine& line, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (line.kind == FileLine::Header && SameName(line.name, step.section)) return true;
    if (line.kind == FileLine::Key && line.inSection && SameName(line.section, step.section) &&
        (step.change == Change::DeleteSection || SameName(line.name, step.key))) {
      return true;
    }
  }
  return false;
}

// Every line no step touches is in the output, byte for byte, in its order; a last line
// without a line end may have gained one.
void CheckUntouchedLines(const std::string& before, const std::string& after, const std::vector<Step>& steps) {
  const bool mark = StartsWithMark(before);
  if (mark && !StartsWithMark(after)) FailShowing("the byte order mark was not kept", after);
  const std::vector<FileLine> written = ReadLines(after, mark);
  std::size_t next = 0;
  for (const FileLine& line : ReadLines(before, mark)) {
    if (Touched(line, steps)) continue;
    auto matches = [&line](const std::string& raw) {
      if (!line.lastWithoutEnd) return raw == line.raw;
      const std::string_view rest = std::string_view(raw).substr(std::min(raw.size(), line.raw.size()));
      return raw.compare(0, line.raw.size(), line.raw) == 0 && (rest.empty() || rest == "\n" || rest == "\r\n");
    };
    while (next < written.size() && !matches(written[next].raw)) ++next;
    if (next == written.size()) FailShowing("an untouched line was lost or changed: " + Quoted(line.raw), after);
    ++next;
  }
}

// The Windows-named functions over the stored file read what the transactions read, cut to a
// buffer's capacity; a value written by one reads back through the other.
void CheckProfileFunctions(const Expected& expected, const std::string& stored, int capacity) {
  const vandrel::filesets::ProfileTransaction reading = vandrel::filesets::ProfileTransaction::ForReading(kSettingsPath);
  int checked = 0;
  for (const auto& [names, value] : expected) {
    if (names.first.find('\0') != std::string::npos || names.second.find('\0') != std::string::npos) continue;
    if (++checked > 4) break;
    std::string buffer(static_cast<std::size_t>(capacity), '\x7f');
    const int copied = ::GetPrivateProfileString(names.first.c_str(), names.second.c_str(), "default",
                                                                  buffer.data(), capacity, kSettingsPath.c_str());
    const std::string whole = value ? *value : std::string("default");
    if (whole.find('\0') != std::string::npos) continue;   // a C string ends there
    const std::string cut = whole.substr(0, static_cast<std::size_t>(capacity - 1));
    if (copied != static_cast<int>(cut.size()) || std::string(buffer.c_str()) != cut.substr(0, cut.find('\0'))) {
      FailShowing("GetPrivateProfileString of [" + Quoted(names.first) + "] " + Quoted(names.second) + " gave " + Quoted(buffer.c_str()),
                  stored);
    }
    if (reading.Read(names.first, names.second, static_cast<std::size_t>(capacity)) != (value ? cut : std::string())) {
      FailShowing("a transaction's Read of [" + Quoted(names.first) + "] " + Quoted(names.second) + " is not its value cut", stored);
    }
  }
  const auto first = expected.begin();
  if (first == expected.end() || first->first.first.find('\0') != std::string::npos ||
      first->first.second.find('\0') != std::string::npos) {
    return;
  }
  const std::string& section = first->first.first;
  const std::string& key = first->first.second;
  const bool writable = vandrel::filesets::IsWritableKey(key) && !vandrel::filesets::HoldsLineBreak(section);
  if (::WritePrivateProfileString(section.c_str(), key.c_str(), "written", kSettingsPath.c_str()) !=
      (writable ? TRUE : FALSE)) {
    FailShowing("WritePrivateProfileString of [" + Quoted(section) + "] " + Quoted(key) + " was refused or taken against the rules");
  }
  if (writable && vandrel::filesets::ProfileTransaction::ForReading(kSettingsPath).Find(section, key) != "written") {
    FailShowing("a value written by WritePrivateProfileString does not read back", vandrel::fuzz::ReadFile(kSettingsPath));
  }
}

bool ready = false;

// The steps of the input at hand, shown with a failure.
std::string Described(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& step : steps) {
    const char* change = step.change == Change::Set ? "set" : step.change == Change::DeleteKey ? "delete key" : "delete section";
    text += std::string(change) + " [" + Quoted(step.section) + "] " + Quoted(step.key);
    if (step.change == Change::Set) text += " = " + Quoted(step.value);
    text += "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!ready) {
    vandrel::fuzz::EnterScratchDirectory();
    ready = true;
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  IniDocument document = IniDocument::Parse(bytes);
  if (document.Serialize() != bytes) Fail("a file read and written unchanged differs", document.Serialize());

  const std::vector<FileLine> lines = ReadLines(bytes, StartsWithMark(bytes));
  FuzzedDataProvider provider(data, size);   // the steps come from the input's last bytes
  const std::vector<Step> steps = ChooseSteps(provider, lines);
  currentSteps = Described(steps);

  Expected expected;
  std::vector<std::string> sections, keys;
  for (const FileLine& line : lines) {
    if (line.kind == FileLine::Header) sections.push_back(line.name);
    if (line.kind == FileLine::Key) keys.push_back(line.name);
  }
  for (const Step& step : steps) {
    sections.push_back(step.section);
    keys.push_back(step.key);
  }
  for (std::size_t s = 0; s < sections.size() && s < 16; ++s) {
    for (std::size_t k = 0; k < keys.size() && k < 16; ++k) {
      expected.emplace(std::pair(Lower(sections[s]), Lower(keys[k])), document.Find(sections[s], keys[k]));
    }
  }

  vandrel::fuzz::WriteFile(kSettingsPath, bytes);
  bool changed = false;
  {
    vandrel::filesets::ProfileTransaction transaction(kSettingsPath);
    for (const Step& step : steps) {
      bool accepted = true;
      switch (step.change) {
        case Change::Set: {
          accepted = transaction.Write(step.section, step.key, step.value);
          const bool writable = vandrel::filesets::IsWritableKey(step.key) &&
                                !vandrel::filesets::HoldsLineBreak(step.section) &&
                                !vandrel::filesets::HoldsLineBreak(step.value);
          if (accepted != writable) FailShowing("a write was refused or taken against the rules");
          if (accepted) document.Set(step.section, step.key, step.value);
          changed = changed || accepted;
          break;
        }
        case Change::DeleteKey:
          accepted = document.DeleteKey(step.section, step.key);
          // The transaction's answer is whether it took the change (it has not committed yet).
          if (!transaction.DeleteKey(step.section, step.key)) FailShowing("the transaction refused to delete a key");
          changed = changed || accepted;
          break;
        case Change::DeleteSection:
          accepted = document.DeleteSection(step.section);
          if (!transaction.DeleteSection(step.section)) FailShowing("the transaction refused to delete a section");
          changed = changed || accepted;
          break;
      }
      Apply(step, step.change != Change::Set || accepted, expected);
    }
    CheckValues(transaction, expected, "in the transaction", bytes);
    if (!transaction.Commit()) FailShowing("the settings file could not be written");
  }
  const std::string serialized = document.Serialize();
  CheckValues(document, expected, "after the changes", serialized);
  const std::string stored = vandrel::fuzz::ReadFile(kSettingsPath);
  if (stored != (changed ? serialized : bytes)) FailShowing("the transaction's file differs from the document", stored);
  CheckUntouchedLines(bytes, serialized, steps);
  CheckValues(IniDocument::Parse(serialized), expected, "after reading the file again", serialized);
  CheckValues(vandrel::filesets::ProfileTransaction::ForReading(kSettingsPath), expected, "through a reading transaction",
              stored);
  CheckProfileFunctions(expected, stored, provider.ConsumeIntegralInRange<int>(1, 40));
  return 0;
}
