// Runs vandrel-batch: builds the generation request from the options, refuses an output that
// would destroy a source, runs the engine core, writes or checks the output (and the dependency
// file) and maps the outcome to the exit code.
#include "cli/batch_run.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <new>
#include <thread>
#include <unordered_map>

#include "cli/batch_fileset.h"
#include "cli/dependency_file.h"
#include "cli/output_file.h"
#include "engine/output_writer.h"
#include "engine/parallel_work.h"
#include "engine/source_passes.h"
#include "engine/work_areas.h"
#include "filesets/file_replace.h"
#include "platform/dos/argument_file.h"
#include "platform/dos/named_file.h"
#include "platform/dos/source_tree.h"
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

// A message about a file, its own line feed dropped and the system's reason appended, as GNU
// tools write theirs: "Unable to open x.c: No such file or directory".
std::string WithReason(std::string message, const std::string& reason) {
  if (!message.empty() && message.back() == '\n') message.pop_back();
  return message + ": " + reason;
}

// Messages from the engine go straight to standard error; the scan threads may report at once.
// A warning whose name (the bracketed end of its text) --no-warn gave is neither shown nor
// counted.
class BatchReporter : public engine::RunReporter {
 public:
  explicit BatchReporter(const std::vector<std::string>& silenced) : silenced_(silenced) {}
  bool ConfirmOverwrite(const std::string&) override { return true; }  // never asked
  void OutputError(const std::string& message) override { Show(message); }
  void FileError(const std::string& message) override {
    Show(message);
    ++fileErrors_;
  }
  void FileErrorBecause(const std::string& message, const std::string& reason) override {
    Show(WithReason(message, reason));
    ++fileErrors_;
  }
  [[noreturn]] void FatalError(const std::string& message) override {
    std::lock_guard lock(mutex_);
    FatalAppExit(0, message.c_str());
  }
  void BusyChanged(bool) override {}
  void Warning(const std::string& message) override {
    if (IsSilenced(message)) return;
    Show(message);
    std::lock_guard lock(mutex_);
    ++warnings_;
  }
  // Whether the run has failed for a source so far: one could not be read (or its temporary
  // file not opened), or, with strict, a definition was warned about.
  bool SourceFailed(bool strict) const { return fileErrors_ > 0 || (strict && warnings_ > 0); }

 private:
  void Show(const std::string& message) {
    std::lock_guard lock(mutex_);
    ShowMessage(message);
  }
  bool IsSilenced(std::string_view message) const {
    if (silenced_.empty() || message.empty() || message.back() != ']') return false;
    const std::size_t open = message.rfind('[');
    if (open == std::string_view::npos) return false;
    const std::string_view name = message.substr(open + 1, message.size() - open - 2);
    return std::find(silenced_.begin(), silenced_.end(), name) != silenced_.end();
  }

  const std::vector<std::string>& silenced_;
  std::mutex mutex_;
  std::atomic<std::size_t> fileErrors_ = 0;
  std::atomic<std::size_t> warnings_ = 0;
};

// error: the errno of the failure (0: not a regular file).
std::string UnableToWrite(const std::string& path, int error) {
  return WithReason(FormatText("Unable to write to file %s", path.c_str()), engine::FailureReason(error));
}

int PrintText(const std::string& text) {
  if (WriteToStream(stdout, text)) return kExitSuccess;
  ShowMessage(UnableToWrite(kStandardOutput, errno));
  return kExitFailure;
}

// What a run writes beside the engine's request, and the settings file it read (-f).
struct BatchOutputs {
  bool check = false;
  bool strict = false;   // a warning of the accurate path fails the run
  std::vector<std::string> silencedWarnings;   // --no-warn: neither shown nor counted
  bool lfLineEnds = false;
  std::optional<std::string> depfile;
  std::optional<std::string> ruleTarget;   // --rule-target: the dependency file's target
  std::optional<std::string> settingsPath;
  std::vector<std::string> walkedDirectories;   // -r: a file added to one of them changes the output
  std::optional<std::string> splitDirectory;    // --split: one output a source, in this directory
  std::string splitSuffix = ".h";
  bool guardPerOutput = false;                  // --guard without a NAME: each output's own
};

BatchOutputs OutputsOf(const BatchOptions& options, const std::optional<std::string>& settingsPath) {
  BatchOutputs outputs;
  outputs.check = options.check;
  outputs.strict = options.strict;
  outputs.silencedWarnings = options.silencedWarnings;
  outputs.lfLineEnds = options.lfLineEnds;
  outputs.depfile = options.depfile;
  outputs.ruleTarget = options.ruleTarget;
  outputs.settingsPath = settingsPath;
  outputs.splitDirectory = options.splitDirectory;
  if (options.splitSuffix) outputs.splitSuffix = *options.splitSuffix;
  outputs.guardPerOutput = options.guard && options.guard->empty();
  return outputs;
}

