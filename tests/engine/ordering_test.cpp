// Ordering and alignment: the string order, both comparators, the stable sort (the reference's
// over the whole table and the run's own, block by block) and the one name column of the whole
// output.
#include "tests/reference/table_ordering.h"

#include <gtest/gtest.h>

#include "engine/prototype_extractor.h"
#include "engine/run_table.h"
#include "engine_test_support.h"

namespace vandrel::engine {
namespace {

using testing::TextsOf;

// The name is located in the text with a blank put in front, as a name that is the first token is
// found only behind one; subtracting 1 turns the result back into an index into text. For "int
// main(void);" that is 5 - 1 = 4. The result is dereferenced unchecked, so text must hold a name
// and its parameter list.
PrototypeRecord Record(const std::string& module, const std::string& text) {
  return {module, text, *LocateNameInPrototype(" " + text) - 1};
}

// The results are compared exactly, so CompareStrings must return -1, 0 or 1 and not just any
// value of the right sign. "\x80" is 128 as an unsigned byte and follows "z" (122); as a signed
// char it would be negative and come first. "_" (95) falls between the capitals and the small
// letters.
TEST(CompareStrings, orders_unsigned_bytes_with_the_shorter_text_first) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"abc", "abc", 0},  {"abc", "abd", -1}, {"ab", "abc", -1}, {"b", "a", 1},
      {"B", "_", -1},     {"_", "a", -1},     {"*", "A", -1},    {"\\", "_", -1},
      {"\x80", "z", 1},   {"", "", 0},        {"", "a", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareStrings(c.a, c.b), c.result) << c.a << " " << c.b;
}

// The texts in the order the run writes them: one list entry for each run of records of one
// module path, stored in the run's table and visited in output order.
std::vector<std::string> SortedByTheRun(const std::vector<PrototypeRecord>& records, SortMode sort) {
  std::vector<std::vector<PrototypeRecord>> entries;
  std::vector<std::string> paths;
  for (const PrototypeRecord& record : records) {
    if (paths.empty() || paths.back() != record.modulePath) {
      entries.emplace_back();
      paths.push_back(record.modulePath);
    }
    entries.back().push_back(record);
  }
  RunTable table(entries.size());
  RecordArena& arena = table.NewArena();
  for (std::size_t i = 0; i < entries.size(); ++i) table.Store(i, entries[i], paths[i], arena);
  std::vector<std::string> texts;
  ForEachRecordInOutputOrder(table, sort, [&texts](const StoredRecord& record) { texts.emplace_back(record.Text()); });
  return texts;
}

// Discovered in b.c first, then a.c (the worked sort example).
std::vector<PrototypeRecord> SortExample() {
  return {Record("c:\\src\\b.c", "static int zeta(void);"), Record("c:\\src\\b.c", "char *alpha(void);"),
          Record("c:\\src\\b.c", "int Beta(int x);"), Record("c:\\src\\b.c", "void _gamma(void);"),
          Record("c:\\src\\a.c", "int main(void);")};
}

TEST(SortPrototypes, orders_by_module_then_name_or_whole_text) {
  using Texts = std::vector<std::string>;
  const struct {
    SortMode mode;
    Texts expected;
  } cases[] = {
      {SortMode::Unsorted, TextsOf(SortExample())},
      {SortMode::ByName,
       {"int main(void);", "char *alpha(void);", "int Beta(int x);", "void _gamma(void);", "static int zeta(void);"}},
      {SortMode::ByType,
       {"int main(void);", "char *alpha(void);", "int Beta(int x);", "static int zeta(void);", "void _gamma(void);"}},
  };
  for (const auto& c : cases) {
    auto sorted = SortExample();
    SortPrototypes(sorted, c.mode);
    EXPECT_EQ(TextsOf(sorted), c.expected) << "whole table, sort " << static_cast<char>(c.mode);
    EXPECT_EQ(SortedByTheRun(SortExample(), c.mode), c.expected) << "the run, sort " << static_cast<char>(c.mode);
  }
}

TEST(SortPrototypes, keeps_equal_records_in_their_order_of_discovery) {
  // Equal from the name on: one function defined twice, once static.
  std::vector<PrototypeRecord> records;
  for (int i = 0; i < 40; ++i) {
    records.push_back(Record("m.c", (i % 2 ? "static int f(void);" : "int f(void);")));
    records.back().modulePath += std::string(i % 3, 'x');   // three modules, interleaved
  }
  std::vector<PrototypeRecord> sorted = records;
  SortPrototypes(sorted, SortMode::ByName);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].modulePath != sorted[i - 1].modulePath) continue;
    // Within a module the texts alternate as discovered: i even gave "int", odd "static".
    EXPECT_NE(sorted[i].text, sorted[i - 1].text);
  }
  EXPECT_EQ(sorted.front().text, "int f(void);");
  // The run keeps the same order: its texts are the whole table's.
  EXPECT_EQ(SortedByTheRun(records, SortMode::ByName), TextsOf(sorted));
}

TEST(AlignNames, brings_every_name_to_the_largest_name_column) {
  std::vector<PrototypeRecord> records = {Record("a.c", "int main(void);"),
                                          Record("b.c", "static char *dup(const char *s);"),
                                          Record("c.c", "unsigned long count ( void );")};
  // The names start at columns 4, 12 and 14, so the first two texts get 10 and 2 more blanks in
  // front of the name. The "*" moves with its name, and the blanks behind "count" stay.
  AlignNames(records);
  EXPECT_EQ(TextsOf(records), (std::vector<std::string>{"int           main(void);", "static char   *dup(const char *s);",
                                                         "unsigned long count ( void );"}));
  // The stored position has to move along with the text.
  for (const PrototypeRecord& record : records) EXPECT_EQ(record.namePosition, 14u);
}

TEST(AlignNames, changes_nothing_for_an_empty_table_or_one_record) {
  std::vector<PrototypeRecord> none;
  AlignNames(none);
  EXPECT_TRUE(none.empty());
  std::vector<PrototypeRecord> one = {Record("a.c", "int main(void);")};
  // A single record already sits at the largest column, so no blanks are added.
  AlignNames(one);
  EXPECT_EQ(one[0].text, "int main(void);");
}

TEST(AlignNames, lets_a_text_grow_beyond_255_characters) {
  std::string longType(300, 'T');
  std::vector<PrototypeRecord> records = {Record("a.c", longType + " f(void);"), Record("a.c", "int g(void);")};
  AlignNames(records);
  // The long type puts its name at column 301. After the three letters of "int" that takes 298
  // blanks, which is 300 - 2.
  EXPECT_EQ(records[1].text, "int" + std::string(longType.size() - 2, ' ') + "g(void);");
}

}  // namespace
}  // namespace vandrel::engine
