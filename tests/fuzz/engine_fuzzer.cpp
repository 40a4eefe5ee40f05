// Fuzzes the engine: the scanners against their byte-by-byte oracles on the whole input, then
// the whole run over the input cut into a few source files, as the dialog and the batch command
// call it. Besides the sanitizers' checks:
// - the comment stripper and the scanner match their oracles; the one-pass scan matches both
//   passes one after the other;
// - within a recognizer, every pass mode and every number of threads (1 to 4) gives the same
//   bytes and the same messages; the classic run gives the whole table's text, as sorting,
//   aligning and formatting all the records at once make it, in either path style;
// - the output file of the whole run, a comparison with an existing output and an output
//   delivered by parts hold the same bytes as the text;
// - a protected source ends the run before any text, the first one in list order named, alike
//   in both recognizers;
// - a run with every temporary name taken ends with the fatal message, its output untouched
//   and no file of its own left behind;
// - the accurate path writes only whole, balanced declarations;
// - the path operations of both styles keep their invariants on names taken from the input.
// The first two bytes choose the options (they are part of the source text too). It works in
// a scratch directory that it enters at its first input: seed paths given to it must be
// absolute (scripts/fuzz.sh passes them so).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/accurate_scanner.h"
#include "tests/reference/comment_stripper.h"
#include "engine/generation.h"
#include "tests/reference/table_ordering.h"
#include "tests/reference/prototype_file.h"
#include "engine/run_table.h"
#include "tests/reference/text_extraction.h"
#include "engine/work_areas.h"
#include "platform/dos/path.h"
#include "tests/engine/reference_scanner.h"
#include "tests/engine/reference_stripper.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vandrel::engine;
using vandrel::dos::PathStyle;
using vandrel::fuzz::Fail;
using vandrel::fuzz::WithCrLf;

// Every message of a run, in the order given, so that runs can be compared.
class RecordingReporter : public RunReporter {
 public:
  explicit RecordingReporter(bool confirm = true) : confirm_(confirm) {}
  bool ConfirmOverwrite(const std::string& question) override {
    log += "confirm:" + question + "\n";
    return confirm_;
  }
  void OutputError(const std::string& message) override { log += "output:" + message + "\n"; }
  void FileError(const std::string& message) override { log += "file:" + message; }
  void FileErrorBecause(const std::string& message, const std::string& reason) override {
    log += "file:" + message + "because:" + reason + "\n";
  }
  [[noreturn]] void FatalError(const std::string& message) override {
    if (throwOnFatal) throw FatalRun{message};
    Fail("fatal: " + message);
  }
  void BusyChanged(bool busy) override { log += busy ? "busy\n" : "idle\n"; }
  void Warning(const std::string& message) override { log += "warning:" + message + "\n"; }

  std::string log;
  // A fatal error ends the program: here it unwinds to the check that expects it instead.
  struct FatalRun {
    std::string message;
  };
  bool throwOnFatal = false;

 private:
  bool confirm_;
};

// The list entries the parts of the input are written to, one name a part: a subdirectory and
// upper case (lower-cased in the headers), a drive and parts longer than DOS keeps, a backslash
// (a separator to the DOS style only) and a path longer than the DOS split looks at.
const char* const kPartNames[] = {
    "input.c",
    "Sub/Part.C",
    "c:LONGFILENAME.CPPX",
    "dir\\name.c",
};
const std::string kLongDirectory = "Sub/" + std::string(70, 'd');
const std::string kLongPath = kLongDirectory + "/Deep.c";

struct Choices {
  RunOptions options;
  PathStyle style = PathStyle::Posix;
  StaticFilter statics = StaticFilter::Keep;
  std::size_t parts = 1;
  // input.c again after the parts, under its own name and others: "INPUT.C" (a link to it,
  // the same module path in the headers) and "./input.c"
  bool sameFileTwice = false;
  bool missingSource = false;   // a list entry that names no file
  bool longPath = false;        // the first part written under kLongPath as well
  bool guard = false;
  bool locations = false;
  bool sharedHeader = false;    // the accurate runs as --header shapes them
};

