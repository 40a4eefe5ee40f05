// The FLTK back end's plain functions (font choice, dialog units, open-file dialog, selection
// result, message texts and buttons): they need no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fltk/control_views.h"
#include "platform/fltk/dialog_units.h"
#include "platform/fltk/message_box.h"
#include "platform/fltk/open_file_dialog.h"
#include "tests/support/scratch_directory.h"

namespace vandrel::fltk {
namespace {

using namespace std::string_literals;

// Metrics of FLTK's sans font (DejaVu Sans) as measured under Xvfb, sizes 8 to 12.
const std::map<int, FontMetrics> kSansFont = {
    {8, {4.885, 10}}, {9, {5.692, 12}}, {10, {6.192, 13}}, {11, {6.904, 14}}, {12, {7.404, 15}}};

// Gives the font tests a fixed answer for each size, so that they need no real font. Sizes 8 to 12
// come from the table; the sizes around them get values far from six by thirteen.
FontMetrics Measure(int size) {
  auto found = kSansFont.find(size);
  if (found != kSansFont.end()) return found->second;
  // Neither 1 by 1 nor 100 by 100 can come closest, so a search that tries sizes outside the table
  // still ends on a measured one.
  return size < 8 ? FontMetrics{1, 1} : FontMetrics{100, 100};
}

// Size 10 is 6.192 by 13, only 0.192 off in width and exact in height. Its nearest rival, size 9,
// is 5.692 by 12: 0.308 and a whole pixel off.
TEST(DialogFont, picks_the_size_closest_to_six_by_thirteen) { EXPECT_EQ(PickDialogFontSize(Measure), 10); }

TEST(DialogFont, takes_the_smaller_size_on_a_tie) {
  // Size 9 measures 6 by 12 and size 11 measures 6 by 14, each one pixel off in height alone,
  // while size 10 is made useless with 50 by 50. Only the tie rule can decide.
  auto measure = [](int size) { return size == 9 || size == 11 ? FontMetrics{6, size + 3} : FontMetrics{50, 50}; };
  EXPECT_EQ(PickDialogFontSize(measure), 9);
}

TEST(DialogUnits, convert_the_template_to_pixels_rounding_to_the_nearest) {
  const DialogUnits units(kSansFont.at(10));
  // A horizontal unit is a quarter of the character width and a vertical one an eighth of the
  // height: 265 * 6.192 / 4 = 410.2 and 238 * 13 / 8 = 386.75.
  EXPECT_EQ(units.X(265), 410);  // the dialog: 410 by 387 pixels
  EXPECT_EQ(units.Y(238), 387);
  EXPECT_EQ(units.Y(1), 2);      // a rule of one unit is two pixels high
  EXPECT_EQ(units.X(0), 0);
  EXPECT_EQ(units.X(34), 53);    // 52.6
  EXPECT_EQ(units.Y(14), 23);    // 22.75
}

TEST(DialogUnits, scale_the_whole_layout_with_the_desktop) {
  const DialogUnits units(kSansFont.at(10), 2.0);
  // The scale goes in before the rounding, not after it: 238 units are 386.75 * 2 = 773.5, which
  // rounds up to 774, and one unit below is 1.625 * 2 = 3.25, so 3 and not twice 2.
  EXPECT_EQ(units.X(265), 820);
  EXPECT_EQ(units.Y(238), 774);
  EXPECT_EQ(units.Y(1), 3);  // 3.25: within a pixel of twice the 2 at 96 dpi
  EXPECT_EQ(units.Scaled(16), 32);
  EXPECT_EQ(ScaledFontSize(10, 2.0), 20);
  EXPECT_EQ(ScaledFontSize(10, 1.25), 13);  // 12.5 rounds up
  EXPECT_EQ(DialogUnits(kSansFont.at(10), 1.5).X(265), 615);
}

TEST(DesktopScale, comes_from_the_override_then_xft_dpi_then_gdk_then_qt) {
  const struct {
    const char* resources;
    std::map<std::string, std::string> environment;
    double scale;
  } cases[] = {
      {"", {}, 1.0},
      {"Xft.dpi:\t192\n", {}, 2.0},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", {}, 1.5},
      {"Xft.dpi: 120", {}, 1.25},                                   // no line feed at the end
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", {}, 2.0},                 // the last one counts
      {"Xft.dpi:\t192\n", {{"VANDREL_SCALE", "1"}}, 1.0},          // the override wins
      {"Xft.dpi:\t192\n", {{"GDK_SCALE", "3"}}, 2.0},              // the X resources come first
      {"", {{"GDK_SCALE", "2"}, {"QT_SCALE_FACTOR", "3"}}, 2.0},
      {"", {{"QT_SCALE_FACTOR", "1.5"}}, 1.5},
      {"", {{"VANDREL_SCALE", " 1.75 "}}, 1.75},
      {"Xxft.dpi:\t192\nXft.dpix:\t192\n*dpi:\t192\n", {}, 1.0},  // other names
      {"Xft.dpi:\tlarge\n", {{"GDK_SCALE", "2"}}, 2.0},            // no number: passed over
      {"Xft.dpi:\t0\n", {{"GDK_SCALE", "-2"}, {"QT_SCALE_FACTOR", "2x"}}, 1.0},
      {"", {{"VANDREL_SCALE", "nan"}, {"GDK_SCALE", "inf"}}, 1.0},
      {"", {{"VANDREL_SCALE", "10"}}, 4.0},                          // kept within 0.5 to 4
      {"Xft.dpi:\t24\n", {}, 0.5},
  };
  // Xft.dpi counts against 96, so 144 gives 1.5, and 24 gives 0.25, which is raised to 0.5. A
  // value that is zero, negative, not finite or followed by other characters is passed over for
  // the next source, and 1.0 is left when no source has a usable one.
  for (const auto& c : cases) {
    // Answers like getenv, with a null pointer for a name that is not set, so the real environment
    // cannot influence the result. The pointer refers to the string in the case's own map, which
    // outlives the call.
    auto environment = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found != c.environment.end() ? found->second.c_str() : nullptr;
    };
    EXPECT_DOUBLE_EQ(DesktopScale(c.resources, environment), c.scale) << c.resources;
  }
}

// A text's width in a font whose characters are all 1 pixel wide (UTF-8 continuation bytes
// take no room).
double Characters(std::string_view text) {
  double width = 0;
  // A UTF-8 continuation byte has 10 as its top two bits. An accented e (two bytes) and the
  // ellipsis (three bytes) therefore count as 1 each, through their first byte.
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  return width;
}

TEST(ListRow, keeps_the_file_name_and_shortens_the_middle_of_the_directory) {
  const struct {
    const char* path;
    double room;
    const char* shown;
  } cases[] = {
      {"/src/main.c", 11, "/src/main.c"},                    // fits: as it is
      {"/home/user/src/main.c", 14, "/ho\u2026src/main.c"},  // the name whole, the middle gone
      {"/home/user/src/main.c", 15, "/hom\u2026src/main.c"},
      {"/a/b/very-long-file-name.c", 10, "\u2026/very-long-file-name.c"},  // only the name left
      {"no-directory-at-all.c", 5, "no-directory-at-all.c"},  // cut by the row itself
      {"/root-file.c", 5, "/root-file.c"},
      {"/h\u00e9\u00e9\u00e9\u00e9/x.c", 8, "/h\u2026\u00e9/x.c"},    // never inside a character
      {"/h\u00e9\u00e9\u00e9\u00e9/x.c", 9, "/h\u00e9\u2026\u00e9/x.c"},
  };
  // The ellipsis takes room as well: in 14 pixels the main.c case shows 3 characters, the ellipsis
  // and the 10 of "src/main.c". A fifteenth pixel goes to the front part, which grows from "/ho"
  // to "/hom".
  for (const auto& c : cases) EXPECT_EQ(FitPath(c.path, c.room, Characters), c.shown) << c.path << " in " << c.room;
}

TEST(ListTip, wraps_a_long_path_after_its_slashes) {
  const struct {
    const char* path;
    double room;
    std::vector<std::string> lines;
  } cases[] = {
      {"/src/main.c", 20, {"/src/main.c"}},
      {"/home/user/projects/src/main.c", 12, {"/home/user/", "projects/", "src/main.c"}},
      {"/a/bcdefghijklmnop/q.c", 6, {"/a/", "bcdefg", "hijklm", "nop/", "q.c"}},  // a component wider than a line
      {"/\u00e9\u00e9\u00e9\u00e9\u00e9", 2, {"/", "\u00e9\u00e9", "\u00e9\u00e9", "\u00e9"}},
      {"abc", 0, {"a", "b", "c"}},                                            // no room: a character a line
      {"", 10, {""}},
  };
  // A line takes whole components while they fit: in 12 pixels "projects/" cannot take "src/" as
  // well, since that makes 13. A component too wide for a line is cut at the room:
  // "bcdefghijklmnop/" is 16 wide and falls into 6, 6 and 4. Each line holds at least one
  // character even with no room, and the lines joined together give the path again.
  for (const auto& c : cases) EXPECT_EQ(WrapPath(c.path, c.room, Characters), c.lines) << c.path << " in " << c.room;
}

TEST(ChooserFilter, maps_windows_patterns_to_fltk_ones) {
  const struct {
    const char* windows;
    const char* fltk;
  } cases[] = {
      {"*.c", "*.c"}, {"*.*", "*"}, {"*.c;*.h", "{*.c,*.h}"}, {"", "*"}, {"*.c;", "*.c"},
  };
  // "*.*" has to become "*", because a Unix style pattern would demand a dot and leave out names
  // without one. Several patterns become alternatives in braces; the empty one after a trailing
  // semicolon is dropped, so "*.c;" needs no braces.
  for (const auto& c : cases) EXPECT_EQ(ChooserPattern(c.windows), c.fltk) << c.windows;
}

TEST(ChooserFilter, lists_the_pairs_in_order_source_files_first) {
  // The list is pairs of NUL-terminated texts closed by an empty one. The literal's own
  // terminator, after the last written NUL, supplies that closing empty text.
  const std::vector<FileFilter> filters = FileFilters("Source files\0*.c\0All files\0*.*\0");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].label, "Source files (*.c)");
  EXPECT_EQ(filters[0].pattern, "*.c");
  // The label shows the converted pattern, "*", and not the "*.*" of the list.
  EXPECT_EQ(filters[1].label, "All files (*)");
  EXPECT_EQ(filters[1].pattern, "*");
  EXPECT_TRUE(FileFilters(nullptr).empty());
}

