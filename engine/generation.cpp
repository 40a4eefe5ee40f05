// The generation run: every source through both passes (on worker threads in the in-memory
// mode, each file's records in the slot of its list entry), then the output made from the
// table block by block (see run_table.h).
#include "engine/generation.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "engine/character_classes.h"
#include "engine/ordering.h"
#include "engine/json_lines.h"
#include "engine/output_writer.h"
#include "engine/parallel_work.h"
#include "engine/run_table.h"
#include "engine/source_passes.h"
#include "engine/temporary_file.h"
#include "engine/work_areas.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {
namespace {

// What one file said in the in-memory mode: its messages and the accurate path's warnings.
struct EntryReport {
  std::size_t entry;
  std::vector<FileMessage> messages;
  std::vector<std::string> warnings;
};

// The in-memory mode: every source read whole and scanned on one of jobs threads, its records
// stored in the thread's arena in the slot of its list entry. Messages wait, kept by the
// thread that met them (few files have any), and are reported in list order once every file
// is done, so that a protected source can still end the run before any of them (or of the
// accurate path's warnings).
struct InMemoryScan {
  std::vector<EntryReport> reports;   // in list order
  std::optional<std::size_t> protectedSource;
  bool stopped = false;
};

// Called on a scan thread (thread: its index) with each entry's list index once its records
// are stored.
using EntryStored = std::function<void(std::size_t entry, unsigned thread)>;

// value becomes at most bound, whatever other threads store beside it.
void LowerTo(std::atomic<std::size_t>& value, std::size_t bound) {
  std::size_t seen = value.load();
  while (bound < seen && !value.compare_exchange_weak(seen, bound)) {}
}

// The passes of one scan thread, with buffers of their own (lent ones serve one thread only).
SourceFileProcessor ScanThreadProcessor(const RunRequest& request) {
  SourceFileProcessor processor = SourceFileProcessor::WithOwnBuffers();
  const OutputChoices& choices = request.choices;
  processor.ShapeHeader(HeaderShape{choices.inlines, choices.localTypeWarnings, choices.statics});
  processor.ScanFor(ScanExtras{choices.variables, choices.comments});
  if (request.readsPipes) processor.ReadPipesToTheirEnd();
  return processor;
}

InMemoryScan ScanInMemory(const RunRequest& request, unsigned jobs, RunTable& table, const EntryStored* stored,
                          const EntrySteps* steps) {
  const std::vector<std::string>& sources = request.sources;
  InMemoryScan scan;
  std::vector<std::vector<EntryReport>> reportsByThread(jobs);
  const bool accurate = request.choices.recognizer == Recognizer::Accurate;
  const StaticFilter statics = request.choices.statics;
  std::atomic<std::size_t> firstProtected{sources.size()};
  const SourceGuard* guard = request.protectedSource ? &request.protectedSource : nullptr;
  const std::vector<RecordArena*> arenas = table.NewArenas(jobs);
  TaskCounter files(sources.size());
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stopped{false};
  RunOnThreads(jobs, [&](unsigned thread) {
    SourceFileProcessor processor = ScanThreadProcessor(request);
    RecordArena& arena = *arenas[thread];
    std::vector<EntryReport>& reports = reportsByThread[thread];
    for (std::size_t i; files.Next(i);) {
      if (steps != nullptr) steps->step(i, thread);
      // A guarded header promises extern "C" to C++: no C++ keyword may name a parameter.
      FileOutcome outcome = accurate ? processor.ProcessAccurately(sources[i], !request.choices.guard.empty(), guard)
                                     : processor.ProcessInMemory(sources[i], guard);
      if (outcome.protectedSource) {
        // Files taken before this one are still finished: the first in list order is named.
        LowerTo(firstProtected, i);
        files.Stop();
        continue;
      }
      if (!outcome.messages.empty() || !outcome.warnings.empty()) {
        reports.push_back(EntryReport{i, std::move(outcome.messages), std::move(outcome.warnings)});
      }
      table.Store(i, outcome.records, sources[i], arena, statics, outcome.conditions);
      processor.Recycle(std::move(outcome.records));
      if (stored != nullptr) (*stored)(i, thread);
      // The progress is told on the caller's thread (thread 0) only.
      const std::size_t finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
      if (thread == 0 && request.progress != nullptr && !request.progress->SourcesDone(finished, sources.size())) {
        stopped = true;
        files.Stop();
      }
    }
  });
  scan.stopped = stopped;
  if (firstProtected < sources.size()) scan.protectedSource = firstProtected.load();
  // Each thread took its files in list order: merged, the reports stand in list order.
  for (std::vector<EntryReport>& reports : reportsByThread) {
    const auto middle = static_cast<std::ptrdiff_t>(scan.reports.size());
    std::move(reports.begin(), reports.end(), std::back_inserter(scan.reports));
    std::inplace_merge(scan.reports.begin(), scan.reports.begin() + middle, scan.reports.end(),
                       [](const EntryReport& a, const EntryReport& b) { return a.entry < b.entry; });
  }
  return scan;
}

void ReportMessages(const std::vector<FileMessage>& messages, RunReporter& reporter) {
  for (const FileMessage& message : messages) reporter.FileErrorBecause(message.text, FailureReason(message.error));
}

// A reporter that passes every call on to the caller's, with work of its own before a fatal
// error: that ends the program, and no destructor runs behind it.
class ForwardingReporter : public RunReporter {
 public:
  explicit ForwardingReporter(RunReporter& reporter) : reporter_(reporter) {}
  bool ConfirmOverwrite(const std::string& question) override { return reporter_.ConfirmOverwrite(question); }
  void OutputError(const std::string& message) override { reporter_.OutputError(message); }
  void OutputErrorBecause(const std::string& message, const std::string& reason) override {
    reporter_.OutputErrorBecause(message, reason);
  }
  void FileError(const std::string& message) override { reporter_.FileError(message); }
  void FileErrorBecause(const std::string& message, const std::string& reason) override {
    reporter_.FileErrorBecause(message, reason);
  }
  [[noreturn]] void FatalError(const std::string& message) override {
    BeforeFatalError();
    reporter_.FatalError(message);
    std::abort();   // the reporter's promise: never reached
  }
  void BusyChanged(bool busy) override { reporter_.BusyChanged(busy); }
  void Warning(const std::string& message) override { reporter_.Warning(message); }

