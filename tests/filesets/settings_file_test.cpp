// Where the settings file is: beside the program when it may be used there, else in the user's
// configuration directory; and the DOS program's rule, kept exact.
#include "filesets/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>

namespace vandrel::filesets {
namespace {

// A file system and environment that the test describes.
struct FakePlace {
  std::set<std::string> existing;
  std::set<std::string> writable;
  std::map<std::string, std::string> environment;

  SettingsPlaceProbe Probe() const {
    SettingsPlaceProbe probe;
    probe.exists = [this](const std::string& path) { return existing.count(path) > 0; };
    probe.mayWrite = [this](const std::string& path) { return writable.count(path) > 0; };
    probe.environment = [this](const char* name) -> const char* {
      auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    };
    return probe;
  }
};

constexpr char kProgram[] = "/opt/Tools/Vandrel/bin/vandrel";
constexpr char kBeside[] = "/opt/Tools/Vandrel/bin/vandrel.INI";
constexpr char kBinDirectory[] = "/opt/Tools/Vandrel/bin/";

struct PlaceCase {
  bool fileExists;
  bool fileWritable;
  bool directoryWritable;
  const char* xdgConfigHome;  // nullptr: unset
  const char* home;
  const char* expected;
  const char* shows;
};

constexpr PlaceCase kPlaceCases[] = {
    {true, true, false, nullptr, "/home/u", kBeside, "existing writable file beside the program"},
    {false, false, true, nullptr, "/home/u", kBeside, "no file, writable directory"},
    {true, false, true, nullptr, "/home/u", "/home/u/.config/vandrel/vandrel.INI",
     "existing read-only file: the fallback"},
    {false, false, false, nullptr, "/home/u", "/home/u/.config/vandrel/vandrel.INI",
     "no file, read-only directory: the fallback"},
    {false, false, false, "/xdg", "/home/u", "/xdg/vandrel/vandrel.INI", "XDG_CONFIG_HOME first"},
    {false, false, false, "", "/home/u", "/home/u/.config/vandrel/vandrel.INI",
     "an empty XDG_CONFIG_HOME is unset"},
    {false, false, false, "relative", "/home/u/", "/home/u/.config/vandrel/vandrel.INI",
     "a relative XDG_CONFIG_HOME is ignored"},
    {false, false, false, nullptr, nullptr, kBeside, "no home at all: beside the program still"},
};

TEST(SettingsFileTest, chooses_beside_the_program_or_the_configuration_directory) {
  for (const PlaceCase& c : kPlaceCases) {
    FakePlace place;
    if (c.fileExists) place.existing.insert(kBeside);
    if (c.fileWritable) place.writable.insert(kBeside);
    if (c.directoryWritable) place.writable.insert(kBinDirectory);
    if (c.xdgConfigHome) place.environment["XDG_CONFIG_HOME"] = c.xdgConfigHome;
    if (c.home) place.environment["HOME"] = c.home;
    EXPECT_EQ(LocateSettingsFile(kProgram, place.Probe()), c.expected) << c.shows;
  }
}

TEST(SettingsFileTest, keeps_case_and_length_of_the_programs_directory) {
  const std::string longDirectory = "/" + std::string(300, 'D') + "/Sub Dir";
  FakePlace place;
  place.writable.insert(longDirectory + "/");
  EXPECT_EQ(LocateSettingsFile(longDirectory + "/VANDREL-BATCH", place.Probe()),
            longDirectory + "/vandrel.INI");
}

TEST(SettingsFileTest, real_probe_finds_a_writable_directory) {
  // The test program's own directory is writable in a build tree.
  char own[4096];
  const ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
  ASSERT_GT(length, 0);
  const std::string program(own, static_cast<std::size_t>(length));
  const std::string located = LocateSettingsFile(program);
  EXPECT_EQ(located, program.substr(0, program.rfind('/') + 1) + "vandrel.INI");
}

std::string DosDirectoryOf(char drive) {
  return drive == 'C' ? "\\SRC\\WORK" : "\\";
}

struct DosCase {
  const char* program;
  const char* expected;
  const char* shows;
};

constexpr DosCase kDosCases[] = {
    {"C:\\TOOLS\\VANDREL.EXE", "c:\\tools\\vandrel.INI", "all lower case but the extension"},
    {"c:/tools/vandrel.exe", "c:\\tools\\vandrel.INI", "slashes read as separators"},
    {"VANDREL.EXE", "c:\\src\\work\\vandrel.INI", "relative: the current directory"},
    {"..\\BIN\\V.EXE", "c:\\src\\bin\\v.INI", "dot-dot resolved"},
    {"D:\\APPS\\LONGPROGRAMNAME.EXE", "d:\\apps\\longprog.INI", "name cut to 8 by the split"},
};

TEST(SettingsFileTest, dos_rule_lower_cases_splits_and_merges_with_ini) {
  dos::WorkingDirectory cwd;
  cwd.drive = 'C';
  cwd.directoryOf = DosDirectoryOf;
  for (const DosCase& c : kDosCases) {
    EXPECT_EQ(LocateSettingsFileDos(c.program, cwd), c.expected) << c.shows;
  }
}

TEST(SettingsFileTest, dos_rule_gives_the_bare_extension_for_a_path_over_79_characters) {
  const std::string tooLong = "C:\\" + std::string(72, 'A') + "\\V.EXE";  // 82 characters
  const std::string fits = "C:\\" + std::string(66, 'A') + "\\V.EXE";     // 76 characters
  EXPECT_EQ(LocateSettingsFileDos(tooLong), ".INI");
  EXPECT_EQ(LocateSettingsFileDos(fits).substr(0, 3), "c:\\");
}

}  // namespace
}  // namespace vandrel::filesets