// What the dependency file's rule makes: the output, or the file --rule-target names (a stamp
// that the build touches after each run, where the output keeps its time).
const std::string& RuleTarget(const engine::RunRequest& request, const BatchOutputs& outputs) {
  return outputs.ruleTarget ? *outputs.ruleTarget : request.outputPath;
}

// The files the output is made from, as the dependency file names them.
std::vector<std::string> Prerequisites(const engine::RunRequest& request, const BatchOutputs& outputs) {
  std::vector<std::string> files = request.sources;
  if (outputs.settingsPath) files.push_back(*outputs.settingsPath);
  files.insert(files.end(), outputs.walkedDirectories.begin(), outputs.walkedDirectories.end());
  return files;
}

std::string OutputIsSource(const std::string& output, const std::string& source) {
  return "the output '" + output + "' is the source file '" + source + "': it would be overwritten before it is read";
}

// The run compares the output with each source as it opens it, on its own thread, instead of
// looking at every source before the run; it stops at the first it finds. Standard output is
// no source's file.
void GuardOutput(engine::RunRequest& request) {
  if (request.outputPath == kStandardOutput) return;
  request.protectedSource = [output = dos::NamedFile(request.outputPath)](const std::string& source,
                                                                      const dos::FileIdentity* opened) {
    return output.IsOpenedFile(source, opened);
  };
}

// Why the output may not be written, or an empty text: it would destroy the settings file.
// The sources are the run's to look at, as it opens each (see GuardOutput).
std::string RefusedOutput(const engine::RunRequest& request, const BatchOutputs& outputs) {
  const std::string& output = request.outputPath;
  if (outputs.settingsPath && output != kStandardOutput && dos::NameSameFile(output, *outputs.settingsPath)) {
    return "the output '" + output + "' is the settings file: it would destroy the saved filesets";
  }
  return std::string();
}

// Why the dependency file may not be written, or an empty text: it would destroy a file of the
// run, or a path it must name cannot be written in it.
std::string RefusedDepfile(const engine::RunRequest& request, const BatchOutputs& outputs) {
  const std::string& depfile = *outputs.depfile;
  std::vector<std::string> named = Prerequisites(request, outputs);
  if (dos::NameSameFile(depfile, request.outputPath)) return "the dependency file '" + depfile + "' is the output file";
  for (const std::string& file : named) {
    if (dos::NameSameFile(depfile, file)) {
      return "the dependency file '" + depfile + "' is the file '" + file + "' that it names";
    }
  }
  named.insert(named.begin(), RuleTarget(request, outputs));
  for (const std::string& path : named) {
    std::string why = WhyDependencyFileCannotName(path);
    if (!why.empty()) return "--depfile: the path '" + path + "' cannot be named in a dependency file: " + why;
  }
  return std::string();
}

// Asked before any source is read, as the dialog's run asks by creating its output. Standard
// output needs no place in the file system.
bool MayWriteOutputs(const engine::RunRequest& request, const BatchOutputs& outputs) {
  const std::string* output = request.outputPath == kStandardOutput ? nullptr : &request.outputPath;
  for (const std::string* path : {output, outputs.depfile ? &*outputs.depfile : nullptr}) {
    if (path != nullptr && !OutputMayBeWritten(*path)) {
      ShowMessage(UnableToWrite(*path, errno));
      return false;
    }
  }
  return true;
}

// jobs: the run's, for the comparison of a large file with its bytes.
bool WriteFile(const std::string& path, std::string_view bytes, unsigned jobs) {
  if (WriteIfChanged(path, bytes, jobs) != WriteResult::Failed) return true;
  ShowMessage(UnableToWrite(path, errno));
  return false;
}

// --check: how the output differs from the bytes of the run (comparison: what the comparison
// found, errno telling why after Unreadable), or an empty text when it holds them.
std::string CheckMessage(const std::string& path, FileComparison comparison) {
  switch (comparison) {
    case FileComparison::Equal: return std::string();
    case FileComparison::Missing: return path + " does not exist";
    case FileComparison::Different: return path + " is out of date";
    case FileComparison::Unreadable: break;
  }
  return WithReason(FormatText("Unable to open %s\n", path.c_str()), engine::FailureReason(errno));
}

std::string CheckedFileMessage(const std::string& path, std::string_view bytes, unsigned jobs) {
  return CheckMessage(path, CompareWithFile(path, bytes, jobs));
}

bool CheckFile(const std::string& path, std::string_view bytes, unsigned jobs) {
  const std::string message = CheckedFileMessage(path, bytes, jobs);
  if (!message.empty()) ShowMessage(message);
  return message.empty();
}

