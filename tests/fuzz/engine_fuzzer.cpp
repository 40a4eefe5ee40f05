// Fuzzes the engine on one source file: both passes over the bytes in memory, the whole run in
// memory and through the temporary file. Besides the sanitizers' checks, the three ways must
// give the same bytes, and the comment stripper and the scanner must match their byte-by-byte
// oracles. It works in a scratch directory that it enters at its first input: seed paths given
// to it must be absolute (scripts/fuzz.sh passes them so).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/comment_stripper.h"
#include "engine/generation.h"
#include "engine/ordering.h"
#include "engine/output_writer.h"
#include "engine/text_extraction.h"
#include "engine/work_areas.h"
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
  request.passMode = PassMode::TemporaryFile;
  std::string throughFile = GenerateText(request, reporter).text;
  if (inMemory != direct || throughFile != direct) {
    std::fprintf(stderr, "the ways into the engine disagree\n");
    std::abort();
  }
  return 0;
}
