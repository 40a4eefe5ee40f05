// The settings file's lines in memory: untouched lines keep their bytes, new keys and sections
// land where a reader expects them, and both line ends read.
#include "filesets/ini_document.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vandrel::filesets