bool DeliverOutput(const engine::RunRequest& request, const BatchOutputs& outputs, std::string_view bytes) {
  if (request.outputPath == kStandardOutput) {
    if (WriteToStream(stdout, bytes)) return true;
    ShowMessage(UnableToWrite(kStandardOutput, errno));
    return false;
  }
  if (outputs.check) return CheckFile(request.outputPath, bytes, request.jobs);
  return WriteFile(request.outputPath, bytes, request.jobs);
}

int Run(engine::RunRequest request, const BatchOutputs& outputs) {
  GuardOutput(request);
  std::string refusal = RefusedOutput(request, outputs);
  if (refusal.empty() && outputs.depfile) refusal = RefusedDepfile(request, outputs);
  if (!refusal.empty()) return ReportUsageError(refusal);
  if (!outputs.check) {
    // An output that is a source is refused even where it cannot be written (a read-only
    // source): the sources are looked at here, before the run, only in that case.
    if (request.protectedSource && !OutputMayBeWritten(request.outputPath)) {
      if (const std::string* source = SourceNamedByOutput(request)) {
        return ReportUsageError(OutputIsSource(request.outputPath, *source));
      }
    }
    if (!MayWriteOutputs(request, outputs)) return kExitFailure;
  }
  BatchReporter reporter(outputs.silencedWarnings);
  // The bytes as the DOS writer would put them in a file (CR LF), unless --lf asks for LF.
  const engine::LineEnds lineEnds = outputs.lfLineEnds ? engine::LineEnds::Lf : engine::LineEnds::CrLf;
  // An output that holds the run's text already is only compared, part by part as it is made.
  const std::unique_ptr<ExistingOutputFile> existing =
      request.outputPath == kStandardOutput ? nullptr : ExistingOutputFile::Open(request.outputPath);
  // A new output file is written part by part as it is formatted, never held whole. The sources
  // are all scanned by then: a run that failed for one declines (the text is made in memory
  // instead), and writes nothing below.
  int writeError = 0;
  const engine::OutputDelivery byParts = [&](std::size_t size, const std::function<bool(engine::OutputParts&)>& fill) {
    if (reporter.SourceFailed(outputs.strict)) return std::optional<bool>();
    std::optional<bool> stored = ReplaceByParts(request.outputPath, size, fill);
    if (stored && !*stored) writeError = errno;
    return stored;
  };
  const bool writesFile = request.outputPath != kStandardOutput && !outputs.check;
  const engine::GeneratedOutput generated =
      engine::GenerateOutput(request, reporter, lineEnds, existing.get(), writesFile ? &byParts : nullptr);
  if (generated.protectedSource) {
    return ReportUsageError(OutputIsSource(request.outputPath, request.sources[*generated.protectedSource]));
  }
  const std::string_view bytes = generated.text.View();
  // A run that failed for a source leaves its output and dependency file as they were (a
  // missing one is not made), so that a build that stops on the exit status finds the same
  // failure when it runs again instead of a header it believes. Standard output cannot be
  // taken back and is written; a check still says how the output differs.
  if (!generated.everySourceRead || reporter.SourceFailed(outputs.strict)) {
    if (request.outputPath == kStandardOutput || (outputs.check && !generated.unchanged)) {
      DeliverOutput(request, outputs, bytes);
    }
    return kExitFailure;
  }
  bool delivered = generated.unchanged;
  if (!delivered && generated.delivered) {
    delivered = *generated.delivered;
    if (!delivered) ShowMessage(UnableToWrite(request.outputPath, writeError));
  } else if (!delivered) {
    delivered = DeliverOutput(request, outputs, bytes);
  }
  if (delivered && outputs.depfile) {
    delivered = WriteFile(*outputs.depfile, DependencyRule(RuleTarget(request, outputs), Prerequisites(request, outputs)),
                          request.jobs);
  }
  return delivered ? kExitSuccess : kExitFailure;
}

// The output of each source under --split: prefix (DIR and a slash) and NAME plus the suffix,
// NAME the source's file name without ".c".
std::string SplitOutputPath(const std::string& prefix, std::string_view source, const std::string& suffix) {
  std::string_view name = source.substr(source.rfind('/') + 1);
  if (name.size() > 2 && name.substr(name.size() - 2) == ".c") name.remove_suffix(2);
  std::string path;
  path.reserve(prefix.size() + name.size() + suffix.size());
  return path.append(prefix).append(name).append(suffix);
}

// What the outputs' paths under --split start with: DIR and a slash.
std::string SplitPathPrefix(const std::string& directory) {
  return directory + (directory.back() == '/' ? "" : "/");
}

// --split: the first two sources that would write one output, or an empty text.
std::string SharedSplitOutput(const engine::RunRequest& request, const std::vector<std::string>& paths) {
  std::unordered_map<std::string_view, std::size_t> writers;
  writers.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto [first, added] = writers.emplace(paths[i], i);
    if (!added) {
      return "--split: the sources '" + request.sources[first->second] + "' and '" + request.sources[i] +
             "' would both write '" + paths[i] + "'";
    }
  }
  return std::string();
}

