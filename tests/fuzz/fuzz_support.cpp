/*
 * Gives fuzz targets a working directory, file helpers and a way to report a failed check.
 * Relative paths resolve inside the scratch directory once it is entered, and a failed file write
 * ends in the same abort as a failed check. Normal exit removes the directory; abort skips exit
 * handlers, so a failure leaves it behind.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace vandrel::fuzz {
namespace {

// The scratch directory's path lives in static storage, which outlasts the exit handlers.
char scratchDirectory[4096];

void RemoveScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDirectory, ignored);
}

}  // namespace

void EnterScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-fuzz-XXXXXX").string();
  if (pattern.size() >= sizeof scratchDirectory) std::abort();
  // No terminator is copied: the static array starts zeroed, and the size check above leaves room
  // for one. mkdtemp then replaces the X's in place.
  pattern.copy(scratchDirectory, pattern.size());
  if (::mkdtemp(scratchDirectory) == nullptr || ::chdir(scratchDirectory) != 0) std::abort();
  std::atexit(RemoveScratchDirectory);
}

void Fail(const std::string& what, std::string_view shown) {
  std::fputs("fuzz check failed: ", stderr);   // scripts/fuzz.sh looks for this
  std::fwrite(what.data(), 1, what.size(), stderr);   // names may hold a NUL
  std::fputc('\n', stderr);
  if (!shown.empty()) {
    std::fprintf(stderr, "---- (%zu bytes)\n", shown.size());
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fprintf(stderr, "\n----\n");
  }
  std::abort();
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  // Unsigned, so bytes from 0x80 up pass through unchanged instead of comparing as negative; 0x01
  // becomes \x01.
  for (unsigned char c : text) {
    if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "'";
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings buffered write errors to light before the check.
  if (!file.flush()) Fail("cannot write the scratch file " + path);
}

// A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    // An existing CR is kept, so CR LF becomes CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace vandrel::fuzz