Choices ChoicesFrom(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t first = size > 0 ? data[0] : 0;
  const std::uint8_t second = size > 1 ? data[1] : 0;
  Choices choices;
  choices.options.sort = (first % 3 == 0) ? SortMode::Unsorted : (first % 3 == 1) ? SortMode::ByName : SortMode::ByType;
  choices.options.align = (first & 4) != 0;
  choices.options.fullPath = (first & 8) != 0;
  choices.style = (first & 16) != 0 ? PathStyle::Dos : PathStyle::Posix;
  choices.statics = (first >> 5) % 3 == 0 ? StaticFilter::Keep : (first >> 5) % 3 == 1 ? StaticFilter::Omit : StaticFilter::Only;
  choices.parts = 1 + (second & 3);
  choices.sameFileTwice = (second & 4) != 0;
  choices.missingSource = (second & 8) != 0;
  choices.guard = (second & 16) != 0;
  choices.locations = (second & 32) != 0;
  choices.longPath = (second & 64) != 0;
  choices.sharedHeader = (second & 128) != 0;
  return choices;
}

// The input cut into parts at line ends near equal shares.
std::vector<std::string> SplitIntoParts(const std::string& bytes, std::size_t parts) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t p = 1; p < parts; ++p) {
    std::size_t cut = bytes.find('\n', std::max(start, bytes.size() * p / parts));
    cut = cut == std::string::npos ? bytes.size() : cut + 1;
    pieces.push_back(bytes.substr(start, cut - start));
    start = cut;
  }
  pieces.push_back(bytes.substr(start));
  return pieces;
}

struct Sources {
  std::vector<std::string> list;        // the run's list entries
  std::vector<std::string> contents;    // by list entry; a missing file holds nothing
  std::vector<bool> exists;
};

Sources WriteSources(const std::string& bytes, const Choices& choices) {
  Sources sources;
  const std::vector<std::string> pieces = SplitIntoParts(bytes, choices.parts);
  auto add = [&sources](const std::string& name, const std::string& text, bool exists) {
    sources.list.push_back(name);
    sources.contents.push_back(exists ? text : std::string());
    sources.exists.push_back(exists);
  };
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    vandrel::fuzz::WriteFile(kPartNames[p], pieces[p]);
    add(kPartNames[p], pieces[p], true);
  }
  if (choices.longPath) {
    vandrel::fuzz::WriteFile(kLongPath, pieces[0]);
    add(kLongPath, pieces[0], true);
  }
  if (choices.missingSource) add("missing.c", "", false);
  if (choices.sameFileTwice) {
    for (const char* name : {"INPUT.C", "input.c", "./input.c"}) add(name, pieces[0], true);
  }
  return sources;
}

// The output as the whole table gives it: every entry's records with its module path, of the
// static ones those the filter keeps, sorted, aligned and formatted at once.
std::string WholeTableText(const Sources& sources, const Choices& choices) {
  std::vector<PrototypeRecord> table;
  for (std::size_t i = 0; i < sources.list.size(); ++i) {
    if (!sources.exists[i]) continue;
    for (PrototypeRecord& record : ExtractFromText(sources.contents[i], sources.list[i])) {
      const bool isStatic = IsDeclaredStatic(record.text, record.namePosition);
      if ((choices.statics == StaticFilter::Omit && isStatic) || (choices.statics == StaticFilter::Only && !isStatic)) {
        continue;
      }
      record.modulePath = vandrel::dos::LowerCase(sources.list[i]);
      record.module = static_cast<std::uint32_t>(i);
      table.push_back(std::move(record));
    }
  }
  SortPrototypes(table, choices.options.sort);
  if (choices.options.align) AlignNames(table);
  return FormatPrototypeFile(table, choices.options.fullPath, choices.style);
}

struct RunOutcome {
  std::string text;
  bool everySourceRead = true;
  std::string messages;
  bool operator==(const RunOutcome&) const = default;
};

