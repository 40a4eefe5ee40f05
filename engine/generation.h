// The generation run: from a list of source files and the run options to the bytes of the
// prototype file. The dialog's "&Prototype!" and the batch command both run this core.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/output_writer.h"
#include "engine/run_options.h"
#include "engine/run_table.h"
#include "engine/shared_header.h"
#include "engine/work_areas.h"
#include "platform/dos/path.h"
#include "platform/dos/whole_file.h"

namespace vandrel::engine {

class TemporaryFileNames;

// Choices beyond the dialog's, given by the batch command; the dialog keeps the defaults.
enum class Recognizer {
  Classic,    // the textual rules: ")" followed by "{" at brace depth 0
  Accurate,   // declarations a C compiler accepts for each definition
};
// What the output is: the header of prototypes, or the declarations as JSON Lines.
enum class OutputFormat { Header, JsonLines };

struct OutputChoices {
  Recognizer recognizer = Recognizer::Classic;
  OutputFormat format = OutputFormat::Header;
  StaticFilter statics = StaticFilter::Keep;
  bool locations = false;   // " /* FILE:LINE */" after each prototype (the accurate path knows lines)
  std::string guard;        // include guard name around the whole output; empty: none
  // What a header that other files include needs (the accurate path's):
  InlineFilter inlines = InlineFilter::Keep;   // whether inline definitions are written
  bool forwardDeclarations = false;   // "struct node;" at the top for every tag the declarations name
  bool localTypeWarnings = false;     // warn of the types a declaration uses that only its file defines
  bool variables = false;             // extern declarations of the file-scope variables, after the prototypes
  bool comments = false;              // the comment above each definition, above its declaration
};

// How the two passes of a source file meet.
enum class PassMode {
  TemporaryFile,  // pass 1 writes Proto%03d.$$$ in the current directory, pass 2 reads it
  InMemory,       // pass 1 writes a buffer that pass 2 reads: the same bytes, no file
};

// What a run tells its user. The dialog shows message boxes; the batch command writes to
// standard error. Texts come formatted, with their own trailing line feed where they have one.
class RunReporter {
 public:
  virtual ~RunReporter() = default;
  // "File %s already exists\nOverwrite it?": true to go on.
  virtual bool ConfirmOverwrite(const std::string& question) = 0;
  // "Unable to write to file %s": the run ends.
  virtual void OutputError(const std::string& message) = 0;
  // The same with why it failed (strerror, or "not a regular file").
  virtual void OutputErrorBecause(const std::string& message, const std::string& reason) {
    (void)reason;
    OutputError(message);
  }
  // "Unable to open %s\n" for a source or the temporary file: that file adds nothing.
  virtual void FileError(const std::string& message) = 0;
  // The same with why it failed (strerror, or "not a regular file").
  virtual void FileErrorBecause(const std::string& message, const std::string& reason) {
    (void)reason;
    FileError(message);
  }
  // "Unable to generate temporary filename": does not return.
  [[noreturn]] virtual void FatalError(const std::string& message) = 0;
  virtual void BusyChanged(bool busy) = 0;
  // "FILE:LINE: warning: TEXT" of the accurate path: a definition left out or written with a
  // doubt. The dialog never runs that path.
  virtual void Warning(const std::string& message) { (void)message; }
};

// How a long run shows that it is alive and is asked to stop, in plain values: told after each
// source is through both passes, on the thread that called the run.
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // done of total sources are through. false asks the run to stop: it then makes no output.
  virtual bool SourcesDone(std::size_t done, std::size_t total) = 0;
};

// Whether a source is a file the run must not read (the batch command's output): asked as
// each source is opened, with the opened file's device and inode, or with nullptr when it
// could not be opened.
using SourceGuard = std::function<bool(const std::string& entry, const dos::FileIdentity* identity)>;

struct RunRequest {
  std::string outputPath;               // as typed
  std::vector<std::string> sources;     // list entries, in list order, used as given
  RunOptions options;
  dos::PathStyle pathStyle = dos::PathStyle::Posix;
  PassMode passMode = PassMode::TemporaryFile;
  unsigned jobs = 1;                    // threads for the in-memory mode
  bool askBeforeOverwrite = true;       // the dialog asks; the batch command does not
  bool readsPipes = false;              // a pipe or FIFO source is read to its end, not refused
  FileBuffers fileBuffers;              // lent to the calling thread's passes; none: their own
  // The temporary names in use, kept from run to run by the dialog (chosen once per program
  // start); nullptr: the run chooses its own.
  TemporaryFileNames* temporaryNames = nullptr;
  OutputChoices choices;
  // Asked as each source is opened, by either recognizer: a source it names ends the run before
  // any message, warning or output, and GeneratedText names the first such source in list
  // order. Empty: every source is read.
  SourceGuard protectedSource;
  RunProgress* progress = nullptr;      // none: the run is not watched
};