// A folder of the open-file dialog: proj/ with sources, a header, a hidden file, a folder with
// a blank in its name, and another folder that holds headers.
class OpenFileFolder : public ::testing::Test {
 protected:
  // Runs before each test, so a test may add links or files to the folder without affecting the
  // others.
  void SetUp() override {
    // The process id keeps apart test processes that run at the same time.
    root = std::filesystem::temp_directory_path() / ("vandrel-open-" + std::to_string(::getpid()));
    // Has no slash at its end: the tests append "/name" and compare the results as exact texts.
    proj = (root / "proj").string();
    std::filesystem::create_directories(root / "proj" / "sub dir");
    std::filesystem::create_directories(root / "proj" / "include");
    std::filesystem::create_directories(root / "proj" / ".git");
    // The folders must exist by now, because opening a stream does not create them. "B.c" and
    // "b.c" are two files only where the file system tells case apart.
    for (const char* name : {"b.c", "a.c", "B.c", "x.h", ".hidden.c", "include/y.h", "sub dir/z.c"}) {
      std::ofstream(root / "proj" / name) << "int x;\n";
    }
  }
  // Removes symbolic links themselves without following them, so the links to themselves that some
  // tests make do no harm here.
  void TearDown() override { std::filesystem::remove_all(root); }

  std::filesystem::path root;
  std::string proj;
};

