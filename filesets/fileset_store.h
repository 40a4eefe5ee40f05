// Named filesets in the settings file: the keys each one has, how their values are read and
// written, the slots of "FileLists", and saving a whole fileset as one transaction. Plain
// functions over a fileset record; the dialog's steps (ui/fileset_dialog.h) sit on top of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::dos {
class FileReplaceSteps;
}  // namespace vandrel::dos

namespace vandrel::filesets {

using dos::FileReplaceSteps;
class ProfileTransaction;

inline constexpr char kUserSettingsSection[] = "User Settings";
inline constexpr char kSourceDirKey[] = "Source Dir";
inline constexpr char kLastFilelistKey[] = "Last Filelist";
inline constexpr char kFileListsSection[] = "FileLists";
inline constexpr char kOutputKey[] = "Output";
inline constexpr char kSortKey[] = "Sort";
inline constexpr char kAlignKey[] = "Align";
inline constexpr char kFullPathKey[] = "FullPath";
// Keys of a fileset that only the batch command reads; the dialog leaves their lines alone.
inline constexpr char kAccurateKey[] = "Accurate";
inline constexpr char kLineEndsKey[] = "LineEnds";
inline constexpr char kStaticKey[] = "Static";
inline constexpr char kGuardKey[] = "Guard";
inline constexpr char kVariablesKey[] = "Variables";
inline constexpr char kCommentsKey[] = "Comments";

inline constexpr int kMaxSlots = 999;              // "FileList 1" to "FileList 999"
inline constexpr std::size_t kMaxNameLength = 50;  // a fileset name, as listed and saved
inline constexpr std::size_t kNameCapacity = kMaxNameLength + 1;
inline constexpr std::size_t kValueCapacity = 4096;  // every other value of a fileset

// The order of the prototypes that a fileset's "Sort" key names.
enum class SortOrder { Unsorted, ByName, ByType };

// The values of the batch command's keys, as written; a missing or empty one is not set.
struct BatchKeyValues {
  std::optional<std::string> accurate;
  std::optional<std::string> lineEnds;
  std::optional<std::string> statics;
  std::optional<std::string> guard;
  std::optional<std::string> variables;
  std::optional<std::string> comments;
};

struct FilesetRecord {
  std::string name;
  std::string output;
  SortOrder sort = SortOrder::Unsorted;
  bool align = true;
  bool fullPath = false;
  std::vector<std::string> files;
  BatchKeyValues batch;   // read with the rest; never written by a save
};

std::string SlotKey(int slot);    // "FileList 3"
std::string FileKey(int number);  // "File 3"

// Value texts as written, and the reading rules (ASCII case ignored; anything else, a missing
// value included, gives the default: unsorted, Align on, FullPath off).
const char* SortValue(SortOrder sort);
const char* BoolValue(bool on);
SortOrder ReadSortValue(std::string_view value);
bool ReadAlignValue(std::string_view value);
bool ReadFullPathValue(std::string_view value);

std::string CutFilesetName(std::string_view name);  // its first 50 characters
bool IsReservedFilesetName(std::string_view name);  // "User Settings" or "FileLists", any case

// The names of the slots from 1, each cut to 50 characters, up to the first empty or missing one.
// Each call that takes a path reads the file once (ProfileTransaction::ForReading).
std::vector<std::string> ListFilesetNames(const std::string& settingsPath);
std::vector<std::string> ListFilesetNames(const ProfileTransaction& profile);
// The listed fileset whose name equals name ignoring ASCII case, read as ReadFileset reads it
// (its name is the listed one); nullopt when no slot names it.
std::optional<FilesetRecord> FindFileset(const std::string& settingsPath, std::string_view name);
std::optional<FilesetRecord> FindFileset(const ProfileTransaction& profile, std::string_view name);
// The fileset's section, read by the reading rules; every "File %d" up to the first empty or
// missing one, each cut to 4095 characters. A missing section gives the defaults and no files.
FilesetRecord ReadFileset(const std::string& settingsPath, const std::string& name);
FilesetRecord ReadFileset(const ProfileTransaction& profile, const std::string& name);
// "Last Filelist", cut to 50 characters; empty when missing.
std::string ReadLastFilesetName(const std::string& settingsPath);

// The slot a save uses: the first one whose value equals name ignoring case, or the first empty
// one (stored false); nullopt when all 999 hold other names.
struct SlotChoice {
  int slot = 0;
  bool stored = false;
};
std::optional<SlotChoice> FindSlot(const ProfileTransaction& profile, std::string_view name);

enum class SaveStatus { Saved, ReservedName, NoFreeSlot, LineBreak, WriteFailed, EmptyName };

struct SaveOutcome {
  SaveStatus status = SaveStatus::Saved;
  std::string message;  // for the user; empty when saved (or for an empty name)
  int error = 0;        // WriteFailed: why (the errno; 0 for a file that is not regular)
};

// Saves the record under its name cut to 50 characters: its slot (a stored name keeps the text
// of its slot), its section written anew (Output, Sort, Align, FullPath, File 1 to n) and
// "Last Filelist". One read, every value checked first, one atomic write; nothing is written
// when the outcome is not Saved.
// steps: how the settings file is replaced (file_replace.h); nullptr: the real steps.
SaveOutcome SaveFilesetRecord(const std::string& settingsPath, const FilesetRecord& record,
                              FileReplaceSteps* steps = nullptr);

}  // namespace vandrel::filesets
