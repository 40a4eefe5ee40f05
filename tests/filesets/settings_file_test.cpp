// Where the settings file is: beside the program when a copy is there, else in the user's
// configuration directory; and the DOS program's rule, kept exact.
#include "filesets/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "settings_test_support.h"

namespace vandrel::filesets {
namespace {

// A file system and environment that the test describes.
struct FakePlace {
  // Full paths, matched exactly and with regard to case.
  std::set<std::string> existing;
  std::map<std::string, std::string> environment;

  // The functions in the probe hold a pointer to this object, so it must outlive the probe and
  // every call made through it.
  SettingsPlaceProbe Probe() const {
    SettingsPlaceProbe probe;
    probe.exists = [this](const std::string& path) { return existing.count(path) > 0; };
    probe.environment = [this](const char* name) -> const char* {
      auto found = environment.find(name);
      // Null means unset, which is not the same as a variable set to the empty string; the table
      // below tries both.
      return found == environment.end() ? nullptr : found->second.c_str();
    };
    return probe;
  }
};

constexpr char kProgram[] = "/opt/Tools/Vandrel/bin/vandrel";
constexpr char kBeside[] = "/opt/Tools/Vandrel/bin/vandrel.INI";

struct PlaceCase {
  bool fileExists;            // beside the program
  const char* xdgConfigHome;  // nullptr: unset
  const char* home;
  const char* expected;
  const char* shows;
};

// The rows show the order of choice: a file beside the program, then an absolute XDG_CONFIG_HOME,
// then .config under an absolute HOME, and last the program's directory even without a file there.
// The slash that ends "/home/u/" is not doubled in the result.
constexpr PlaceCase kPlaceCases[] = {
    {true, "/xdg", "/home/u", kBeside, "a file beside the program: a portable copy"},
    {false, nullptr, "/home/u", "/home/u/.config/vandrel/vandrel.INI",
     "no file beside the program: never made there, whoever may write the directory"},
    {false, "/xdg", "/home/u", "/xdg/vandrel/vandrel.INI", "XDG_CONFIG_HOME first"},
    {false, "", "/home/u", "/home/u/.config/vandrel/vandrel.INI",
     "an empty XDG_CONFIG_HOME is unset"},
    {false, "relative", "/home/u/", "/home/u/.config/vandrel/vandrel.INI",
     "a relative XDG_CONFIG_HOME is ignored"},
    {false, "relative", "home", kBeside, "no absolute home at all: beside the program after all"},
    {false, nullptr, nullptr, kBeside, "no home at all: beside the program after all"},
};

TEST(SettingsFileTest, chooses_a_copy_beside_the_program_or_the_configuration_directory) {
  for (const PlaceCase& c : kPlaceCases) {
    FakePlace place;
    if (c.fileExists) place.existing.insert(kBeside);
    // A null leaves the variable out of the map, while "" puts it in as empty.
    if (c.xdgConfigHome) place.environment["XDG_CONFIG_HOME"] = c.xdgConfigHome;
    if (c.home) place.environment["HOME"] = c.home;
    EXPECT_EQ(LocateSettingsFile(kProgram, place.Probe()), c.expected) << c.shows;
  }
}

TEST(SettingsFileTest, keeps_case_and_length_of_the_programs_directory) {
  // Longer than a file name may usually be, which does not matter here because the probe only
  // compares strings.
  const std::string longDirectory = "/" + std::string(300, 'D') + "/Sub Dir";
  FakePlace place;
  // The file is vandrel.INI even for a program called VANDREL-BATCH: its name does not follow the
  // program's, as it does under the DOS rule below.
  place.existing.insert(longDirectory + "/vandrel.INI");
  EXPECT_EQ(LocateSettingsFile(longDirectory + "/VANDREL-BATCH", place.Probe()),
            longDirectory + "/vandrel.INI");
}

// Sets an environment variable for one test, and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may make the pointer from getenv invalid.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    // A variable that was unset is removed again, as setting it to "" would leave it present.
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsFileTest, real_probe_looks_for_the_file_and_reads_the_environment) {
  testing::ScratchDirectory scratch;
  const std::string program = scratch.File("vandrel");
  ScopedVariable xdg("XDG_CONFIG_HOME", scratch.File("config"));
  // The config directory does not exist, and the path is given all the same: locating does not
  // need it to be there.
  EXPECT_EQ(LocateSettingsFile(program), scratch.File("config") + "/vandrel/vandrel.INI");
  // An empty file is enough, since only its presence counts.
  testing::WriteBytes(scratch.File("vandrel.INI"), "");
  EXPECT_EQ(LocateSettingsFile(program), scratch.File("vandrel.INI"));
}

// Stands in for the current directory of each drive: \SRC\WORK on C and the root on any other,
// given without the drive letter.
std::string DosDirectoryOf(char drive) {
  return drive == 'C' ? "\\SRC\\WORK" : "\\";
}

struct DosCase {
  const char* program;
  const char* expected;
  const char* shows;
};

// The path is completed, lower-cased and split, and .INI then takes the place of the extension,
// which is why only that stays in capitals. "..\BIN\V.EXE" in C:\SRC\WORK becomes
// c:\src\bin\v.INI, and LONGPROGRAMNAME keeps its first eight letters, longprog.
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
  // Drive, directory and name are all gone, and the extension alone is left. Both paths name their
  // drive and start at the root, so no working directory is passed.
  EXPECT_EQ(LocateSettingsFileDos(tooLong), ".INI");
  // The drive is enough to show that this path was kept.
  EXPECT_EQ(LocateSettingsFileDos(fits).substr(0, 3), "c:\\");
}

}  // namespace
}  // namespace vandrel::filesets