TEST_F(OpenFileFolder, lists_folders_then_matching_files_sorted_ignoring_case_without_hidden_names) {
  const FolderListing sources = ListFolder(proj, "*.c");
  EXPECT_EQ(sources.folders, (std::vector<std::string>{"../", "include/", "sub dir/"}));
  // "B.c" and "b.c" are equal when case is ignored, and the capital comes first. ".hidden.c"
  // matches the pattern but is left out, and "z.c" is missing because subfolders are not searched.
  EXPECT_EQ(sources.files, (std::vector<std::string>{"a.c", "B.c", "b.c"}));
  EXPECT_EQ(ListFolder(proj, "*").files, (std::vector<std::string>{"a.c", "B.c", "b.c", "x.h"}));
  // The order is that of the names, not of the alternatives in the braces.
  EXPECT_EQ(ListFolder(proj, "{*.h,a.*}").files, (std::vector<std::string>{"a.c", "x.h"}));
  EXPECT_EQ(ListFolder("/", "*").folders.front().rfind("../", 0), std::string::npos) << "the root has no parent";
  EXPECT_TRUE(ListFolder(proj + "/gone", "*").files.empty());
  EXPECT_EQ(sources.whyNot, "");
}

// A folder that cannot be read says why, and offers only the way back up. (A folder without
// read permission is tried by the window test: root reads it here all the same.)
TEST_F(OpenFileFolder, a_folder_that_cannot_be_read_gives_the_reason_and_the_way_back) {
  // The link's target is its own name in the same folder, so resolving it never ends and the
  // system gives up with an error.
  std::filesystem::create_directory_symlink("loop", root / "proj" / "loop");
  const struct {
    std::string directory;
    std::string whyNot;
  } cases[] = {
      {proj + "/gone", "No such file or directory"},
      {proj + "/a.c", "Not a directory"},
      {proj + "/loop", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    const FolderListing listing = ListFolder(c.directory, "*");
    EXPECT_EQ(listing.whyNot, c.whyNot) << c.directory;
    EXPECT_EQ(listing.folders, (std::vector<std::string>{"../"})) << c.directory;
    EXPECT_TRUE(listing.files.empty()) << c.directory;
  }
}

TEST_F(OpenFileFolder, a_refused_file_is_not_found_unless_the_system_says_another_reason) {
  std::filesystem::create_symlink("loop.c", root / "proj" / "loop.c");
  // The name is 302 bytes long, over the 255 that common Linux file systems allow for one
  // component.
  const std::string tooLong = proj + "/" + std::string(300, 'n') + ".c";
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {proj + "/gone.c", proj + "/gone.c\nFile not found.\nPlease verify the correct file name was given."},
      {proj + "/a.c/x.c", proj + "/a.c/x.c\nFile not found.\nPlease verify the correct file name was given."},
      {proj + "/sub dir", proj + "/sub dir\nFile not found.\nPlease verify the correct file name was given."},
      {proj + "/loop.c", proj + "/loop.c\nToo many levels of symbolic links."},
      {tooLong, tooLong + "\nFile name too long."},
  };
  // A missing file, a path that runs through a regular file and a folder share the "File not
  // found" text. Other errors show the system's own words with a full stop added.
  for (const auto& c : cases) EXPECT_EQ(RefusedFileText(c.path), c.text) << c.path;
}

