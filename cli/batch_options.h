// The command line of vandrel-batch: a pure parser from the argument vector to the options of
// one run, or to the one-line reason of a usage error. Nothing here touches a file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/generation.h"
#include "platform/dos/argument_file.h"

namespace vandrel::cli {

inline constexpr const char* kProgramName = "vandrel-batch";
inline constexpr const char* kHelpHint = "Try 'vandrel-batch --help' for more information.";
inline constexpr const char* kStandardOutput = "-";  // as the output path: write to stdout
inline constexpr const char* kStandardInput = "-";   // as the file list (--files-from): read stdin

enum class BatchAction {
  Run,          // generate the prototypes
  ShowHelp,     // -h, --help
  ShowVersion,  // --version
  ListFilesets, // --list-filesets
};

// What the command line said. Options left unset take their defaults when the run is built,
// so that a later source of values (a saved fileset) can fill what the command line left open.
struct BatchOptions {
  BatchAction action = BatchAction::Run;
  std::optional<std::string> output;          // "-": standard output (WritesToStandardOutput)
  std::optional<engine::SortMode> sort;
  std::optional<bool> align;
  std::optional<bool> fullPath;
  std::optional<unsigned> jobs;               // >= 1 when set
  bool temporaryFile = false;                 // --temp-file
  std::optional<std::string> fileset;         // -f: files, output and options from this fileset
  std::optional<std::string> settingsPath;    // --settings: instead of the dialog's file
  bool check = false;                         // --check: compare with the output, write nothing
  std::optional<std::string> depfile;         // --depfile: the make rule of the output
  std::optional<engine::OutputFormat> format;   // --format=header|json
  std::optional<std::string> splitDirectory;  // --split: one output a source, in this directory
  std::optional<std::string> splitSuffix;     // --split-suffix; unset: ".h"
  std::optional<std::string> ruleTarget;      // --rule-target: that rule's target instead of the output
  bool lfLineEnds = false;                    // --lf: LF instead of CR LF in the output
  std::vector<std::string> files;             // operands and --files-from lines, in order, as given
  bool recursive = false;                     // -r: a directory among the files stands for its sources
  std::vector<std::string> excludes;          // --exclude, in order
  std::optional<std::vector<std::string>> extensions;   // --ext; unset: ".c"
  // The recognition path and the shape of the header (--accurate and the options beside it).
  std::optional<engine::Recognizer> recognizer;   // --accurate, --classic (default)
  bool strict = false;                        // --strict: a warning makes the exit status 1
  std::vector<std::string> silencedWarnings;  // --no-warn=NAME,...: names of engine::kWarningNames
  std::optional<engine::StaticFilter> statics;    // --static=keep|omit|only
  std::optional<std::string> guard;           // --guard[=NAME]; empty: named after the output
  bool locations = false;                     // --locations (needs --accurate)
  std::optional<engine::InlineFilter> inlines;    // --inline=keep|omit (needs --accurate)
  bool variables = false;                     // --variables: extern declarations of the variables
  bool comments = false;                      // --comments: each definition's comment above it
  // --header: a header other files include. The parser fills what it implies and the command
  // line left unset (the accurate path, --guard, --static=omit, --lf, --inline=omit); the run
  // adds the forward declarations and the local-type warnings.
  bool header = false;
};

// Exactly one of the two is set.
struct ParsedArguments {
  std::optional<BatchOptions> options;
  std::string usageError;                     // one line, without the program name
};

// What reading an argument file gave (dos::ReadArgumentFile reads them from the file system).
using dos::ArgumentFileContents;
using ArgumentFileReader = std::function<ArgumentFileContents(const std::string& path)>;

// arguments: argv[1] to argv[argc - 1], parsed by getopt_long as GNU tools parse theirs (-oPATH,
// -o PATH, --output=PATH, --output PATH, an unambiguous abbreviation such as --out, options
// after operands). Options are taken in order and the last of a kind wins; "--" ends them;
// "-h"/"--help" and "--version" act where they stand. First, every operand "@FILE" before "--"
// stands for the lines of FILE (LF or CR LF; empty lines skipped), each one argument taken as it
// is: a line that begins with "@" is not read as a file again, and an option's value is never
// read as one. Without a reader, no argument file can be read. "--files-from=FILE" puts the
// lines of FILE (read by readFileList, which takes "-" as standard input; the same line rules)
// in its place among the operands, each a file name however it begins. Uses getopt_long's
// global state: one call at a time.
ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments,
                                    const ArgumentFileReader& readArgumentFile = nullptr,
                                    const ArgumentFileReader& readFileList = nullptr);

// The usage error of an option that only the accurate path has (--locations, --strict, --inline) without
// --accurate; empty when there is none.
std::string AccurateOnlyOptionsError(const BatchOptions& options);

// True when the run writes to standard output: -o -, or no -o and no fileset to name an output.
bool WritesToStandardOutput(const BatchOptions& options);

// The text of --help, ending in a line feed.
std::string BatchUsageText();

}  // namespace vandrel::cli
