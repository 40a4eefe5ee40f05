// The two passes of a source file, through the temporary file or in memory, with the
// messages each failure gives.
#include "engine/source_passes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "engine/accurate_scanner.h"
#include "engine/work_areas.h"
#include "platform/dos/path.h"
#include "platform/dos/text_stream.h"

namespace vandrel::engine {
namespace {

constexpr std::size_t kLargestStripPiece = 8 << 20;

// Whether the guard (if any) refuses the source just opened: by the identity its open gave, or
// by its name when it could not be opened.
bool IsProtected(const SourceGuard* isProtected, const std::string& entry, dos::OpenStatus status,
                 const dos::FileIdentity& identity) {
  if (isProtected == nullptr || !*isProtected) return false;
  return (*isProtected)(entry, status != dos::OpenStatus::Failed ? &identity : nullptr);
}

}  // namespace

FileMessage OpenFailureMessage(const std::string& path, int error) { return {"Unable to open " + path + "\n", error}; }

std::string FailureReason(int error) {
  if (error == 0) return "not a regular file";
  // A FIFO or pipe without a reader: the system's "Broken pipe" says less.
  if (error == EPIPE) return "nothing reads it";
  return std::strerror(error);
}

SourceFileProcessor::SourceFileProcessor(FileBuffers lent)
    : writeBuffer_(lent.write),
      window_(std::make_unique<TextWindow>()) {}

char* SourceFileProcessor::StripRoom(std::size_t size) {
  if (stripRoom_ < size) {
    stripRoom_ = std::max({size, stripRoom_ + stripRoom_ / 2, kFileBufferSize});
    stripText_ = std::make_unique_for_overwrite<char[]>(stripRoom_ + kOnePassSlack);
  }
  return stripText_.get();
}

char* SourceFileProcessor::WriteBuffer() {
  if (writeBuffer_ == nullptr) {
    ownWriteBuffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
    writeBuffer_ = ownWriteBuffer_.get();
  }
  return writeBuffer_;
}

// The scan appends to the table that the run gave back after the last file (see Recycle), so
// that its growth touches memory already in use and no table is allocated per file.
std::vector<PrototypeRecord> SourceFileProcessor::ScanIntoTable(const char* bytes, std::size_t size,
                                                                OnePassInput input) {
  static const std::string kNoModulePath;   // the run keeps the path once per list entry
  std::vector<PrototypeRecord> records = std::move(scanned_);
  records.clear();
  ScanInOnePass(bytes, size, input, kNoModulePath, *window_, records);
  return records;
}

void SourceFileProcessor::Recycle(std::vector<PrototypeRecord>&& records) {
  // Their texts' memory goes to the next file's records, up to kSpareTexts of them a thread.
  constexpr std::size_t kSpareTexts = 1024;
  std::vector<std::string>& spare = window_->spareTexts;
  for (PrototypeRecord& record : records) {
    if (spare.size() == kSpareTexts) break;
    spare.push_back(std::move(record.text));
  }
  records.clear();
  if (records.capacity() > scanned_.capacity()) scanned_ = std::move(records);
}

FileOutcome SourceFileProcessor::ProcessInMemory(const std::string& entry, const SourceGuard* isProtected) {
  FileOutcome outcome;
  dos::FileIdentity identity;
  const dos::OpenStatus status = wholeFile_.Read(entry.c_str(), &identity);
  if (IsProtected(isProtected, entry, status, identity)) {
    outcome.protectedSource = true;
    return outcome;
  }
  if (status != dos::OpenStatus::Opened) {   // a file read only in part adds nothing either
    outcome.messages.push_back(OpenFailureMessage(entry, wholeFile_.Error()));
    return outcome;
  }
  outcome.records = ScanIntoTable(wholeFile_.Data(), wholeFile_.Size(), OnePassInput::SourceFile);
  return outcome;
}

FileOutcome SourceFileProcessor::ProcessAccurately(const std::string& entry, bool forCxx,
                                                   const SourceGuard* isProtected) {
  FileOutcome outcome;
  dos::FileIdentity identity;
  const dos::OpenStatus status = wholeFile_.Read(entry.c_str(), &identity);
  if (IsProtected(isProtected, entry, status, identity)) {
    outcome.protectedSource = true;
    return outcome;
  }
  if (status != dos::OpenStatus::Opened) {   // a file read in part adds nothing
    outcome.messages.push_back(OpenFailureMessage(entry, wholeFile_.Error()));
    return outcome;
  }
  // The source as DOS text: nothing from a Ctrl-Z on, every CR dropped.
  const char* text = wholeFile_.Data();
  const char* ctrlZ = static_cast<const char*>(std::memchr(text, dos::kCtrlZ, wholeFile_.Size()));
  const std::size_t size = ctrlZ != nullptr ? static_cast<std::size_t>(ctrlZ - text) : wholeFile_.Size();
  std::string_view dosText(text, size);   // without a CR: as read
  if (std::memchr(text, '\r', size) != nullptr) {
    source_.resize(size);
    source_.resize(static_cast<std::size_t>(dos::CopyWithoutCarriageReturns(text, text + size, source_.data()) -
                                            source_.data()));
    dosText = source_;
  }
  static const std::string kNoModulePath;   // the run keeps the path once per list entry
  AccurateScanResult scan;
  scan.records = std::move(scanned_);   // the table the run gave back (see Recycle)
  ScanAccurately(dosText, kNoModulePath, scan, forCxx, scanExtras_);
  ShapeForHeader(scan, headerShape_);
  outcome.records = std::move(scan.records);
  outcome.conditions = std::move(scan.conditions);
  for (const ScanWarning& warning : scan.warnings) {
    outcome.warnings.push_back(entry + ":" + std::to_string(warning.line) + ": warning: " + warning.text);
  }
  return outcome;
}

FileOutcome SourceFileProcessor::ProcessThroughTemporaryFile(const std::string& entry, TemporaryFileNames& names,
                                                             RunReporter& reporter, const SourceGuard* isProtected) {
  FileOutcome outcome;
  std::optional<std::string> chosen = names.Current();
  if (!chosen) reporter.FatalError(kNoTemporaryNameMessage);
  const StrippedTemporary stripped =
      StripToTemporaryFile(entry, *chosen, names, reporter, isProtected, outcome.messages);
  if (stripped.protectedSource) {
    outcome.protectedSource = true;
    return outcome;
  }
  if (stripped.inMemory) {
    outcome.records = ScanIntoTable(wholeFile_.Data(), wholeFile_.Size(), OnePassInput::SourceFile);
    return outcome;
  }
  if (stripped.skipPassTwo) return outcome;
  ScanTemporaryFile(stripped, outcome);
  return outcome;
}

// Pass 1, under the name chosen (or the next free one, when it was taken meanwhile).
SourceFileProcessor::StrippedTemporary SourceFileProcessor::StripToTemporaryFile(
    const std::string& entry, std::string name, TemporaryFileNames& names, RunReporter& reporter,
    const SourceGuard* isProtected, std::vector<FileMessage>& messages) {
  StrippedTemporary stripped;
  stripped.name = std::move(name);
  // The source is read whole first (a failed read then adds nothing, as a read that failed
  // part way through does).
  dos::FileIdentity identity;
  const dos::OpenStatus status = wholeFile_.Read(entry.c_str(), &identity);
  if (IsProtected(isProtected, entry, status, identity)) {
    stripped.protectedSource = true;
    return stripped;
  }
  if (status != dos::OpenStatus::Opened) {
    messages.push_back(OpenFailureMessage(entry, wholeFile_.Error()));
    // Pass 2 looks for a temporary file only where one can be made; the run in memory says no
    // more than the source's message.
    stripped.skipPassTwo = !TemporaryFileMakable(names, reporter);
    return stripped;
  }
  dos::TextWriter temporary;
  TemporaryCreation creation = names.Create(temporary, WriteBuffer(), stripped.name, stripped.created);
  if (creation == TemporaryCreation::NoFreeName) reporter.FatalError(kNoTemporaryNameMessage);
  temporaryMakable_ = creation == TemporaryCreation::Created;
  if (creation == TemporaryCreation::Failed) {
    // The source is in memory already: two messages for every source and an empty output would
    // be all that the temporary file could give here.
    stripped.inMemory = true;
    return stripped;
  }
  // The copy loop writes the text whole into memory of its own (every LF becomes CR LF, so
  // twice the source's bytes are room for all of it), and one write takes it to the file; a
  // source too large for that goes in pieces of kLargestStripPiece.
  const std::size_t room = std::min(2 * wholeFile_.Size() + 2, kLargestStripPiece);
  StripInOnePassWithCrLf(wholeFile_.Data(), wholeFile_.Size(), StripRoom(room), room,
                         [&temporary](const char* text, std::size_t size) { temporary.WriteThrough(text, size); });
  stripped.size = temporary.Written();
  const int descriptor = temporary.Release();
  if (descriptor < 0) {   // a failed write of the temporary file
    messages.push_back(OpenFailureMessage(stripped.name, temporary.Error()));
    RemoveCreatedFile(stripped.created);
    return stripped;
  }
  stripped.descriptor = descriptor;
  return stripped;
}

// Known from the last file made (or not) under the run's temporary name; until then found out by
// making one and taking it away again.
bool SourceFileProcessor::TemporaryFileMakable(TemporaryFileNames& names, RunReporter& reporter) {
  if (!temporaryMakable_) {
    dos::TextWriter probe;
    std::string name;
    CreatedFile created;
    const TemporaryCreation creation = names.Create(probe, WriteBuffer(), name, created);
    if (creation == TemporaryCreation::NoFreeName) reporter.FatalError(kNoTemporaryNameMessage);
    temporaryMakable_ = creation == TemporaryCreation::Created;
    if (*temporaryMakable_) {
      RemoveCreatedFile(created);   // while it is still held
      probe.Close();
    }
  }
  return *temporaryMakable_;
}

// Pass 2, on the file pass 1 handed on. Without one it only says that it has nothing to read.
void SourceFileProcessor::ScanTemporaryFile(const StrippedTemporary& stripped,
                                            FileOutcome& outcome) {
  const std::string& name = stripped.name;
  if (!stripped.descriptor) {
    // Pass 1 left no file behind: pass 2 finds none, as it would by opening the name.
    outcome.messages.push_back(OpenFailureMessage(name, ENOENT));
    return;
  }
  // Read back whole, from the start (one read when it holds what pass 1 wrote), and scanned in
  // one pass.
  const int descriptor = *stripped.descriptor;
  if (wholeFile_.ReadDescriptor(descriptor, stripped.size)) {
    outcome.records = ScanIntoTable(wholeFile_.Data(), wholeFile_.Size(), OnePassInput::StrippedText);
  } else {
    outcome.messages.push_back(OpenFailureMessage(name, errno));
  }
  RemoveCreatedFile(stripped.created);   // while it is still held
  ::close(descriptor);
}

}  // namespace vandrel::engine
