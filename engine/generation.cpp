// The generation run: every source through both passes (on worker threads in the in-memory
// mode, each file's records in the slot of its list entry), then the output made from the
// table block by block (see run_table.h).
#include "engine/generation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <cstring>
#include <unistd.h>

#include "engine/character_classes.h"
#include "engine/ordering.h"
#include "engine/output_writer.h"
#include "engine/parallel_work.h"
#include "engine/run_table.h"
#include "engine/source_passes.h"
#include "engine/temporary_file.h"
#include "engine/work_areas.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {
namespace {

// The in-memory mode: every source read whole and scanned on one of jobs threads, its records
// stored in the thread's arena in the slot of its list entry. Messages wait in their slots and
// are reported in list order once every file is done, so that a protected source can still
// end the run before any of them.
struct InMemoryScan {
  std::vector<std::vector<FileMessage>> messages;   // by list entry
  std::optional<std::size_t> protectedSource;
};

InMemoryScan ScanInMemory(const RunRequest& request, unsigned jobs, RunTable& table) {
  const std::vector<std::string>& sources = request.sources;
  InMemoryScan scan;
  scan.messages.resize(sources.size());
  std::atomic<std::size_t> firstProtected{sources.size()};
  const SourceGuard* guard = request.protectedSource ? &request.protectedSource : nullptr;
  std::vector<RecordArena*> arenas;
  for (unsigned t = 0; t < jobs; ++t) arenas.push_back(&table.NewArena());
  TaskCounter files(sources.size());
  RunOnThreads(jobs, [&](unsigned thread) {
    SourceFileProcessor processor = SourceFileProcessor::WithOwnBuffers();   // lent ones serve one thread
    RecordArena& arena = *arenas[thread];
    for (std::size_t i; files.Next(i);) {
      FileOutcome outcome = processor.ProcessInMemory(sources[i], guard);
      if (outcome.protectedSource) {
        // Files taken before this one are still finished: the first in list order is named.
        std::size_t seen = firstProtected.load();
        while (i < seen && !firstProtected.compare_exchange_weak(seen, i)) {}
        files.Stop();
        continue;
      }
      scan.messages[i] = std::move(outcome.messages);
      table.Store(i, outcome.records, dos::LowerCase(sources[i]), arena);
    }
  });
  if (firstProtected < sources.size()) scan.protectedSource = firstProtected.load();
  return scan;
}

void ReportMessages(const std::vector<FileMessage>& messages, RunReporter& reporter) {
  for (const FileMessage& message : messages) reporter.FileErrorBecause(message.text, FailureReason(message.error));
}

// The temporary-file mode, on the calling thread: each file's messages as it is done.
void ScanThroughTemporaryFiles(const RunRequest& request, RunReporter& reporter, RunTable& table, bool& allRead) {
  SourceFileProcessor processor(request.fileBuffers);
  TemporaryFileNames ownNames;
  TemporaryFileNames& names = request.temporaryNames != nullptr ? *request.temporaryNames : ownNames;
  RecordArena& arena = table.NewArena();
  for (std::size_t i = 0; i < request.sources.size(); ++i) {
    const std::string& source = request.sources[i];
    FileOutcome outcome = processor.ProcessThroughTemporaryFile(source, names, reporter);
    ReportMessages(outcome.messages, reporter);
    if (!outcome.messages.empty()) allRead = false;
    table.Store(i, outcome.records, dos::LowerCase(source), arena);
  }
}

// The run's records, gathered file by file in list order and put together once at the end:
// one table of the final size, instead of one that grows (and is moved again) file by file.
class JoinedTable {
 public:
  // Hands a file's outcome to the run: its messages to the reporter, its records to the table.
  // module: the file's index in the list.
  void Join(FileOutcome& outcome, std::size_t module, RunReporter& reporter, bool& allRead) {
    for (const FileMessage& message : outcome.messages) {
      reporter.FileErrorBecause(message.text, FailureReason(message.error));
    }
    for (const std::string& warning : outcome.warnings) reporter.Warning(warning);
    if (!outcome.messages.empty()) allRead = false;
    if (outcome.records.empty()) return;
    JoinConditions(outcome, static_cast<std::uint32_t>(module));
    count_ += outcome.records.size();
    files_.push_back(std::move(outcome.records));
  }

  std::vector<PrototypeRecord> TakeRecords() {
    if (files_.size() == 1) return std::move(files_.front());
    std::vector<PrototypeRecord> records;
    records.reserve(count_);
    for (std::vector<PrototypeRecord>& file : files_) {
      records.insert(records.end(), std::make_move_iterator(file.begin()), std::make_move_iterator(file.end()));
      std::vector<PrototypeRecord>().swap(file);   // its memory serves the next files' texts
    }
    return records;
  }