std::string DepfileNamesItself(const std::string& depfile) {
  return "the dependency file '" + depfile + "' is a file that it names";
}

// Why the dependency file of --split may not name the run's files (paths its outputs), looked
// at by their names alone, or an empty text.
std::string RefusedSplitDepfileNames(const engine::RunRequest& request, const BatchOutputs& outputs,
                                     const std::vector<std::string>& paths) {
  const std::string& depfile = *outputs.depfile;
  std::vector<const std::string*> named;
  for (const std::string& source : request.sources) named.push_back(&source);
  if (outputs.settingsPath) named.push_back(&*outputs.settingsPath);
  for (const std::string& path : paths) named.push_back(&path);
  for (const std::string& directory : outputs.walkedDirectories) named.push_back(&directory);
  if (outputs.ruleTarget) named.push_back(&*outputs.ruleTarget);
  for (const std::string* path : named) {
    if (*path == depfile) return DepfileNamesItself(depfile);
    std::string why = WhyDependencyFileCannotName(*path);
    if (!why.empty()) return "--depfile: the path '" + *path + "' cannot be named in a dependency file: " + why;
  }
  return std::string();
}

// Why the outputs of --split may not be written, or an empty text: two sources would write one
// output, an output is a file the run reads, or the dependency file cannot name a path. Every
// source and output is looked at here; a run that is guarded as it opens its sources asks this
// only once it knows there is a refusal to tell, for its exact text.
std::string RefusedSplit(const engine::RunRequest& request, const BatchOutputs& outputs,
                         const std::vector<std::string>& paths) {
  if (std::string shared = SharedSplitOutput(request, paths); !shared.empty()) return shared;
  std::vector<std::string> named = request.sources;
  if (outputs.settingsPath) named.push_back(*outputs.settingsPath);
  std::set<std::pair<dev_t, ino_t>> read;
  for (const std::string& file : named) {
    struct stat info {};
    if (stat(file.c_str(), &info) == 0) read.emplace(info.st_dev, info.st_ino);
  }
  for (const std::string& path : paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && read.count({info.st_dev, info.st_ino}) != 0) {
      return "--split: the output '" + path + "' is a file the run reads: it would be overwritten";
    }
  }
  if (!outputs.depfile) return std::string();
  const std::string& depfile = *outputs.depfile;
  struct stat info {};
  if (stat(depfile.c_str(), &info) == 0 && read.count({info.st_dev, info.st_ino}) != 0) {
    return DepfileNamesItself(depfile);
  }
  return RefusedSplitDepfileNames(request, outputs, paths);
}

// The dependency file of --split: each output made from its source (the settings file and the
// directories walked beside it), or one rule for --rule-target made from them all.
std::string SplitDependencyRules(const engine::RunRequest& request, const BatchOutputs& outputs,
                                 const std::vector<std::string>& paths) {
  std::vector<std::string> shared;
  if (outputs.settingsPath) shared.push_back(*outputs.settingsPath);
  shared.insert(shared.end(), outputs.walkedDirectories.begin(), outputs.walkedDirectories.end());
  if (outputs.ruleTarget) return DependencyRule(*outputs.ruleTarget, Prerequisites(request, outputs));
  std::vector<DependencyRuleParts> rules;
  rules.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::vector<std::string> prerequisites{request.sources[i]};
    prerequisites.insert(prerequisites.end(), shared.begin(), shared.end());
    rules.push_back({paths[i], std::move(prerequisites)});
  }
  return DependencyRules(rules);
}

// The outputs of --split: their paths, where in each its name in the directory they share starts,
// and what each was found to be before the run.
struct SplitOutputs {
  std::string prefix;   // what every path starts with: DIR and a slash
  std::vector<std::string> paths;
  std::vector<OutputLook> looks;
  std::vector<int> unwritable;   // the errno that OutputMayBeWritten gave, 0: may be written

  const char* Name(std::size_t i) const { return paths[i].c_str() + prefix.size(); }
};

// The directory that every output of --split lies in, as their paths name it.
std::string SplitDirectoryPart(const BatchOutputs& outputs) {
  return dos::DirectoryOf(SplitPathPrefix(*outputs.splitDirectory) + "x");
}

std::optional<dos::FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return dos::FileIdentity{info.st_dev, info.st_ino};
}

bool SameIdentity(const OutputLook& look, const dos::FileIdentity& identity) {
  return look.error == 0 && look.device == identity.device && look.inode == identity.inode;
}