struct RunResult {
  // false: the question was answered No, the output failed, or not one source of the list
  // could be read (the output is then left as it was)
  bool outputWritten = false;
  bool everySourceRead = true;   // false: some source or temporary file could not be opened
  bool stopped = false;          // the progress asked to stop: the output is as it was
  std::size_t prototypes = 0;    // the prototypes written
};

// The whole run, writing the output file (DOS text, CR LF) as the dialog does: the new text
// goes to a temporary file beside the output, made before any source is read, and replaces the
// old file at the end (in place where the directory takes no new file: platform/dos/
// file_replace.h). The temporary file is taken away on every way out, a fatal error included.
// A run of which no source could be read (each one reported) leaves the old output as it was:
// an output of CR LF alone would only take the place of a good one.
RunResult RunGeneration(const RunRequest& request, RunReporter& reporter);

struct GeneratedText {
  std::string text;
  bool everySourceRead = true;   // false: some source or temporary file could not be opened
  std::size_t sourcesRead = 0;   // the sources that gave no message
  std::size_t prototypes = 0;    // the prototypes in text
  bool stopped = false;          // RunRequest::progress asked to stop: no text was made
  // The list index of the first source that RunRequest::protectedSource named: the run
  // stopped, reported nothing and made no text.
  std::optional<std::size_t> protectedSource;
};

// The same, the text in memory of its own (see OutputText): what the batch command compares
// with its output file and writes.
// With existing (the output file as it stands), an output that holds the run's text already
// is only compared, never made: unchanged is then set and text is empty.
// With deliver, a new output is handed to it by parts as they are formatted (see
// FormatRunTable): delivered then tells whether it was stored, and text is empty.
// The texts of a run whose every source has an output of its own (vandrel-batch --split): the
// sources scanned as one run, then each one's records sorted, aligned and formatted on their
// own, texts[i] with the include guard guards[i] (empty: none). Texts are given only when every
// source was read; a protected source or a stop gives none.
struct GeneratedTexts {
  std::vector<OutputText> texts;
  // By entry, with existing outputs: 1 where the output held the text already (texts[i] was
  // then not made).
  std::vector<unsigned char> unchanged;
  bool everySourceRead = true;
  std::size_t sourcesRead = 0;
  std::optional<std::size_t> protectedSource;
  bool stopped = false;
};
// The output that an entry's text goes to, as it stands, for the text to be compared with as it
// is made (FormatRunTable's existing), or nullptr. Asked on the thread that makes the text (in
// memory: the one that scanned its source, as soon as it did, while others still read theirs),
// and used there alone until the text is made; thread: that thread's index among the run's
// (0 to jobs - 1), for scratch of its own.
using ExistingOutputOf = std::function<const ExistingOutput*(std::size_t entry, unsigned thread)>;
// Work of the caller's beside the scan of each entry, and a say on the run once the scan is
// done. In memory: step(entry, thread) on the thread that scans that entry, just before its
// source is opened (thread as for ExistingOutputOf), then, once every source is scanned,
// decide() on the calling thread before any message or warning of the sources is reported:
// false ends the run there (GeneratedTexts::stopped), nothing reported. The temporary-file
// passes report as they go: there every step, then decide, come before any source is opened.
struct EntrySteps {
  std::function<void(std::size_t entry, unsigned thread)> step;
  std::function<bool()> decide;
};
GeneratedTexts GenerateTextPerSource(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds,
                                     const std::vector<std::string>& guards,
                                     const ExistingOutputOf* existing = nullptr,
                                     const EntrySteps* steps = nullptr);

struct GeneratedOutput {
  OutputText text;
  bool everySourceRead = true;
  std::size_t sourcesRead = 0;
  std::size_t prototypes = 0;
  bool stopped = false;
  std::optional<std::size_t> protectedSource;
  bool unchanged = false;
  std::optional<bool> delivered;
};
GeneratedOutput GenerateOutput(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds,
                               const ExistingOutput* existing = nullptr, const OutputDelivery* deliver = nullptr);

// The text a run would write to its output file, line ends as LF (the DOS writer makes them
// CR LF), or with lineEnds CrLf the very bytes of the file. Sources that cannot be read are
// reported and add nothing.
GeneratedText GenerateText(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds = LineEnds::Lf);

}  // namespace vandrel::engine
