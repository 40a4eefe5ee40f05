// The two passes of a source file, through the temporary file or in memory, with the
// messages each failure gives.
#include "engine/source_passes.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "engine/accurate_scanner.h"
#include "engine/comment_stripper.h"
#include "engine/stripped_lines.h"
#include "engine/work_areas.h"
#include "platform/dos/path.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {
namespace {

// Lines of the temporary file.
class FileLines : public LineSource {
 public:
  explicit FileLines(dos::TextReader& reader) : reader_(reader) {}
  std::size_t ReadLine(char* destination, std::size_t limit) override { return reader_.ReadLine(destination, limit); }

 private:
  dos::TextReader& reader_;
};

}  // namespace

FileMessage OpenFailureMessage(const std::string& path, int error) { return {"Unable to open " + path + "\n", error}; }

std::string FailureReason(int error) { return error != 0 ? std::strerror(error) : "not a regular file"; }

SourceFileProcessor::SourceFileProcessor(FileBuffers lent)
    : readBuffer_(lent.read),
      writeBuffer_(lent.write),
      window_(std::make_unique<TextWindow>()),
      chunk_(std::make_unique<char[]>(kChunkAllocation)) {}

// The scan appends to a table that this processor keeps from file to file, so that its growth
// touches memory already in use; the file's records then go to a table of their own size.
std::vector<PrototypeRecord> SourceFileProcessor::ScanIntoTable(LineSource& lines, const std::string& modulePath) {
  scanned_.clear();
  ScanDefinitions(lines, modulePath, *window_, scanned_);
  return std::vector<PrototypeRecord>(std::make_move_iterator(scanned_.begin()),
                                      std::make_move_iterator(scanned_.end()));
}

FileOutcome SourceFileProcessor::ProcessInMemory(const std::string& entry) {
  FileOutcome outcome;
  dos::TextReader source;
  if (source.Open(entry.c_str(), readBuffer_, kFileBufferSize) != dos::OpenStatus::Opened) {
    outcome.messages.push_back(OpenFailureMessage(entry, source.Error()));
    return outcome;
  }
  CommentStripper<dos::TextReader> stripper(source);
  StrippedLines<dos::TextReader> lines(stripper, chunk_.get());
  outcome.records = ScanIntoTable(lines, dos::LowerCase(entry));
  if (source.Failed()) {   // a file read only in part adds nothing
    outcome.records.clear();
    outcome.messages.push_back(OpenFailureMessage(entry, source.Error()));
  }
  return outcome;
}

FileOutcome SourceFileProcessor::ProcessAccurately(const std::string& entry) {
  FileOutcome outcome;
  dos::TextReader source;
  if (source.Open(entry.c_str(), readBuffer_, kFileBufferSize) != dos::OpenStatus::Opened) {
    outcome.messages.push_back(OpenFailureMessage(entry, source.Error()));
    return outcome;
  }
  source_.clear();
  for (int c; (c = source.Get()) != dos::kEndOfText;) {
    source_.push_back(static_cast<char>(c));
    std::string_view buffered = source.Buffered();
    source_.append(buffered);
    source.Skip(buffered.size());
  }
  if (source.Failed()) {   // a file read only in part adds nothing
    outcome.messages.push_back(OpenFailureMessage(entry, source.Error()));
    return outcome;
  }
  AccurateScanResult scan;
  ScanAccurately(source_, dos::LowerCase(entry), scan);
  outcome.records = std::move(scan.records);
  outcome.conditions = std::move(scan.conditions);
  for (const ScanWarning& warning : scan.warnings) {
    outcome.warnings.push_back(entry + ":" + std::to_string(warning.line) + ": warning: " + warning.text);
  }
  return outcome;
}

FileOutcome SourceFileProcessor::ProcessThroughTemporaryFile(const std::string& entry, TemporaryFileNames& names,
                                                             RunReporter& reporter) {
  FileOutcome outcome;
  std::optional<std::string> chosen = names.Current();
  if (!chosen) reporter.FatalError(kNoTemporaryNameMessage);
  const StrippedTemporary stripped = StripToTemporaryFile(entry, *chosen, names, reporter, outcome.messages);
  ScanTemporaryFile(stripped, dos::LowerCase(entry), outcome);
  return outcome;
}

// Pass 1, under the name chosen (or the next free one, when it was taken meanwhile).
SourceFileProcessor::StrippedTemporary SourceFileProcessor::StripToTemporaryFile(
    const std::string& entry, std::string name, TemporaryFileNames& names, RunReporter& reporter,
    std::vector<FileMessage>& messages) {
  StrippedTemporary stripped;
  stripped.name = std::move(name);
  dos::TextReader source;
  if (source.Open(entry.c_str(), readBuffer_, kFileBufferSize) != dos::OpenStatus::Opened) {
    messages.push_back(OpenFailureMessage(entry, source.Error()));
    return stripped;
  }
  dos::TextWriter temporary;
  TemporaryCreation creation = names.Create(temporary, writeBuffer_, stripped.name, stripped.created);
  if (creation == TemporaryCreation::NoFreeName) reporter.FatalError(kNoTemporaryNameMessage);
  if (creation == TemporaryCreation::Failed) {
    messages.push_back(OpenFailureMessage(stripped.name, errno));
    return stripped;
  }
  StripComments(source, temporary);
  if (source.Failed()) {
    messages.push_back(OpenFailureMessage(entry, source.Error()));
    temporary.Close();
    RemoveCreatedFile(stripped.created);
    return stripped;
  }
  const int descriptor = temporary.Release();
  if (descriptor < 0) {   // a failed write of the temporary file
    messages.push_back(OpenFailureMessage(stripped.name, temporary.Error()));
    RemoveCreatedFile(stripped.created);
    return stripped;
  }
  stripped.descriptor = descriptor;
  return stripped;
}

// Pass 2, on the file pass 1 handed on. Without one it only says that it has nothing to read.
void SourceFileProcessor::ScanTemporaryFile(const StrippedTemporary& stripped, const std::string& modulePath,
                                            FileOutcome& outcome) {
  const std::string& name = stripped.name;
  if (!stripped.descriptor) {
    // Pass 1 left no file behind: pass 2 finds none, as it would by opening the name.
    outcome.messages.push_back(OpenFailureMessage(name, ENOENT));
    return;
  }
  dos::TextReader temporary;
  if (temporary.Adopt(*stripped.descriptor, readBuffer_, kFileBufferSize)) {
    FileLines lines(temporary);
    outcome.records = ScanIntoTable(lines, modulePath);
  }
  if (!temporary.IsOpen() || temporary.Failed()) {
    outcome.records.clear();
    outcome.messages.push_back(OpenFailureMessage(name, temporary.Error()));
  }
  temporary.Close();
  RemoveCreatedFile(stripped.created);
}

}  // namespace vandrel::engine
