// Fuzzes the engine on one source file: both passes over the bytes in memory, the whole run in
// memory and through the temporary file, and the accurate path. Besides the sanitizers' checks,
// the three classic ways must give the same bytes, the comment stripper and the scanner must
// match their byte-by-byte oracles, and the accurate path must write only whole, balanced
// declarations. It works in a scratch directory that it enters at its first input: seed paths
// given to it must be absolute (scripts/fuzz.sh passes them so).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/accurate_scanner.h"
#include "engine/comment_stripper.h"
#include "engine/generation.h"
#include "engine/ordering.h"
#include "engine/output_writer.h"
#include "engine/text_extraction.h"
#include "engine/work_areas.h"
#include "platform/dos/path.h"
#include "tests/engine/reference_scanner.h"
#include "tests/engine/reference_stripper.h"

namespace {

using namespace vandrel::engine;

class QuietReporter : public RunReporter {
 public:
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void OutputError(const std::string&) override {}
  void FileError(const std::string&) override {}
  [[noreturn]] void FatalError(const std::string& message) override {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::abort();
  }
  void BusyChanged(bool) override {}
};

// A private working directory for the temporary file and the input, removed at exit. Its path
// lives in static storage, which outlasts the exit handlers.
char workDirectory[4096];

void RemoveWorkDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory, ignored);
}

bool EnterWorkDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-fuzz-XXXXXX").string();
  if (pattern.size() >= sizeof workDirectory) std::abort();
  pattern.copy(workDirectory, pattern.size());
  if (::mkdtemp(workDirectory) == nullptr || ::chdir(workDirectory) != 0) std::abort();
  std::atexit(RemoveWorkDirectory);
  return true;
}

RunOptions OptionsFrom(std::uint8_t bits) {
  RunOptions options;
  options.sort = (bits % 3 == 0) ? SortMode::Unsorted : (bits % 3 == 1) ? SortMode::ByName : SortMode::ByType;
  options.align = (bits & 4) != 0;
  options.fullPath = (bits & 8) != 0;
  return options;
}

// Whether a declaration's parentheses and brackets pair up, outside its literals.
bool IsBalanced(const std::string& text) {
  std::string open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {   // a literal of an attribute or asm label: to its closing quote
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '(' || c == '[') {
      open.push_back(c);
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != (c == ')' ? '(' : '[')) return false;
      open.pop_back();
    }
  }
  return open.empty();
}

// The accurate path on the same bytes: every declaration it writes ends in ";", has its name
// inside its text and its parentheses balanced; each condition index is in its table.
void CheckAccuratePath(const std::string& dosText, const std::string& bytes, const RunOptions& options) {
  AccurateScanResult scan;
  ScanAccurately(dosText, "input.c", scan);
  for (const PrototypeRecord& record : scan.records) {
    if (record.text.empty() || record.text.back() != ';' || record.namePosition >= record.text.size() ||
        !IsBalanced(record.text) || record.condition >= scan.conditions.size()) {
      std::fprintf(stderr, "the accurate path wrote a broken declaration: %s\n", record.text.c_str());
      std::abort();
    }
  }
  std::ofstream("input.c", std::ios::binary | std::ios::trunc) << bytes;
  RunRequest request;
  request.sources = {"input.c"};
  request.options = options;
  request.passMode = PassMode::InMemory;
  request.choices.recognizer = Recognizer::Accurate;
  request.choices.locations = (bytes.size() & 1) != 0;
  request.choices.guard = "FUZZ_H";
  QuietReporter reporter;
  (void)GenerateText(request, reporter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool entered = EnterWorkDirectory();
  (void)entered;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  RunOptions options = OptionsFrom(size > 0 ? data[0] : 0);

  std::string dosText;   // the bytes as a DOS text read gives them
  for (char c : bytes) {
    if (c == 0x1A) break;
    if (c != '\r') dosText.push_back(c);
  }
  const std::string stripped = vandrel::engine::testing::ReferenceStrip(dosText);
  if (StripCommentsFromText(bytes) != stripped) {
    std::fprintf(stderr, "the comment stripper differs from the byte-by-byte machine\n");
    std::abort();
  }

  std::vector<PrototypeRecord> records = ExtractFromText(bytes, "input.c");
  std::vector<PrototypeRecord> reference = vandrel::engine::testing::ReferenceScan(stripped, "input.c");
  bool sameRecords = records.size() == reference.size();
  for (std::size_t i = 0; sameRecords && i < records.size(); ++i) {
    sameRecords = records[i].text == reference[i].text && records[i].namePosition == reference[i].namePosition;
  }
  if (!sameRecords) {
    std::fprintf(stderr, "the scanner differs from the byte-by-byte machine\n");
    std::abort();
  }
  // The one-pass scan (the run's) against both passes one after the other, on the source and
  // on pass 1's text as the temporary file holds it.
  std::string temporaryFile;
  for (char c : stripped) temporaryFile += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  for (const std::vector<PrototypeRecord>& onePass :
       {ExtractInOnePass(bytes, "input.c"), ExtractInOnePass(temporaryFile, "input.c", OnePassInput::StrippedText)}) {
    bool same = onePass.size() == records.size();
    for (std::size_t i = 0; same && i < records.size(); ++i) {
      same = onePass[i].text == records[i].text && onePass[i].namePosition == records[i].namePosition;
    }
    if (!same) {
      std::fprintf(stderr, "the one-pass scan differs from the two passes\n");
      std::abort();
    }
  }
  SortPrototypes(records, options.sort);
  if (options.align) AlignNames(records);
  std::string direct = FormatPrototypeFile(records, options.fullPath, vandrel::dos::PathStyle::Posix);

  std::ofstream("input.c", std::ios::binary | std::ios::trunc) << bytes;
  RunRequest request;
  request.sources = {"input.c"};
  request.options = options;
  request.passMode = PassMode::InMemory;
  QuietReporter reporter;
  std::string inMemory = GenerateText(request, reporter).text;
  // The same file listed under other names: blocks of equal module paths (kept apart unsorted,
  // joined sorted) and of other ones, on several threads, as the whole table gives them.
  static const bool linked = ::symlink("input.c", "INPUT.C") == 0;
  if (linked) {
    RunRequest several = request;
    several.sources = {"input.c", "./input.c", "INPUT.C", "input.c", "input.c"};
    several.jobs = 3;
    std::vector<PrototypeRecord> table;
    const std::vector<PrototypeRecord> discovered = ExtractFromText(bytes, "input.c");
    for (const std::string& source : several.sources) {
      for (PrototypeRecord record : discovered) {
        record.modulePath = vandrel::dos::LowerCase(source);
        table.push_back(std::move(record));
      }
    }
    SortPrototypes(table, options.sort);
    if (options.align) AlignNames(table);
    if (GenerateText(several, reporter).text !=
        FormatPrototypeFile(table, options.fullPath, vandrel::dos::PathStyle::Posix)) {
      std::fprintf(stderr, "the run's module blocks differ from the whole table\n");
      std::abort();
    }
  }
  request.passMode = PassMode::TemporaryFile;
  std::string throughFile = GenerateText(request, reporter).text;
  if (inMemory != direct || throughFile != direct) {
    std::fprintf(stderr, "the ways into the engine disagree\n");
    std::abort();
  }
  CheckAccuratePath(dosText, bytes, options);
  return 0;
}
