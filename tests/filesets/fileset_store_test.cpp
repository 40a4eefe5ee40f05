// The fileset store's rules over settings files: how hand-written files read, what a save
// writes, which saves are refused, and that names with the file's syntax characters come back.
#include "filesets/fileset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "filesets/file_replace.h"
#include "filesets/profile.h"
#include "settings_test_support.h"

namespace vandrel::filesets {
namespace {

using SortMode = SortOrder;  // as the fileset keeps it
using testing::FileExists;
using testing::FixtureText;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

// Builds a record for one save. Sort, align, full path and batch keys keep the defaults of
// FilesetRecord, so a test that depends on one of them sets it afterwards.
FilesetRecord Record(std::string name, std::vector<std::string> files, std::string output = "p.h") {
  FilesetRecord record;
  record.name = std::move(name);
  record.output = std::move(output);
  record.files = std::move(files);
  return record;
}

// What a fileset with none of its keys reads as: no output, unsorted, Align on, FullPath off,
// no files.
void ExpectDefaultValues(const FilesetRecord& record) {
  // The name is not compared, since callers read under different names. A failure is reported at
  // these lines and not at the caller's, so the test's name is what tells which read went wrong.
  EXPECT_EQ(record.output, "");
  EXPECT_EQ(record.sort, SortMode::Unsorted);
  EXPECT_TRUE(record.align);
  EXPECT_FALSE(record.fullPath);
  EXPECT_TRUE(record.files.empty());
}

// Each test gets a fixture object of its own and so begins without a settings file. The tests of
// refused saves rely on this when they expect that no file exists afterwards.
class FilesetStoreTest : public ::testing::Test {
 protected:
  // Reads the stored text uncut, past the limits that ReadFileset and ListFilesetNames apply, and
  // gives "" for a missing key. The transaction is a writer's and holds the file's lock until the
  // return is done, so a test must not call this while it holds a transaction on the same file.
  // Nothing is written, so the file stays as it is.
  std::string Value(const char* section, const char* key) const {
    return ProfileTransaction(ini).Read(section, key, kWholeValue);
  }
  // A failed ASSERT in a helper returns from the helper only: the test is marked as failed but
  // runs on with whatever the file then holds. Tests that expect a refusal call SaveFilesetRecord
  // themselves.
  void Save(const FilesetRecord& record) {
    const SaveOutcome outcome = SaveFilesetRecord(ini, record);
    ASSERT_EQ(outcome.status, SaveStatus::Saved) << outcome.message;
  }