TEST_F(OpenFileFolder, a_typed_name_is_taken_in_the_folder_shown) {
  using Kind = NameFieldRequest::Kind;
  const std::string elsewhere = (root / "proj" / "sub dir").string();
  const struct {
    std::string typed;
    Kind kind;
    std::string directory;            // ShowFiles, ChangeDirectory
    std::string pattern;              // ShowFiles
    std::vector<std::string> files;   // OpenFiles
  } cases[] = {
      {"a.c", Kind::OpenFiles, "", "", {proj + "/a.c"}},
      {"nos", Kind::OpenFiles, "", "", {proj + "/nos"}},
      {"include/y.h", Kind::OpenFiles, "", "", {proj + "/include/y.h"}},
      {"../proj/./b.c", Kind::OpenFiles, "", "", {proj + "/b.c"}},
      {elsewhere + "/z.c", Kind::OpenFiles, "", "", {elsewhere + "/z.c"}},
      {"sub dir/z.c", Kind::OpenFiles, "", "", {elsewhere + "/z.c"}},
      {"*.h", Kind::ShowFiles, proj, "*.h", {}},
      {"include/*.h", Kind::ShowFiles, proj + "/include", "*.h", {}},
      {"*.*", Kind::ShowFiles, proj, "*", {}},
      {"gone/*.h", Kind::OpenFiles, "", "", {proj + "/gone/*.h"}},
      {"include", Kind::ChangeDirectory, proj + "/include", "", {}},
      {"include/", Kind::ChangeDirectory, proj + "/include", "", {}},
      {"..", Kind::ChangeDirectory, root.string(), "", {}},
      {"\"a.c\" \"sub dir/z.c\"", Kind::OpenFiles, "", "", {proj + "/a.c", elsewhere + "/z.c"}},
      {"", Kind::Nothing, "", "", {}},
      {"   ", Kind::Nothing, "", "", {}},
  };
  for (const auto& c : cases) {
    const NameFieldRequest got = ReadNameField(c.typed, proj, true);
    EXPECT_EQ(got.kind, c.kind) << c.typed;
    EXPECT_EQ(got.directory, c.directory) << c.typed;
    EXPECT_EQ(got.pattern, c.pattern) << c.typed;
    EXPECT_EQ(got.files, c.files) << c.typed;
  }
}

