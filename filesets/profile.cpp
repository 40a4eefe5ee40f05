// The settings-file layer: a transaction over the file's lines, and the two Windows-named
// calls, each of which is a transaction of its own.
#include "filesets/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "filesets/file_replace.h"

namespace vandrel::filesets {

ProfileTransaction::ProfileTransaction(std::string path, FileReplaceSteps* steps)
    : ProfileTransaction(std::move(path), LockMode::Exclusive, steps) {}

ProfileTransaction ProfileTransaction::ForReading(std::string path) {
  return ProfileTransaction(std::move(path), LockMode::Shared, nullptr);
}

ProfileTransaction::ProfileTransaction(std::string path, LockMode mode, FileReplaceSteps* steps)
    : path_(std::move(path)), steps_(steps), lock_(path_, mode), writer_(mode == LockMode::Exclusive) {
  FileContents contents = lock_.Read();
  readable_ = contents.status != ReadStatus::Failed;
  readError_ = contents.error;
  document_ = IniDocument::ParseBuffer(std::move(contents.bytes));
  if (!writer_) lock_.Release();  // the copy in memory is all a reader needs
}

std::optional<std::string> ProfileTransaction::Find(std::string_view section,
                                                    std::string_view key) const {
  return document_.Find(section, key);
}

std::string ProfileTransaction::Read(std::string_view section, std::string_view key,
                                     std::size_t capacity) const {
  std::string value = Find(section, key).value_or(std::string());
  if (capacity != kWholeValue && value.size() >= capacity) value.resize(capacity - 1);
  return value;
}

bool ProfileTransaction::Write(std::string_view section, std::string_view key,
                               std::string_view value) {
  if (committed_ || HoldsLineBreak(section) || HoldsLineBreak(value) || !IsWritableKey(key)) {
    return false;
  }
  document_.Set(section, key, value);
  changed_ = true;
  return true;
}

bool ProfileTransaction::DeleteKey(std::string_view section, std::string_view key) {
  if (committed_) return false;
  changed_ = document_.DeleteKey(section, key) || changed_;
  return true;
}

bool ProfileTransaction::DeleteSection(std::string_view section) {
  if (committed_) return false;
  changed_ = document_.DeleteSection(section) || changed_;
  return true;
}

bool ProfileTransaction::Commit() {
  if (committed_) return commitResult_;
  committed_ = true;
  if (!changed_) {
    commitResult_ = true;
  } else {
    // A file that is there but could not be read is never replaced by what little we know.
    commitResult_ = writer_ && readable_ && Replace(document_.Serialize());
    if (!commitResult_) writeError_ = readable_ ? errno : readError_;
  }
  lock_.Release(/*keepMadeFiles=*/changed_ && commitResult_);
  return commitResult_;
}

bool ProfileTransaction::Replace(const std::string& bytes) {
  // Atomic, but for a file that may be written in a directory that allows no new file: that
  // one is rewritten in place. Readers wait for the lock this transaction holds on the file
  // itself, so none sees it half written.
  return ReplaceFileAtomically(path_, bytes, steps_);
}

}  // namespace vandrel::filesets

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                            char* buffer, int capacity, const char* path) {
  if (buffer == nullptr || capacity <= 0) return 0;
  std::string value = defaultText ? defaultText : "";
  if (section != nullptr && key != nullptr && path != nullptr) {
    const auto profile = vandrel::filesets::ProfileTransaction::ForReading(path);
    if (std::optional<std::string> found = profile.Find(section, key)) value = std::move(*found);
  }
  const std::size_t length = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path) {
  if (section == nullptr || path == nullptr) return FALSE;
  vandrel::filesets::ProfileTransaction profile(path);
  bool accepted;
  if (key == nullptr) {
    accepted = profile.DeleteSection(section);
  } else if (value == nullptr) {
    accepted = profile.DeleteKey(section, key);
  } else {
    accepted = profile.Write(section, key, value);
  }
  return accepted && profile.Commit() ? TRUE : FALSE;
}