RunOutcome Generate(const RunRequest& request, LineEnds lineEnds = LineEnds::Lf) {
  RecordingReporter reporter;
  GeneratedText generated = GenerateText(request, reporter, lineEnds);
  if (generated.protectedSource) Fail("a run without a protected source named one");
  return {generated.text, generated.everySourceRead, reporter.log};
}

void Expect(bool holds, const std::string& what, std::string_view shown = {}) {
  if (!holds) Fail(what, shown);
}

// Two runs that must agree: on a difference, both are shown.
void ExpectSame(const RunOutcome& got, const RunOutcome& expected, const std::string& what) {
  if (got == expected) return;
  Fail(what, "text:\n" + got.text + "\nmessages:\n" + got.messages + (got.everySourceRead ? "" : "(not every source read)") +
                 "\n---- but expected\ntext:\n" + expected.text + "\nmessages:\n" + expected.messages +
                 (expected.everySourceRead ? "" : "(not every source read)"));
}

// An existing output held in memory.
class ExistingText : public ExistingOutput {
 public:
  explicit ExistingText(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Size() const override { return bytes_.size(); }
  bool Holds(std::size_t offset, std::string_view bytes) const override {
    return offset <= bytes_.size() && std::string_view(bytes_).substr(offset, bytes.size()) == bytes;
  }

 private:
  std::string bytes_;
};

// Parts written into a buffer of the output's size, from any thread.
class BufferParts : public OutputParts {
 public:
  explicit BufferParts(std::string& buffer) : buffer_(buffer) {}
  bool WriteAt(std::size_t offset, std::string_view bytes) override {
    if (offset > buffer_.size() || bytes.size() > buffer_.size() - offset) Fail("a part was written past the output's size");
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_.replace(offset, bytes.size(), bytes);
    written_ += bytes.size();
    return true;
  }
  std::size_t written() const { return written_; }

