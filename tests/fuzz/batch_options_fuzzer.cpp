// Fuzzes the batch command's argument parser. The input's lines are the argument words (each
// cut at a NUL, as an argv string ends there); some of them go into an argument file that an
// "@FILE" word names instead, and the input itself is an argument file too. Besides the
// sanitizers' checks:
// - the same words give the same options (or the same usage error) every time;
// - a parse gives options or a usage error, never both, and the options hold what the parser
//   promises (a run has its files, --locations and --strict come with --accurate, ...);
// - words given through an argument file (LF or CR LF, with empty lines) give the options the
//   same words give on the command line.
// The argument files are held in memory: the parser reads them through its reader.
#include <getopt.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_options.h"
#include "engine/output_writer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vandrel::cli;
using vandrel::fuzz::Fail;

bool SameOptions(const BatchOptions& a, const BatchOptions& b) {
  return a.action == b.action && a.output == b.output && a.sort == b.sort && a.align == b.align &&
         a.fullPath == b.fullPath && a.jobs == b.jobs && a.temporaryFile == b.temporaryFile && a.fileset == b.fileset &&
         a.settingsPath == b.settingsPath && a.check == b.check && a.depfile == b.depfile &&
         a.lfLineEnds == b.lfLineEnds && a.ruleTarget == b.ruleTarget && a.files == b.files && a.recognizer == b.recognizer && a.strict == b.strict &&
         a.statics == b.statics && a.guard == b.guard && a.locations == b.locations;
}

bool SameParse(const ParsedArguments& a, const ParsedArguments& b) {
  if (a.usageError != b.usageError || a.options.has_value() != b.options.has_value()) return false;
  return !a.options || SameOptions(*a.options, *b.options);
}

std::string Shown(const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& word : words) shown += "[" + word + "]";
  return shown;
}

std::string Described(const ParsedArguments& parsed) {
  if (!parsed.options) return "error: " + parsed.usageError;
  const BatchOptions& o = *parsed.options;
  std::string text = "action " + std::to_string(static_cast<int>(o.action)) + ", files " + Shown(o.files);
  if (o.output) text += ", output [" + *o.output + "]";
  if (o.fileset) text += ", fileset [" + *o.fileset + "]";
  if (o.jobs) text += ", jobs " + std::to_string(*o.jobs);
  return text;
}

std::map<std::string, std::string> argumentFiles;

ArgumentFileContents ReadFromMemory(const std::string& path) {
  const auto found = argumentFiles.find(path);
  if (found == argumentFiles.end()) return {std::nullopt, "No such file or directory"};
  return {found->second, std::string()};
}

ParsedArguments Parse(const std::vector<std::string>& words) {
  optind = 0;   // glibc's getopt_long starts afresh only so
  return ParseBatchArguments(words, ReadFromMemory, ReadFromMemory);   // an argument file is a file list too
}

// What the parser promises of the options it gives.
void CheckOptions(const ParsedArguments& parsed, const std::vector<std::string>& words) {
  if (parsed.options.has_value() == !parsed.usageError.empty()) {
    Fail("a parse gave both options and a usage error, or neither", Shown(words));
  }
  if (!parsed.options) return;
  const BatchOptions& o = *parsed.options;
  const bool run = o.action == BatchAction::Run;
  if ((o.jobs && *o.jobs == 0) || (o.output && o.output->empty()) || (o.settingsPath && o.settingsPath->empty()) ||
      (o.depfile && o.depfile->empty()) || (o.guard && !o.guard->empty() && !vandrel::engine::IsCIdentifier(*o.guard)) ||
      (run && !o.fileset && o.files.empty()) || (run && o.fileset && !o.files.empty()) ||
      (o.action == BatchAction::ListFilesets && (o.fileset || !o.files.empty())) ||
      // A fileset may choose the accurate path when the command line leaves the path open.
      ((o.locations || o.strict) && o.action != BatchAction::ShowHelp && o.action != BatchAction::ShowVersion &&
       o.recognizer != vandrel::engine::Recognizer::Accurate && !(o.fileset && !o.recognizer)) ||
      (run && o.check && (o.depfile || WritesToStandardOutput(o))) || (run && o.depfile && WritesToStandardOutput(o)) ||
      (run && o.ruleTarget && (o.ruleTarget->empty() || !o.depfile))) {
    Fail("the parser gave options it refuses: " + Described(parsed), Shown(words));
  }
}