 protected:
  virtual void BeforeFatalError() = 0;
  RunReporter& Caller() { return reporter_; }

 private:
  RunReporter& reporter_;
};

// The temporary-file mode's messages with a protected source to look for: held until every
// source is known to be none (the run then ends before any of them, as the in-memory run
// does), and shown in front of a fatal error.
class HeldMessages : public ForwardingReporter {
 public:
  explicit HeldMessages(RunReporter& reporter) : ForwardingReporter(reporter) {}
  void Hold(std::vector<FileMessage>&& messages) {
    for (FileMessage& message : messages) held_.push_back(std::move(message));
  }
  void Release() {
    ReportMessages(held_, Caller());
    held_.clear();
  }

 private:
  void BeforeFatalError() override { Release(); }

  std::vector<FileMessage> held_;
};

// The temporary-file mode, on the calling thread: each file's messages as it is done, or,
// with a protected source to look for, once every file is done (see HeldMessages).
std::optional<std::size_t> ScanThroughTemporaryFiles(const RunRequest& request, RunReporter& reporter,
                                                     RunTable& table, std::size_t& sourcesRead, bool& stopped,
                                                     const EntrySteps* steps) {
  if (steps != nullptr) {
    for (std::size_t i = 0; i < request.sources.size(); ++i) steps->step(i, 0);
    if (!steps->decide()) {
      stopped = true;
      return std::nullopt;
    }
  }
  SourceFileProcessor processor(request.fileBuffers);
  if (request.readsPipes) processor.ReadPipesToTheirEnd();
  TemporaryFileNames ownNames;
  TemporaryFileNames& names = request.temporaryNames != nullptr ? *request.temporaryNames : ownNames;
  RecordArena& arena = table.NewArena();
  const SourceGuard* guard = request.protectedSource ? &request.protectedSource : nullptr;
  HeldMessages held(reporter);
  RunReporter& passes = guard != nullptr ? held : reporter;
  for (std::size_t i = 0; i < request.sources.size(); ++i) {
    const std::string& source = request.sources[i];
    FileOutcome outcome = processor.ProcessThroughTemporaryFile(source, names, passes, guard);
    if (outcome.protectedSource) return i;
    if (outcome.messages.empty()) ++sourcesRead;
    if (guard != nullptr) held.Hold(std::move(outcome.messages));
    else ReportMessages(outcome.messages, reporter);
    table.Store(i, outcome.records, source, arena, request.choices.statics);
    processor.Recycle(std::move(outcome.records));
    if (request.progress != nullptr && !request.progress->SourcesDone(i + 1, request.sources.size())) {
      stopped = true;
      break;
    }
  }
  held.Release();
  return std::nullopt;
}

std::string OutputFailureMessage(const std::string& path) { return "Unable to write to file " + path; }

// The caller's reporter, through which a run that ends the program on the way first takes the
// pending output's temporary file away. An exception unwinding through the run leaves that to
// the replacement.
class AbandoningReporter : public ForwardingReporter {
 public:
  AbandoningReporter(RunReporter& reporter, dos::FileReplacement& output) : ForwardingReporter(reporter), output_(output) {}