// Whether a refusal of the outputs may stand on what their names and the outputs' looks tell,
// without a look at the sources: an output or the dependency file that is the settings file,
// or a path the dependency file cannot name. The sources that are an output are found from
// what the run opened.
bool SplitLooksRefused(const engine::RunRequest& request, const BatchOutputs& outputs, const SplitOutputs& split) {
  std::optional<dos::FileIdentity> settings;
  if (outputs.settingsPath) settings = IdentityOf(*outputs.settingsPath);
  if (settings) {
    for (const OutputLook& look : split.looks) {
      if (SameIdentity(look, *settings)) return true;
    }
  }
  if (!outputs.depfile) return false;
  if (settings && IdentityOf(*outputs.depfile) == settings) return true;
  return !RefusedSplitDepfileNames(request, outputs, split.paths).empty();
}

// The files that a source may not be, sorted: the outputs and the dependency file that exist.
using Identities = std::vector<std::pair<dev_t, ino_t>>;
Identities WrittenIdentities(const BatchOutputs& outputs, const SplitOutputs& split) {
  Identities written;
  for (const OutputLook& look : split.looks) {
    if (look.error == 0) written.emplace_back(look.device, look.inode);
  }
  if (outputs.depfile) {
    if (std::optional<dos::FileIdentity> depfile = IdentityOf(*outputs.depfile)) {
      written.emplace_back(depfile->device, depfile->inode);
    }
  }
  std::sort(written.begin(), written.end());
  return written;
}

// The files that the run's sources are, as the run opens them (or, where one cannot be opened,
// as its name finds it), kept from the scan threads to be matched against the outputs once the
// scan is done: no source waits for the outputs to be looked at.
class OpenedSources {
 public:
  explicit OpenedSources(std::size_t count) { opened_.reserve(count); }

  // A guard that names no source and keeps what each one is.
  engine::SourceGuard Recorder() {
    return [this](const std::string& source, const dos::FileIdentity* opened) {
      std::optional<dos::FileIdentity> identity = opened != nullptr ? std::optional(*opened) : IdentityOf(source);
      if (identity) {
        std::lock_guard lock(mutex_);
        opened_.push_back(Opened{{identity->device, identity->inode}, &source});
      }
      return false;
    };
  }

  // The list index of the first source that is one of written (sorted), or nullopt.
  std::optional<std::size_t> FirstOf(const Identities& written, const std::vector<std::string>& sources) const {
    std::optional<std::size_t> first;
    for (const Opened& opened : opened_) {
      if (!std::binary_search(written.begin(), written.end(), opened.identity)) continue;
      // The guard is given the entry as listed: the first entry of that name stands for it.
      const auto entry = std::find(sources.begin(), sources.end(), *opened.source);
      const auto index = static_cast<std::size_t>(entry - sources.begin());
      first = std::min(first.value_or(index), index);
    }
    return first;
  }

 private:
  struct Opened {
    std::pair<dev_t, ino_t> identity;
    const std::string* source;
  };
  std::mutex mutex_;
  std::vector<Opened> opened_;
};

// The refusal for a run one of whose sources is an output: the text that looking at every file
// gives, or, should the files have changed since the run opened them, the output that the
// source is.
std::string GuardedSplitRefusal(const engine::RunRequest& request, const BatchOutputs& outputs,
                                const SplitOutputs& split, std::size_t source) {
  if (std::string refusal = RefusedSplit(request, outputs, split.paths); !refusal.empty()) return refusal;
  const std::optional<dos::FileIdentity> identity = IdentityOf(request.sources[source]);
  for (std::size_t i = 0; identity && i < split.looks.size(); ++i) {
    if (SameIdentity(split.looks[i], *identity)) {
      return "--split: the output '" + split.paths[i] + "' is a file the run reads: it would be overwritten";
    }
  }
  if (outputs.depfile) return DepfileNamesItself(*outputs.depfile);
  return "--split: the output '" + request.sources[source] + "' is a file the run reads: it would be overwritten";
}

// The outputs of --split, with room for what each look finds.
SplitOutputs SplitOutputsOf(const engine::RunRequest& request, const BatchOutputs& outputs) {
  const std::size_t count = request.sources.size();
  SplitOutputs split;
  split.prefix = SplitPathPrefix(*outputs.splitDirectory);
  split.paths.resize(count);
  split.looks.resize(count);
  split.unwritable.resize(count, 0);
  return split;
}

// Output i of --split: its path made, the file looked at and, unless checking, asked whether it
// may be written; on the run's thread of that index.
void LookAtSplitOutput(const engine::RunRequest& request, const BatchOutputs& outputs, const OutputDirectory& directory,
                       SplitOutputs& split, std::size_t i, unsigned thread) {
  split.paths[i] = SplitOutputPath(split.prefix, request.sources[i], outputs.splitSuffix);
  const char* name = split.Name(i);
  split.looks[i] = directory.Look(name, thread);
  if (!outputs.check && !directory.MayBeWritten(name, split.looks[i], thread)) split.unwritable[i] = errno;
}

