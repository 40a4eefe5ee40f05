// Helpers of the engine tests: scratch directories, whole-file reads and writes, and the
// recording reporter, files held under temporary names.
#include "engine_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/temporary_file.h"

namespace vandrel::engine::testing {

// The question is recorded before an answer is chosen. Answers are used front first: with {false},
// the first question gets no and a second one, finding the queue empty, gets yes.
bool RecordingReporter::ConfirmOverwrite(const std::string& question) {
  calls.push_back("ConfirmOverwrite " + question);
  if (overwriteAnswers.empty()) return true;
  bool answer = overwriteAnswers.front();
  overwriteAnswers.pop_front();
  return answer;
}

void RecordingReporter::OutputError(const std::string& message) { calls.push_back("OutputError " + message); }
void RecordingReporter::FileError(const std::string& message) { calls.push_back("FileError " + message); }

void RecordingReporter::FatalError(const std::string& message) {
  calls.push_back("FatalError " + message);
  // Being [[noreturn]], this must leave by an exception; the message is already in calls, so a
  // test can check it after catching.
  throw FatalRunError(message);
}

void RecordingReporter::BusyChanged(bool busy) { calls.push_back(busy ? "Busy on" : "Busy off"); }

std::vector<std::string> RecordingReporter::FileErrors() const {
  std::vector<std::string> errors;
  for (const std::string& call : calls) {
    // rfind from position 0 can match only at the start, and 10 is the length of the prefix with
    // its space.
    if (call.rfind("FileError ", 0) == 0) errors.push_back(call.substr(10));
  }
  return errors;
}

std::vector<std::string> TextsOf(const std::vector<PrototypeRecord>& records) {
  std::vector<std::string> texts;
  for (const PrototypeRecord& record : records) texts.push_back(record.text);
  return texts;
}

std::string PrintableBytes(const std::string& bytes) {
  std::string shown;
  // As a signed char, 0xE9 would be negative and print as \xFFFFFFE9. The backslash is escaped too
  // (\x5C), so a literal \x0A differs from a line feed.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

HeldFiles::~HeldFiles() {
  // Closing gives up the locks; the files stay on disk.
  for (int fd : descriptors_) ::close(fd);
}

bool HeldFiles::Hold(const std::string& name, const std::string& bytes) {
  WriteFile(name, bytes);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Stored before locking, so the destructor closes it even if flock fails.
  descriptors_.push_back(fd);
  return ::flock(fd, LOCK_EX) == 0;
}

bool HeldFiles::HoldEveryTemporaryName() {
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  // Raises the soft limit, never lowers it: soft 256 with hard 512 gives 512, soft 1024 with hard
  // 8192 gives 4096. The change outlasts this object.
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  if (setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < descriptors_.size() + kTemporaryNameCount + 64) {
    return false;
  }
  for (int n = 0; n < kTemporaryNameCount; ++n) {
    // On failure, the names taken so far stay held until destruction.
    if (!Hold(TemporaryFileName(n))) return false;
  }
  return true;
}

}  // namespace vandrel::engine::testing