 private:
  std::string& buffer_;
  std::mutex mutex_;
  std::size_t written_ = 0;
};

// The batch command's ways to the output: compared with an existing output (the same bytes, and
// bytes that differ in one place), and delivered by parts.
void CheckBatchDelivery(const RunRequest& request, const std::string& crlfText) {
  RecordingReporter reporter;
  ExistingText same(crlfText);
  GeneratedOutput unchanged = GenerateOutput(request, reporter, LineEnds::CrLf, &same);
  Expect(unchanged.unchanged && unchanged.text.Size() == 0, "an output holding the run's bytes was not found unchanged");

  std::string changed = crlfText;
  if (changed.empty()) {
    changed = "x";
  } else {
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
  }
  ExistingText different(changed);
  GeneratedOutput remade = GenerateOutput(request, reporter, LineEnds::CrLf, &different);
  Expect(!remade.unchanged && remade.text.View() == crlfText, "an output that differs was not made anew");

  std::string buffer;
  std::size_t written = 0;
  const OutputDelivery deliver = [&buffer, &written](std::size_t size, const std::function<bool(OutputParts&)>& fill) {
    buffer.assign(size, '\0');
    BufferParts parts(buffer);
    const bool filled = fill(parts);
    written = parts.written();
    return std::optional<bool>(filled);
  };
  ExistingText stale(changed);
  GeneratedOutput delivered = GenerateOutput(request, reporter, LineEnds::CrLf, &stale, &deliver);
  if (delivered.delivered) {
    Expect(*delivered.delivered && buffer == crlfText && written == crlfText.size(),
           "the output delivered by parts differs from the text", buffer);
  } else {
    Expect(delivered.text.View() == crlfText, "a run that did not deliver made a different text");
  }
  const OutputDelivery decline = [](std::size_t, const std::function<bool(OutputParts&)>&) { return std::optional<bool>(); };
  GeneratedOutput declined = GenerateOutput(request, reporter, LineEnds::CrLf, nullptr, &decline);
  Expect(!declined.delivered && declined.text.View() == crlfText, "a declined delivery did not make the text whole");
}

// The dialog's whole run: the output file holds the text's DOS bytes; answered No, it is left
// as it was.
void CheckWholeRun(RunRequest request, const std::string& crlfText, const RunOutcome& generated) {
  request.outputPath = "out.h";
  request.askBeforeOverwrite = true;
  vandrel::fuzz::WriteFile(request.outputPath, "old");
  RecordingReporter declining(false);
  RunResult declined = RunGeneration(request, declining);
  Expect(!declined.outputWritten && vandrel::fuzz::ReadFile(request.outputPath) == "old",
         "an overwrite answered No changed the output");
  RecordingReporter reporter;
  RunResult result = RunGeneration(request, reporter);
  const std::string written = vandrel::fuzz::ReadFile(request.outputPath);
  Expect(result.outputWritten && written == crlfText, "the output file of the whole run differs from the text", written);
  // The question, then the run's messages while it is busy.
  const std::string messages =
      "confirm:File out.h already exists\nOverwrite it?\nbusy\n" + generated.messages + "idle\n";
  Expect(reporter.log == messages && result.everySourceRead == generated.everySourceRead,
         "the whole run's messages differ from its text's", reporter.log + "---- but expected\n" + messages);
  // An output that cannot be made is said to be so, and nothing is written.
  request.outputPath = "no such directory/out.h";
  RecordingReporter failing;
  RunResult failed = RunGeneration(request, failing);
  Expect(!failed.outputWritten && failing.log.find("output:Unable to write to file " + request.outputPath) != std::string::npos,
         "an output that cannot be made was not reported", failing.log);
}

// Where every temporary name is taken, the whole run ends the program with the fatal message,
// leaving the output as it was and no file of its own behind.
constexpr const char* kNamesTaken = "names-taken";
constexpr int kTemporaryNames = 1000;   // Proto000.$$$ to Proto999.$$$

void CheckFatalRun(RunRequest request) {
  for (std::string& source : request.sources) source = std::filesystem::absolute(source).string();
  request.outputPath = "out.h";
  request.passMode = PassMode::TemporaryFile;
  request.jobs = 1;
  if (::chdir(kNamesTaken) != 0) Fail("cannot enter the directory of taken temporary names");
  vandrel::fuzz::WriteFile(request.outputPath, "old");
  RecordingReporter reporter;
  reporter.throwOnFatal = true;
  std::string fatal;
  try {
    RunGeneration(request, reporter);
  } catch (const RecordingReporter::FatalRun& run) {
    fatal = run.message;
  }
  const std::string output = vandrel::fuzz::ReadFile(request.outputPath);
  const auto files = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  if (::chdir("..") != 0) Fail("cannot leave the directory of taken temporary names");
  Expect(fatal == "Unable to generate temporary filename", "a run without a free temporary name did not end", fatal);
  Expect(output == "old", "a run that ended the program changed its output", output);
  Expect(files == kTemporaryNames + 1, "a run that ended the program left a file behind");
}

// A source the run may not read ends it before any text, message or warning, naming the first
// such entry: both recognizers alike, in either pass mode.
void CheckProtectedSource(RunRequest request, const std::string& protectedName) {
  std::size_t first = request.sources.size();
  for (std::size_t i = 0; i < request.sources.size() && first == request.sources.size(); ++i) {
    if (request.sources[i] == protectedName) first = i;
  }
  request.protectedSource = [&protectedName](const std::string& entry, const vandrel::dos::FileIdentity*) {
    return entry == protectedName;
  };
  const std::pair<PassMode, unsigned> runs[] = {{PassMode::TemporaryFile, 1}, {PassMode::InMemory, 1}, {PassMode::InMemory, 4}};
  for (const Recognizer recognizer : {Recognizer::Classic, Recognizer::Accurate}) {
    request.choices.recognizer = recognizer;
    const std::string path = recognizer == Recognizer::Classic ? "the classic run" : "the accurate run";
    for (const auto& [mode, jobs] : runs) {
      request.passMode = mode;
      request.jobs = jobs;
      RecordingReporter reporter;
      GeneratedText generated = GenerateText(request, reporter);
      if (first == request.sources.size()) {
        Expect(!generated.protectedSource, path + " took a source the guard did not name as protected");
      } else {
        Expect(generated.protectedSource == first && generated.text.empty() && reporter.log.empty(),
               path + ": a protected source did not end the run at the first entry naming it");
      }
    }
  }
}

std::string WithoutTemporaryFileMessages(const std::string& messages) {
  std::string kept;
  for (std::size_t start = 0; start < messages.size();) {
    std::size_t end = messages.find('\n', start);
    end = end == std::string::npos ? messages.size() : end + 1;
    // A message and its reason take two lines: "file:Unable to open NAME\n" "because:...\n".
    if (messages.compare(start, 25, "file:Unable to open Proto") == 0) {
      end = messages.find('\n', end);
      end = end == std::string::npos ? messages.size() : end + 1;
    } else {
      kept.append(messages, start, end - start);
    }
    start = end;
  }
  return kept;
}

// The classic run in every pass mode and on 1 to 4 threads against the whole table.
void CheckClassicRuns(RunRequest request, const Sources& sources, const Choices& choices) {
  std::string expected = WholeTableText(sources, choices);
  if (!request.choices.guard.empty()) expected = WrapInIncludeGuard(expected, request.choices.guard, LineEnds::Lf);
  request.passMode = PassMode::TemporaryFile;
  const RunOutcome throughFile = Generate(request);
  if (!request.choices.locations) Expect(throughFile.text == expected, "the run differs from the whole table", throughFile.text);
  request.jobs = 3;   // the temporary-file mode runs on one thread whatever it is given
  ExpectSame(Generate(request), throughFile, "the temporary-file mode depends on the number of threads");
  // Where pass 1 made no temporary file, pass 2 still says it cannot open it, as designed: the
  // in-memory mode has no such file and says so only of the source.
  RunOutcome withoutTemporaryFile = throughFile;
  withoutTemporaryFile.messages = WithoutTemporaryFileMessages(throughFile.messages);
  request.passMode = PassMode::InMemory;
  for (unsigned jobs = 1; jobs <= 4; ++jobs) {
    request.jobs = jobs;
    ExpectSame(Generate(request), withoutTemporaryFile,
               "the in-memory run on " + std::to_string(jobs) + " threads differs from the temporary-file run");
  }
  const RunOutcome crlf = Generate(request, LineEnds::CrLf);
  Expect(crlf.text == WithCrLf(throughFile.text), "the CR LF text is not the LF text with CR LF line ends");
  CheckBatchDelivery(request, crlf.text);
  request.passMode = PassMode::TemporaryFile;
  request.jobs = 1;
  CheckWholeRun(request, crlf.text, throughFile);
  CheckFatalRun(request);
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

// The accurate path: every declaration it finds in the whole input ends in ";", has its name
// inside its text and its parentheses balanced, each condition index in its table; the run
// gives the same bytes and warnings in both pass modes and on 1 to 4 threads.
void CheckAccurateRuns(RunRequest request, const std::string& dosText) {
  AccurateScanResult scan;
  ScanAccurately(dosText, "input.c", scan);
  for (const PrototypeRecord& record : scan.records) {
    if (record.text.empty() || record.text.back() != ';' || record.namePosition >= record.text.size() ||
        !IsBalanced(record.text) || record.condition >= scan.conditions.size()) {
      Fail("the accurate path wrote a broken declaration: " + record.text);
    }
  }
  // The #if branches make a tree the writer can walk: each stands below an earlier one, one
  // level deeper, behind an earlier branch of its own group.
  for (std::uint32_t b = 1; b < scan.conditions.size(); ++b) {
    const ConditionBranch& branch = scan.conditions[b];
    const bool first = branch.group == b && branch.previous == 0;
    const bool later = branch.group < b && branch.previous >= branch.group && branch.previous < b &&
                       scan.conditions[branch.previous].group == branch.group &&
                       scan.conditions[branch.previous].parent == branch.parent;
    if (branch.parent >= b || branch.depth != scan.conditions[branch.parent].depth + 1 || !(first || later)) {
      Fail("the accurate path made a broken #if branch: " + branch.directive);
    }
  }
  request.choices.recognizer = Recognizer::Accurate;
  request.passMode = PassMode::InMemory;
  request.jobs = 1;
  const RunOutcome first = Generate(request);
  // It has no temporary file: the temporary-file mode reads each source whole as well.
  for (PassMode mode : {PassMode::InMemory, PassMode::TemporaryFile}) {
    for (unsigned jobs = mode == PassMode::InMemory ? 2 : 1; jobs <= 4; jobs += mode == PassMode::InMemory ? 1 : 3) {
      request.passMode = mode;
      request.jobs = jobs;
      ExpectSame(Generate(request), first, "the accurate run differs by pass mode or number of threads");
    }
  }
  const RunOutcome crlf = Generate(request, LineEnds::CrLf);
  Expect(crlf.text == WithCrLf(first.text), "the accurate CR LF text is not the LF text with CR LF line ends");
  CheckBatchDelivery(request, crlf.text);
  CheckWholeRun(request, crlf.text, first);
}

// The scanners on the whole input against their byte-by-byte oracles.
void CheckScanners(const std::string& bytes, const std::string& dosText) {
  const std::string stripped = vandrel::engine::testing::ReferenceStrip(dosText);
  Expect(StripCommentsFromText(bytes) == stripped, "the comment stripper differs from the byte-by-byte machine");
  std::vector<PrototypeRecord> records = ExtractFromText(bytes, "input.c");
  std::vector<PrototypeRecord> reference = vandrel::engine::testing::ReferenceScan(stripped, "input.c");
  auto same = [](const std::vector<PrototypeRecord>& a, const std::vector<PrototypeRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].text != b[i].text || a[i].namePosition != b[i].namePosition) return false;
    }
    return true;
  };
  Expect(same(records, reference), "the scanner differs from the byte-by-byte machine");
  // The one-pass scan (the run's) against both passes one after the other, on the source and
  // on pass 1's text as the temporary file holds it.
  Expect(same(ExtractInOnePass(bytes, "input.c"), records), "the one-pass scan differs from the two passes");
  Expect(same(ExtractInOnePass(WithCrLf(stripped), "input.c", OnePassInput::StrippedText), records),
         "the one-pass scan of the temporary file differs from the two passes");
}

