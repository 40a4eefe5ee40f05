// Path split, merge, full path and lower-casing in the DOS style (widths and drives as DOS
// has them) and in the POSIX style of this host, as tables of cases.
#include "platform/dos/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::dos {
namespace {

// Runs tables of paths through SplitPath, MergePath, FullPath and LowerCase and compares each
// result with one written out by hand, for both path styles. ExpectSplits and ExpectFullPaths walk
// their tables with EXPECT checks, so one failing row does not hide the rows after it. Most
// FullPath tests pass in a WorkingDirectory of their own, which keeps their results independent of
// where the tests run; one test leaves it out to reach the process directory. Towards the end the
// functions are chained to build a settings file name from a program path.
struct SplitCase {
  std::string path;
  PathParts expected;
  // Printed when a check fails; it takes no part in the comparison.
  const char* shows;
};

// Compares the four parts separately, so that a failure names the part that went wrong.
void ExpectSplits(const std::vector<SplitCase>& cases, PathStyle style) {
  for (const SplitCase& c : cases) {
    PathParts parts = SplitPath(c.path, style);
    EXPECT_EQ(parts.drive, c.expected.drive) << c.shows << ": \"" << c.path << "\"";
    EXPECT_EQ(parts.directory, c.expected.directory) << c.shows << ": \"" << c.path << "\"";
    EXPECT_EQ(parts.name, c.expected.name) << c.shows << ": \"" << c.path << "\"";
    EXPECT_EQ(parts.extension, c.expected.extension) << c.shows << ": \"" << c.path << "\"";
  }
}

TEST(SplitPath, dos_style_parts_and_widths) {
  // 72 characters, so the cut to 65 drops the last six d's and the closing backslash. With "a.c"
  // behind it the path has 75 characters, still under 80, so the name and extension are found
  // although the directory is cut.
  const std::string longDirectory = "\\" + std::string(70, 'd') + "\\";
  // 80 characters end right after ".c"; the "x" behind them is not looked at.
  const std::string eightyAndMore = "a\\" + std::string(76, 'b') + ".cx";
  // The rows of dots belong together: "." and ".." standing alone count as directory, but in "..."
  // the last dot starts the extension and leaves ".." as the name.
  ExpectSplits(
      {
          {"c:\\src\\main.c", {"c:", "\\src\\", "main", ".c"}, "all four parts"},
          {"C:\\SRC\\MAIN.C", {"C:", "\\SRC\\", "MAIN", ".C"}, "case kept"},
          {"c:\\main.c", {"c:", "\\", "main", ".c"}, "root directory file"},
          {"d:out.h", {"d:", "", "out", ".h"}, "drive without directory"},
          {"prototypes.h", {"", "", "prototyp", ".h"}, "name cut to 8"},
          {"proto.header", {"", "", "proto", ".hea"}, "extension cut to 4 with its dot"},
          {"c:/src/util.c", {"c:", "/src/", "util", ".c"}, "slash read as separator"},
          {"inc\\proto.h", {"", "inc\\", "proto", ".h"}, "relative directory"},
          {"a.b\\file", {"", "a.b\\", "file", ""}, "dot in a directory is no extension"},
          {"lib.tar.gz", {"", "", "lib.tar", ".gz"}, "extension from the last dot"},
          {"   proto.h", {"", "", "proto", ".h"}, "leading blanks skipped"},
          {"c:\\src\\..", {"c:", "\\src\\..", "", ""}, "two dots count as directory"},
          {".", {"", ".", "", ""}, "one dot counts as directory"},
          {"...", {"", "", "..", "."}, "three dots are a name"},
          {"", {"", "", "", ""}, "empty path"},
          {"1:x.c", {"", "", "1:x", ".c"}, "a drive is a letter and a colon"},
          {longDirectory + "a.c", {"", longDirectory.substr(0, 65), "a", ".c"}, "directory cut to 65"},
          {eightyAndMore, {"", "a\\", "bbbbbbbb", ".c"}, "only 80 characters looked at"},
          {"  " + eightyAndMore, {"", "a\\", "bbbbbbbb", ".c"}, "80 counted after the blanks"},
      },
      PathStyle::Dos);
}

TEST(SplitPath, posix_style_cuts_nothing_and_reads_only_slash) {
  // 202 characters, longer than both the directory width of 65 and the 80 characters the DOS style
  // looks at, so either limit applied here by mistake would show.
  const std::string longDirectory = "/" + std::string(200, 'd') + "/";
  ExpectSplits(
      {
          {"/src/main.c", {"", "/src/", "main", ".c"}, "directory, name, extension"},
          {"/main.c", {"", "/", "main", ".c"}, "root directory file"},
          {"prototypes.h", {"", "", "prototypes", ".h"}, "long name kept whole"},
          {"proto.header", {"", "", "proto", ".header"}, "long extension kept whole"},
          {"c:\\src\\main.c", {"", "", "c:\\src\\main", ".c"}, "backslash and colon are ordinary"},
          {"   proto.h", {"", "", "proto", ".h"}, "leading blanks skipped"},
          {"/src/..", {"", "/src/..", "", ""}, "two dots count as directory"},
          {longDirectory + "file name.c", {"", longDirectory, "file name", ".c"}, "no width, blanks kept"},
      },
      PathStyle::Posix);
}

// The output name field enables "Prototype!" only when its text has a name part.
TEST(SplitPath, name_part_of_output_names) {
  struct Case {
    const char* path;
    bool hasName;
  };
  // ".h" has no name because its one dot already starts the extension, and a path ending in a
  // separator or in ".." is directory to its end.
  const Case dos[] = {{"proto.h", true}, {"out", true},         {"c:\\src\\proto.h", true},
                      {"   proto.h", true}, {".h", false},      {"c:\\src\\", false},
                      {"c:", false},     {"..", false},         {"c:\\src\\..", false}};
  const Case posix[] = {{"proto.h", true}, {"out", true},     {"/src/proto.h", true}, {"   proto.h", true},
                        {".h", false},     {"/src/", false},  {"..", false},          {"/src/..", false}};
  for (const Case& c : dos) EXPECT_EQ(!SplitPath(c.path, PathStyle::Dos).name.empty(), c.hasName) << c.path;
  for (const Case& c : posix) EXPECT_EQ(!SplitPath(c.path, PathStyle::Posix).name.empty(), c.hasName) << c.path;
}

TEST(MergePath, adds_separator_and_dot_only_when_missing) {
  struct Case {
    PathParts parts;
    PathStyle style;
    const char* expected;
  };
  // The first two rows must give the same path, whether or not the parts bring their own separator
  // and dot. A slash at the end of a DOS directory counts as its separator, so no backslash
  // follows it. An empty directory adds none either: "d:\\out" would name the root instead of the
  // drive's current directory.
  const Case cases[] = {
      {{"c:", "\\src\\", "main", ".c"}, PathStyle::Dos, "c:\\src\\main.c"},
      {{"c:", "\\src", "main", "c"}, PathStyle::Dos, "c:\\src\\main.c"},
      {{"c:", "/src/", "main", ".c"}, PathStyle::Dos, "c:/src/main.c"},
      {{"c:", "\\tools\\", "vandrel", ".INI"}, PathStyle::Dos, "c:\\tools\\vandrel.INI"},
      {{"", "", "proto", ".h"}, PathStyle::Dos, "proto.h"},
      {{"d:", "", "out", ""}, PathStyle::Dos, "d:out"},
      {{"", "/src", "main", ".c"}, PathStyle::Posix, "/src/main.c"},
      {{"", "/", "main", ".c"}, PathStyle::Posix, "/main.c"},
  };
  for (const Case& c : cases) EXPECT_EQ(MergePath(c.parts, c.style), c.expected);
}

// Stands in for the current directory each DOS drive keeps. One answer ends in a backslash and the
// other does not, so FullPath has to join both forms; the empty answer for other drives means the
// root. It compares with capitals, so "d:out.h" finds its directory only if the letter is asked
// for as 'D', though the result keeps the small d.
std::string DirectoryOfDrive(char drive) {
  if (drive == 'C') return "\\src";
  if (drive == 'D') return "\\work\\inc\\";
  return "";
}

struct FullPathCase {
  const char* path;
  const char* expected;  // nullptr: fails
  // Room for the result including its terminator; 0 sets no limit.
  std::size_t capacity;
};

void ExpectFullPaths(const std::vector<FullPathCase>& cases, PathStyle style, const WorkingDirectory& cwd) {
  for (const FullPathCase& c : cases) {
    std::optional<std::string> full = FullPath(c.path, style, cwd, c.capacity);
    if (c.expected == nullptr) {
      EXPECT_FALSE(full.has_value()) << c.path << " gave " << full.value_or("");
    } else {
      EXPECT_EQ(full.value_or("<failed>"), c.expected) << c.path;
    }
  }
}

TEST(FullPath, dos_style_resolves_against_drive_and_directory) {
  const WorkingDirectory cwd{'C', DirectoryOfDrive, ""};
  // A ".." takes away one component, and with none left the call fails instead of staying at the
  // root: in "c:\\src\\..\\..\\x.c" the first removes src and the second finds nothing. After a
  // doubled backslash it is the empty component between the two that goes, so "c:\\src\\\\..\\x.c"
  // keeps src.
  ExpectFullPaths(
      {
          {"C:\\SRC\\MAIN.C", "C:\\SRC\\MAIN.C", 0},
          {"main.c", "C:\\src\\main.c", 0},
          {"d:out.h", "d:\\work\\inc\\out.h", 0},
          {"\\main.c", "C:\\main.c", 0},
          {"e:x.c", "e:\\x.c", 0},
          {"..\\lib\\x.c", "C:\\lib\\x.c", 0},
          {"c:\\a\\.\\b\\..\\c.c", "c:\\a\\c.c", 0},
          {"c:/src/util.c", "c:\\src\\util.c", 0},
          {"c:\\src\\", "c:\\src", 0},
          {"c:\\", "c:\\", 0},
          {"c:", "c:\\src", 0},
          {"..", "C:\\", 0},
          {"c:\\src\\\\main.c", "c:\\src\\\\main.c", 0},  // doubled backslash kept, as DOS does
          {"c:\\src\\\\", "c:\\src", 0},   // but no trailing backslash, even after a doubled one
          {"c:\\src\\\\.", "c:\\src", 0},
          {"c:\\src\\\\..\\x.c", "c:\\src\\x.c", 0},
          {"c:\\src\\..\\..\\x.c", nullptr, 0},
          {"..\\..", nullptr, 0},
          {"1:x.c", nullptr, 0},
          {"c:\\src\\main.c", "c:\\src\\main.c", 14},  // exactly fits with its terminator
          {"c:\\src\\main.c", nullptr, 13},
      },
      PathStyle::Dos, cwd);
}

TEST(FullPath, dos_style_without_directories_starts_at_the_root) {
  // A WorkingDirectory left at its defaults still gives C as the current drive.
  ExpectFullPaths({{"main.c", "C:\\main.c", 0}, {"d:x\\y.c", "d:\\x\\y.c", 0}}, PathStyle::Dos, {});
}

TEST(FullPath, posix_style_resolves_against_working_directory) {
  WorkingDirectory cwd;
  // Three levels deep, so "../../.." just reaches the root and a fourth ".." fails.
  cwd.posixDirectory = "/home/u/src";
  // Doubled slashes are folded into one here, unlike doubled backslashes in the DOS style. "/.."
  // fails too, although Linux itself would take it as the root. "/ab" needs a capacity of 4, three
  // characters and the terminator.
  ExpectFullPaths(
      {
          {"main.c", "/home/u/src/main.c", 0},
          {"Main.C", "/home/u/src/Main.C", 0},
          {"/src/../lib/x.c", "/lib/x.c", 0},
          {"a//b/./", "/home/u/src/a/b", 0},
          {"../../..", "/", 0},
          {"/", "/", 0},
          {"", "/home/u/src", 0},
          {"c:\\x.c", "/home/u/src/c:\\x.c", 0},
          {"../../../..", nullptr, 0},
          {"/..", nullptr, 0},
          {"/ab", "/ab", 4},
          {"/ab", nullptr, 3},
      },
      PathStyle::Posix, cwd);
}

TEST(FullPath, posix_style_defaults_to_process_directory) {
  // Built at run time because it depends on the directory the tests are started from.
  std::string expected = (std::filesystem::current_path() / "x.c").string();
  EXPECT_EQ(FullPath("x.c", PathStyle::Posix).value_or(""), expected);
}

// The settings file name: full path of the program, lower-cased, the extension replaced.
TEST(PathOperations, settings_file_name_from_dos_program_path) {
  // Lower-casing comes before the extension is replaced, which is why ".INI" stays in capitals in
  // the result.
  PathParts parts = SplitPath(LowerCase(FullPath("C:\\TOOLS\\VANDREL.EXE", PathStyle::Dos, {}, 80).value()),
                              PathStyle::Dos);
  parts.extension = ".INI";
  EXPECT_EQ(MergePath(parts, PathStyle::Dos), "c:\\tools\\vandrel.INI");
  // 3 + 77 = 80 characters need 81 with the terminator, one more than the capacity.
  EXPECT_FALSE(FullPath("C:\\" + std::string(77, 'A'), PathStyle::Dos, {}, 80).has_value());
}

TEST(LowerCase, folds_ascii_letters_only) {
  EXPECT_EQ(LowerCase("C:\\SRC\\Main.C"), "c:\\src\\main.c");
  // '@', '[', '`' and '{' are the direct neighbours of the two ASCII letter ranges, so a range
  // check off by one would change one of them. The two bytes above 0x7F must stay as they are.
  EXPECT_EQ(LowerCase("\xC4\xD6 @[`{Z"), "\xC4\xD6 @[`{z");
}

TEST(Separators, per_style) {
  EXPECT_EQ(Separator(PathStyle::Dos), '\\');
  EXPECT_EQ(Separator(PathStyle::Posix), '/');
  // Both slashes are accepted on reading a DOS path, while Separator gives the backslash alone.
  EXPECT_TRUE(IsSeparator('\\', PathStyle::Dos));
  EXPECT_TRUE(IsSeparator('/', PathStyle::Dos));
  EXPECT_FALSE(IsSeparator('\\', PathStyle::Posix));
  EXPECT_TRUE(IsSeparator('/', PathStyle::Posix));
}

}  // namespace
}  // namespace vandrel::dos
