// "Source Dir" in "User Settings" of the settings file, read and written each time it is
// needed, as every setting is.
#include "filesets/source_directory.h"

#include "filesets/fileset_store.h"
#include "filesets/profile.h"

namespace vandrel::filesets {

std::string ReadSourceDirectory(const std::string& settingsPath) {
  const auto profile = ProfileTransaction::ForReading(settingsPath);
  return profile.Read(kUserSettingsSection, kSourceDirKey, kWholeValue);
}

void WriteSourceDirectory(const std::string& settingsPath, const std::string& directory) {
  ProfileTransaction profile(settingsPath);
  // Settings writes report nothing: a failure here only loses a convenience.
  if (profile.Write(kUserSettingsSection, kSourceDirKey, directory)) profile.Commit();
}

}  // namespace vandrel::filesets
