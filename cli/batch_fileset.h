// The saved filesets as the batch command uses them: which settings file it reads, the fileset
// that -f names, and the checks that make a fileset runnable. The settings file is only read.
#pragma once

#include <optional>
#include <string>

#include "cli/batch_options.h"
#include "filesets/fileset_store.h"
#include "filesets/profile.h"

namespace vandrel::cli {

// The dialog's settings file: a portable copy beside this program, else the configuration one.
std::string DefaultSettingsPath();

// Exactly one of the two is set.
struct SettingsChoice {
  std::optional<std::string> path;
  std::string usageError;  // --settings names a file that does not exist
};

// --settings PATH when given (relative to the current directory), else the dialog's file.
SettingsChoice ChooseSettingsFile(const BatchOptions& options);

// Exactly one of the two is set.
struct FilesetLookup {
  std::optional<filesets::FilesetRecord> record;
  std::string usageError;  // unknown name, no files
};

// "Unable to read settings file %s: %s" (the system's reason, or "not a regular file") when the
// file is there but could not be read; empty when it was read, or is missing (no filesets).
std::string UnreadableSettingsMessage(const filesets::ProfileTransaction& settings);

// The fileset listed under name (ASCII case ignored), read as the dialog loads it.
FilesetLookup LookUpFileset(const filesets::ProfileTransaction& settings, const std::string& name);

// Fills the options that the command line left unset from the fileset's batch keys (Accurate,
// LineEnds, Static, Guard, Variables, Comments; letter case ignored). Returns the usage error for a value that means
// nothing, naming the fileset, the key and the values it takes; empty when all were taken.
std::string ApplyFilesetKeys(const filesets::FilesetRecord& record, BatchOptions& options);

// True when the path has a file name part, as the dialog requires before it runs: "out" and
// "src/proto.h" have one; "", ".h", "src/" and ".." have none.
bool HasFileNamePart(const std::string& path);

}  // namespace vandrel::cli
