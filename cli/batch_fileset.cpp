// Looks up the fileset that -f names, in the settings file that --settings or the program's
// place gives, and says in one line what makes it unusable.
#include "cli/batch_fileset.h"

#include <sys/stat.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "engine/output_writer.h"
#include "filesets/ascii_case.h"
#include "filesets/settings_file.h"
#include "platform/dos/path.h"
#include "platform/win/winapi.h"

namespace vandrel::cli {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The program's own path, whatever its length.
std::string ProgramPath() {
  // The starting size is only a first guess, since the loop doubles it until the path fits.
  std::vector<char> buffer(4096);
  for (;;) {
    int length = GetModuleFileName(nullptr, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) return std::string();
    // A result is taken only if it leaves a spare byte beyond the terminator, because a path that
    // fills the buffer may have been cut short. With 4096 bytes, a length of 4094 is accepted,
    // while 4095 leads to another try with 8192.
    if (static_cast<std::size_t>(length) + 1 < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string DefaultSettingsPath() { return filesets::LocateSettingsFile(ProgramPath()); }

SettingsChoice ChooseSettingsFile(const BatchOptions& options) {
  // The default path is returned without a look at the disk, so a missing default file is no usage
  // error here, unlike a missing file named by --settings.
  if (!options.settingsPath) return {DefaultSettingsPath(), {}};
  struct stat info {};
  // Any failure of stat gives this message. A directory passes, since only presence is tested
  // here.
  if (stat(options.settingsPath->c_str(), &info) != 0) {
    return {std::nullopt, "the settings file " + Quoted(*options.settingsPath) + " does not exist"};
  }
  return {options.settingsPath, {}};
}

std::string UnreadableSettingsMessage(const filesets::ProfileTransaction& settings) {
  if (settings.readable()) return std::string();
  // An error number of 0 means that no system call failed, so strerror would have no reason to
  // give and the fixed text stands in.
  const char* reason = settings.readError() != 0 ? std::strerror(settings.readError()) : "not a regular file";
  return "Unable to read settings file " + settings.path() + ": " + reason;
}

FilesetLookup LookUpFileset(const filesets::ProfileTransaction& settings, const std::string& name) {
  std::optional<filesets::FilesetRecord> record = filesets::FindFileset(settings, name);
  if (!record) {
    return {std::nullopt, "no fileset named " + Quoted(name) + " in " + Quoted(settings.path())};
  }
  // A fileset without files counts as a usage error, so a caller that gets a record can rely on at
  // least one file.
  if (record->files.empty()) {
    return {std::nullopt, "the fileset " + Quoted(record->name) + " has no files"};
  }
  return {std::move(record), {}};
}

namespace {

using filesets::EqualIgnoringAsciiCase;

// For a fileset Big with Static=Maybe this gives: the fileset 'Big' has Static=Maybe: use Keep,
// Omit or Only.
std::string InvalidKeyValue(const filesets::FilesetRecord& record, const char* key, const std::string& value,
                            const char* choices) {
  return "the fileset " + Quoted(record.name) + " has " + key + "=" + value + ": use " + choices;
}

// "True" or "False", as the dialog writes its own switches.
std::optional<bool> ReadSwitch(const std::string& value) {
  if (EqualIgnoringAsciiCase(value, "True")) return true;
  if (EqualIgnoringAsciiCase(value, "False")) return false;
  return std::nullopt;
}

}  // namespace

// The keys are applied in turn and the first bad value ends the work, so after an error options
// may already hold values from earlier keys. Where the command line has set the recognizer,
// statics or guard, the fileset's value is skipped unchecked.
std::string ApplyFilesetKeys(const filesets::FilesetRecord& record, BatchOptions& options) {
  const filesets::BatchKeyValues& keys = record.batch;
  if (keys.accurate && !options.recognizer) {
    const std::optional<bool> on = ReadSwitch(*keys.accurate);
    if (!on) return InvalidKeyValue(record, filesets::kAccurateKey, *keys.accurate, "True or False");
    options.recognizer = *on ? engine::Recognizer::Accurate : engine::Recognizer::Classic;
  }
  // lfLineEnds is a plain switch with no unset state, so this value is checked even when the
  // command line chose LF, and CRLF leaves that choice alone.
  if (keys.lineEnds) {
    if (EqualIgnoringAsciiCase(*keys.lineEnds, "LF")) {
      options.lfLineEnds = true;
    } else if (!EqualIgnoringAsciiCase(*keys.lineEnds, "CRLF")) {
      return InvalidKeyValue(record, filesets::kLineEndsKey, *keys.lineEnds, "CRLF or LF");
    }
  }
  if (keys.statics && !options.statics) {
    const std::string& value = *keys.statics;
    if (EqualIgnoringAsciiCase(value, "Keep")) {
      options.statics = engine::StaticFilter::Keep;
    } else if (EqualIgnoringAsciiCase(value, "Omit")) {
      options.statics = engine::StaticFilter::Omit;
    } else if (EqualIgnoringAsciiCase(value, "Only")) {
      options.statics = engine::StaticFilter::Only;
    } else {
      return InvalidKeyValue(record, filesets::kStaticKey, value, "Keep, Omit or Only");
    }
  }
  if (keys.guard && !options.guard) {
    const std::string& value = *keys.guard;
    // The switch words are tried first because True and False are themselves valid C identifiers
    // and would otherwise become guard names.
    if (const std::optional<bool> on = ReadSwitch(value)) {
      // An empty string still counts as set, which differs from the unset guard that False leaves
      // behind.
      if (*on) options.guard = std::string();   // named after the output
    } else if (engine::IsCIdentifier(value)) {
      options.guard = value;
    } else {
      return InvalidKeyValue(record, filesets::kGuardKey, value, "True, False or a C identifier");
    }
  }
  // The two switches the command line can only turn on: True in the fileset turns them on too.
  for (const auto& [key, value, option] : {std::tuple{filesets::kVariablesKey, &keys.variables, &options.variables},
                                           std::tuple{filesets::kCommentsKey, &keys.comments, &options.comments}}) {
    // The first star reaches through the pointer to the optional, the second to its text.
    if (!*value) continue;
    const std::optional<bool> on = ReadSwitch(**value);
    if (!on) return InvalidKeyValue(record, key, **value, "True or False");
    *option = *option || *on;
  }
  // This check comes last because it must see the command line and fileset choices combined.
  return AccurateOnlyOptionsError(options);
}

bool HasFileNamePart(const std::string& path) {
  return !dos::SplitPath(path, dos::PathStyle::Posix).name.empty();
}

}  // namespace vandrel::cli
