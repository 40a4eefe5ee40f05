// Where the settings file lives: "vandrel.INI" beside the running program when one is there (a
// portable copy), else in the user's configuration directory. The dialog keeps the path it
// chose at start-up (ui/settings_place.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/path.h"

namespace vandrel::filesets {

inline constexpr std::string_view kSettingsFileName = "vandrel.INI";

// What the choice of place looks at, so that tests can answer for the file system.
struct SettingsPlaceProbe {
  std::function<bool(const std::string& path)> exists;
  std::function<const char*(const char* name)> environment;  // getenv
};

SettingsPlaceProbe RealSettingsPlaceProbe();

// programPath: the program's own path (GetModuleFileName). "vandrel.INI" in its directory when
// that file exists (its user, or a test, made it there; nothing else ever creates one there);
// otherwise ${XDG_CONFIG_HOME:-$HOME/.config}/vandrel/vandrel.INI, an XDG_CONFIG_HOME that is not
// absolute ignored (its directory is made at the first write). With neither an absolute
// XDG_CONFIG_HOME nor an absolute HOME, beside the program after all. Paths keep their case and
// are never cut.
std::string LocateSettingsFile(const std::string& programPath);
std::string LocateSettingsFile(const std::string& programPath, const SettingsPlaceProbe& probe);

// The DOS program's rule, kept exact: the full path in an 80-byte field, lower-cased, split,
// and merged with the extension ".INI": C:\TOOLS\VANDREL.EXE gives c:\tools\vandrel.INI. A
// path too long for the field leaves it empty, which gives the bare ".INI". Only the tests
// call it: it keeps the DOS rule exact and visible beside the host's.
std::string LocateSettingsFileDos(std::string_view programPath,
                                  const dos::WorkingDirectory& cwd = {});

}  // namespace vandrel::filesets
