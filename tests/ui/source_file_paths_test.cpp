// The steps of "&Add file" as plain functions, in both path styles: the selection result turned
// into paths, the added path, the duplicate test, the source directory and the output proposal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/add_source_files.h"

namespace vandrel::ui {
namespace {

using dos::PathStyle;
using namespace std::string_literals;  // "...\0..."s keeps the NULs of a selection result

// The selection is a std::string and not a C string because the Posix rows contain NULs, at which
// a plain pointer would end.
struct PickedCase {
  std::string selection;
  std::vector<std::string> expected;
  const char* what;
};

TEST(PickedPaths, dos_selection_results_give_one_path_per_name) {
  const PickedCase cases[] = {
      {"C:\\SRC\\MAIN.C", {"C:\\SRC\\MAIN.C"}, "single selection"},
      {"C:\\SRC A.C B.C C.C", {"C:\\SRC\\A.C", "C:\\SRC\\B.C", "C:\\SRC\\C.C"}, "three names in order"},
      {"C:\\SRC MAIN.C", {"C:\\SRC\\MAIN.C"}, "multiple form with one name"},
      {"C:\\ MAIN.C UTIL.C", {"C:\\MAIN.C", "C:\\UTIL.C"}, "root: no doubled backslash"},
      {"", {}, "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(PickedPaths(c.selection, PathStyle::Dos), c.expected) << c.what;
}

// Here a NUL separates the parts, so blanks can belong to a name. The NULs at the end only close
// the list: /src/main.c followed by two of them is still one file, not a directory with an empty
// name.
TEST(PickedPaths, posix_selection_results_keep_blanks_in_names) {
  const PickedCase cases[] = {
      {"/src/main.c", {"/src/main.c"}, "single selection"},
      {"/my src/main file.c"s, {"/my src/main file.c"}, "single selection with blanks"},
      {"/src/main.c\0\0"s, {"/src/main.c"}, "single selection with its terminators"},
      {"/src\0a.c\0b.c\0c.c\0\0"s, {"/src/a.c", "/src/b.c", "/src/c.c"}, "three names in order"},
      {"/my src\0a b.c\0c.c\0\0"s, {"/my src/a b.c", "/my src/c.c"}, "blanks in directory and name"},
      {"/src\0main.c\0\0"s, {"/src/main.c"}, "multiple form with one name"},
      {"/\0main.c\0\0"s, {"/main.c"}, "root: no doubled slash"},
      {"/src/\0main.c\0"s, {"/src/main.c"}, "directory with a trailing slash"},
      {"", {}, "nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(PickedPaths(c.selection, PathStyle::Posix), c.expected) << c.what;
}

// Parent steps are resolved before the path enters the list, so one file has one spelling there. A
// step above the root gives no path, and neither does one of 3 + 1100 = 1103 characters, which is
// refused rather than cut.
TEST(AddedPath, dos_paths_are_full_and_lower_case) {
  EXPECT_EQ(AddedPath("C:\\SRC\\MAIN.C", PathStyle::Dos), "c:\\src\\main.c");
  EXPECT_EQ(AddedPath("C:\\SRC\\..\\LIB\\X.C", PathStyle::Dos), "c:\\lib\\x.c");
  EXPECT_EQ(AddedPath("C:\\..\\X.C", PathStyle::Dos), std::nullopt);
  EXPECT_EQ(AddedPath("C:\\" + std::string(1100, 'A'), PathStyle::Dos), std::nullopt)
      << "longer than the 1024-byte field";
}

TEST(AddedPath, posix_paths_are_full_and_keep_their_case) {
  EXPECT_EQ(AddedPath("/Src/Main.c", PathStyle::Posix), "/Src/Main.c");
  EXPECT_EQ(AddedPath("/src/../lib/x.c", PathStyle::Posix), "/lib/x.c");
  // A relative name is completed from the directory passed in, so the result does not depend on
  // where the tests run.
  dos::WorkingDirectory cwd;
  cwd.posixDirectory = "/home/me";
  EXPECT_EQ(AddedPath("My File.c", PathStyle::Posix, cwd), "/home/me/My File.c");
  // The path has 404 characters.
  const std::string longPath = "/" + std::string(200, 'd') + "/" + std::string(200, 'n') + ".c";
  EXPECT_EQ(AddedPath(longPath, PathStyle::Posix), longPath) << "nothing that names a file is cut";
}

// In Dos style an entry loaded in capitals must count as a duplicate of the lower-case path that
// AddedPath makes. In Posix style Main.c and main.c are different files, and both may be listed.
TEST(ListHoldsPath, dos_ignores_case_posix_compares_bytes) {
  const std::vector<std::string> dosItems = {"c:\\src\\util.c", "C:\\SRC\\MAIN.C"};
  EXPECT_TRUE(ListHoldsPath(dosItems, "c:\\src\\main.c", PathStyle::Dos)) << "loaded in capitals";
  EXPECT_FALSE(ListHoldsPath(dosItems, "c:\\src\\list.c", PathStyle::Dos));
  const std::vector<std::string> posixItems = {"/src/util.c", "/src/Main.c"};
  EXPECT_FALSE(ListHoldsPath(posixItems, "/src/main.c", PathStyle::Posix)) << "two files on Linux";
  EXPECT_TRUE(ListHoldsPath(posixItems, "/src/Main.c", PathStyle::Posix));
  EXPECT_FALSE(ListHoldsPath({}, "/src/main.c", PathStyle::Posix));
}

struct DirectoryCase {
  const char* addedPath;
  const char* expected;
};

// The two roots differ: c:\main.c gives c: without its backslash, while /main.c keeps the slash,
// since dropping it would leave an empty directory. ProposedOutputPath accepts both forms and
// joins them with exactly one separator.
TEST(NewSourceDirectory, drops_the_trailing_separator_but_keeps_a_root) {
  const DirectoryCase dosCases[] = {
      {"c:\\src\\main.c", "c:\\src"}, {"c:\\src\\lib\\x.c", "c:\\src\\lib"}, {"c:\\main.c", "c:"}};
  for (const auto& c : dosCases) EXPECT_EQ(NewSourceDirectory(c.addedPath, PathStyle::Dos), c.expected);
  const DirectoryCase posixCases[] = {
      {"/src/main.c", "/src"}, {"/Home/My Src/x.c", "/Home/My Src"}, {"/main.c", "/"}};
  for (const auto& c : posixCases) {
    EXPECT_EQ(NewSourceDirectory(c.addedPath, PathStyle::Posix), c.expected);
  }
}

// An expected value is the new text of the output field, and nullopt is different from an empty
// text: it means that the user's own path is kept.
struct OutputCase {
  const char* outputText;
  const char* sourceDirectory;
  std::optional<std::string> expected;  // nullopt: the field stays as it is
  const char* what;
};

// The name is fitted to the 8.3 form: prototypes becomes prototyp, and .hpp1 becomes .hpp because
// the dot counts among the 4 characters. Only a backslash marks a path to keep; in inc/proto.h the
// slash still splits the text, so inc is dropped.
TEST(ProposedOutputPath, dos_moves_a_short_name_into_the_source_directory) {
  const OutputCase cases[] = {
      {"proto.h", "c:\\src", "c:\\src\\proto.h", "a plain name"},
      {"proto.h", "c:", "c:\\proto.h", "the root of a drive"},
      {"", "c:\\src", "c:\\src\\", "an empty field"},
      {"d:out.h", "c:\\src", "c:\\src\\out.h", "the drive is dropped"},
      {"prototypes.h", "c:\\src", "c:\\src\\prototyp.h", "the name is cut to 8"},
      {"proto.hpp1", "c:\\src", "c:\\src\\proto.hpp", "the extension is cut to 4"},
      {"inc\\proto.h", "c:\\src", std::nullopt, "a relative path with a backslash"},
      {"c:\\out\\proto.h", "c:\\src", std::nullopt, "a full path"},
      {"inc/proto.h", "c:\\src", "c:\\src\\proto.h", "only a backslash keeps the field"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposedOutputPath(c.outputText, c.sourceDirectory, PathStyle::Dos), c.expected) << c.what;
  }
}

TEST(ProposedOutputPath, posix_moves_the_whole_name_into_the_source_directory) {
  const OutputCase cases[] = {
      {"proto.h", "/src", "/src/proto.h", "a plain name"},
      {"proto.h", "/", "/proto.h", "the root"},
      {"", "/src", "/src/", "an empty field"},
      {"prototypes.h", "/src", "/src/prototypes.h", "long names stay whole"},
      {"my protos.h", "/my src", "/my src/my protos.h", "blanks"},
      {"d:out.h", "/src", "/src/d:out.h", "no drives"},
      {"inc\\proto.h", "/src", "/src/inc\\proto.h", "a backslash is part of the name"},
      {"inc/proto.h", "/src", std::nullopt, "a relative path with a slash"},
      {"/out/proto.h", "/src", std::nullopt, "a full path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposedOutputPath(c.outputText, c.sourceDirectory, PathStyle::Posix), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vandrel::ui
