// Parses the command line of vandrel-batch with glibc's getopt_long: the option table, @FILE
// argument files (read through the caller's reader, expanded before the options are taken),
// usage errors in our own words, and the checks that need no file system.
#include "cli/batch_options.h"

#include <getopt.h>

#include "engine/accurate_scanner.h"
#include "engine/output_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <string_view>

namespace vandrel::cli {
namespace {

// Codes of the options that have no short letter: above every character, so that getopt_long
// never confuses them with one.
enum LongOnlyOption : int {
  kAlign = 256,
  kNoAlign,
  kFullPath,
  kNoFullPath,
  kTempFile,
  kVersion,
  kSettings,
  kListFilesets,
  kCheck,
  kDepfile,
  kLf,
  // The accurate path and the header's shape.
  kAccurate,
  kClassic,
  kStrict,
  kStatic,
  kGuard,
  kLocations,
  kNoWarn,
  kFilesFrom,
  kExclude,
  kExtensions,
  kRuleTarget,
  kSplit,
  kSplitSuffix,
  kFormat,
  kInline,
  kHeader,
  kVariables,
  kComments,
};

// Every option: its long name, whether it takes a value, and its code (the short letter, or a
// long-only code). The short options getopt_long takes are derived from it. Adding an option is
// one entry here and one case in ArgumentParser::Apply.
constexpr option kOptionTable[] = {
    {"output", required_argument, nullptr, 'o'},
    {"sort", required_argument, nullptr, 's'},
    {"align", no_argument, nullptr, kAlign},
    {"no-align", no_argument, nullptr, kNoAlign},
    {"full-path", no_argument, nullptr, kFullPath},
    {"no-full-path", no_argument, nullptr, kNoFullPath},
    {"jobs", required_argument, nullptr, 'j'},
    {"temp-file", no_argument, nullptr, kTempFile},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"fileset", required_argument, nullptr, 'f'},
    {"settings", required_argument, nullptr, kSettings},
    {"list-filesets", no_argument, nullptr, kListFilesets},
    {"check", no_argument, nullptr, kCheck},
    {"depfile", required_argument, nullptr, kDepfile},
    {"lf", no_argument, nullptr, kLf},
    {"accurate", no_argument, nullptr, kAccurate},
    {"classic", no_argument, nullptr, kClassic},
    {"strict", no_argument, nullptr, kStrict},
    {"static", required_argument, nullptr, kStatic},
    {"guard", optional_argument, nullptr, kGuard},   // its value only as --guard=NAME
    {"locations", no_argument, nullptr, kLocations},
    {"no-warn", required_argument, nullptr, kNoWarn},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"recursive", no_argument, nullptr, 'r'},
    {"exclude", required_argument, nullptr, kExclude},
    {"ext", required_argument, nullptr, kExtensions},
    {"rule-target", required_argument, nullptr, kRuleTarget},
    {"split", required_argument, nullptr, kSplit},
    {"split-suffix", required_argument, nullptr, kSplitSuffix},
    {"format", required_argument, nullptr, kFormat},
    {"inline", required_argument, nullptr, kInline},
    {"header", no_argument, nullptr, kHeader},
    {"variables", no_argument, nullptr, kVariables},
    {"comments", no_argument, nullptr, kComments},
    {nullptr, 0, nullptr, 0},
};

// What getopt_long returns besides an option's code.
constexpr int kOperand = 1;        // an argument that is no option (the "-" of the short options)
constexpr int kBadOption = '?';    // unknown, ambiguous, or given a value it does not take
constexpr int kMissingValue = ':'; // the ":" of the short options
constexpr int kEndOfOptions = -1;  // the end of the list, or "--"

const option* FindOption(int code) {
  for (const option* entry = kOptionTable; entry->name != nullptr; ++entry) {
    if (entry->val == code) return entry;
  }
  return nullptr;
}