TEST_F(OpenFileFolder, quotes_make_a_list_only_with_multiple_selection) {
  // Once the text has a quoted name, a blank also ends an unquoted one, so b.c is a second file.
  EXPECT_EQ(ReadNameField("\"a.c\" b.c", proj, true).files, (std::vector<std::string>{proj + "/a.c", proj + "/b.c"}));
  // With single selection the quotes stay in the name as ordinary characters.
  EXPECT_EQ(ReadNameField("\"a.c\"", proj, false).files, (std::vector<std::string>{proj + "/\"a.c\""}));
}

TEST_F(OpenFileFolder, a_name_after_a_tilde_is_in_the_home_directory) {
  const char* home = std::getenv("HOME");
  // The value is copied before setenv runs, because that call may invalidate the pointer from
  // getenv.
  const std::string saved = home != nullptr ? home : "";
  ::setenv("HOME", proj.c_str(), 1);
  // The folder shown is "/", so a result under proj can only come from HOME.
  EXPECT_EQ(ReadNameField("~/a.c", "/", true).files, (std::vector<std::string>{proj + "/a.c"}));
  EXPECT_EQ(ReadNameField("~", "/", true).directory, proj);
  // Puts HOME back for the tests that follow, and removes it if it was not set. The checks above
  // are EXPECT, not ASSERT, so a failing one does not skip this.
  if (home != nullptr) ::setenv("HOME", saved.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST(NameFieldText, is_one_name_as_it_is_or_several_quoted) {
  EXPECT_EQ(NameFieldText({"b c.c"}), "b c.c");
  // With multiple selection, ReadNameField splits this text into the same two names again.
  EXPECT_EQ(NameFieldText({"a.c", "b c.c"}), "\"a.c\" \"b c.c\"");
}

TEST(SelectionResult, is_the_path_of_one_file) {
  EXPECT_EQ(SelectionResult({"/src/main.c"}), "/src/main.c");
  EXPECT_EQ(SelectionResult({}), "");
}

TEST(SelectionResult, is_the_directory_then_each_name_nul_terminated_then_a_nul) {
  // The s suffix keeps the NULs inside the literal; as a plain C string the expected text would
  // end after "/src".
  EXPECT_EQ(SelectionResult({"/src/a b.c", "/src/main.c"}), "/src\0a b.c\0main.c\0\0"s);
  // For files in the root the directory stays "/" and does not become empty.
  EXPECT_EQ(SelectionResult({"/a.c", "/b.c"}), "/\0a.c\0b.c\0\0"s);
}

TEST(SelectionResult, names_files_of_several_directories_from_their_common_one) {
  // The common directory is cut at a whole component, and the names keep the rest of their path,
  // as in "x/a.c".
  EXPECT_EQ(SelectionResult({"/src/x/a.c", "/src/y/b.c"}), "/src\0x/a.c\0y/b.c\0\0"s);
}

TEST(MissingFiles, are_the_paths_that_are_no_regular_files) {
  const testing::ScratchDirectory scratch;   // not a fixed name: another run may test beside this one
  const std::filesystem::path dir = scratch.path();
  const std::string file = (dir / "there.c").string();
  std::ofstream(file) << "int x;\n";
  const std::string gone = (dir / "gone.c").string();
  // The directory exists but is reported too, since only regular files count. The result keeps the
  // order of the input.
  EXPECT_EQ(MissingFiles({file, gone, dir.string()}), (std::vector<std::string>{gone, dir.string()}));
}

TEST(MessageButtons, are_ok_or_yes_and_no_with_the_default_first) {
  const std::vector<MessageButton> ok = MessageButtons(MB_OK | MB_TASKMODAL);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].result, IDOK);
  const std::vector<MessageButton> yesNo = MessageButtons(MB_YESNO | MB_ICONEXCLAMATION);
  // Stops the test here if the count is wrong, before the elements are indexed.
  ASSERT_EQ(yesNo.size(), 2u);
  EXPECT_EQ(std::string(yesNo[0].label), "&Yes");
  EXPECT_EQ(yesNo[0].result, IDYES);
  EXPECT_EQ(yesNo[1].result, IDNO);
  // A button set that is not supported throws, so a caller cannot get buttons it did not ask for.
  EXPECT_THROW(MessageButtons(0x0001 /* MB_OKCANCEL */), std::invalid_argument);
}

