// The settings-file layer: GetPrivateProfileString and WritePrivateProfileString over our own
// INI reader and writer, and the transaction that a fileset save runs as a whole.
// Line rules (sections, keys, values, quotes): ini_line.h. Every call reads the file afresh;
// every write replaces the file atomically (file_replace.h) and leaves untouched lines as they
// were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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
  // steps: how Commit replaces the file (file_replace.h); nullptr: the real steps.
  explicit ProfileTransaction(std::string path, FileReplaceSteps* steps = nullptr);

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

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FileReplaceSteps* steps_;
  IniDocument document_;
  bool readable_ = true;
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