// Why the outputs of --split may not be written, or nullopt: a refusal (exit 2), told ahead of
// an output that cannot be written (exit 1). guarded: the sources the run opened are matched
// against the outputs apart; every file is looked at here only when there is something to tell.
std::optional<int> RefuseSplitOutputs(const engine::RunRequest& request, const BatchOutputs& outputs,
                                      const SplitOutputs& split, bool guarded) {
  std::string refusal = guarded ? SharedSplitOutput(request, split.paths) : RefusedSplit(request, outputs, split.paths);
  if (refusal.empty() && guarded && SplitLooksRefused(request, outputs, split)) {
    refusal = RefusedSplit(request, outputs, split.paths);
  }
  if (!refusal.empty()) return ReportUsageError(refusal);
  if (outputs.check) return std::nullopt;
  auto refusedOrUnwritable = [&](const std::string& path, int error) {
    if (guarded) {
      if (std::string refused = RefusedSplit(request, outputs, split.paths); !refused.empty()) {
        return ReportUsageError(refused);
      }
    }
    ShowMessage(UnableToWrite(path, error));
    return kExitFailure;
  };
  for (std::size_t i = 0; i < split.paths.size(); ++i) {
    if (split.unwritable[i] != 0) return refusedOrUnwritable(split.paths[i], split.unwritable[i]);
  }
  if (outputs.depfile && !OutputMayBeWritten(*outputs.depfile)) return refusedOrUnwritable(*outputs.depfile, errno);
  return std::nullopt;
}

// Writes (or with --check names) each output that does not hold its text; what went wrong is
// told in list order. The changed ones are written on up to threads threads.
bool DeliverSplitOutputs(const BatchOutputs& outputs, const SplitOutputs& split,
                         const std::vector<std::optional<LookedOutputFile>>& compared,
                         const engine::GeneratedTexts& generated, unsigned threads) {
  const std::size_t count = split.paths.size();
  std::vector<std::string> failures(count);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < count; ++i) {
    const FileComparison comparison = compared[i]->Result(generated.unchanged[i] != 0);
    if (outputs.check) {
      errno = compared[i]->Error();
      failures[i] = CheckMessage(split.paths[i], comparison);
    } else if (comparison != FileComparison::Equal) {
      changed.push_back(i);
    }
  }
  engine::TaskCounter outputsLeft(changed.size());
  dos::LeftoverSweep sweep;   // the outputs' directory listed once, not once an output
  engine::RunOnThreads(static_cast<unsigned>(std::min<std::size_t>(threads, changed.size())), [&](unsigned) {
    for (std::size_t c; outputsLeft.Next(c);) {
      const std::size_t i = changed[c];
      if (WriteChanged(split.paths[i], generated.texts[i].View(), &sweep) == WriteResult::Failed) {
        failures[i] = UnableToWrite(split.paths[i], errno);
      }
    }
  });
  bool delivered = true;
  for (const std::string& failure : failures) {
    if (failure.empty()) continue;
    ShowMessage(failure);
    delivered = false;
  }
  return delivered;
}

// --split: one run whose every source has an output of its own, each output written (or
// checked) only once every source has been read; a run that failed for one writes none. Each
// output is looked at once, relative to the directory they share, on the thread that scans its
// source, just before: the look serves the comparison, made as the text is made on that thread
// (an unchanged output needs no text of its own), and the refusals and the check before any
// output is written, decided once the scan is done, before any message of the sources. In
// memory the sources the run opened are then matched against the outputs.
int RunSplit(engine::RunRequest request, const BatchOutputs& outputs) {
  const std::size_t count = request.sources.size();
  const OutputDirectory directory(SplitDirectoryPart(outputs), std::max(1u, request.jobs));
  SplitOutputs split = SplitOutputsOf(request, outputs);
  std::vector<std::string> guards(count, request.choices.guard);
  std::vector<std::optional<LookedOutputFile>> compared(count);
  // The temporary-file passes would leave their files behind the sources read before one that
  // is an output: there the sources are looked at before the run.
  const bool guarded = request.passMode == engine::PassMode::InMemory ||
                       request.choices.recognizer == engine::Recognizer::Accurate;
  OpenedSources opened(guarded ? count : 0);
  if (guarded) request.protectedSource = opened.Recorder();
  std::optional<int> refused;
  engine::EntrySteps steps;
  steps.step = [&](std::size_t i, unsigned thread) {
    LookAtSplitOutput(request, outputs, directory, split, i, thread);
    if (outputs.guardPerOutput) guards[i] = engine::IncludeGuardName(split.paths[i]);
    compared[i].emplace(directory, split.Name(i), split.looks[i]);
  };
  steps.decide = [&] {
    refused = RefuseSplitOutputs(request, outputs, split, guarded);
    if (!refused && guarded) {
      if (std::optional<std::size_t> source = opened.FirstOf(WrittenIdentities(outputs, split), request.sources)) {
        refused = ReportUsageError(GuardedSplitRefusal(request, outputs, split, *source));
      }
    }
    return !refused;
  };
  std::vector<std::string> buffers(std::max(1u, request.jobs));
  const engine::ExistingOutputOf existing = [&](std::size_t i, unsigned thread) -> const engine::ExistingOutput* {
    if (!compared[i]->Comparable()) return nullptr;
    compared[i]->Lend(buffers[thread], thread);
    return &*compared[i];
  };
  BatchReporter reporter(outputs.silencedWarnings);
  const engine::LineEnds lineEnds = outputs.lfLineEnds ? engine::LineEnds::Lf : engine::LineEnds::CrLf;
  const engine::GeneratedTexts generated =
      engine::GenerateTextPerSource(request, reporter, lineEnds, guards, &existing, &steps);
  buffers.clear();
  if (refused) return *refused;
  if (!generated.everySourceRead || reporter.SourceFailed(outputs.strict)) return kExitFailure;
  // The temporary-file passes share the current directory's names: one source at a time.
  const unsigned threads = request.passMode == engine::PassMode::TemporaryFile
                               ? 1u
                               : static_cast<unsigned>(std::min<std::size_t>(request.jobs, count));
  bool delivered = DeliverSplitOutputs(outputs, split, compared, generated, threads);
  if (delivered && outputs.depfile) {
    delivered = WriteFile(*outputs.depfile, SplitDependencyRules(request, outputs, split.paths), request.jobs);
  }
  return delivered ? kExitSuccess : kExitFailure;
}

