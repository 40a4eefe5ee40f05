// Runs vandrel-batch: builds the generation request from the options, refuses an output that
// would destroy a source, runs the engine core and maps the outcome to the exit code.
#include "cli/batch_run.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/batch_fileset.h"
#include "engine/work_areas.h"
#include "platform/win/winapi.h"

#ifndef VANDREL_VERSION
#error "VANDREL_VERSION must be defined by the build"
#endif

namespace vandrel::cli {
namespace {

// Shows one message on standard error, "vandrel-batch: " in front (the console back end).
void ShowMessage(const std::string& text) { MessageBox(nullptr, text.c_str(), nullptr, MB_OK); }

int ReportUsageError(const std::string& reason) {
  ShowMessage(reason);
  std::fprintf(stderr, "%s\n", kHelpHint);
  return kExitUsage;
}

// Messages from the engine go straight to standard error; the scan threads may report at once.
class BatchReporter : public engine::RunReporter {
 public:
  bool ConfirmOverwrite(const std::string&) override { return true; }  // never asked
  void OutputError(const std::string& message) override { Show(message); }
  void FileError(const std::string& message) override { Show(message); }
  [[noreturn]] void FatalError(const std::string& message) override {
    std::lock_guard lock(mutex_);
    FatalAppExit(0, message.c_str());
  }
  void BusyChanged(bool) override {}

 private:
  void Show(const std::string& message) {
    std::lock_guard lock(mutex_);
    ShowMessage(message);
  }
  std::mutex mutex_;
};

// What a path names: the file itself when it exists, else the place where it would be.
class NamedFile {
 public:
  explicit NamedFile(const std::string& path) : path_(path) {
    exists_ = stat(path.c_str(), &stat_) == 0;
  }

  // An existing file and a missing one are never the same: a path resolves the same way for
  // both, so equal paths would have found the same file.
  bool operator==(const NamedFile& other) const {
    if (exists_ != other.exists_) return false;
    if (exists_) return stat_.st_dev == other.stat_.st_dev && stat_.st_ino == other.stat_.st_ino;
    return NormalisedPath(path_) == NormalisedPath(other.path_);
  }

 private:
  static std::string NormalisedPath(const std::string& path);