  // The conditions of all files, indexed by the records' condition ([0]: none).
  std::vector<std::string> TakeConditions() { return std::move(conditions_); }

 private:
  // The file's condition table goes behind the run's; its records' indices move with it.
  void JoinConditions(FileOutcome& outcome, std::uint32_t module) {
    const std::uint32_t offset = static_cast<std::uint32_t>(conditions_.size()) - 1;
    if (outcome.conditions.size() > 1) {
      conditions_.insert(conditions_.end(), std::make_move_iterator(outcome.conditions.begin() + 1),
                         std::make_move_iterator(outcome.conditions.end()));
    }
    for (PrototypeRecord& record : outcome.records) {
      if (record.condition != 0) record.condition += offset;
      record.module = module;
    }
  }

  std::vector<std::string> conditions_ = {std::string()};
  std::vector<std::vector<PrototypeRecord>> files_;
  std::size_t count_ = 0;
};

// Files done by the workers, waiting to be joined in list order.
class OutcomeQueue {
 public:
  explicit OutcomeQueue(std::size_t count) : outcomes_(count), done_(count, false) {}

  void Finish(std::size_t index, FileOutcome outcome, std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    if (failure && !failure_) failure_ = failure;
    done_[index] = true;
    ready_.notify_all();
  }

  // Waits for file index; rethrows a worker's exception.
  FileOutcome Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[index] || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    return std::move(outcomes_[index]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<FileOutcome> outcomes_;
  std::vector<bool> done_;
  std::exception_ptr failure_;
};

// The whole table needs every record's module path (the run table keeps it per entry instead).
FileOutcome WithModulePaths(FileOutcome outcome, const std::string& source) {
  const std::string modulePath = dos::LowerCase(source);
  for (PrototypeRecord& record : outcome.records) record.modulePath = modulePath;
  return outcome;
}

FileOutcome ProcessInMemory(SourceFileProcessor& processor, const std::string& source, Recognizer recognizer) {
  return WithModulePaths(
      recognizer == Recognizer::Accurate ? processor.ProcessAccurately(source) : processor.ProcessInMemory(source),
      source);
}

void CollectInParallel(const std::vector<std::string>& sources, unsigned jobs, Recognizer recognizer,
                       RunReporter& reporter, bool& allRead, JoinedTable& table) {
  OutcomeQueue queue(sources.size());
  std::atomic<std::size_t> nextFile{0};
  std::vector<std::jthread> workers;
  for (unsigned n = 0; n < jobs; ++n) {
    workers.emplace_back([&] {
      SourceFileProcessor processor = SourceFileProcessor::WithOwnBuffers();   // lent ones serve one thread
      for (std::size_t i; (i = nextFile++) < sources.size();) {
        try {
          queue.Finish(i, ProcessInMemory(processor, sources[i], recognizer), nullptr);
        } catch (...) {
          nextFile = sources.size();
          queue.Finish(i, {}, std::current_exception());
        }
      }
    });
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    FileOutcome outcome = queue.Take(i);
    table.Join(outcome, i, reporter, allRead);
  }
}

// The accurate path reads each source whole and has no temporary file, in either pass mode.
void CollectPrototypes(const RunRequest& request, RunReporter& reporter, bool& allRead, JoinedTable& table) {
  const std::vector<std::string>& sources = request.sources;
  const Recognizer recognizer = request.choices.recognizer;
  const bool inMemory = request.passMode == PassMode::InMemory || recognizer == Recognizer::Accurate;
  unsigned jobs = std::clamp<std::size_t>(request.jobs, 1, std::max<std::size_t>(sources.size(), 1));
  if (inMemory && jobs > 1) {
    CollectInParallel(sources, jobs, recognizer, reporter, allRead, table);
    return;
  }
  SourceFileProcessor processor(request.fileBuffers);
  TemporaryFileNames ownNames;
  TemporaryFileNames& names = request.temporaryNames != nullptr ? *request.temporaryNames : ownNames;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    FileOutcome outcome = inMemory ? ProcessInMemory(processor, sources[i], recognizer)
                                   : WithModulePaths(processor.ProcessThroughTemporaryFile(sources[i], names, reporter),
                                                     sources[i]);
    table.Join(outcome, i, reporter, allRead);
  }
}

// Whether the declaration in front of the name holds the word "static".
bool IsDeclaredStatic(const PrototypeRecord& record) {
  std::string_view head = std::string_view(record.text).substr(0, record.namePosition);
  for (std::size_t at = head.find("static"); at != std::string_view::npos; at = head.find("static", at + 1)) {
    auto isWordByte = [](char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; };
    bool starts = at == 0 || !isWordByte(head[at - 1]);
    bool ends = at + 6 == head.size() || !isWordByte(head[at + 6]);
    if (starts && ends) return true;
  }
  return false;
}

void FilterStatics(std::vector<PrototypeRecord>& records, StaticFilter filter) {
  if (filter == StaticFilter::Keep) return;
  const bool keepStatic = filter == StaticFilter::Only;
  std::erase_if(records, [&](const PrototypeRecord& record) { return IsDeclaredStatic(record) != keepStatic; });
}

// The accurate path and the output choices beside the classic text: the whole table joined,
// filtered, sorted and formatted at once.
std::string GenerateWholeTable(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds,
                               bool& everySourceRead) {
  JoinedTable table;
  CollectPrototypes(request, reporter, everySourceRead, table);
  std::vector<PrototypeRecord> records = table.TakeRecords();
  const std::vector<std::string> conditions = table.TakeConditions();
  FilterStatics(records, request.choices.statics);
  SortPrototypes(records, request.options.sort);
  // Aligned as the text is written: the same blanks as Align names inserts, without growing
  // every record's text.
  TextLayout layout{lineEnds, request.options.align ? AlignedNameColumn(records) : 0};
  layout.conditions = &conditions;
  if (request.choices.locations) layout.locationFiles = &request.sources;
  std::string text = FormatPrototypeFile(records, request.options.fullPath, request.pathStyle, layout);
  if (!request.choices.guard.empty()) text = WrapInIncludeGuard(text, request.choices.guard, lineEnds);
  return text;
}

std::string OutputFailureMessage(const std::string& path) { return "Unable to write to file " + path; }

}  // namespace