int RunFileset(const BatchOptions& options) {
  SettingsChoice settings = ChooseSettingsFile(options);
  if (!settings.path) return ReportUsageError(settings.usageError);
  FilesetLookup lookup;
  {
    // Read once, under a shared lock that ends with the read: the run needs no lock.
    const auto profile = filesets::ProfileTransaction::ForReading(*settings.path);
    if (std::string unreadable = UnreadableSettingsMessage(profile); !unreadable.empty()) {
      ShowMessage(unreadable);
      return kExitFailure;
    }
    lookup = LookUpFileset(profile, *options.fileset);
  }
  if (!lookup.record) return ReportUsageError(lookup.usageError);
  BatchOptions merged = options;
  if (std::string error = ApplyFilesetKeys(*lookup.record, merged); !error.empty()) return ReportUsageError(error);
  engine::RunRequest request = BuildRunRequest(merged, &*lookup.record);
  if (merged.splitDirectory) return RunSplit(std::move(request), OutputsOf(merged, settings.path));
  // The dialog keeps "&Prototype!" disabled for such an output.
  if (!HasFileNamePart(request.outputPath)) {
    std::string whose = options.output ? "" : " of the fileset '" + lookup.record->name + "'";
    return ReportUsageError("the output '" + request.outputPath + "'" + whose + " has no file name");
  }
  return Run(std::move(request), OutputsOf(merged, settings.path));
}

int ListFilesets(const BatchOptions& options) {
  SettingsChoice settings = ChooseSettingsFile(options);
  if (!settings.path) return ReportUsageError(settings.usageError);
  const auto profile = filesets::ProfileTransaction::ForReading(*settings.path);
  if (std::string unreadable = UnreadableSettingsMessage(profile); !unreadable.empty()) {
    ShowMessage(unreadable);
    return kExitFailure;
  }
  std::string text;
  for (const std::string& name : filesets::ListFilesetNames(profile)) text += name + "\n";
  return PrintText(text);
}

// -r: each file that is a directory gives the sources under it, in its place. A directory that
// cannot be read is a source not read: its message, exit 1 and nothing written.
bool WalkDirectories(BatchOptions& options, std::vector<std::string>& walked) {
  dos::SourceTreeRules rules;
  if (options.extensions) rules.suffixes = *options.extensions;
  rules.excludes = options.excludes;
  std::vector<std::string> files;
  for (std::string& file : options.files) {
    if (!dos::IsDirectory(file)) {
      files.push_back(std::move(file));
      continue;
    }
    dos::SourceTree tree = dos::WalkSourceTree(file, rules);
    if (tree.error != 0) {
      ShowMessage(WithReason(FormatText("Unable to open %s\n", tree.failedDirectory.c_str()),
                             engine::FailureReason(tree.error)));
      return false;
    }
    files.insert(files.end(), std::make_move_iterator(tree.files.begin()), std::make_move_iterator(tree.files.end()));
    walked.insert(walked.end(), tree.directories.begin(), tree.directories.end());
  }
  options.files = std::move(files);
  return true;
}

