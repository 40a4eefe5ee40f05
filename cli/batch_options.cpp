// Parses the command line of vandrel-batch: GNU-style short and long options (-oPATH, -o PATH,
// --output=PATH, --output PATH), "--" to end them, @FILE argument files (read through the
// caller's reader), and the checks that need no file system.
#include "cli/batch_options.h"

#include "engine/output_writer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vandrel::cli {
namespace {

enum class OptionId {
  Output, Sort, Align, NoAlign, FullPath, NoFullPath, Jobs, TempFile, Help, Version,
  Fileset, Settings, ListFilesets, Check, Depfile, Lf,
};

struct OptionEntry {
  std::string_view longName;
  char shortName;  // '\0': long form only
  bool takesValue;
  OptionId id;
};

constexpr OptionEntry kOptionTable[] = {
    {"output", 'o', true, OptionId::Output},
    {"sort", 's', true, OptionId::Sort},
    {"align", '\0', false, OptionId::Align},
    {"no-align", '\0', false, OptionId::NoAlign},
    {"full-path", '\0', false, OptionId::FullPath},
    {"no-full-path", '\0', false, OptionId::NoFullPath},
    {"jobs", 'j', true, OptionId::Jobs},
    {"temp-file", '\0', false, OptionId::TempFile},
    {"help", 'h', false, OptionId::Help},
    {"version", '\0', false, OptionId::Version},
    {"fileset", 'f', true, OptionId::Fileset},
    {"settings", '\0', true, OptionId::Settings},
    {"list-filesets", '\0', false, OptionId::ListFilesets},
    {"check", '\0', false, OptionId::Check},
    {"depfile", '\0', true, OptionId::Depfile},
    {"lf", '\0', false, OptionId::Lf},
};

const OptionEntry* FindLongOption(std::string_view name) {
  for (const OptionEntry& entry : kOptionTable) {
    if (entry.longName == name) return &entry;
  }
  return nullptr;
}

const OptionEntry* FindShortOption(char name) {
  for (const OptionEntry& entry : kOptionTable) {
    if (entry.shortName != '\0' && entry.shortName == name) return &entry;
  }
  return nullptr;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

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
std::vector<std::string> ArgumentFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return lines;
}

// One argument, and whether an argument file gave it (such an argument is never read as @FILE).
struct Argument {
  std::string text;
  bool fromFile = false;
};

// ---- The options of the accurate path and of the header's shape, kept apart from the table
// above: --guard takes its value only as "--guard=NAME".
std::optional<engine::StaticFilter> ParseStaticFilter(std::string_view word) {
  if (word == "keep") return engine::StaticFilter::Keep;
  if (word == "omit") return engine::StaticFilter::Omit;
  if (word == "only") return engine::StaticFilter::Only;
  return std::nullopt;
}

// Applies one of these long options; false when name is none of them. error is set when the
// option is misused.
bool ApplyAccurateOption(std::string_view name, std::optional<std::string_view> value, BatchOptions& options,
                         std::string& error) {
  const bool flag = name == "accurate" || name == "classic" || name == "strict" || name == "locations";
  if (!flag && name != "static" && name != "guard") return false;
  if (flag && value) {
    error = "option " + Quoted("--" + std::string(name)) + " doesn't allow an argument";
  } else if (name == "accurate") {
    options.recognizer = engine::Recognizer::Accurate;
  } else if (name == "classic") {
    options.recognizer = engine::Recognizer::Classic;
  } else if (name == "strict") {
    options.strict = true;
  } else if (name == "locations") {
    options.locations = true;
  } else if (name == "static") {
    std::optional<engine::StaticFilter> filter = value ? ParseStaticFilter(*value) : std::nullopt;
    if (!value) error = "option '--static' requires an argument";
    else if (!filter) error = "invalid static filter " + Quoted(*value) + ": use keep, omit or only";
    else options.statics = *filter;
  } else if (!value) {
    options.guard = std::string();
  } else if (!engine::IsCIdentifier(std::string(*value))) {
    error = "invalid include guard name " + Quoted(*value) + ": use a C identifier";
  } else {
    options.guard = std::string(*value);
  }
  return true;
}
// ----

// Walks the arguments once, filling options; the first error stops it.
class ArgumentParser {
 public:
  ArgumentParser(const std::vector<std::string>& arguments, const ArgumentFileReader& reader)
      : reader_(reader) {
    for (const std::string& text : arguments) arguments_.push_back({text, false});
  }

