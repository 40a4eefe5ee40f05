// Locating the settings file, on this host (a portable copy beside the program, else the
// configuration directory) and by the DOS program's rule.
#include "filesets/settings_file.h"

#include <unistd.h>

#include <cstdlib>

namespace vandrel::filesets {
namespace {

constexpr std::size_t kDosFullPathField = 80;  // the DOS program's full path buffer

std::string DirectoryPart(const std::string& programPath) {
  const std::optional<std::string> full = dos::FullPath(programPath, dos::PathStyle::Posix);
  return dos::SplitPath(full.value_or(programPath), dos::PathStyle::Posix).directory;
}

std::string JoinPath(std::string directory, std::string_view name) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
  directory += name;
  return directory;
}

// ${XDG_CONFIG_HOME:-$HOME/.config}/vandrel; empty when neither gives an absolute directory.
std::string ConfigurationDirectory(const SettingsPlaceProbe& probe) {
  const char* xdg = probe.environment("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return JoinPath(xdg, "vandrel");
  const char* home = probe.environment("HOME");
  if (home != nullptr && home[0] == '/') return JoinPath(JoinPath(home, ".config"), "vandrel");
  return std::string();
}

}  // namespace

SettingsPlaceProbe RealSettingsPlaceProbe() {
  SettingsPlaceProbe probe;
  probe.exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
  probe.environment = [](const char* name) -> const char* { return std::getenv(name); };
  return probe;
}

std::string LocateSettingsFile(const std::string& programPath) {
  return LocateSettingsFile(programPath, RealSettingsPlaceProbe());
}

std::string LocateSettingsFile(const std::string& programPath, const SettingsPlaceProbe& probe) {
  const std::string besideProgram = JoinPath(DirectoryPart(programPath), kSettingsFileName);
  // Only a file that is there already: a program installed where its user may write (root's
  // /usr/local/bin) must not make its settings file among the programs.
  if (probe.exists(besideProgram)) return besideProgram;
  const std::string fallback = ConfigurationDirectory(probe);
  // Without a home to fall back to, the place beside the program is still the best there is.
  return fallback.empty() ? besideProgram : JoinPath(fallback, kSettingsFileName);
}

std::string LocateSettingsFileDos(std::string_view programPath, const dos::WorkingDirectory& cwd) {
  const std::string full =
      dos::FullPath(programPath, dos::PathStyle::Dos, cwd, kDosFullPathField).value_or("");
  dos::PathParts parts = dos::SplitPath(dos::LowerCase(full), dos::PathStyle::Dos);
  parts.extension = ".INI";
  return dos::MergePath(parts, dos::PathStyle::Dos);
}

}  // namespace vandrel::filesets