int RunCommand(const std::vector<std::string>& arguments) {
  ParsedArguments parsed = ParseBatchArguments(arguments, dos::ReadArgumentFile, dos::ReadFileList);
  if (!parsed.options) return ReportUsageError(parsed.usageError);
  BatchOptions& options = *parsed.options;
  switch (options.action) {
    case BatchAction::ShowHelp: return PrintText(BatchUsageText());
    case BatchAction::ShowVersion: return PrintText(std::string(kProgramName) + " " + VANDREL_VERSION + "\n");
    case BatchAction::ListFilesets: return ListFilesets(options);
    case BatchAction::Run: break;
  }
  if (options.fileset) return RunFileset(options);
  std::vector<std::string> walked;
  if (options.recursive && !WalkDirectories(options, walked)) return kExitFailure;
  BatchOutputs outputs = OutputsOf(options, std::nullopt);
  outputs.walkedDirectories = std::move(walked);
  if (outputs.splitDirectory) return RunSplit(BuildRunRequest(std::move(options)), outputs);
  return Run(BuildRunRequest(std::move(options)), outputs);   // the file list moved, never copied
}

}  // namespace

unsigned DefaultJobCount() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned MaxJobCount() { return 4 * DefaultJobCount(); }

namespace {

engine::SortMode SortModeOf(filesets::SortOrder order) {
  switch (order) {
    case filesets::SortOrder::ByName: return engine::SortMode::ByName;
    case filesets::SortOrder::ByType: return engine::SortMode::ByType;
    case filesets::SortOrder::Unsorted: break;
  }
  return engine::SortMode::Unsorted;
}

}  // namespace

engine::RunRequest BuildRunRequest(BatchOptions options, const filesets::FilesetRecord* fileset) {
  filesets::FilesetRecord defaults;  // the dialog's start state: unsorted, Align on, FullPath off
  const filesets::FilesetRecord& base = fileset != nullptr ? *fileset : defaults;
  engine::RunRequest request;
  if (options.output) {
    request.outputPath = *options.output;
  } else if (fileset != nullptr) {
    // A fileset's output names a file, as it does in the dialog: "-" there is not standard output.
    request.outputPath = base.output;
    if (request.outputPath == kStandardOutput) request.outputPath = "./-";
  } else {
    request.outputPath = kStandardOutput;
  }
  if (fileset != nullptr) {
    request.sources = fileset->files;
  } else {
    request.sources = std::move(options.files);
  }
  request.options.sort = options.sort.value_or(SortModeOf(base.sort));
  request.options.align = options.align.value_or(base.align);
  request.options.fullPath = options.fullPath.value_or(base.fullPath);
  request.pathStyle = dos::PathStyle::Posix;
  request.askBeforeOverwrite = false;
  request.readsPipes = true;   // `<(zcat x.c.gz)`, /dev/stdin
  request.choices.recognizer = options.recognizer.value_or(engine::Recognizer::Classic);
  request.choices.statics = options.statics.value_or(engine::StaticFilter::Keep);
  request.choices.format = options.format.value_or(engine::OutputFormat::Header);
  request.choices.locations = options.locations;
  request.choices.inlines = options.inlines.value_or(engine::InlineFilter::Keep);
  request.choices.forwardDeclarations = options.header;
  request.choices.localTypeWarnings = options.header;
  request.choices.variables = options.variables;
  request.choices.comments = options.comments;
  if (options.guard) {
    request.choices.guard = options.guard->empty() ? engine::IncludeGuardName(request.outputPath) : *options.guard;
  }
  if (options.temporaryFile) {
    request.passMode = engine::PassMode::TemporaryFile;
    request.jobs = 1;
  } else {
    request.passMode = engine::PassMode::InMemory;
    // More threads than files would only wait, and more than a few for each core only cost.
    const std::size_t files = std::max<std::size_t>(1, request.sources.size());
    const std::size_t jobs = std::min<std::size_t>(options.jobs.value_or(DefaultJobCount()), MaxJobCount());
    request.jobs = static_cast<unsigned>(std::min(jobs, files));
  }
  return request;
}

const std::string* SourceNamedByOutput(const engine::RunRequest& request) {
  if (request.outputPath == kStandardOutput) return nullptr;
  dos::NamedFile output(request.outputPath);
  for (const std::string& source : request.sources) {
    if (dos::NamedFile(source) == output) return &source;
  }
  return nullptr;
}

namespace {

// Whatever the allocation was (the scan threads hand theirs on), the run ends here, its
// temporary and output files cleaned up as the stack unwinds. The message needs no memory of
// its own but its own text.
int ReportOutOfMemory() {
  std::fputs("vandrel-batch: out of memory\n", stderr);
  return kExitFailure;
}

}  // namespace

int RunBatchCommand(const std::vector<std::string>& arguments) {
  try {
    return RunCommand(arguments);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory();
  }
}

int RunBatchCommand(int argc, char** argv) {
  std::vector<std::string> arguments;
  try {
    arguments.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory();
  }
  return RunBatchCommand(arguments);
}

}  // namespace vandrel::cli