bool UsesRunTable(const RunRequest& request) {
  const OutputChoices& choices = request.choices;
  return choices.recognizer == Recognizer::Classic && choices.statics == StaticFilter::Keep && !choices.locations &&
         choices.guard.empty();
}

GeneratedText GenerateText(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds) {
  GeneratedOutput output = GenerateOutput(request, reporter, lineEnds);
  return GeneratedText{std::string(output.text.View()), output.everySourceRead, output.protectedSource};
}

GeneratedOutput GenerateOutput(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds,
                               const ExistingOutput* existing) {
  GeneratedOutput generated;
  if (!UsesRunTable(request)) {
    const std::string text = GenerateWholeTable(request, reporter, lineEnds, generated.everySourceRead);
    generated.text = OutputText(text.size());
    if (!text.empty()) std::memcpy(generated.text.Data(), text.data(), text.size());
    return generated;
  }
  const std::size_t sourceCount = request.sources.size();
  const unsigned jobs = static_cast<unsigned>(std::clamp<std::size_t>(request.jobs, 1, std::max<std::size_t>(sourceCount, 1)));
  RunTable table(sourceCount);   // its arenas go in one step when the text is made
  if (request.passMode == PassMode::InMemory) {
    InMemoryScan scan = ScanInMemory(request, jobs, table);
    if (scan.protectedSource) {
      generated.protectedSource = scan.protectedSource;
      return generated;
    }
    for (const std::vector<FileMessage>& messages : scan.messages) {
      ReportMessages(messages, reporter);
      if (!messages.empty()) generated.everySourceRead = false;
    }
  } else {
    ScanThroughTemporaryFiles(request, reporter, table, generated.everySourceRead);
  }
  generated.text = FormatRunTable(table, request.options, request.pathStyle, lineEnds,
                                  request.passMode == PassMode::InMemory ? jobs : 1, existing, &generated.unchanged);
  return generated;
}

RunResult RunGeneration(const RunRequest& request, RunReporter& reporter) {
  RunResult result;
  const std::string& path = request.outputPath;
  if (request.askBeforeOverwrite && ::access(path.c_str(), W_OK) == 0) {
    if (!reporter.ConfirmOverwrite("File " + path + " already exists\nOverwrite it?")) return result;
  }
  dos::TextWriter output;
  if (!output.Create(path.c_str(), dos::CreateMode::Truncate)) {   // before any source is read
    reporter.OutputError(OutputFailureMessage(path));
    return result;
  }
  reporter.BusyChanged(true);
  const GeneratedText generated = GenerateText(request, reporter);
  result.everySourceRead = generated.everySourceRead;
  output.Write(generated.text.data(), generated.text.size());
  reporter.BusyChanged(false);
  result.outputWritten = output.Close();
  if (!result.outputWritten) reporter.OutputError(OutputFailureMessage(path));
  return result;
}

}  // namespace vandrel::engine
