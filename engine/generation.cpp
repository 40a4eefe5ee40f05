// The generation run: every source in list order through both passes (on worker threads in the
// in-memory mode, the records joined in list order), then sorting, aligning and the output.
#include "engine/generation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "engine/character_classes.h"
#include "engine/ordering.h"
#include "engine/output_writer.h"
#include "engine/source_passes.h"
#include "engine/temporary_file.h"
#include "engine/work_areas.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {
namespace {

// The run's records, gathered file by file in list order and put together once at the end:
// one table of the final size, instead of one that grows (and is moved again) file by file.
class RunTable {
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

FileOutcome ProcessInMemory(SourceFileProcessor& processor, const std::string& source, Recognizer recognizer) {
  return recognizer == Recognizer::Accurate ? processor.ProcessAccurately(source) : processor.ProcessInMemory(source);
}

void CollectInParallel(const std::vector<std::string>& sources, unsigned jobs, Recognizer recognizer,
                       RunReporter& reporter, bool& allRead, RunTable& table) {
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
void CollectPrototypes(const RunRequest& request, RunReporter& reporter, bool& allRead, RunTable& table) {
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
                                   : processor.ProcessThroughTemporaryFile(sources[i], names, reporter);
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

std::string OutputFailureMessage(const std::string& path) { return "Unable to write to file " + path; }

}  // namespace

GeneratedText GenerateText(const RunRequest& request, RunReporter& reporter, LineEnds lineEnds) {
  GeneratedText generated;
  RunTable table;
  CollectPrototypes(request, reporter, generated.everySourceRead, table);
  std::vector<PrototypeRecord> records = table.TakeRecords();
  const std::vector<std::string> conditions = table.TakeConditions();
  FilterStatics(records, request.choices.statics);
  SortPrototypes(records, request.options.sort);
  // Aligned as the text is written: the same blanks as Align names inserts, without growing
  // every record's text.
  TextLayout layout{lineEnds, request.options.align ? AlignedNameColumn(records) : 0};
  layout.conditions = &conditions;
  if (request.choices.locations) layout.locationFiles = &request.sources;
  generated.text = FormatPrototypeFile(records, request.options.fullPath, request.pathStyle, layout);
  if (!request.choices.guard.empty()) {
    generated.text = WrapInIncludeGuard(generated.text, request.choices.guard, lineEnds);
  }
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
