// Helpers of the engine tests: scratch directories, whole-file reads and writes, and the
// recording reporter.
#include "engine_test_support.h"

#include <algorithm>
#include <filesystem>

namespace vandrel::engine::testing {

// Logs the question even when no answer is queued. Queued answers are used up front to back, one
// per call; once they run out, each further question gets yes.
bool RecordingReporter::ConfirmOverwrite(const std::string& question) {
  calls.push_back("ConfirmOverwrite " + question);
  if (overwriteAnswers.empty()) return true;
  bool answer = overwriteAnswers.front();
  overwriteAnswers.pop_front();
  return answer;
}

void RecordingReporter::OutputError(const std::string& message) { calls.push_back("OutputError " + message); }
void RecordingReporter::FileError(const std::string& message) { calls.push_back("FileError " + message); }

// Records first, so the line is still in calls after the throw. Throwing keeps the [[noreturn]]
// promise while letting a test catch the end of the run.
void RecordingReporter::FatalError(const std::string& message) {
  calls.push_back("FatalError " + message);
  throw FatalRunError(message);
}

void RecordingReporter::BusyChanged(bool busy) { calls.push_back(busy ? "Busy on" : "Busy off"); }

std::vector<std::string> RecordingReporter::FileErrors() const {
  std::vector<std::string> errors;
  for (const std::string& call : calls) {
    // rfind from position 0 can match only at the start; 10 is the length of "FileError " with its
    // space.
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
  // Unsigned, so byte 0xFF prints as \xFF instead of sign-extending to \xFFFFFFFF.
  for (unsigned char c : bytes) {
    // A backslash becomes \x5C, so it can't be mistaken for the start of an escape.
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

}  // namespace vandrel::engine::testing
