// The settings file's lines in memory: untouched lines keep their bytes, new keys and sections
// land where a reader expects them, and both line ends read.
#include "filesets/ini_document.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace vandrel::filesets {
namespace {

std::string AfterSet(const std::string& bytes, const char* section, const char* key,
                     const char* value) {
  IniDocument document = IniDocument::Parse(bytes);
  document.Set(section, key, value);
  return document.Serialize();
}

TEST(IniDocumentTest, serializes_what_it_parsed_byte_for_byte) {
  const char* files[] = {
      "",
      "\n",
      "[a]\r\nk=v\r\n",
      "[a]\nk=v",  // no line end at the end
      "; comment\n\n[a]\n  k = v  \ngarbage\n[b]\r\nmixed=1\n",
      "\xEF\xBB\xBF[a]\nk=v\n",  // byte order mark
      "\r\n\r\n\r",              // a lone CR at the end
  };
  for (const char* bytes : files) {
    EXPECT_EQ(IniDocument::Parse(bytes).Serialize(), bytes);
  }
}

TEST(IniDocumentTest, reads_lf_and_crlf_alike) {
  for (const char* bytes :
       {"[Set]\nOutput=p.h\n", "[Set]\r\nOutput=p.h\r\n", "[Set]\r\nOutput=p.h"}) {
    EXPECT_EQ(IniDocument::Parse(bytes).Find("Set", "Output"), "p.h") << bytes;
  }
}

// A last line may end in a CR without an LF (a file cut after its CR, or joined by hand): the CR
// belongs to the line end there too, before and after lines are added behind it.
TEST(IniDocumentTest, a_cr_that_ends_the_last_line_is_its_line_end) {
  struct Case {
    const char* before;
    const char* section;  // where the new key goes
    const char* after;
  } cases[] = {
      {"[s]\nk=v\r", "s", "[s]\nk=v\r\nj=w\n"},
      {"[s]\nk=v\r", "t", "[s]\nk=v\r\n\n[t]\nj=w\n"},
      {"[s]\r\nk=v\r", "s", "[s]\r\nk=v\r\nj=w\r\n"},
      {"[s]\nk=v\n; note\r", "s", "[s]\nk=v\nj=w\n; note\r"},
      {"[s]\nk=v\n; note\r", "t", "[s]\nk=v\n; note\r\n\n[t]\nj=w\n"},
      {"[s]\nk=v\n\r", "t", "[s]\nk=v\n\r\n[t]\nj=w\n"},  // a blank line ended by a CR
  };
  for (const Case& c : cases) {
    IniDocument document = IniDocument::Parse(c.before);
    EXPECT_EQ(document.Serialize(), c.before);
    EXPECT_EQ(document.Find("s", "k"), "v") << c.before;
    document.Set(c.section, "j", "w");
    EXPECT_EQ(document.Serialize(), c.after) << c.before;
    EXPECT_EQ(IniDocument::Parse(document.Serialize()).Find("s", "k"), "v") << c.before;
  }
  IniDocument replaced = IniDocument::Parse("[s]\nk=v\r");
  replaced.Set("s", "k", "x");  // the line keeps its line end
  EXPECT_EQ(replaced.Serialize(), "[s]\nk=x\r");
  EXPECT_EQ(IniDocument::Parse("[s]\r").Find("s", "k"), std::nullopt);
  EXPECT_EQ(IniDocument::Parse("[s]\r").Serialize(), "[s]\r");
}

// Files joined with cat hold a byte order mark in front of a later line. The line reads the same
// wherever it stands, so a value written under it still reads back once the lines above it are
// deleted and its mark begins the file.
TEST(IniDocumentTest, a_byte_order_mark_in_front_of_a_later_line_is_skipped) {
  IniDocument document = IniDocument::Parse("[a]\nk=1\n\xEF\xBB\xBF[b]\ny=2\n");
  EXPECT_EQ(document.Find("b", "y"), "2");
  document.DeleteSection("a");
  document.Set("b", "x", "1");
  const std::string written = document.Serialize();
  EXPECT_EQ(written, "\xEF\xBB\xBF[b]\ny=2\nx=1\n");
  EXPECT_EQ(IniDocument::Parse(written).Find("b", "x"), "1");
}

TEST(IniDocumentTest, matches_sections_and_keys_ignoring_ascii_case_only) {
  const IniDocument document = IniDocument::Parse("[FILELISTS]\nfilelist 1=x\n[\xC9t\xE9]\nk=1\n");
  EXPECT_EQ(document.Find("FileLists", "FileList 1"), "x");
  EXPECT_EQ(document.Find("\xC9t\xE9", "K"), "1");
  EXPECT_EQ(document.Find("\xE9t\xE9", "k"), std::nullopt);  // no folding beyond ASCII
}

TEST(IniDocumentTest, missing_section_or_key_is_not_found) {
  const IniDocument document = IniDocument::Parse("[a]\nk=v\n[b]\n");
  EXPECT_EQ(document.Find("c", "k"), std::nullopt);
  EXPECT_EQ(document.Find("a", "x"), std::nullopt);
  EXPECT_EQ(document.Find("b", "k"), std::nullopt);  // keys belong to their own section
}

TEST(IniDocumentTest, only_the_first_of_repeated_sections_is_read_and_written) {
  IniDocument document = IniDocument::Parse("[a]\nk=1\nk=2\n[b]\n[A]\nk=3\nj=4\n");
  EXPECT_EQ(document.Find("a", "k"), "1");  // the first of a repeated key too
  EXPECT_EQ(document.Find("a", "j"), std::nullopt);  // a later copy of the section is never read
  document.Set("a", "k", "9");
  document.Set("a", "j", "5");  // added to the first section, not replaced in the later one
  EXPECT_EQ(document.Serialize(), "[a]\nk=9\nk=2\nj=5\n[b]\n[A]\nk=3\nj=4\n");
  EXPECT_EQ(document.Find("A", "j"), "5");
  EXPECT_TRUE(document.DeleteKey("a", "j"));
  EXPECT_EQ(document.Serialize(), "[a]\nk=9\nk=2\n[b]\n[A]\nk=3\nj=4\n");
}

struct PlacementCase {
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
  const char* shows;
};

constexpr PlacementCase kPlacementCases[] = {
    {"", "s", "k", "v", "[s]\r\nk=v\r\n", "a new file uses CR LF"},
    {"[a]\nx=1\n", "a", "x", "2", "[a]\nx=2\n", "replaced in place"},
    {"[a]\r\nx=1\r\n", "a", "X", "2", "[a]\r\nX=2\r\n", "replaced keeps its line end"},
    {"[a]\nx=1\n\n; about b\n[b]\n", "a", "y", "2", "[a]\nx=1\ny=2\n\n; about b\n[b]\n",
     "new key after the section's last key"},
    {"[a]\n; only a comment\n", "a", "y", "2", "[a]\ny=2\n; only a comment\n",
     "a section without keys gets it after its header"},
    {"[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n",
     "new section at the end, after a blank"},
    {"[a]\nx=1\n\n", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n", "no second blank line"},
    {"[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n", "a last line without line end gets one"},
    {"[a]\r\nx=1", "b", "y", "2", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "the file's own line end"},
    {"[a]\nx=1", "a", "x", "2", "[a]\nx=2", "replacing the last line keeps it without line end"},
};

TEST(IniDocumentTest, places_new_keys_and_sections_where_a_reader_expects_them) {
  for (const PlacementCase& c : kPlacementCases) {
    EXPECT_EQ(AfterSet(c.before, c.section, c.key, c.value), c.after) << c.shows;
  }
}

TEST(IniDocumentTest, delete_section_removes_every_copy_and_its_keys) {
  IniDocument document = IniDocument::Parse("[a]\nk=1\n; note\n[b]\nk=2\n[A]\nj=3\n");
  EXPECT_TRUE(document.DeleteSection("a"));
  EXPECT_EQ(document.Find("a", "k"), std::nullopt);
  EXPECT_EQ(document.Find("a", "j"), std::nullopt);
  EXPECT_EQ(document.Serialize(), "; note\n[b]\nk=2\n");
  EXPECT_FALSE(document.DeleteSection("missing"));
}

TEST(IniDocumentTest, section_written_again_after_delete_keeps_its_place) {
  IniDocument document = IniDocument::Parse("[a]\nk=1\n\n[proj]\nFile 1=x\nFile 2=y\n\n[z]\nq=1\n");
  document.DeleteSection("PROJ");
  document.Set("Proj", "Output", "o");
  document.Set("Proj", "File 1", "x");
  EXPECT_EQ(document.Serialize(), "[a]\nk=1\n\n[Proj]\nOutput=o\nFile 1=x\n\n[z]\nq=1\n");
}

TEST(IniDocumentTest, delete_key_removes_it_and_nothing_else) {
  IniDocument document = IniDocument::Parse("[a]\nk=1\nj=2\n");
  EXPECT_TRUE(document.DeleteKey("A", "K"));
  EXPECT_FALSE(document.DeleteKey("a", "k"));
  EXPECT_EQ(document.Serialize(), "[a]\nj=2\n");
}

TEST(IniDocumentTest, keys_removed_and_added_keep_the_lines_between_them) {
  IniDocument document = IniDocument::Parse("[a]\nx=1\n; c\ny=2\n\n[b]\nz=3\n; end\n");
  EXPECT_TRUE(document.DeleteKey("a", "y"));
  document.Set("a", "n", "4");  // after the last key left, before the comment that followed it
  document.Set("b", "m", "5");  // before the comment at the end of the file
  document.Set("c", "o", "6");  // after it
  EXPECT_EQ(document.Serialize(), "[a]\nx=1\nn=4\n; c\n\n[b]\nz=3\nm=5\n; end\n\n[c]\no=6\n");
  EXPECT_EQ(document.Find("a", "y"), std::nullopt);
  EXPECT_EQ(document.Find("b", "m"), "5");
}

// The document holds the bytes and a small index, never a string for each line: a file of short
// lines is read, changed and written within a few times its size. Run in a child process under
// an address-space limit, as a memory limit set by a user would stop it.
TEST(IniDocumentTest, a_file_of_short_lines_takes_a_few_times_its_size) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string bytes = "[s]\n";
    while (bytes.size() < (32u << 20)) bytes += "k=v\n";
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) _exit(10);
    std::fclose(statm);
    // The file's copy in the document and its index, then the bytes written: 4 times the size,
    // and one more of room.
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 5 * bytes.size();
    const struct rlimit space {limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) _exit(11);
    try {
      IniDocument document = IniDocument::Parse(bytes);
      document.Set("s", "added", "1");
      const std::string written = document.Serialize();
      _exit(written.size() == bytes.size() + 8 && document.Find("s", "k") == "v" ? 0 : 12);
    } catch (const std::bad_alloc&) {
      _exit(13);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "13: out of memory";
#endif
}

}  // namespace
}  // namespace vandrel::filesets
