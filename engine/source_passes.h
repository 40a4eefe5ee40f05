// Both passes of one source file, in either pass mode: through the temporary file as the dialog
// runs them, or in memory, where the source read whole goes through both in one pass.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/accurate_scanner.h"
#include "engine/condition_tree.h"
#include "engine/text_window.h"
#include "engine/one_pass_scanner.h"
#include "engine/generation.h"
#include "engine/prototype_record.h"
#include "engine/shared_header.h"
#include "engine/temporary_file.h"
#include "engine/work_areas.h"
#include "platform/dos/whole_file.h"

namespace vandrel::engine {

// A message of the passes ("Unable to open %s\n") and why the file failed: its errno, or 0 for a
// file that is not regular (FailureReason gives the text).
struct FileMessage {
  std::string text;
  int error = 0;
};

// What one source file gave: its records in source order (without their module path, which the
// run keeps once for the list entry) and its messages in the order they arose (the file then
// adds no records).
struct FileOutcome {
  std::vector<PrototypeRecord> records;
  std::vector<FileMessage> messages;
  bool protectedSource = false;   // the run may not read this file (see RunRequest)
  // The accurate path's: the #if branches the records stand in ([0] file scope) and
  // "FILE:LINE: warning: TEXT".
  std::vector<ConditionBranch> conditions;
  std::vector<std::string> warnings;
};

// The work areas of one thread: text window, the buffer a file is read whole into, and the
// temporary file's stream buffer.
class SourceFileProcessor {
 public:
  // Buffers of kFileBufferSize bytes lent for reading and for writing the temporary file;
  // nullptr: the processor uses its own. Sources are read whole (into memory the processor
  // keeps from file to file), so only the writing buffer serves.
  explicit SourceFileProcessor(FileBuffers lent);
  // A processor whose streams use buffers of their own: one for every worker thread.
  static SourceFileProcessor WithOwnBuffers() { return SourceFileProcessor(FileBuffers{}); }

  // entry: the source list entry, opened as given; its lower-cased text is the module path.
  // The source is read whole (open, fstat, one read, close) and scanned in one pass over its
  // bytes. isProtected, when given, is asked first with the opened file's identity (nullptr
  // when it could not be opened): true leaves the file unread and the outcome so marked.
  FileOutcome ProcessInMemory(const std::string& entry, const SourceGuard* isProtected = nullptr);
  // The accurate recognizer over the source read whole (as DOS text); no temporary file.
  // forCxx: the declarations go into a header C++ includes too (see ScanAccurately).
  // isProtected as for ProcessInMemory.
  FileOutcome ProcessAccurately(const std::string& entry, bool forCxx = false,
                                const SourceGuard* isProtected = nullptr);
  // Pass 1 writes the temporary file, pass 2 reads the very file pass 1 made and removes it.
  // Every failure of pass 1 is followed by pass 2's message about the temporary file, as the
  // dialog shows it; but where the temporary file cannot be made at all, the source goes through
  // the in-memory passes instead, with the in-memory run's messages (one for a source that
  // cannot be read). No free temporary name ends the program through reporter.FatalError.
  // isProtected as for ProcessInMemory, asked once the source is read: true leaves no
  // temporary file and the outcome so marked.
  FileOutcome ProcessThroughTemporaryFile(const std::string& entry, TemporaryFileNames& names,
                                          RunReporter& reporter, const SourceGuard* isProtected = nullptr);
  // Sources that are pipes or FIFOs are read to their end from now on (see WholeFileBuffer).
  void ReadPipesToTheirEnd() { wholeFile_.ReadPipesToTheirEnd(); }
  // The accurate path's records are shaped so for their header from now on (see ShapeForHeader).
  void ShapeHeader(const HeaderShape& shape) { headerShape_ = shape; }
  // What the accurate scan finds beyond the function definitions.
  void ScanFor(const ScanExtras& extras) { scanExtras_ = extras; }
  // Takes back a file's records once the run has stored them: the next file's scan fills the
  // same memory.
  void Recycle(std::vector<PrototypeRecord>&& records);

 private:
  // What pass 1 handed on: the temporary file, open and rewound (none when pass 1 made nothing
  // usable), and its name for messages and its removal.
  struct StrippedTemporary {
    std::optional<int> descriptor;
    std::size_t size = 0;   // the bytes pass 1 wrote
    std::string name;
    CreatedFile created;
    bool protectedSource = false;   // the guard named the source: nothing was made
    // No temporary file could be made (a directory that takes no new file): the source read
    // whole is scanned in memory instead, which gives the same records.
    bool inMemory = false;
    bool skipPassTwo = false;   // the source could not be read, and no temporary file be made
  };
  bool TemporaryFileMakable(TemporaryFileNames& names, RunReporter& reporter);
  StrippedTemporary StripToTemporaryFile(const std::string& entry, std::string name, TemporaryFileNames& names,
                                         RunReporter& reporter, const SourceGuard* isProtected,
                                         std::vector<FileMessage>& messages);
  void ScanTemporaryFile(const StrippedTemporary& stripped, FileOutcome& outcome);

  char* WriteBuffer();   // the lent one, or one of its own made at the first use
  char* StripRoom(std::size_t size);   // stripText_ with room for size bytes and the slack

  std::vector<PrototypeRecord> ScanIntoTable(const char* bytes, std::size_t size, OnePassInput input);

  std::optional<bool> temporaryMakable_;   // whether the last try made a temporary file
  std::unique_ptr<char[]> stripText_;   // pass 1's text on its way to the temporary file
  std::size_t stripRoom_ = 0;
  std::unique_ptr<char[]> ownWriteBuffer_;   // when none is lent
  char* writeBuffer_;   // the temporary file's stream buffer
  std::unique_ptr<TextWindow> window_;
  std::vector<PrototypeRecord> scanned_;   // a stored file's records, kept for their memory
  dos::WholeFileBuffer wholeFile_;   // the file being scanned, read whole
  std::string source_;              // the accurate path's whole source, kept for its capacity
  HeaderShape headerShape_;
  ScanExtras scanExtras_;
};

// "Unable to open %s\n", and why.
FileMessage OpenFailureMessage(const std::string& path, int error);
// The system's text for an errno (strerror), "not a regular file" for 0 and "nothing reads it"
// for EPIPE (a FIFO or pipe without a reader).
std::string FailureReason(int error);
inline constexpr const char* kNoTemporaryNameMessage = "Unable to generate temporary filename";

}  // namespace vandrel::engine
