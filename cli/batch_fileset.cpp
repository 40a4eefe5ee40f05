// Looks up the fileset that -f names, in the settings file that --settings or the program's
// place gives, and says in one line what makes it unusable.
#include "cli/batch_fileset.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "filesets/settings_file.h"
#include "platform/dos/path.h"
#include "platform/win/winapi.h"

namespace vandrel::cli {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The program's own path, whatever its length.
std::string ProgramPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    int length = GetModuleFileName(nullptr, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) return std::string();
    // A result that fills the buffer may have been cut short, so it is accepted only with room to
    // spare: up to 4094 characters in the first 4096 bytes, otherwise the call is repeated with
    // twice the space.
    if (static_cast<std::size_t>(length) + 1 < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string DefaultSettingsPath() { return filesets::LocateSettingsFile(ProgramPath()); }

// Only a path given by --settings is checked, and only for existence. A directory passes here and
// is left to UnreadableSettingsMessage; a missing default file is no usage error.
SettingsChoice ChooseSettingsFile(const BatchOptions& options) {
  if (!options.settingsPath) return {DefaultSettingsPath(), {}};
  struct stat info {};
  if (stat(options.settingsPath->c_str(), &info) != 0) {
    return {std::nullopt, "the settings file " + Quoted(*options.settingsPath) + " does not exist"};
  }
  return {options.settingsPath, {}};
}

std::string UnreadableSettingsMessage(const filesets::ProfileTransaction& settings) {
  if (settings.readable()) return std::string();
  // An error number of 0 on an unreadable file means that no system call gave a reason, so the
  // text is supplied here.
  const char* reason = settings.readError() != 0 ? std::strerror(settings.readError()) : "not a regular file";
  return "Unable to read settings file " + settings.path() + ": " + reason;
}

FilesetLookup LookUpFileset(const filesets::ProfileTransaction& settings, const std::string& name) {
  std::optional<filesets::FilesetRecord> record = filesets::FindFileset(settings, name);
  if (!record) {
    // No record exists here, so the message repeats the name as typed; the next one can use the
    // name as saved, which may differ in case.
    return {std::nullopt, "no fileset named " + Quoted(name) + " in " + Quoted(settings.path())};
  }
  if (record->files.empty()) {
    return {std::nullopt, "the fileset " + Quoted(record->name) + " has no files"};
  }
  return {std::move(record), {}};
}

// Only the name part decides; a directory or an extension alone is not enough.
bool HasFileNamePart(const std::string& path) {
  return !dos::SplitPath(path, dos::PathStyle::Posix).name.empty();
}

}  // namespace vandrel::cli