  ParsedArguments Parse() {
    for (index_ = 0; index_ < arguments_.size() && !Stopped(); ++index_) {
      while (index_ < arguments_.size() && !Stopped() && IsArgumentFile(arguments_[index_])) {
        ExpandArgumentFile();
      }
      if (index_ < arguments_.size() && !Stopped()) ParseOne(arguments_[index_].text);
    }
    if (!Stopped()) CheckComplete();
    if (!error_.empty()) return {std::nullopt, error_};
    return {options_, {}};
  }

 private:
  // "@" alone is a file named "@"; after "--" every argument is a FILE.
  bool IsArgumentFile(const Argument& argument) const {
    return !endOfOptions_ && !argument.fromFile && argument.text.size() > 1 && argument.text[0] == '@';
  }

  // Puts the lines of the file in place of the argument at index_.
  void ExpandArgumentFile() {
    const std::string path = arguments_[index_].text.substr(1);
    std::optional<std::string> bytes = reader_ ? reader_(path) : std::nullopt;
    if (!bytes) {
      error_ = "cannot read the argument file " + Quoted(path);
    } else if (bytes->find('\0') != std::string::npos) {
      error_ = "the argument file " + Quoted(path) + " holds a NUL byte";
    } else {
      std::vector<Argument> lines;
      for (std::string& line : ArgumentFileLines(*bytes)) lines.push_back({std::move(line), true});
      auto at = arguments_.erase(arguments_.begin() + static_cast<std::ptrdiff_t>(index_));
      arguments_.insert(at, lines.begin(), lines.end());
    }
  }

  // Help and version act at once; listing the filesets still needs the rest (--settings).
  bool Stopped() const {
    return !error_.empty() || options_.action == BatchAction::ShowHelp ||
           options_.action == BatchAction::ShowVersion;
  }

  void ParseOne(const std::string& argument) {
    if (endOfOptions_ || argument == "-" || argument.size() < 2 || argument[0] != '-') {
      options_.files.push_back(argument);
    } else if (argument == "--") {
      endOfOptions_ = true;
    } else if (argument[1] == '-') {
      ParseLong(std::string_view(argument).substr(2));
    } else {
      ParseShortGroup(std::string_view(argument).substr(1));
    }
  }

  // "name" or "name=value"; a value-taking option without "=" takes the next argument.
  void ParseLong(std::string_view text) {
    std::size_t equals = text.find('=');
    std::string_view name = text.substr(0, equals);
    const OptionEntry* entry = FindLongOption(name);
    std::optional<std::string_view> inlineValue;
    if (equals != std::string_view::npos) inlineValue = text.substr(equals + 1);
    if (entry == nullptr && name == "static" && !inlineValue) inlineValue = NextArgument();
    if (entry == nullptr && ApplyAccurateOption(name, inlineValue, options_, error_)) return;
    if (entry == nullptr) {
      error_ = "unrecognized option " + Quoted("--" + std::string(name));
    } else if (!entry->takesValue && equals != std::string_view::npos) {
      error_ = "option " + Quoted("--" + std::string(name)) + " doesn't allow an argument";
    } else if (!entry->takesValue) {
      Apply(entry->id, {});
    } else if (equals != std::string_view::npos) {
      Apply(entry->id, text.substr(equals + 1));
    } else if (auto value = NextArgument()) {
      Apply(entry->id, *value);
    } else {
      error_ = "option " + Quoted("--" + std::string(name)) + " requires an argument";
    }
  }

  // "-h", "-oPATH", "-o PATH"; flags may be grouped in front of a value-taking option.
  void ParseShortGroup(std::string_view group) {
    for (std::size_t at = 0; at < group.size() && !Stopped(); ++at) {
      const OptionEntry* entry = FindShortOption(group[at]);
      if (entry == nullptr) {
        error_ = "invalid option -- " + Quoted(group.substr(at, 1));
      } else if (!entry->takesValue) {
        Apply(entry->id, {});
      } else if (at + 1 < group.size()) {
        Apply(entry->id, group.substr(at + 1));
        return;
      } else if (auto value = NextArgument()) {
        Apply(entry->id, *value);
      } else {
        error_ = "option requires an argument -- " + Quoted(group.substr(at, 1));
      }
    }
  }

  // An option's value is taken as it stands: "-o @x" names the output "@x".
  std::optional<std::string_view> NextArgument() {
    if (index_ + 1 >= arguments_.size()) return std::nullopt;
    return arguments_[++index_].text;
  }

