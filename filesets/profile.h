// The settings-file layer: GetPrivateProfileString and WritePrivateProfileString over our own
// INI reader and writer, and the transaction that a fileset save runs as a whole.
// Line rules (sections, keys, values, quotes): ini_line.h. Every call reads the file afresh;
// every write replaces the file atomically (file_replace.h) and leaves untouched lines as they
// were. A writing transaction holds an exclusive lock on the file from its read to its write,
// a reading one a shared lock while it reads (file_lock.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "filesets/file_lock.h"
#include "filesets/file_replace.h"
#include "filesets/ini_document.h"
#include "platform/win/win_types.h"

namespace vandrel::filesets {

// Reads with this capacity take the whole value.
constexpr std::size_t kWholeValue = 0;

// A copy of the settings file in memory, read once when the transaction starts. Its reads see
// its own writes; nothing reaches the file until Commit, which replaces the file once.
class ProfileTransaction {
 public:
  // A transaction that may write: the file stays locked against every other transaction until
  // Commit (or the end of the object). steps: how Commit replaces the file (file_replace.h);
  // nullptr: the real steps.
  explicit ProfileTransaction(std::string path, FileReplaceSteps* steps = nullptr);
  // A transaction that only reads: the file is read under a shared lock, given up once read.
  // Its changes stay in memory: Commit of a change fails.
  static ProfileTransaction ForReading(std::string path);

  // The value as stored, or nullopt when the section or the key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The value, or empty when the section or the key is missing. capacity counts a terminator,
  // as a buffer size: at most capacity - 1 characters are given (kWholeValue: no cut).
  std::string Read(std::string_view section, std::string_view key, std::size_t capacity) const;
  // False, and nothing changed, when the section or the value holds a CR or an LF, or the key
  // is not one this layer can write back (IsWritableKey).
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  // Replaces the file when something was changed. False when the file could not be written,
  // or could not be read at the start (then it is never overwritten). Only the first call
  // writes; later ones, and later changes, do nothing.
  bool Commit();
  // Why Commit failed: the errno (0 for a file that is not regular).
  int writeError() const { return writeError_; }

  const std::string& path() const { return path_; }
  // False when the file is there but could not be read; readError() then tells why (the errno,
  // 0 for a file that is not regular).
  bool readable() const { return readable_; }
  int readError() const { return readError_; }

 private:
  ProfileTransaction(std::string path, LockMode mode, FileReplaceSteps* steps);
  bool Replace(const std::string& bytes);

  std::string path_;
  FileReplaceSteps* steps_;
  LockedFile lock_;
  bool writer_;
  IniDocument document_;
  bool readable_ = true;
  int readError_ = 0;
  int writeError_ = 0;
  bool changed_ = false;
  bool committed_ = false;
  bool commitResult_ = false;
};

}  // namespace vandrel::filesets

// Copies the value (or the default, nullptr meaning empty, when the file, the section or the
// key is missing) into buffer, cut to capacity - 1 characters; returns the number copied. A
// nullptr section or key is not supported (Windows would list names): the default is given.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                            char* buffer, int capacity, const char* path);
// Writes key=value into section, creating the file, the section and the key as needed. key
// nullptr deletes the section, value nullptr the key. FALSE when refused or not written.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path);