// "-" first: operands come back in their place (options may follow them, and nothing is moved
// about); ":" next: a missing value is told apart from an unknown option.
std::string ShortOptions() {
  std::string letters = "-:";
  for (const option* entry = kOptionTable; entry->name != nullptr; ++entry) {
    if (entry->val >= kAlign) continue;
    letters += static_cast<char>(entry->val);
    if (entry->has_arg == required_argument) letters += ":";
    if (entry->has_arg == optional_argument) letters += "::";
  }
  return letters;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
std::string LongName(const option& entry) { return "--" + std::string(entry.name); }

// The long options that begin with a typed name, in table order.
std::vector<const option*> OptionsBeginningWith(std::string_view name) {
  std::vector<const option*> found;
  for (const option* entry = kOptionTable; entry->name != nullptr; ++entry) {
    if (std::string_view(entry->name).substr(0, name.size()) == name) found.push_back(entry);
  }
  return found;
}

// The arguments as getopt_long takes them: the program's name, every argument, a null pointer.
// The texts stay where they are (the caller's copies, the argument files' bytes): a list of
// a hundred thousand files costs one pointer each, never a string each.
class ArgumentVector {
 public:
  explicit ArgumentVector(std::vector<std::string>& arguments) {
    argv_.reserve(arguments.size() + 2);
    argv_.push_back(programName_.data());
    for (std::string& argument : arguments) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;   // argv_[0] points into this object
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  std::size_t Size() const { return argv_.size() - 2; }
  const char* operator[](std::size_t position) const { return argv_[position + 1]; }
  // Takes texts as the arguments in place of the ones it had.
  void Assign(const std::vector<char*>& texts) {
    argv_.resize(1);
    argv_.reserve(texts.size() + 2);
    argv_.insert(argv_.end(), texts.begin(), texts.end());
    argv_.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(argv_.size() - 1); }
  char** Data() { return argv_.data(); }

 private:
  std::string programName_ = kProgramName;
  std::vector<char*> argv_;
};

// One pass of getopt_long over a list of arguments. getopt_long keeps its state in globals, so
// one pass runs at a time and each starts afresh (optind = 0). Positions count from the first
// argument, as the list holds them.
class OptionScan {
 public:
  explicit OptionScan(ArgumentVector& arguments) : arguments_(arguments), letters_(ShortOptions()) {
    optind = 0;
    opterr = 0;
  }

  // The next code (an option's code, kOperand, kBadOption, kMissingValue or kEndOfOptions).
  int Next() {
    return getopt_long(arguments_.Count(), arguments_.Data(), letters_.c_str(), kOptionTable, nullptr);
  }
  // The option's value or the operand; empty for an option without a value.
  std::string_view Value() const { return optarg != nullptr ? optarg : ""; }
  // The argument Next looked at last: the operand, or the option (or its value, when separate).
  std::size_t LastPosition() const { return static_cast<std::size_t>(optind) - 2; }
  std::string_view LastArgument() const { return arguments_[static_cast<std::size_t>(optind) - 2]; }
  // After kEndOfOptions: where the arguments after "--" begin (the end when there is none).
  std::size_t RestPosition() const { return static_cast<std::size_t>(optind) - 1; }
  // The short letter getopt_long found no use for, or the code of the option that failed.
  int FailedCode() const { return optopt; }

 private:
  ArgumentVector& arguments_;
  std::string letters_;
};

// The reason of a kBadOption, in the words GNU tools use.
std::string BadOptionReason(const OptionScan& scan) {
  if (const option* entry = scan.FailedCode() != 0 ? FindOption(scan.FailedCode()) : nullptr) {
    return "option " + Quoted(LongName(*entry)) + " doesn't allow an argument";
  }
  if (scan.FailedCode() != 0) return "invalid option -- " + Quoted(std::string(1, static_cast<char>(scan.FailedCode())));
  // A long option getopt_long could not pick: no name or several begin so.
  std::string_view typed = scan.LastArgument().substr(2);
  typed = typed.substr(0, typed.find('='));
  std::vector<const option*> candidates = OptionsBeginningWith(typed);
  if (candidates.empty()) return "unrecognized option " + Quoted("--" + std::string(typed));
  std::string reason = "option " + Quoted("--" + std::string(typed)) + " is ambiguous; possibilities:";
  for (const option* candidate : candidates) reason += " " + Quoted(LongName(*candidate));
  return reason;
}

std::string MissingValueReason(const OptionScan& scan) {
  const option* entry = FindOption(scan.FailedCode());
  if (entry != nullptr && scan.LastArgument().substr(0, 2) == "--") {
    return "option " + Quoted(LongName(*entry)) + " requires an argument";
  }
  return "option requires an argument -- " + Quoted(std::string(1, static_cast<char>(scan.FailedCode())));
}

std::optional<engine::SortMode> ParseSortMode(std::string_view word) {
  if (word == "source") return engine::SortMode::Unsorted;
  if (word == "name") return engine::SortMode::ByName;
  if (word == "type") return engine::SortMode::ByType;
  return std::nullopt;
}

// A whole decimal number of 1 or more; no sign, no blanks, nothing after it.
std::optional<unsigned> ParseJobCount(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

// The arguments an argument file holds: its lines, without their line ends, empty ones left out.
// Each is ended in place, its line end (LF or CR LF) overwritten with NUL; the last line ends
// with the string. The bytes hold no NUL of their own.
std::vector<char*> EndArgumentFileLines(std::string& bytes) {
  std::vector<char*> lines;
  char* const end = bytes.data() + bytes.size();
  for (char* line = bytes.data(); line < end;) {
    char* lineFeed = static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    char* lineEnd = lineFeed != nullptr ? lineFeed : end;
    if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
    if (lineEnd > line) lines.push_back(line);
    *lineEnd = '\0';   // at end: the string's own terminator
    if (lineFeed == nullptr) break;
    *lineFeed = '\0';
    line = lineFeed + 1;
  }
  return lines;
}

// "@" alone is a file named "@".
bool NamesArgumentFile(std::string_view argument) { return argument.size() > 1 && argument[0] == '@'; }

// How getopt_long takes one argument that begins where no short option letters are pending:
// its code (the last one, for a cluster of letters), and whether the argument after it became
// its value. That depends on these two arguments alone, so a list can be looked at one
// argument at a time, each look costing the same however long the list.
struct ArgumentStep {
  int code = kOperand;
  bool takesNext = false;
};

ArgumentStep ScanOneArgument(const std::string& letters, char* argument, char* next) {
  char program[] = "vandrel-batch";
  char* argv[] = {program, argument, next, nullptr};
  const int count = next != nullptr ? 3 : 2;
  optind = 0;
  opterr = 0;
  ArgumentStep step;
  do {
    step.code = getopt_long(count, argv, letters.c_str(), kOptionTable, nullptr);
  } while (optind < 2 && step.code != kEndOfOptions);
  step.takesNext = optind > 2;
  return step;
}

// Where no argument file is read any more: -h, --version and a usage error act there, and
// "--" ends the options.
bool EndsArgumentFiles(int code) {
  return code == 'h' || code == kVersion || code == kBadOption || code == kMissingValue || code == kEndOfOptions;
}

// Expands the argument files, then takes the options in order; the first error stops it.
class ArgumentParser {
 public:
  ArgumentParser(const std::vector<std::string>& arguments, const ArgumentFileReader& reader,
                 const ArgumentFileReader& fileListReader)
      : reader_(reader), fileListReader_(fileListReader), given_(arguments), arguments_(given_) {}

  ParsedArguments Parse() {
    ExpandArgumentFiles();
    if (error_.empty()) TakeOptions();
    if (!Stopped()) CheckComplete();
    if (!error_.empty()) return {std::nullopt, error_};
    return {std::move(options_), {}};
  }

 private:
  // Expands the argument files in one pass: an operand "@FILE" that no argument file gave (so
  // not after "--", not an option's value) is read, its lines take its place, and the pass goes
  // on with the first of them. The options are only looked at. Nothing after -h, --version or
  // a usage error is read: those act there.
  void ExpandArgumentFiles() {
    const std::string letters = ShortOptions();
    std::vector<char*> expanded;
    std::vector<bool> fromFile;   // by position: given by an argument file, so never read as one
    expanded.reserve(given_.size());
    std::size_t nextGiven = 0;    // the first of the caller's arguments not yet in expanded
    auto takeGiven = [&] {
      expanded.push_back(given_[nextGiven++].data());
      fromFile.push_back(false);
    };
    for (std::size_t at = 0; error_.empty();) {
      if (at == expanded.size()) {
        if (nextGiven == given_.size()) break;
        takeGiven();
      }
      char* next = at + 1 < expanded.size() ? expanded[at + 1]
                   : nextGiven < given_.size() ? given_[nextGiven].data()
                                               : nullptr;
      const ArgumentStep step = ScanOneArgument(letters, expanded[at], next);
      if (step.code == kOperand && !fromFile[at] && NamesArgumentFile(expanded[at])) {
        // One of the caller's arguments is looked at only once it is the last one taken.
        std::optional<std::vector<char*>> lines = ReadArgumentFile(expanded[at] + 1);
        if (!lines) break;
        expanded.pop_back();
        fromFile.pop_back();
        expanded.insert(expanded.end(), lines->begin(), lines->end());
        fromFile.resize(expanded.size(), true);
        continue;
      }
      if (EndsArgumentFiles(step.code)) break;
      at += step.takesNext ? 2 : 1;
      while (expanded.size() < at && nextGiven < given_.size()) takeGiven();
    }
    while (nextGiven < given_.size()) takeGiven();
    arguments_.Assign(expanded);
  }

  // The lines of the argument file, each ended in place; nullopt (error_ set) when it cannot be
  // read or holds a NUL byte.
  std::optional<std::vector<char*>> ReadArgumentFile(const std::string& path) {
    ArgumentFileContents read = reader_ ? reader_(path) : ArgumentFileContents{std::nullopt, "no argument file is read here"};
    const std::optional<std::string>& bytes = read.bytes;
    if (!bytes) {
      error_ = "cannot read the argument file " + Quoted(path) + ": " + read.failure;
      return std::nullopt;
    }
    if (bytes->find('\0') != std::string::npos) {
      error_ = "the argument file " + Quoted(path) + " holds a NUL byte";
      return std::nullopt;
    }
    // A deque never moves what it holds: the lines stay where the arguments point.
    return EndArgumentFileLines(fileBytes_.emplace_back(std::move(*read.bytes)));
  }

  void TakeOptions() {
    OptionScan scan(arguments_);
    options_.files.reserve(arguments_.Size());   // most arguments of a long list are files
    int code = kOperand;
    while (!Stopped() && (code = scan.Next()) != kEndOfOptions) {
      switch (code) {
        case kOperand: options_.files.emplace_back(scan.Value()); break;
        case kBadOption: error_ = BadOptionReason(scan); break;
        case kMissingValue: error_ = MissingValueReason(scan); break;
        default: Apply(code, scan.Value()); break;
      }
    }
    if (code != kEndOfOptions) return;
    for (std::size_t i = scan.RestPosition(); i < arguments_.Size(); ++i) options_.files.emplace_back(arguments_[i]);
  }

  // Help and version act at once; listing the filesets still needs the rest (--settings).
  bool Stopped() const {
    return !error_.empty() || options_.action == BatchAction::ShowHelp ||
           options_.action == BatchAction::ShowVersion;
  }

  // An option's value is taken as it stands: "-o @x" names the output "@x".
  void Apply(int code, std::string_view value) {
    switch (code) {
      case 'o': ApplyOutput(value); break;
      case 's': ApplySort(value); break;
      case kAlign: options_.align = true; break;
      case kNoAlign: options_.align = false; break;
      case kFullPath: options_.fullPath = true; break;
      case kNoFullPath: options_.fullPath = false; break;
      case 'j': ApplyJobs(value); break;
      case kTempFile: options_.temporaryFile = true; break;
      case 'h': options_.action = BatchAction::ShowHelp; break;
      case kVersion: options_.action = BatchAction::ShowVersion; break;
      case 'f': options_.fileset = std::string(value); break;
      case kSettings: ApplySettings(value); break;
      case kListFilesets: options_.action = BatchAction::ListFilesets; break;
      case kCheck: options_.check = true; break;
      case kDepfile: ApplyDepfile(value); break;
      case kLf: options_.lfLineEnds = true; break;
      case kAccurate: options_.recognizer = engine::Recognizer::Accurate; break;
      case kClassic: options_.recognizer = engine::Recognizer::Classic; break;
      case kStrict: options_.strict = true; break;
      case kStatic: ApplyStatic(value); break;
      case kGuard: ApplyGuard(value); break;
      case kLocations: options_.locations = true; break;
      case kNoWarn: ApplyNoWarn(value); break;
      case kFilesFrom: ApplyFilesFrom(value); break;
      case 'r': options_.recursive = true; break;
      case kExclude: ApplyExclude(value); break;
      case kExtensions: ApplyExtensions(value); break;
      case kRuleTarget: ApplyRuleTarget(value); break;
      case kSplit: ApplySplit(value); break;
      case kSplitSuffix: ApplySplitSuffix(value); break;
      case kFormat: ApplyFormat(value); break;
      case kInline: ApplyInline(value); break;
      case kHeader: options_.header = true; break;
      case kVariables: options_.variables = true; break;
      case kComments: options_.comments = true; break;
    }
  }

  void ApplyFormat(std::string_view value) {
    if (value == "header") {
      options_.format = engine::OutputFormat::Header;
    } else if (value == "json") {
      options_.format = engine::OutputFormat::JsonLines;
    } else {
      error_ = "invalid output format " + Quoted(value) + ": use header or json";
    }
  }

  void ApplySplit(std::string_view value) {
    if (value.empty()) {
      error_ = "the --split directory name is empty";
    } else {
      options_.splitDirectory = std::string(value);
    }
  }

  // The ending of each output's name after the source's: ".h", ".pro", ".c.generated.h".
  void ApplySplitSuffix(std::string_view value) {
    if (value.empty() || value.find('/') != std::string_view::npos) {
      error_ = "invalid --split-suffix " + Quoted(value) + ": use a file name ending such as .h or .pro";
    } else {
      options_.splitSuffix = std::string(value);
    }
  }

  void ApplyExclude(std::string_view value) {
    if (value.empty()) {
      error_ = "the --exclude pattern is empty";
    } else {
      options_.excludes.emplace_back(value);
    }
  }

  // "--ext=.c,.h.in": the endings of the file names a walk takes; the last list given wins.
  void ApplyExtensions(std::string_view value) {
    std::vector<std::string> suffixes;
    for (std::size_t from = 0; from <= value.size();) {
      std::size_t comma = value.find(',', from);
      if (comma == std::string_view::npos) comma = value.size();
      const std::string_view suffix = value.substr(from, comma - from);
      if (suffix.empty() || suffix.find('/') != std::string_view::npos) {
        error_ = "invalid file name ending " + Quoted(suffix) + " in --ext: use a list such as .c,.h.in";
        return;
      }
      suffixes.emplace_back(suffix);
      from = comma + 1;
    }
    options_.extensions = std::move(suffixes);
  }

  // The lines of the list are file names in the place of the option, never options and never
  // argument files: a name that begins with "-" or "@" is a file of that name.
  void ApplyFilesFrom(std::string_view value) {
    const std::string path(value);
    if (path.empty()) {
      error_ = "the file list name is empty";
      return;
    }
    ArgumentFileContents read =
        fileListReader_ ? fileListReader_(path) : ArgumentFileContents{std::nullopt, "no file list is read here"};
    const std::string shown = path == kStandardInput ? "standard input" : Quoted(path);
    if (!read.bytes) {
      error_ = "cannot read the file list " + shown + ": " + read.failure;
    } else if (read.bytes->find('\0') != std::string::npos) {
      error_ = "the file list " + shown + " holds a NUL byte";
    } else {
      for (const char* line : EndArgumentFileLines(*read.bytes)) options_.files.emplace_back(line);
    }
  }

  void ApplyStatic(std::string_view value) {
    if (value == "keep") {
      options_.statics = engine::StaticFilter::Keep;
    } else if (value == "omit") {
      options_.statics = engine::StaticFilter::Omit;
    } else if (value == "only") {
      options_.statics = engine::StaticFilter::Only;
    } else {
      error_ = "invalid static filter " + Quoted(value) + ": use keep, omit or only";
    }
  }

  void ApplyInline(std::string_view value) {
    if (value == "keep") {
      options_.inlines = engine::InlineFilter::Keep;
    } else if (value == "omit") {
      options_.inlines = engine::InlineFilter::Omit;
    } else {
      error_ = "invalid inline filter " + Quoted(value) + ": use keep or omit";
    }
  }

  // --header: what a shared header needs, wherever the command line says nothing else (wherever
  // --header stands among the options). A fileset's keys then find these set.
  void ApplyHeader() {
    if (options_.recognizer == engine::Recognizer::Classic) {
      error_ = "--header writes what only --accurate finds: it takes no --classic";
      return;
    }
    if (options_.format == engine::OutputFormat::JsonLines) {
      error_ = "--header writes a header: it takes no --format=json";
      return;
    }
    options_.recognizer = engine::Recognizer::Accurate;
    if (!options_.guard) options_.guard = std::string();
    if (!options_.statics) options_.statics = engine::StaticFilter::Omit;
    if (!options_.inlines) options_.inlines = engine::InlineFilter::Omit;
    options_.lfLineEnds = true;
  }

  // "--no-warn=a,b": each a warning's name; repeated, the names add up.
  void ApplyNoWarn(std::string_view value) {
    for (std::size_t from = 0; from <= value.size();) {
      std::size_t comma = value.find(',', from);
      if (comma == std::string_view::npos) comma = value.size();
      const std::string_view name = value.substr(from, comma - from);
      if (std::find(std::begin(engine::kWarningNames), std::end(engine::kWarningNames), name) ==
          std::end(engine::kWarningNames)) {
        std::string known;
        for (std::string_view each : engine::kWarningNames) known += (known.empty() ? "" : ", ") + std::string(each);
        error_ = "unknown warning " + Quoted(name) + " in --no-warn: use " + known;
        return;
      }
      options_.silencedWarnings.emplace_back(name);
      from = comma + 1;
    }
  }

  // --guard alone: the name comes from the output when the run is built.
  void ApplyGuard(std::string_view value) {
    if (optarg == nullptr) {
      options_.guard = std::string();
    } else if (!engine::IsCIdentifier(std::string(value))) {
      error_ = "invalid include guard name " + Quoted(value) + ": use a C identifier";
    } else {
      options_.guard = std::string(value);
    }
  }

  void ApplyOutput(std::string_view value) {
    // An empty name could only fail to be created; say so before any work.
    if (value.empty()) {
      error_ = "the output file name is empty";
    } else {
      options_.output = std::string(value);
    }
  }

  void ApplySort(std::string_view value) {
    if (auto mode = ParseSortMode(value)) {
      options_.sort = *mode;
    } else {
      error_ = "invalid sort mode " + Quoted(value) + ": use source, name or type";
    }
  }

  void ApplyJobs(std::string_view value) {
    if (auto count = ParseJobCount(value)) {
      options_.jobs = *count;
    } else {
      error_ = "invalid number of jobs " + Quoted(value) + ": use a whole number of 1 or more";
    }
  }

  void ApplySettings(std::string_view value) {
    if (value.empty()) {
      error_ = "the settings file name is empty";
    } else {
      options_.settingsPath = std::string(value);
    }
  }

  void ApplyRuleTarget(std::string_view value) {
    if (value.empty()) {
      error_ = "the dependency rule's target is empty";
    } else {
      options_.ruleTarget = std::string(value);
    }
  }

  void ApplyDepfile(std::string_view value) {
    if (value.empty()) {
      error_ = "the dependency file name is empty";
    } else {
      options_.depfile = std::string(value);
    }
  }

  void CheckComplete() {
    if (options_.action == BatchAction::ListFilesets) {
      if (!options_.files.empty() || options_.fileset) error_ = "--list-filesets takes no FILE and no --fileset";
    } else if (options_.fileset) {
      if (!options_.files.empty()) error_ = "no FILE may be given with --fileset: its files are the fileset's";
    } else if (options_.files.empty()) {
      error_ = "no source FILE given";
    }
    if (error_.empty() && options_.header) ApplyHeader();
    if (error_.empty() && options_.action == BatchAction::Run) CheckOutputOptions();
    if (error_.empty() && !options_.recursive && (!options_.excludes.empty() || options_.extensions)) {
      error_ = std::string(options_.excludes.empty() ? "--ext" : "--exclude") + " needs --recursive: only a walk chooses files";
    }
    // A fileset may choose the path the command line leaves open: its run checks these once the
    // fileset is read.
    if (error_.empty() && (!options_.fileset || options_.recognizer)) error_ = AccurateOnlyOptionsError(options_);
  }

  // --check and --depfile need an output file; a check writes nothing, so no dependency file.
  void CheckOutputOptions() {
    const bool toStandardOutput = WritesToStandardOutput(options_);
    if (options_.check && options_.depfile) {
      error_ = "--check writes nothing: it takes no --depfile";
    } else if (options_.check && toStandardOutput) {
      error_ = "--check compares with an output file, not with standard output";
    } else if (options_.depfile && toStandardOutput) {
      error_ = "--depfile names an output file, not standard output";
    } else if (options_.ruleTarget && !options_.depfile) {
      error_ = "--rule-target names the target of the --depfile rule: it needs --depfile";
    } else if (options_.splitDirectory && options_.output) {
      error_ = "--split writes one output a source into its directory: it takes no --output";
    } else if (options_.splitDirectory && options_.guard && !options_.guard->empty()) {
      error_ = "--split names each include guard after its own output: give --guard without a NAME";
    } else if (options_.splitSuffix && !options_.splitDirectory) {
      error_ = "--split-suffix needs --split";
    } else if (options_.format == engine::OutputFormat::JsonLines) {
      if (options_.guard) error_ = "--format=json writes no header: it takes no --guard";
      if (options_.locations) error_ = "--format=json gives every line already: it takes no --locations";
      if (options_.splitDirectory) error_ = "--format=json writes one output: it takes no --split";
    }
  }

  const ArgumentFileReader& reader_;
  const ArgumentFileReader& fileListReader_;
  std::vector<std::string> given_;     // the caller's arguments
  std::deque<std::string> fileBytes_;  // each argument file read, its lines ended with NUL
  ArgumentVector arguments_;           // into given_ and fileBytes_
  BatchOptions options_;
  std::string error_;
};

}  // namespace

std::string AccurateOnlyOptionsError(const BatchOptions& options) {
  if (options.recognizer == engine::Recognizer::Accurate) return {};
  if (options.locations) return "--locations needs --accurate: the classic rules do not keep lines";
  if (options.strict) return "--strict needs --accurate: the classic rules give no warnings";
  if (!options.silencedWarnings.empty()) return "--no-warn needs --accurate: the classic rules give no warnings";
  if (options.format == engine::OutputFormat::JsonLines) {
    return "--format=json needs --accurate: the classic rules do not keep lines";
  }
  if (options.inlines) return "--inline needs --accurate: only it tells an inline definition from an external one";
  if (options.variables) return "--variables needs --accurate: the classic rules find only functions";
  if (options.comments) return "--comments needs --accurate: the classic rules do not keep comments";
  return {};
}

bool WritesToStandardOutput(const BatchOptions& options) {
  if (options.splitDirectory) return false;
  return options.output ? *options.output == kStandardOutput : !options.fileset;
}

ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments,
                                    const ArgumentFileReader& readArgumentFile,
                                    const ArgumentFileReader& readFileList) {
  return ArgumentParser(arguments, readArgumentFile, readFileList).Parse();
}

std::string BatchUsageText() {
  return "Usage: vandrel-batch [OPTION]... [--] FILE...\n"
         "  or:  vandrel-batch [OPTION]... -f NAME\n"
         "  or:  vandrel-batch --list-filesets [--settings PATH]\n"
         "Write one prototype line for every function defined in the C source FILEs,\n"
         "under one comment header per FILE, into one output file (DOS text, CR LF).\n"
         "\n"
         "  -o, --output PATH    output file; \"-\" writes the same bytes to standard output\n"
         "                       (the default, but for -f, whose fileset names one)\n"
         "  -s, --sort MODE      source (default), name or type\n"
         "      --align          align the names (default, as the dialog opens)\n"
         "      --no-align\n"
         "      --full-path      module headers name the path as given, in lower case\n"
         "      --no-full-path   module headers name the file alone (default)\n"
         "      --lf             end the output's lines with LF instead of CR LF\n"
         "      --check          write nothing; exit 0 when the output file holds the\n"
         "                       bytes of this run, 1 when it is out of date or missing\n"
         "      --depfile FILE   after a successful run, write FILE: a make rule naming\n"
         "                       the sources (and the settings file of -f) of the output,\n"
         "                       each also a target of its own (as gcc -MP writes them)\n"
         "      --rule-target NAME\n"
         "                       the target of the --depfile rule instead of the output\n"
         "                       (a stamp file that the build touches after each run)\n"
         "      --split=DIR      one output per FILE instead: DIR/NAME.h, NAME the\n"
         "                       FILE's name without .c, each with its own guard and\n"
         "                       written only when its bytes change; two FILEs of one\n"
         "                       name are refused\n"
         "      --format=FORMAT  header (default), or json: JSON Lines, one object per\n"
         "                       declaration (with --accurate; see the manual)\n"
         "      --split-suffix=SUFFIX\n"
         "                       the ending of each --split output's name (default .h;\n"
         "                       .pro as Vim's make proto writes them)\n"
         "  -j, --jobs N         scan on N threads (N >= 1; default: the number of cores;\n"
         "                       more than 4 times that is taken as 4 times that)\n"
         "      --temp-file      run the two passes through the temporary file, on one\n"
         "                       thread, as the dialog does\n"
         "  -f, --fileset NAME   take the files, the output name and the options of the\n"
         "                       saved fileset NAME (matched ignoring case); options\n"
         "                       given on the command line override them\n"
         "      --settings PATH  use this settings file instead of the dialog's\n"
         "      --list-filesets  print the saved fileset names, one a line, in slot order\n"
         "      --accurate       find definitions as a C compiler would and write\n"
         "                       declarations it accepts (see the manual)\n"
         "      --classic        the dialog's textual rules (default)\n"
         "      --strict         exit 1 when --accurate warns about a definition (and\n"
         "                       write no output file, as for a file not read; with\n"
         "                       --accurate)\n"
         "      --no-warn=NAMES  give no warning of these names (comma-separated: the\n"
         "                       bracketed end of a warning's text), nor count them\n"
         "      --static=WHICH   keep (default), omit or only the definitions declared\n"
         "                       static\n"
         "      --guard[=NAME]   wrap the output in an include guard and extern \"C\"\n"
         "                       (NAME: from the output file's name)\n"
         "      --locations      a /* FILE:LINE */ comment after each prototype\n"
         "                       (with --accurate)\n"
         "      --inline=WHICH   keep (default) or omit the inline definitions, which\n"
         "                       give no external definition (with --accurate)\n"
         "      --variables      an extern declaration for each variable a FILE\n"
         "                       defines at file scope (not static), after its\n"
         "                       prototypes (with --accurate)\n"
         "      --comments       above each declaration, the comment that ends on the\n"
         "                       line before its definition (with --accurate)\n"
         "      --header         a header for other files to include: --accurate\n"
         "                       --guard --static=omit --inline=omit --lf, the struct\n"
         "                       and union tags declared ahead, and a warning for a\n"
         "                       type only its source defines (see the manual)\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the name and version and exit\n"
         "      --files-from FILE\n"
         "                       read more FILEs from FILE (\"-\": standard input), one a\n"
         "                       line (LF or CR LF; empty lines skipped), each a file\n"
         "                       name as it stands, never an option or @FILE\n"
         "  -r, --recursive      a FILE that is a directory stands for the *.c files\n"
         "                       under it, in byte order of their paths, hidden\n"
         "                       directories and links to directories left out\n"
         "      --exclude=GLOB   with -r, leave out what GLOB matches (fnmatch, on the\n"
         "                       path below the directory and on the name alone)\n"
         "      --ext=LIST       with -r, the name endings taken (default .c;\n"
         "                       comma-separated: .c,.h.in)\n"
         "  @FILE                read more arguments from FILE, one a line (LF or CR LF;\n"
         "                       empty lines skipped; its lines are not read as @FILE)\n"
         "\n"
         "A long option may be shortened to any beginning that no other one shares.\n"
         "Of --align/--no-align, --full-path/--no-full-path and repeated options the\n"
         "last one wins. \"--\" ends the options; \"-\" is a file named \"-\". Each FILE is\n"
         "opened as given and named in lower case in its header. An output that is one\n"
         "of the FILEs is refused. The output is written only when its bytes change\n"
         "(else it is left alone, its time included), and then replaced atomically: a\n"
         "temporary file beside it renamed over it, whole or not at all (its other hard\n"
         "links keep the old bytes). Not atomic: a writable output in a directory that\n"
         "allows no new file (rewritten in place once the whole text is known, its new\n"
         "length reserved first) and a device or FIFO (written as opened). The settings\n"
         "file is only read.\n"
         "\n"
         "Exit status: 0 when every file was read and the output written (with --check:\n"
         "is up to date), 1 when a file could not be read, --strict met a warning or the\n"
         "output was not written (with --check: is out of date or missing), 2 for a\n"
         "usage error. A run that could not read a file, or that --strict failed, writes\n"
         "no output file and no dependency file (an existing one is left as it was);\n"
         "standard output is still written.\n";
}

}  // namespace vandrel::cli