  // Must stay declared before ini, whose initializer calls it; members are initialized in the
  // order of their declaration.
  ScratchDirectory scratch;
  std::string ini = scratch.File("vandrel.INI");
};

// Every row is given to all three readers, so a text meant for one of them also shows the default
// of the other two. The two switches default in opposite ways: only "false" turns Align off and
// only "true" turns FullPath on, in any case, so "no" and "0" leave Align on while "yes" leaves
// FullPath off.
TEST(FilesetValuesTest, reading_rules_ignore_case_and_default_everything_else) {
  struct {
    const char* value;
    SortMode sort;
    bool align;
    bool fullPath;
  } const cases[] = {
      {"By function name", SortMode::ByName, true, false},
      {"BY FUNCTION NAME", SortMode::ByName, true, false},
      {"by Return TYPE", SortMode::ByType, true, false},
      {"Unsorted", SortMode::Unsorted, true, false},
      {"", SortMode::Unsorted, true, false},
      {"By function name ", SortMode::Unsorted, true, false},  // as read: no further trimming
      {"false", SortMode::Unsorted, false, false},
      {"FALSE", SortMode::Unsorted, false, false},
      {"no", SortMode::Unsorted, true, false},
      {"0", SortMode::Unsorted, true, false},
      {"TRUE", SortMode::Unsorted, true, true},
      {"yes", SortMode::Unsorted, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadSortValue(c.value), c.sort) << c.value;
    EXPECT_EQ(ReadAlignValue(c.value), c.align) << c.value;
    EXPECT_EQ(ReadFullPathValue(c.value), c.fullPath) << c.value;
  }
}

// The sort and switch texts are C strings and need STREQ, as EXPECT_EQ would compare their
// addresses. These texts are what the readers above must recognize again, so a change on one side
// needs the same change on the other.
TEST(FilesetValuesTest, written_values_and_numbered_keys) {
  EXPECT_STREQ(SortValue(SortMode::ByName), "By function name");
  EXPECT_STREQ(SortValue(SortMode::ByType), "By return type");
  EXPECT_STREQ(SortValue(SortMode::Unsorted), "Unsorted");
  EXPECT_STREQ(BoolValue(true), "True");
  EXPECT_STREQ(BoolValue(false), "False");
  EXPECT_EQ(SlotKey(7), "FileList 7");
  // Numbers are written without padding, and a file key may pass 999, where the slots of the name
  // list end.
  EXPECT_EQ(FileKey(1000), "File 1000");
}

TEST_F(FilesetStoreTest, hand_written_file_lists_slots_up_to_the_first_gap) {
  WriteBytes(ini, FixtureText("hand_written.ini"));
  EXPECT_EQ(ListFilesetNames(ini),
            (std::vector<std::string>{"Kernel Bits", "tools", "Mixed Case"}));
  EXPECT_EQ(ReadLastFilesetName(ini), "Kernel Bits");
}

TEST_F(FilesetStoreTest, hand_written_filesets_load_by_the_reading_rules) {
  WriteBytes(ini, FixtureText("hand_written.ini"));
  const FilesetRecord kernel = ReadFileset(ini, "Kernel Bits");
  EXPECT_EQ(kernel.output, "kernel.h");
  EXPECT_EQ(kernel.sort, SortMode::ByType);
  EXPECT_FALSE(kernel.align);
  EXPECT_TRUE(kernel.fullPath);
  EXPECT_EQ(kernel.files, (std::vector<std::string>{"/src/sched.c", "/src/fork.c"}));  // gap at 3

  const FilesetRecord tools = ReadFileset(ini, "tools");
  EXPECT_EQ(tools.output, "tools.h");
  EXPECT_EQ(tools.sort, SortMode::ByName);
  EXPECT_TRUE(tools.align);      // "no" is not "False"
  EXPECT_FALSE(tools.fullPath);  // "yes" is not "True"

  // A listed name with none of the fileset keys still loads as a record of defaults; ReadFileset
  // has no way to say that a fileset is absent.
  ExpectDefaultValues(ReadFileset(ini, "Mixed Case"));
}

TEST_F(FilesetStoreTest, missing_file_or_section_reads_as_defaults) {
  // The first pass has no file at all; the second has a file that lists the name but holds no
  // section for it. Both must read alike.
  for (bool fileExists : {false, true}) {
    if (fileExists) WriteBytes(ini, "[FileLists]\nFileList 1=gone\n");
    ExpectDefaultValues(ReadFileset(ini, "gone"));
  }
  EXPECT_EQ(ReadLastFilesetName(scratch.File("none.INI")), "");
  EXPECT_TRUE(ListFilesetNames(scratch.File("none.INI")).empty());
}

TEST_F(FilesetStoreTest, find_matches_a_listed_name_ignoring_case) {
  WriteBytes(ini, FixtureText("hand_written.ini"));
  const std::optional<FilesetRecord> found = FindFileset(ini, "KERNEL bits");
  ASSERT_TRUE(found.has_value());
  // The name comes back as the list spells it, not as the caller typed it.
  EXPECT_EQ(found->name, "Kernel Bits");
  EXPECT_EQ(found->output, "kernel.h");
  EXPECT_FALSE(FindFileset(ini, "hidden after the gap").has_value());  // slot 5 is not listed
  // The whole name has to match: the beginning of a listed name finds nothing.
  EXPECT_FALSE(FindFileset(ini, "Kernel").has_value());
}

TEST_F(FilesetStoreTest, save_writes_the_keys_in_order) {
  FilesetRecord record = Record("proj", {"a.c", "b.c"}, "");
  record.sort = SortMode::ByType;
  record.align = false;
  record.fullPath = true;
  Save(record);
  // Compares the bytes, which fixes what a load could not show: CR LF line ends in a new file, an
  // empty output still written as a key, one blank line between sections, and no lines for batch
  // keys that are not set.
  EXPECT_EQ(ReadBytes(ini),
            "[FileLists]\r\nFileList 1=proj\r\n\r\n"
            "[proj]\r\nOutput=\r\nSort=By return type\r\nAlign=False\r\nFullPath=True\r\n"
            "File 1=a.c\r\nFile 2=b.c\r\n\r\n"
            "[User Settings]\r\nLast Filelist=proj\r\n");
}

TEST_F(FilesetStoreTest, save_after_the_list_shrank_leaves_exactly_the_new_file_keys) {
  // Five files, then three: if the old File 4 and File 5 stayed, they would follow on from the new
  // File 3 without a gap and load as part of the new list.
  Save(Record("proj", {"1.c", "2.c", "3.c", "4.c", "5.c"}));
  Save(Record("proj", {"x.c", "y.c", "z.c"}));
  EXPECT_EQ(ReadFileset(ini, "proj").files, (std::vector<std::string>{"x.c", "y.c", "z.c"}));
  EXPECT_EQ(Value("proj", "File 4"), "");
  // Value gives "" for a key that is missing and for one left empty alike, so the text itself is
  // searched to show that the key is gone.
  EXPECT_EQ(ReadBytes(ini).find("File 4"), std::string::npos);
}

// A hand-edited file that repeats a fileset's section: the first one is the fileset, as the
// Windows profile functions read it, and a save replaces every copy in the first one's place.
TEST_F(FilesetStoreTest, a_repeated_section_reads_as_its_first_copy_and_a_save_replaces_them_all) {
  // The second copy differs in case, stands behind another section, and holds a Sort and a File 2
  // that the first lacks. Were the copies merged, the load would give ByName and two files instead
  // of Unsorted and one.
  WriteBytes(ini,
             "[FileLists]\r\nFileList 1=dup\r\n\r\n"
             "[dup]\r\nOutput=first.h\r\nFile 1=a.c\r\n\r\n"
             "[other]\r\nOutput=o.h\r\n\r\n"
             "[DUP]\r\nSort=By function name\r\nFile 1=c.c\r\nFile 2=d.c\r\n");
  FilesetRecord loaded = ReadFileset(ini, "dup");
  EXPECT_EQ(loaded.output, "first.h");
  EXPECT_EQ(loaded.sort, SortMode::Unsorted);
  EXPECT_EQ(loaded.files, (std::vector<std::string>{"a.c"}));
  EXPECT_EQ(FindFileset(ini, "DUP")->files, (std::vector<std::string>{"a.c"}));

  loaded.files.push_back("b.c");
  Save(loaded);
  // The new text stands where the first copy was, [other] keeps its place and content, and [DUP]
  // is gone, so no stale copy is left to be read later.
  EXPECT_EQ(ReadBytes(ini),
            "[FileLists]\r\nFileList 1=dup\r\n\r\n"
            "[dup]\r\nOutput=first.h\r\nSort=Unsorted\r\nAlign=True\r\nFullPath=False\r\n"
            "File 1=a.c\r\nFile 2=b.c\r\n\r\n"
            "[other]\r\nOutput=o.h\r\n\r\n"
            "[User Settings]\r\nLast Filelist=dup\r\n");
  EXPECT_EQ(ReadFileset(ini, "dup").files, (std::vector<std::string>{"a.c", "b.c"}));
}

TEST_F(FilesetStoreTest, name_differing_in_case_reuses_the_slot_and_keeps_its_text) {
  Save(Record("Proj", {"a.c"}));
  Save(Record("other", {"o.c"}));
  // The third save matches slot 1 ignoring case. The list keeps "Proj", its section takes the new
  // files and output, and no third slot is used; only Last Filelist takes the new spelling.
  Save(Record("PROJ", {"b.c"}, "new.h"));
  EXPECT_EQ(ListFilesetNames(ini), (std::vector<std::string>{"Proj", "other"}));
  EXPECT_EQ(ReadFileset(ini, "Proj").files, (std::vector<std::string>{"b.c"}));
  EXPECT_EQ(ReadFileset(ini, "proj").output, "new.h");
  EXPECT_EQ(ReadLastFilesetName(ini), "PROJ");  // as newly typed
}

TEST_F(FilesetStoreTest, a_new_name_goes_into_the_first_gap) {
  WriteBytes(ini, FixtureText("hand_written.ini"));
  Save(Record("fresh", {"f.c"}));
  // The fixture fills slots 1 to 3 and 5, so the first free one is 4. Once that is filled, the
  // list runs on into slot 5 and shows a name that was hidden before.
  EXPECT_EQ(Value("FileLists", "FileList 4"), "fresh");
  EXPECT_EQ(ListFilesetNames(ini).back(), "hidden after the gap");  // the gap is closed
  Save(Record("hidden after the gap", {"h.c"}));  // beyond the old gap: found, not stored twice
  // Three names listed at first, "fresh" in slot 4 and the old name in slot 5 make five; a second
  // copy of the old name would make six.
  EXPECT_EQ(ListFilesetNames(ini).size(), 5u);
}

TEST_F(FilesetStoreTest, last_filelist_names_the_fileset_saved_last_and_reading_keeps_it) {
  Save(Record("first", {"a.c"}));
  Save(Record("second", {"b.c"}));
  // The results of the three reads below are dropped on purpose: what counts is that looking at
  // "first" changes no byte, so Last Filelist still names "second".
  const std::string before = ReadBytes(ini);
  ReadFileset(ini, "first");
  FindFileset(ini, "first");
  ListFilesetNames(ini);
  EXPECT_EQ(ReadBytes(ini), before);
  EXPECT_EQ(ReadLastFilesetName(ini), "second");
}

TEST_F(FilesetStoreTest, comments_and_unknown_sections_stay_line_for_line_across_saves) {
  WriteBytes(ini, FixtureText("with_comments.ini"));
  FilesetRecord lib = Record("lib", {"list.c"}, "lib.h");
  lib.sort = SortMode::ByName;
  Save(lib);
  FilesetRecord app = Record("app", {"main.c", "cli.c"}, "app.h");
  app.align = false;
  app.fullPath = true;
  Save(app);
  // The expected text is a fixture of its own, holding the result of both saves in this order. A
  // change to with_comments.ini or to the form of the written keys needs with_comments.saved.ini
  // changed along with it.
  EXPECT_EQ(ReadBytes(ini), FixtureText("with_comments.saved.ini"));
}

// The batch command's keys are read with the fileset, and a save from the dialog, which knows
// nothing of them, keeps their values (written after the dialog's own keys).
TEST_F(FilesetStoreTest, the_batch_keys_are_read_and_a_save_keeps_them) {
  // Batch keys stand before, between and after the dialog's keys here. The save puts the dialog's
  // keys first in their fixed order and the batch keys after the last file, so Accurate moves from
  // the top of the section to below File 2.
  WriteBytes(ini, "[FileLists]\r\nFileList 1=lib\r\n[lib]\r\nAccurate=True\r\nOutput=old.h\r\n"
                  "LineEnds=LF\r\nStatic=omit\r\nGuard=LIB_H\r\nFile 1=a.c\r\n");
  FilesetRecord lib = ReadFileset(ini, "lib");
  EXPECT_EQ(lib.batch.accurate, "True");
  EXPECT_EQ(lib.batch.lineEnds, "LF");
  EXPECT_EQ(lib.batch.statics, "omit");
  EXPECT_EQ(lib.batch.guard, "LIB_H");
  lib.output = "new.h";
  lib.files = {"a.c", "b.c"};
  // An empty batch in the record means that the caller does not know these values, not that they
  // are to be deleted.
  lib.batch = {};   // what the dialog's record holds
  Save(lib);
  EXPECT_EQ(ReadBytes(ini),
            "[FileLists]\r\nFileList 1=lib\r\n[lib]\r\nOutput=new.h\r\nSort=Unsorted\r\nAlign=True\r\n"
            "FullPath=False\r\nFile 1=a.c\r\nFile 2=b.c\r\nAccurate=True\r\nLineEnds=LF\r\nStatic=omit\r\n"
            "Guard=LIB_H\r\n\r\n[User Settings]\r\nLast Filelist=lib\r\n");
  EXPECT_EQ(ReadFileset(ini, "lib").batch.guard, "LIB_H");
  // A key that is not there gives no value at all, which a caller can tell from a key with an
  // empty value.
  EXPECT_FALSE(ReadFileset(ini, "none").batch.accurate.has_value());
}

// Each name is used as list entry, section name, output and part of a file path, so it passes
// through every place where the syntax could break it. Only the round trip is checked, not how the
// names look in the file. "[User Settings]" and "FileLists]" differ from the reserved names by
// their brackets and are allowed.
TEST_F(FilesetStoreTest, names_with_the_files_syntax_characters_read_back_as_saved) {
  const char* names[] = {"[bracketed]",        "a]b",        "x=y",
                         ";leading semicolon", "]",          "=",
                         "  blanks around  ",  "\"quoted\"", "[User Settings]",
                         "FileLists]"};
  // All are saved before any is read, so a name that damaged the list or another fileset's section
  // would show up below.
  for (const char* name : names) Save(Record(name, {std::string(name) + ".c"}, name));
  EXPECT_EQ(ListFilesetNames(ini), std::vector<std::string>(std::begin(names), std::end(names)));
  for (const char* name : names) {
    const std::optional<FilesetRecord> found = FindFileset(ini, name);
    ASSERT_TRUE(found.has_value()) << name;
    EXPECT_EQ(found->output, name);
    EXPECT_EQ(found->files, (std::vector<std::string>{std::string(name) + ".c"}));
  }
  EXPECT_EQ(ReadLastFilesetName(ini), "FileLists]");
}

TEST_F(FilesetStoreTest, names_of_60_characters_are_saved_and_listed_as_their_first_50) {
  const std::string sixty = std::string(50, 'n') + "0123456789";
  Save(Record(sixty, {"a.c"}));
  const std::string fifty = sixty.substr(0, 50);
  // The save itself cuts the name, and does so alike in the list, the section and Last Filelist;
  // otherwise the listed name would not lead to its section.
  EXPECT_EQ(Value("FileLists", "FileList 1"), fifty);
  EXPECT_EQ(ReadFileset(ini, fifty).files.size(), 1u);
  EXPECT_EQ(ReadLastFilesetName(ini), fifty);

  // Now the file holds all 60 characters, put there by hand, so the cut has to come from the
  // reader.
  WriteBytes(ini, "[FileLists]\nFileList 1=" + sixty + "\n");
  EXPECT_EQ(ListFilesetNames(ini), (std::vector<std::string>{fifty}));
}

TEST_F(FilesetStoreTest, values_over_4095_characters_are_written_whole_and_read_cut) {
  const std::string longPath = "/" + std::string(5000, 'p') + ".c";
  Save(Record("long", {longPath, "b.c"}, longPath));
  // The file keeps all 5003 characters; the limit belongs to the reading of a fileset, not to the
  // saving.
  EXPECT_EQ(Value("long", "File 1"), longPath);
  const FilesetRecord record = ReadFileset(ini, "long");
  EXPECT_EQ(record.output, longPath.substr(0, 4095));
  // A value that is cut does not end the list: the file after it is still read.
  ASSERT_EQ(record.files.size(), 2u);
  EXPECT_EQ(record.files[0], longPath.substr(0, 4095));
}

// A value fills its capacity with its NUL: 4095 characters are read whole, 4096 lose their last.
TEST_F(FilesetStoreTest, values_at_the_capacity_are_read_up_to_it_and_no_further) {
  const struct {
    std::size_t length;
    std::size_t read;
  } cases[] = {{4094, 4094}, {4095, 4095}, {4096, 4095}, {4097, 4095}};
  for (const auto& c : cases) {
    const std::string output(c.length, 'o');
    Save(Record("edge", {output}, output));
    const FilesetRecord record = ReadFileset(ini, "edge");
    EXPECT_EQ(record.output.size(), c.read) << c.length;
    ASSERT_EQ(record.files.size(), 1u);
    EXPECT_EQ(record.files[0].size(), c.read) << c.length;
  }
  // The same edge for listed names, whose capacity is 51 with the NUL: 49 and 50 characters are
  // read whole, 51 lose their last. The file is written directly, as a save would already have cut
  // the name.
  for (std::size_t length : {49u, 50u, 51u}) {
    WriteBytes(ini, "[FileLists]\nFileList 1=" + std::string(length, 'n') + "\n");
    EXPECT_EQ(ListFilesetNames(ini), (std::vector<std::string>{std::string(std::min<std::size_t>(length, 50), 'n')}))
        << length;
  }
}

TEST_F(FilesetStoreTest, every_saved_file_loads_again_beyond_999) {
  std::vector<std::string> files;
  // 1001 files take the keys past three digits. The limit of 999 holds for the slots of filesets,
  // not for the files in one.
  for (int i = 1; i <= 1001; ++i) files.push_back("src/file" + std::to_string(i) + ".c");
  Save(Record("big", files));
  EXPECT_EQ(ReadFileset(ini, "big").files, files);
}

TEST_F(FilesetStoreTest, reserved_names_are_refused_in_any_case_and_nothing_is_written) {
  WriteBytes(ini, "[User Settings]\nSource Dir=/src\n");
  // These two sections hold the list of names and the last name used, so a fileset saved under
  // either name would replace the store's own data. The message repeats the name as typed.
  for (const char* name : {"User Settings", "user settings", "FILELISTS", "FileLists"}) {
    const SaveOutcome outcome = SaveFilesetRecord(ini, Record(name, {"a.c"}));
    EXPECT_EQ(outcome.status, SaveStatus::ReservedName);
    EXPECT_EQ(outcome.message, std::string("The name ") + name + " is reserved");
  }
  EXPECT_EQ(ReadBytes(ini), "[User Settings]\nSource Dir=/src\n");
}

TEST_F(FilesetStoreTest, a_value_with_a_line_break_is_refused_and_nothing_is_written) {
  struct {
    FilesetRecord record;
    const char* message;
  } const cases[] = {
      {Record("ok", {"a.c", "b\nc.c"}), "Unable to save b\nc.c: it holds a line break"},
      {Record("ok", {"a.c"}, "out\r.h"), "Unable to save out\r.h: it holds a line break"},
      {Record("bad\nname", {"a.c"}), "Unable to save bad\nname: it holds a line break"},
  };
  // A file, the output and the name are each tried, with LF and with a lone CR. Written as it is,
  // such a value would run on into a line of its own and be read as something else. The check
  // comes before any file is made.
  for (const auto& c : cases) {
    const SaveOutcome outcome = SaveFilesetRecord(ini, c.record);
    EXPECT_EQ(outcome.status, SaveStatus::LineBreak);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(FileExists(ini));
  }
}

TEST_F(FilesetStoreTest, no_free_slot_is_refused_and_a_stored_name_still_saves) {
  std::string slots = "[FileLists]\n";
  // Fills all 999 slots, without sections for them, as only the list decides whether there is
  // room.
  for (int i = 1; i <= 999; ++i)
    slots += "FileList " + std::to_string(i) + "=set" + std::to_string(i) + "\n";
  WriteBytes(ini, slots);
  const SaveOutcome outcome = SaveFilesetRecord(ini, Record("one too many", {"a.c"}));
  EXPECT_EQ(outcome.status, SaveStatus::NoFreeSlot);
  EXPECT_EQ(outcome.message, "No room for another fileset");
  EXPECT_EQ(ReadBytes(ini), slots);
  // Matches slot 999 ignoring case and so needs no free slot: a full list stops new names only.
  Save(Record("SET999", {"a.c"}));
  EXPECT_EQ(ReadFileset(ini, "set999").files.size(), 1u);
}

TEST_F(FilesetStoreTest, a_failed_write_is_reported_and_leaves_the_file_as_it_was) {
  // Only the rename is made to fail; the other steps remain those of the base class. The old file
  // must still be whole at that point, and the save must report the failure rather than rewrite
  // the file in place.
  struct FailingRename : FileReplaceSteps {
    bool Rename(int, const std::string&, const std::string&) override { return false; }
  } failing;
  WriteBytes(ini, FixtureText("with_comments.ini"));
  const SaveOutcome outcome = SaveFilesetRecord(ini, Record("lib", {"x.c"}), &failing);
  EXPECT_EQ(outcome.status, SaveStatus::WriteFailed);
  EXPECT_EQ(outcome.message, "Unable to write to file " + ini);
  EXPECT_EQ(ReadBytes(ini), FixtureText("with_comments.ini"));
}

// A settings file that is not a regular file is never waited on (a FIFO without a writer would
// hold a reader or a writer for ever) and never replaced: a save fails, and reads find nothing.
TEST_F(FilesetStoreTest, a_settings_file_that_is_no_regular_file_is_neither_read_nor_written) {
  alarm(30);  // a wait would end the test here
  const std::string fifo = scratch.File("fifo.INI");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = scratch.File("dir.INI");
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  for (const std::string& path : {fifo, directory}) {
    const SaveOutcome outcome = SaveFilesetRecord(path, Record("lib", {"x.c"}));
    EXPECT_EQ(outcome.status, SaveStatus::WriteFailed) << path;
    EXPECT_EQ(outcome.message, "Unable to write to file " + path);
    EXPECT_TRUE(ListFilesetNames(path).empty());
    EXPECT_EQ(ReadLastFilesetName(path), "");
    // The empty results above look like those of a missing file; readable() tells the two apart,
    // as a missing file counts as readable.
    EXPECT_FALSE(ProfileTransaction::ForReading(path).readable());
  }
  struct stat info {};
  // A replacement by rename would have put a regular file in the FIFO's place.
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // Cancels the pending alarm, whose signal would otherwise end the whole test program during a
  // later test.
  alarm(0);
}

// A fileset of many files, saved over one of as many in the middle of the file and read back
// whole; the other filesets around it stay as they were. (Its cost is measured by
// vandrel-bench-scale: a save or a read takes time in proportion to the files.)
TEST_F(FilesetStoreTest, a_fileset_of_many_files_saved_over_another_in_the_middle_reads_back_whole) {
  std::vector<std::string> files;
  for (int i = 0; i < 20000; ++i) files.push_back("src/m" + std::to_string(i) + ".c");
  // Asserted here rather than through Save, so that a failure ends the test at once.
  ASSERT_EQ(SaveFilesetRecord(ini, Record("before", {"b.c"})).status, SaveStatus::Saved);
  ASSERT_EQ(SaveFilesetRecord(ini, Record("big", files)).status, SaveStatus::Saved);
  ASSERT_EQ(SaveFilesetRecord(ini, Record("after", {"a.c"})).status, SaveStatus::Saved);
  // Reversed and cut to 15000, the list runs from m19999 down to m5000. No position keeps its old
  // path, so any old key left behind shows in the comparison.
  std::reverse(files.begin(), files.end());
  files.resize(15000);
  ASSERT_EQ(SaveFilesetRecord(ini, Record("BIG", files)).status, SaveStatus::Saved);
  const std::optional<FilesetRecord> big = FindFileset(ini, "big");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->name, "big");
  EXPECT_EQ(big->files, files);
  EXPECT_EQ(FindFileset(ini, "before")->files, std::vector<std::string>{"b.c"});
  EXPECT_EQ(FindFileset(ini, "after")->files, std::vector<std::string>{"a.c"});
  EXPECT_EQ(ListFilesetNames(ini), (std::vector<std::string>{"before", "big", "after"}));
}

// A settings file named through a link that another user planted in a sticky directory all may
// write is not written through (as the kernel would not follow it): the save fails and the
// link's target is left as it was. Needs root to own a link as another user.
TEST_F(FilesetStoreTest, a_settings_link_planted_by_another_user_in_a_sticky_directory_is_not_followed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user's takes root";
  const std::string sticky = scratch.File("sticky");
  ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
  // The mode given to mkdir is reduced by the umask; chmod sets the sticky bit and write access
  // for all as they are needed here.
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string victim = scratch.File("victim.INI");
  WriteBytes(victim, "[keep]\nk=v\n");
  const std::string link = sticky + "/vandrel.INI";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // Changes the owner of the link itself, not of its target. The link then belongs neither to the
  // directory's owner nor to the process that follows it, which is the case the kernel refuses.
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  const SaveOutcome outcome = SaveFilesetRecord(link, Record("lib", {"x.c"}));
  EXPECT_EQ(outcome.status, SaveStatus::WriteFailed);
  EXPECT_EQ(outcome.message, "Unable to write to file " + link);
  EXPECT_EQ(ReadBytes(victim), "[keep]\nk=v\n");
}

TEST_F(FilesetStoreTest, an_empty_name_saves_nothing) {
  const SaveOutcome outcome = SaveFilesetRecord(ini, Record("", {"a.c"}));
  EXPECT_EQ(outcome.status, SaveStatus::EmptyName);
  // The name is checked before anything is opened for writing, so not even an empty settings file
  // appears.
  EXPECT_FALSE(FileExists(ini));
}

}  // namespace
}  // namespace vandrel::filesets