 private:
  void BeforeFatalError() override { output_.Abandon(); }

  dos::FileReplacement& output_;
};

}  // namespace

GeneratedText GenerateText(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds) {
  GeneratedOutput output = GenerateOutput(request, reporter, lineEnds);
  return GeneratedText{std::string(output.text.View()), output.everySourceRead, output.sourcesRead,
                       output.prototypes, output.stopped, output.protectedSource};
}

namespace {

// The scan of a whole run into table, either pass mode, its messages told to reporter; fills
// what the run found of the sources in generated (GeneratedOutput or GeneratedTexts).
// stored: told of each entry as it is stored, in memory (nullptr: none); steps: see EntrySteps.
template <class Generated>
void ScanRun(const RunRequest& request, RunReporter& reporter, unsigned jobs, bool inMemory, RunTable& table,
             Generated& generated, const EntryStored* stored = nullptr, const EntrySteps* steps = nullptr) {
  const std::size_t sourceCount = request.sources.size();
  if (inMemory) {
    InMemoryScan scan = ScanInMemory(request, jobs, table, stored, steps);
    if (scan.protectedSource) {
      generated.protectedSource = scan.protectedSource;
      return;
    }
    if (scan.stopped || (steps != nullptr && !steps->decide())) {   // what the files said is of no more use
      generated.stopped = true;
      return;
    }
    generated.sourcesRead = sourceCount;
    for (const EntryReport& report : scan.reports) {
      ReportMessages(report.messages, reporter);
      if (!report.messages.empty()) --generated.sourcesRead;
      for (const std::string& warning : report.warnings) reporter.Warning(warning);
    }
  } else {
    generated.protectedSource =
        ScanThroughTemporaryFiles(request, reporter, table, generated.sourcesRead, generated.stopped, steps);
    if (generated.protectedSource) return;
  }
  generated.everySourceRead = generated.sourcesRead == sourceCount;
}

unsigned RunJobs(const RunRequest& request) {
  return static_cast<unsigned>(std::clamp<std::size_t>(request.jobs, 1, std::max<std::size_t>(request.sources.size(), 1)));
}

// How the run's table is formatted, on one thread, wrapped in guard (empty: none).
TableFormat TableFormatOf(const RunRequest& request, LineEnds lineEnds, const std::string& guard) {
  TableFormat format;
  format.options = request.options;
  format.pathStyle = request.pathStyle;
  format.lineEnds = lineEnds;
  format.extras.guard = guard;
  format.extras.forwardDeclarations = request.choices.forwardDeclarations;
  if (request.choices.locations) format.extras.locationFiles = &request.sources;
  return format;
}

// The accurate path reads each source whole and has no temporary file, in either pass mode.
bool ScansInMemory(const RunRequest& request) {
  return request.passMode == PassMode::InMemory || request.choices.recognizer == Recognizer::Accurate;
}

}  // namespace

