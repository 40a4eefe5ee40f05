// The record-level rules of the fileset store over the settings-file layer: keys, value texts,
// slots, and the checks a save makes before it writes anything.
#include "filesets/fileset_store.h"

#include "filesets/ascii_case.h"
#include "filesets/ini_line.h"
#include "filesets/profile.h"

namespace vandrel::filesets {
namespace {

// Turns fileset records into sections of the settings file and back, and keeps the numbered slots
// that say which filesets are listed. Slots and file keys are read from 1 up to the first empty
// value, so an entry can be reached only while the numbers before it are filled. The overloads
// that take a path open a reading transaction and hand it to the ones that do the work. A save
// checks the cut name and the values, picks a slot, rewrites the section, notes the name as the
// last one used, and ends with Commit.
constexpr char kByFunctionName[] = "By function name";
constexpr char kByReturnType[] = "By return type";
constexpr char kUnsorted[] = "Unsorted";

std::vector<std::string> ListNames(const ProfileTransaction& profile) {
  std::vector<std::string> names;
  for (int slot = 1; slot <= kMaxSlots; ++slot) {
    std::string name = profile.Read(kFileListsSection, SlotKey(slot), kNameCapacity);
    if (name.empty()) break;
    names.push_back(std::move(name));
  }
  return names;
}

// The first value of the record that cannot be written on one line, if any.
const std::string* ValueWithLineBreak(const FilesetRecord& record, const std::string& name) {
  // The pointer returned leads into the caller's name or record, so it is good only as long as
  // those are; SaveFilesetRecord builds its message from it at once.
  if (HoldsLineBreak(name)) return &name;
  if (HoldsLineBreak(record.output)) return &record.output;
  for (const std::string& file : record.files) {
    if (HoldsLineBreak(file)) return &file;
  }
  return nullptr;
}

// The batch command's keys, each with its value in a record.
struct BatchKey {
  const char* key;
  std::optional<std::string> BatchKeyValues::*value;
};
// ReadFileset and WriteSection both walk this table, so a new batch key needs a member in
// BatchKeyValues and a row here to be read and kept across saves.
constexpr BatchKey kBatchKeys[] = {
    {kAccurateKey, &BatchKeyValues::accurate},
    {kLineEndsKey, &BatchKeyValues::lineEnds},
    {kStaticKey, &BatchKeyValues::statics},
    {kGuardKey, &BatchKeyValues::guard},
    {kVariablesKey, &BatchKeyValues::variables},
    {kCommentsKey, &BatchKeyValues::comments},
};

void WriteSection(ProfileTransaction& profile, const std::string& name,
                  const FilesetRecord& record) {
  // The batch keys a record leaves unset (the dialog's never sets them) keep their stored values.
  BatchKeyValues batch = record.batch;
  for (const BatchKey& key : kBatchKeys) {
    // A value the record sets wins over the stored one. The stored ones must be fetched before
    // DeleteSection below takes their lines away.
    if (!(batch.*key.value)) {
      std::string stored = profile.Read(name, key.key, kValueCapacity);
      if (!stored.empty()) batch.*key.value = std::move(stored);
    }
  }
  // Deleting first removes every key of the old list, "File %d" beyond the new length too.
  profile.DeleteSection(name);
  profile.Write(name, kOutputKey, record.output);
  profile.Write(name, kSortKey, SortValue(record.sort));
  profile.Write(name, kAlignKey, BoolValue(record.align));
  profile.Write(name, kFullPathKey, BoolValue(record.fullPath));
  // Index 0 becomes "File 1". The numbers run on without a gap because ReadFileset stops at the
  // first empty one.
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    profile.Write(name, FileKey(static_cast<int>(i + 1)), record.files[i]);
  }
  for (const BatchKey& key : kBatchKeys) {
    if (batch.*key.value) profile.Write(name, key.key, *(batch.*key.value));
  }
}

SaveOutcome Refusal(SaveStatus status, std::string message) {
  return {status, std::move(message)};
}

}  // namespace

std::string SlotKey(int slot) {
  return "FileList " + std::to_string(slot);
}
std::string FileKey(int number) {
  return "File " + std::to_string(number);
}

const char* SortValue(SortOrder sort) {
  switch (sort) {
    case SortOrder::ByName:
      return kByFunctionName;
    case SortOrder::ByType:
      return kByReturnType;
    case SortOrder::Unsorted:
      break;
  }
  return kUnsorted;
}

const char* BoolValue(bool on) {
  return on ? "True" : "False";
}

// Undoes SortValue. "Unsorted" needs no test of its own, since whatever matches neither text gives
// that order.
SortOrder ReadSortValue(std::string_view value) {
  if (EqualIgnoringAsciiCase(value, kByFunctionName)) return SortOrder::ByName;
  if (EqualIgnoringAsciiCase(value, kByReturnType)) return SortOrder::ByType;
  return SortOrder::Unsorted;
}

// Align and FullPath test for opposite words because their defaults differ: an empty value or
// "yes" gives true here and false in ReadFullPathValue.
bool ReadAlignValue(std::string_view value) {
  return !EqualIgnoringAsciiCase(value, "False");
}
bool ReadFullPathValue(std::string_view value) {
  return EqualIgnoringAsciiCase(value, "True");
}