// One pixel a byte.
int Length(const std::string& text) { return static_cast<int>(text.size()); }

TEST(WrapMessageText, breaks_lines_at_blanks_and_keeps_line_feeds) {
  const struct {
    std::string text;
    int width;
    std::string wrapped;
  } cases[] = {
      {"Unable to open a.c\n", 40, "Unable to open a.c\n"},
      {"File x already exists\nOverwrite it?", 12, "File x\nalready\nexists\nOverwrite\nit?"},
      {"no room", 7, "no room"},
  };
  // At width 12 "File x already" would take 14, so the line breaks before "already"; the blank at
  // the break is replaced by the line feed. "no room" is exactly 7 wide and stays whole, so the
  // limit itself still fits.
  for (const auto& c : cases) EXPECT_EQ(WrapMessageText(c.text, c.width, Length), c.wrapped) << c.text;
}

TEST(WrapMessageText, breaks_a_word_too_long_for_a_line_so_that_it_is_shown_whole) {
  // The path starts on a line of its own and its 19 bytes are cut into 8, 8 and 3. "exists" does
  // not fit behind "h.c", as the two would take 10.
  EXPECT_EQ(WrapMessageText("File /a/very/long/path.c exists", 8, Length), "File\n/a/very/\nlong/pat\nh.c\nexists");
  // Each character is two bytes, and Length counts bytes, so width 3 has room for one and a half.
  // The cut falls back to the character's start and never splits it.
  EXPECT_EQ(WrapMessageText("\xC3\xA9\xC3\xA9\xC3\xA9", 3, Length), "\xC3\xA9\n\xC3\xA9\n\xC3\xA9");
}

}  // namespace
}  // namespace vandrel::fltk