GeneratedOutput GenerateOutput(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds,
                               const ExistingOutput* existing, const OutputDelivery* deliver) {
  GeneratedOutput generated;
  const unsigned jobs = RunJobs(request);
  const bool inMemory = ScansInMemory(request);
  RunTable table(request.sources.size());   // its arenas go in one step when the text is made
  ScanRun(request, reporter, jobs, inMemory, table, generated);
  if (generated.protectedSource || generated.stopped) return generated;
  for (const EntryRecords& entry : table.Entries()) generated.prototypes += entry.count;
  if (request.choices.format == OutputFormat::JsonLines) {   // made whole, compared and written by the caller
    const std::string lines = FormatRunTableAsJsonLines(table, request.options.sort, request.sources);
    generated.text = OutputText(lines.size());
    if (!lines.empty()) std::memcpy(generated.text.Data(), lines.data(), lines.size());
    return generated;
  }
  TableFormat format = TableFormatOf(request, lineEnds, request.choices.guard);
  format.jobs = inMemory ? jobs : 1;
  format.existing = existing;
  format.deliver = deliver;
  FormattedTable formatted = FormatRunTable(table, format);
  generated.text = std::move(formatted.text);
  generated.unchanged = formatted.unchanged;
  generated.delivered = formatted.delivered;
  return generated;
}

GeneratedTexts GenerateTextPerSource(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds,
                                     const std::vector<std::string>& guards, const ExistingOutputOf* existing,
                                     const EntrySteps* steps) {
  GeneratedTexts generated;
  const unsigned jobs = RunJobs(request);
  const bool inMemory = ScansInMemory(request);
  RunTable table(request.sources.size());
  generated.texts.resize(request.sources.size());
  generated.unchanged.resize(request.sources.size(), 0);
  // Each entry is formatted on its own, from its records alone.
  const EntryStored format = [&](std::size_t i, unsigned thread) {
    TableFormat entryFormat = TableFormatOf(request, lineEnds, guards[i]);
    if (existing != nullptr) entryFormat.existing = (*existing)(i, thread);
    FormattedTable formatted = FormatRunTable(table.EntryAlone(i), entryFormat);
    generated.texts[i] = std::move(formatted.text);
    generated.unchanged[i] = formatted.unchanged ? 1 : 0;
  };
  // In memory each entry is formatted on the thread that scanned it, while its records are at
  // hand; the temporary-file passes format them once all are stored.
  ScanRun(request, reporter, jobs, inMemory, table, generated, inMemory ? &format : nullptr, steps);
  if (generated.protectedSource || generated.stopped || !generated.everySourceRead) {
    generated.texts.clear();
    generated.unchanged.clear();
    return generated;
  }
  if (!inMemory) {
    for (std::size_t i = 0; i < request.sources.size(); ++i) format(i, 0);
  }
  return generated;
}

RunResult RunGeneration(const RunRequest& request, RunReporter& reporter) {
  RunResult result;
  const std::string& path = request.outputPath;
  if (request.askBeforeOverwrite && ::access(path.c_str(), W_OK) == 0) {
    if (!reporter.ConfirmOverwrite("File " + path + " already exists\nOverwrite it?")) return result;
  }
  // Made before any source is read, so that an output that may not be written is reported
  // first; the new text replaces the old file at the end, whole or not at all.
  dos::FileReplacement output;
  if (!output.Begin(path)) {
    reporter.OutputErrorBecause(OutputFailureMessage(path), FailureReason(errno));
    return result;
  }
  AbandoningReporter guarded(reporter, output);
  reporter.BusyChanged(true);
  // The very bytes of the DOS text file: every LF as CR LF.
  const GeneratedText generated = GenerateText(request, guarded, LineEnds::CrLf);
  result.everySourceRead = generated.everySourceRead;
  result.stopped = generated.stopped;
  if (generated.stopped || (!request.sources.empty() && generated.sourcesRead == 0)) {
    output.Abandon();   // stopped, or every source was reported: the old output stays
    reporter.BusyChanged(false);
    return result;
  }
  result.prototypes = generated.prototypes;
  reporter.BusyChanged(false);
  result.outputWritten = output.Finish(generated.text);
  if (!result.outputWritten) reporter.OutputErrorBecause(OutputFailureMessage(path), FailureReason(errno));
  return result;
}

}  // namespace vandrel::engine