std::string DosDirectoryOf(char drive) { return drive == 'C' ? "\\src\\Work" : drive == 'D' ? "\\..\\x" : ""; }

bool HasDotComponent(std::string_view path, PathStyle style) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || vandrel::dos::IsSeparator(path[i], style)) {
      const std::string_view component = path.substr(start, i - start);
      if (component == "." || component == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

// The path operations of both styles on one name: the widths DOS keeps, the POSIX split that
// merges back to the name, and full paths that are rooted, resolved, stable and within capacity.
void CheckPath(std::string_view path) {
  using namespace vandrel::dos;
  for (PathStyle style : {PathStyle::Dos, PathStyle::Posix}) {
    const PathParts parts = SplitPath(path, style);
    const std::string merged = MergePath(parts, style);
    if (style == PathStyle::Dos) {
      Expect(parts.drive.size() <= 2 && parts.directory.size() <= 65 && parts.name.size() <= 8 &&
                 parts.extension.size() <= 4, "a DOS path part is wider than DOS keeps", path);
    } else {
      std::string_view trimmed = path.substr(std::min(path.find_first_not_of(' '), path.size()));
      const std::size_t slash = trimmed.rfind('/');
      const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
      if (last != "." && last != "..") Expect(merged == trimmed, "the POSIX split does not merge back to the path", path);
    }
    WorkingDirectory cwd;
    cwd.drive = 'c';
    cwd.directoryOf = DosDirectoryOf;
    cwd.posixDirectory = "/home/user/src";
    const std::optional<std::string> full = FullPath(path, style, cwd);
    if (!full) continue;
    if (style == PathStyle::Dos) {
      Expect(full->size() >= 3 && (*full)[1] == ':' && (*full)[2] == '\\' && full->find('/') == std::string::npos,
             "a DOS full path is not rooted at its drive", *full);
    } else {
      Expect(!full->empty() && full->front() == '/' && full->find("//") == std::string::npos &&
                 (full->size() == 1 || full->back() != '/'), "a POSIX full path is not rooted and merged", *full);
    }
    Expect(!HasDotComponent(*full, style), "a full path keeps a dot component", *full);
    Expect(FullPath(*full, style, cwd) == full, "the full path of a full path differs from it", *full);
    Expect(FullPath(path, style, cwd, full->size() + 1) == full && !FullPath(path, style, cwd, full->size()),
           "the full path's capacity does not count its terminator", *full);
    Expect(LowerCase(*full).size() == full->size(), "lower-casing changed a path's length");
  }
}

// The list entries, and the input's first lines as they stand and with a drive, a climb, a
// last component of dots around them.
void CheckPaths(const std::string& bytes, const Sources& sources) {
  for (const std::string& entry : sources.list) CheckPath(entry);
  std::size_t start = 0;
  for (int line = 0; line < 4 && start < bytes.size(); ++line) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    const std::string path = bytes.substr(start, std::min<std::size_t>(end - start, 300));
    for (const std::string& probe : {path, "d:" + path, "..\\" + path, "a/../" + path, path + "/..", path + "\\."}) {
      CheckPath(probe);
    }
    start = end + 1;
  }
  // Relative to the process's own directory, which is rooted and stable too.
  if (const std::optional<std::string> full = vandrel::dos::FullPath(sources.list.back(), PathStyle::Posix)) {
    Expect(full->front() == '/' && vandrel::dos::FullPath(*full, PathStyle::Posix) == full,
           "a full path from the current directory is not rooted and stable", *full);
  }
}

// Every temporary name is taken by a file held under its lock, as another run's files are: a
// file nobody holds is a leftover that the run removes and takes the name of.
bool MakeDirectories() {
  vandrel::fuzz::EnterScratchDirectory();
  std::filesystem::create_directories(kLongDirectory);
  std::filesystem::create_symlink("input.c", "INPUT.C");
  std::filesystem::create_directory(kNamesTaken);
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  for (int n = 0; n < kTemporaryNames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s/Proto%03d.$$$", kNamesTaken, n);
    vandrel::fuzz::WriteFile(name, "");
    const int held = ::open(name, O_RDONLY | O_CLOEXEC);   // open for the life of the process
    if (held < 0 || ::flock(held, LOCK_EX) != 0) Fail("cannot hold a taken temporary name", name);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = MakeDirectories();
  (void)ready;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Choices choices = ChoicesFrom(data, size);

  std::string dosText;   // the bytes as a DOS text read gives them
  for (char c : bytes) {
    if (c == 0x1A) break;
    if (c != '\r') dosText.push_back(c);
  }
  CheckScanners(bytes, dosText);

  const Sources sources = WriteSources(bytes, choices);
  RunRequest request;
  request.sources = sources.list;
  request.options = choices.options;
  request.pathStyle = choices.style;
  request.choices.statics = choices.statics;
  request.choices.locations = choices.locations;
  if (choices.guard) request.choices.guard = "FUZZ_H";
  CheckClassicRuns(request, sources, choices);
  if (choices.sharedHeader) {
    request.choices.inlines = InlineFilter::Omit;
    request.choices.forwardDeclarations = true;
    request.choices.localTypeWarnings = true;
  }
  CheckAccurateRuns(request, dosText);
  CheckProtectedSource(request, choices.options.align ? sources.list.back() : std::string("Sub/Part.C"));
  CheckPaths(bytes, sources);
  return 0;
}