  void Apply(OptionId id, std::string_view value) {
    switch (id) {
      case OptionId::Output: ApplyOutput(value); break;
      case OptionId::Sort: ApplySort(value); break;
      case OptionId::Align: options_.align = true; break;
      case OptionId::NoAlign: options_.align = false; break;
      case OptionId::FullPath: options_.fullPath = true; break;
      case OptionId::NoFullPath: options_.fullPath = false; break;
      case OptionId::Jobs: ApplyJobs(value); break;
      case OptionId::TempFile: options_.temporaryFile = true; break;
      case OptionId::Help: options_.action = BatchAction::ShowHelp; break;
      case OptionId::Version: options_.action = BatchAction::ShowVersion; break;
      case OptionId::Fileset: options_.fileset = std::string(value); break;
      case OptionId::Settings: ApplySettings(value); break;
      case OptionId::ListFilesets: options_.action = BatchAction::ListFilesets; break;
      case OptionId::Check: options_.check = true; break;
      case OptionId::Depfile: ApplyDepfile(value); break;
      case OptionId::Lf: options_.lfLineEnds = true; break;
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
    } else if (!options_.output) {
      error_ = "no output file given: use -o PATH, or -o - for standard output";
    }
    if (error_.empty() && options_.action == BatchAction::Run) CheckOutputOptions();
    if (error_.empty() && options_.locations && options_.recognizer != engine::Recognizer::Accurate) {
      error_ = "--locations needs --accurate: the classic rules do not keep lines";
    }
  }

  // --check and --depfile need an output file; a check writes nothing, so no dependency file.
  void CheckOutputOptions() {
    const bool toStandardOutput = options_.output == kStandardOutput;
    if (options_.check && options_.depfile) {
      error_ = "--check writes nothing: it takes no --depfile";
    } else if (options_.check && toStandardOutput) {
      error_ = "--check compares with an output file, not with standard output";
    } else if (options_.depfile && toStandardOutput) {
      error_ = "--depfile names an output file, not standard output";
    }
  }

  const ArgumentFileReader& reader_;
  std::vector<Argument> arguments_;
  std::size_t index_ = 0;
  bool endOfOptions_ = false;
  BatchOptions options_;
  std::string error_;
};

}  // namespace

ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments,
                                    const ArgumentFileReader& readArgumentFile) {
  return ArgumentParser(arguments, readArgumentFile).Parse();
}

std::string BatchUsageText() {
  return "Usage: vandrel-batch [OPTION]... [--] FILE...\n"
         "  or:  vandrel-batch [OPTION]... -f NAME\n"
         "  or:  vandrel-batch --list-filesets [--settings PATH]\n"
         "Write one prototype line for every function defined in the C source FILEs,\n"
         "under one comment header per FILE, into one output file (DOS text, CR LF).\n"
         "\n"
         "  -o, --output PATH    output file; \"-\" writes the same bytes to standard output\n"
         "  -s, --sort MODE      source (default), name or type\n"
         "      --align          align the names (default, as the dialog opens)\n"
         "      --no-align\n"
         "      --full-path      module headers name the path as given, in lower case\n"
         "      --no-full-path   module headers name the file alone (default)\n"
         "      --lf             end the output's lines with LF instead of CR LF\n"
         "      --check          write nothing; exit 0 when the output file holds the\n"
         "                       bytes of this run, 1 when it is out of date or missing\n"
         "      --depfile FILE   after a successful run, write FILE: a make rule naming\n"
         "                       the sources (and the settings file of -f) of the output\n"
         "  -j, --jobs N         scan on N threads (N >= 1; default: the number of cores)\n"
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
         "      --strict         exit 1 when --accurate warns about a definition\n"
         "      --static=WHICH   keep (default), omit or only the definitions declared\n"
         "                       static\n"
         "      --guard[=NAME]   wrap the output in an include guard and extern \"C\"\n"
         "                       (NAME: from the output file's name)\n"
         "      --locations      a /* FILE:LINE */ comment after each prototype\n"
         "                       (with --accurate)\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the name and version and exit\n"
         "  @FILE                read more arguments from FILE, one a line (LF or CR LF;\n"
         "                       empty lines skipped; its lines are not read as @FILE)\n"
         "\n"
         "Of --align/--no-align, --full-path/--no-full-path and repeated options the\n"
         "last one wins. \"--\" ends the options; \"-\" is a file named \"-\". Each FILE is\n"
         "opened as given and named in lower case in its header. An output that is one\n"
         "of the FILEs is refused. The output is written only when its bytes change\n"
         "(else it is left alone, its time included), and then replaced whole, never\n"
         "half written. The settings file is only read.\n"
         "\n"
         "Exit status: 0 when every file was read and the output written (with --check:\n"
         "is up to date), 1 when a file could not be read or the output not written\n"
         "(with --check: is out of date or missing), 2 for a usage error.\n";
}

}  // namespace vandrel::cli