// Counts bytes: a name of 60 loses its last ten, and a shorter one comes back whole.
std::string CutFilesetName(std::string_view name) {
  return std::string(name.substr(0, kMaxNameLength));
}

// A fileset's section bears the fileset's name, so one called "FileLists" would make WriteSection
// delete the slot list itself.
bool IsReservedFilesetName(std::string_view name) {
  return EqualIgnoringAsciiCase(name, kUserSettingsSection) ||
         EqualIgnoringAsciiCase(name, kFileListsSection);
}

std::vector<std::string> ListFilesetNames(const std::string& settingsPath) {
  // The temporary transaction lives until the whole expression is done, so passing it on by
  // reference is sound here.
  return ListNames(ProfileTransaction::ForReading(settingsPath));
}

std::vector<std::string> ListFilesetNames(const ProfileTransaction& profile) { return ListNames(profile); }

std::optional<FilesetRecord> FindFileset(const std::string& settingsPath, std::string_view name) {
  return FindFileset(ProfileTransaction::ForReading(settingsPath), name);
}

std::optional<FilesetRecord> FindFileset(const ProfileTransaction& profile, std::string_view name) {
  for (const std::string& listed : ListNames(profile)) {
    // Reads the section under the listed spelling, not the caller's, and the record takes that
    // spelling as its name.
    if (EqualIgnoringAsciiCase(listed, name)) return ReadFileset(profile, listed);
  }
  return std::nullopt;
}

FilesetRecord ReadFileset(const std::string& settingsPath, const std::string& name) {
  return ReadFileset(ProfileTransaction::ForReading(settingsPath), name);
}

FilesetRecord ReadFileset(const ProfileTransaction& profile, const std::string& name) {
  FilesetRecord record;
  record.name = name;
  record.output = profile.Read(name, kOutputKey, kValueCapacity);
  record.sort = ReadSortValue(profile.Read(name, kSortKey, kValueCapacity));
  record.align = ReadAlignValue(profile.Read(name, kAlignKey, kValueCapacity));
  record.fullPath = ReadFullPathValue(profile.Read(name, kFullPathKey, kValueCapacity));
  auto readIfSet = [&](const char* key) -> std::optional<std::string> {
    std::string value = profile.Read(name, key, kValueCapacity);
    // An empty value counts as unset, the same rule by which WriteSection decides what to carry
    // over.
    if (value.empty()) return std::nullopt;
    return value;
  };
  for (const BatchKey& key : kBatchKeys) record.batch.*key.value = readIfSet(key.key);
  // No cap at 999: every file that a save wrote is read back.
  for (int number = 1;; ++number) {
    std::string file = profile.Read(name, FileKey(number), kValueCapacity);
    if (file.empty()) break;
    record.files.push_back(std::move(file));
  }
  return record;
}

std::string ReadLastFilesetName(const std::string& settingsPath) {
  return ProfileTransaction::ForReading(settingsPath)
      .Read(kUserSettingsSection, kLastFilelistKey, kNameCapacity);
}

// With "Alpha" and "Beta" in slots 1 and 2, "beta" gives slot 2 as stored, and "Gamma" gives slot
// 3 as not stored.
std::optional<SlotChoice> FindSlot(const ProfileTransaction& profile, std::string_view name) {
  for (int slot = 1; slot <= kMaxSlots; ++slot) {
    const std::string stored = profile.Read(kFileListsSection, SlotKey(slot), kValueCapacity);
    if (stored.empty()) return SlotChoice{slot, false};
    if (EqualIgnoringAsciiCase(stored, name)) return SlotChoice{slot, true};
  }
  return std::nullopt;
}

SaveOutcome SaveFilesetRecord(const std::string& settingsPath, const FilesetRecord& record,
                              FileReplaceSteps* steps) {
  // All that follows uses the cut name, so two names alike in their first 50 bytes save to the
  // same fileset.
  const std::string name = CutFilesetName(record.name);
  if (name.empty()) return Refusal(SaveStatus::EmptyName, std::string());
  if (IsReservedFilesetName(name)) {
    return Refusal(SaveStatus::ReservedName, "The name " + name + " is reserved");
  }
  if (const std::string* broken = ValueWithLineBreak(record, name)) {
    return Refusal(SaveStatus::LineBreak, "Unable to save " + *broken + ": it holds a line break");
  }
  // The checks above need only the record, so their refusals come before the transaction is
  // opened.
  ProfileTransaction profile(settingsPath, steps);
  const std::optional<SlotChoice> slot = FindSlot(profile, name);
  if (!slot) return Refusal(SaveStatus::NoFreeSlot, "No room for another fileset");
  // A stored name keeps the text of its slot, also when the new one differs in letter case.
  if (!slot->stored) profile.Write(kFileListsSection, SlotKey(slot->slot), name);
  WriteSection(profile, name, record);
  profile.Write(kUserSettingsSection, kLastFilelistKey, name);
  // The writes above reach the file only here; the returns before this point leave it unchanged.
  if (!profile.Commit()) {
    SaveOutcome failed = Refusal(SaveStatus::WriteFailed, "Unable to write to file " + settingsPath);
    failed.error = profile.writeError();
    return failed;
  }
  return {};
}

}  // namespace vandrel::filesets