void ExpectSame(const ParsedArguments& got, const ParsedArguments& expected, const std::string& what,
                const std::vector<std::string>& words) {
  if (!SameParse(got, expected)) {
    Fail(what + ":\n  " + Described(got) + "\nbut\n  " + Described(expected), Shown(words));
  }
}

bool NamesArgumentFile(std::string_view word) { return word.size() > 1 && word[0] == '@'; }

// The lines of an argument file as its rules read them: LF or CR LF ends, empty lines skipped.
std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    std::string_view line = bytes.substr(0, feed);
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

// Words [from, to) through the argument file "args", behind a word that ends any option
// waiting for its value, so that "@args" stands where an operand does: the same options as the
// words themselves. Words that an argument file cannot give as they are, and "--" in front
// (after it, "@args" is a file name) or an argument file that may hold it, leave nothing to
// compare.
void CheckThroughArgumentFile(const std::vector<std::string>& words, std::size_t from, std::size_t to, bool crlf) {
  for (std::size_t i = 0; i < from; ++i) {
    if (words[i] == "--" || NamesArgumentFile(words[i])) return;   // an argument file may hold "--"
  }
  std::string file;
  for (std::size_t i = from; i < to; ++i) {
    const std::string& word = words[i];
    if (word.empty() || word.back() == '\r' || NamesArgumentFile(word)) return;
    file += word + (crlf ? "\r\n" : "\n");
    if (i % 3 == 0) file += crlf ? "\r\n" : "\n";   // empty lines are skipped
  }
  argumentFiles["args"] = file;
  std::vector<std::string> direct(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(from));
  direct.push_back("--align");
  std::vector<std::string> throughFile = direct;
  throughFile.push_back("@args");
  direct.insert(direct.end(), words.begin() + static_cast<std::ptrdiff_t>(from),
                words.begin() + static_cast<std::ptrdiff_t>(to));
  for (std::size_t i = to; i < words.size(); ++i) {
    direct.push_back(words[i]);
    throughFile.push_back(words[i]);
  }
  const ParsedArguments expected = Parse(direct);
  const ParsedArguments got = Parse(throughFile);
  CheckOptions(got, throughFile);
  ExpectSame(got, expected, "words through an argument file give other options than on the command line", throughFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string word = bytes.substr(start, end - start);
    words.push_back(word.substr(0, word.find('\0')));
    start = end + 1;
  }
  if (words.size() > 64) words.resize(64);
  argumentFiles.clear();
  argumentFiles["input"] = bytes;
  argumentFiles["empty"] = "";

  const ParsedArguments first = Parse(words);
  CheckOptions(first, words);
  ExpectSame(Parse(words), first, "the same words parsed again give other options", words);

  // Where the argument file's words begin and end, from the input's size and last byte.
  const std::uint8_t last = size > 0 ? data[size - 1] : 0;
  const std::size_t from = words.empty() ? 0 : size % (words.size() + 1);
  const std::size_t to = from + (words.empty() ? 0 : last % (words.size() - from + 1));
  CheckThroughArgumentFile(words, from, to, (last & 0x80) != 0);

  // The input itself as an argument file, standing first (where it is always read).
  const ParsedArguments whole = Parse({"@input"});
  CheckOptions(whole, {"@input"});
  if (bytes.find('\0') != std::string::npos) {
    if (whole.usageError != "the argument file 'input' holds a NUL byte") {
      Fail("an argument file holding a NUL byte was taken: " + Described(whole));
    }
  } else {
    const std::vector<std::string> lines = LinesOf(bytes);
    bool plain = true;
    for (const std::string& line : lines) plain = plain && !NamesArgumentFile(line);
    if (plain) ExpectSame(whole, Parse(lines), "the input as an argument file gives other options than its lines", lines);
  }
  return 0;
}