  std::string path_;
  struct stat stat_ {};
  bool exists_ = false;
};

std::string NamedFile::NormalisedPath(const std::string& path) {
  // Made absolute first: weakly_canonical leaves a relative path relative when no part of it
  // exists, so "x.c" and "./x.c" would differ.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The LF text of a run as the DOS writer puts it in a file: each LF becomes CR LF.
std::string WithDosLineEnds(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

bool WriteAll(std::FILE* stream, const std::string& bytes) {
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

int RunToStandardOutput(const engine::RunRequest& request, BatchReporter& reporter) {
  bool everySourceRead = true;
  std::string text = engine::GenerateText(request, reporter, &everySourceRead);
  if (!WriteAll(stdout, WithDosLineEnds(text))) {
    reporter.OutputError(FormatText("Unable to write to file %s", kStandardOutput));
    return kExitFailure;
  }
  return everySourceRead ? kExitSuccess : kExitFailure;
}

int RunToFile(const engine::RunRequest& request, BatchReporter& reporter) {
  engine::RunResult result = engine::RunGeneration(request, reporter);
  return result.outputWritten && result.everySourceRead ? kExitSuccess : kExitFailure;
}

int PrintText(const std::string& text) {
  if (WriteAll(stdout, text)) return kExitSuccess;
  ShowMessage(FormatText("Unable to write to file %s", kStandardOutput));
  return kExitFailure;
}

// What the dialog's start-up does for the engine: the directive table and the two file buffers
// (the engine uses them on the calling thread only; scan threads have their own).
void PrepareEngine() {
  static char firstBuffer[engine::kFileBufferSize];
  static char secondBuffer[engine::kFileBufferSize];
  engine::FillDirectiveTable();
  engine::LendFileBuffers(firstBuffer, secondBuffer);
}

int Run(const engine::RunRequest& request) {
  if (const std::string* source = SourceNamedByOutput(request)) {
    return ReportUsageError("the output '" + request.outputPath + "' is the source file '" +
                            *source + "': it would be overwritten before it is read");
  }
  PrepareEngine();
  BatchReporter reporter;
  if (request.outputPath == kStandardOutput) return RunToStandardOutput(request, reporter);
  return RunToFile(request, reporter);
}

int RunFileset(const BatchOptions& options) {
  SettingsChoice settings = ChooseSettingsFile(options);
  if (!settings.path) return ReportUsageError(settings.usageError);
  FilesetLookup lookup = LookUpFileset(*settings.path, *options.fileset);
  if (!lookup.record) return ReportUsageError(lookup.usageError);
  engine::RunRequest request = BuildRunRequest(options, &*lookup.record);
  // The dialog keeps "&Prototype!" disabled for such an output.
  if (!HasFileNamePart(request.outputPath)) {
    std::string whose = options.output ? "" : " of the fileset '" + lookup.record->name + "'";
    return ReportUsageError("the output '" + request.outputPath + "'" + whose + " has no file name");
  }
  return Run(request);
}

int ListFilesets(const BatchOptions& options) {
  SettingsChoice settings = ChooseSettingsFile(options);
  if (!settings.path) return ReportUsageError(settings.usageError);
  std::string text;
  for (const std::string& name : filesets::ListFilesetNames(*settings.path)) text += name + "\n";
  return PrintText(text);
}

}  // namespace

unsigned DefaultJobCount() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

engine::RunRequest BuildRunRequest(const BatchOptions& options,
                                   const filesets::FilesetRecord* fileset) {
  filesets::FilesetRecord defaults;  // the dialog's start state: unsorted, Align on, FullPath off
  const filesets::FilesetRecord& base = fileset != nullptr ? *fileset : defaults;
  engine::RunRequest request;
  request.outputPath = options.output.value_or(base.output);
  // A fileset's output names a file, as it does in the dialog: "-" there is not standard output.
  if (!options.output && request.outputPath == kStandardOutput) request.outputPath = "./-";
  request.sources = fileset != nullptr ? fileset->files : options.files;
  request.options.sort = options.sort.value_or(base.sort);
  request.options.align = options.align.value_or(base.align);
  request.options.fullPath = options.fullPath.value_or(base.fullPath);
  request.pathStyle = dos::PathStyle::Posix;
  request.askBeforeOverwrite = false;
  if (options.temporaryFile) {
    request.passMode = engine::PassMode::TemporaryFile;
    request.jobs = 1;
  } else {
    request.passMode = engine::PassMode::InMemory;
    // More threads than files would only wait.
    std::size_t files = std::max<std::size_t>(1, request.sources.size());
    request.jobs = static_cast<unsigned>(std::min<std::size_t>(options.jobs.value_or(DefaultJobCount()), files));
  }
  return request;
}

bool NameSameFile(const std::string& first, const std::string& second) {
  return NamedFile(first) == NamedFile(second);
}

const std::string* SourceNamedByOutput(const engine::RunRequest& request) {
  if (request.outputPath == kStandardOutput) return nullptr;
  NamedFile output(request.outputPath);
  for (const std::string& source : request.sources) {
    if (NamedFile(source) == output) return &source;
  }
  return nullptr;
}

int RunBatchCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseBatchArguments(arguments);
  if (!parsed.options) return ReportUsageError(parsed.usageError);
  const BatchOptions& options = *parsed.options;
  switch (options.action) {
    case BatchAction::ShowHelp: return PrintText(BatchUsageText());
    case BatchAction::ShowVersion: return PrintText(std::string(kProgramName) + " " + VANDREL_VERSION + "\n");
    case BatchAction::ListFilesets: return ListFilesets(options);
    case BatchAction::Run: break;
  }
  if (options.fileset) return RunFileset(options);
  return Run(BuildRunRequest(options));
}

}  // namespace vandrel::cli
