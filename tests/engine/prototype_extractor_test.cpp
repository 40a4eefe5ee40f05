// Prototype extraction in the text window: the worked windows with their name positions, the
// window as extraction leaves it, Locate name, and the cases where no declaration is found.
#include "engine/prototype_extractor.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string_view>

#include "engine/character_classes.h"
#include "engine/text_window.h"

namespace vandrel::engine {
namespace {

// A text window holding text; the brace is the first "{" in it.
struct Window {
  explicit Window(const std::string& text) : storage(std::make_unique<TextWindow>()) {
    std::memset(storage->storage, 0, sizeof storage->storage);
    std::memcpy(storage->Text(), text.data(), text.size());
    brace = text.find('{');
  }
  std::optional<std::size_t> Extract(std::vector<PrototypeRecord>& records) {
    return ExtractPrototype(storage->Text(), brace, "m.c", records);
  }
  std::string Text() const { return storage->Text(); }
  std::unique_ptr<TextWindow> storage;
  std::size_t brace;
};

struct ExtractionCase {
  const char* window;   // up to and including the "{"
  const char* prototype;
  std::size_t namePosition;
  const char* nameToken;
};

TEST(ExtractPrototype, gives_the_prototype_and_name_position_of_each_worked_window) {
  const ExtractionCase cases[] = {
      {"}\n\nstatic int\nfoo (int a,\n     char *b)\n{", "static int foo (int a, char *b);", 11, "foo"},
      {"}\nstruct node *find(struct node *n, int (*cmp)(int, int))\n{",
       "struct node *find(struct node *n, int (*cmp)(int, int));", 12, "*find"},
      {"}\nlong far * _export\n  walk (struct tree *t, void (*visit)(struct tree *))\n{",
       "long far * _export walk (struct tree *t, void (*visit)(struct tree *));", 19, "walk"},
      {"int main(void)\n{", "int main(void);", 4, "main"},                              // A
      {"x;\nmain()\n{", "int main();", 4, "main"},                                      // B
      {"}\nchar*strdup(const char*s)\n{", "int char*strdup(const char*s);", 4, "char*strdup"},   // C
      {"}\nchar *strdup(const char *s)\n{", "char *strdup(const char *s);", 5, "*strdup"},      // D
      {"}\nunsigned long\tcount ( void )\n{", "unsigned long count ( void );", 14, "count"},     // E
      {"}\nint (*getfp(void))(int)\n{", "int *getfp(void))(int);", 4, "*getfp(void))(int);"},  // F
      {"x = 1;\nunsigned long count(void)\n{", "unsigned long count(void);", 14, "count"},      // G
      {"}\nint f(void){", "int f(void);", 4, "f"},                                      // H
      {"main()\n{", "int main();", 4, "main"},   // the name token begins the window
  };
  for (const ExtractionCase& c : cases) {
    Window window(c.window);
    std::vector<PrototypeRecord> records;
    ASSERT_TRUE(window.Extract(records)) << c.window;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, c.prototype) << c.window;
    EXPECT_EQ(records[0].namePosition, c.namePosition) << c.window;
    EXPECT_EQ(records[0].text.substr(records[0].namePosition, std::strlen(c.nameToken)), c.nameToken);
    EXPECT_EQ(records[0].modulePath, "m.c");
  }
}

TEST(ExtractPrototype, leaves_the_declaration_with_blanks_and_ends_the_window_at_the_paren) {
  Window first("}\n\nstatic int\nfoo (int a,\n     char *b)\n{");
  std::vector<PrototypeRecord> records;
  EXPECT_EQ(first.Extract(records), first.Text().find(')') + 1);
  EXPECT_EQ(first.Text(), "}\n\nstatic int foo (int a,      char *b)");

  // Every white-space byte (tab, LF, VT, FF, CR) becomes a blank, wherever it falls in the
  // blocks the window is rewritten in; other control and high bytes stay.
  for (std::size_t tabs = 0; tabs <= 20; ++tabs) {
    const std::string declaration = "static\tunsigned\r\nlong " + std::string(tabs, '\t') +
                                    "name(int\x08" "a,\x0e\x1f char\x89\v*b,\f\f\tlong\nc)";
    Window window("}\n" + declaration + "\n{");
    std::vector<PrototypeRecord> more;
    ASSERT_TRUE(window.Extract(more)) << tabs;
    std::string blanked = declaration;
    for (char& c : blanked) c = std::strchr("\t\n\v\f\r", c) != nullptr && c != '\0' ? ' ' : c;
    EXPECT_EQ(window.Text(), "}\n" + blanked) << tabs;
  }

  Window h("}\nint f(void){ rest");
  ASSERT_TRUE(h.Extract(records));
  EXPECT_EQ(h.Text(), "}\nint f(void)");                   // the NUL replaced the "{"
  EXPECT_STREQ(h.storage->Text() + h.brace + 1, " rest");   // the rest of the line as read
}

TEST(ExtractPrototype, skips_a_definition_whose_declaration_leaves_the_window) {
  const char* windows[] = {
      "x)\n{",            // a ")" with no "(" in the window
      ")))))\n{",         // nesting that never closes
      "x = (a)\n{",       // the declaration begins with its "(": no name token in the text
      "x\n{",             // no ")" at all in front of the brace
  };
  for (const char* text : windows) {
    Window window(text);
    std::vector<PrototypeRecord> records;
    EXPECT_EQ(window.Extract(records), std::nullopt) << text;
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(window.Text(), text);   // nothing written
  }
}

TEST(ExtractPrototype, never_cuts_a_long_prototype) {
  std::string parameters;
  for (int i = 0; i < 60; ++i) parameters += (i ? ", int p" : "int p") + std::to_string(i);
  Window window("}\nvoid f(" + parameters + ")\n{");
  std::vector<PrototypeRecord> records;
  ASSERT_TRUE(window.Extract(records));
  EXPECT_EQ(records[0].text, "void f(" + parameters + ");");
  EXPECT_GT(records[0].text.size(), 255u);
}

// Extraction one byte at a time, as the classic rules describe it: the oracle for the engine's,
// which passes sixteen bytes a step where nothing in them can change the result.
namespace reference {

using Index = std::ptrdiff_t;

std::optional<std::size_t> LocateName(const char* text, Index closeParen, bool inWindow) {
  int depth = 0;
  Index p = closeParen - 1;
  for (; p >= 0; --p) {
    if (text[p] == '\0' || (depth == 0 && text[p] == '(')) break;
    if (text[p] == ')') --depth;
    else if (text[p] == '(') ++depth;
  }
  if (p < 0) return std::nullopt;
  if (text[p] == '(') --p;
  while (p >= 0 && IsWhiteSpace(text[p])) --p;
  if (p < 0 && !inWindow) return std::nullopt;
  while (p >= 0 && text[p] != '\0' && !IsWhiteSpace(text[p])) --p;
  if (p < 0 && !inWindow) return std::nullopt;
  return static_cast<std::size_t>(p + 1);
}

std::optional<std::size_t> NameInText(std::string_view text) {
  const std::size_t closeParen = text.rfind(')');
  if (closeParen == std::string_view::npos) return std::nullopt;
  return LocateName(text.data(), static_cast<Index>(closeParen), false);
}

// The record Extract prototype makes, or nullopt; window (window[-1] a NUL) as it leaves it.
std::optional<PrototypeRecord> Extract(char* window, Index brace) {
  Index closeParen = brace;
  while (closeParen >= 0 && window[closeParen] != ')') --closeParen;
  if (closeParen < 0) return std::nullopt;
  const std::optional<std::size_t> nameStart = LocateName(window, closeParen, true);
  if (!nameStart) return std::nullopt;
  Index start = static_cast<Index>(*nameStart);
  while (window[start] != '\0' && IsDeclarationCharacter(window[start])) --start;
  ++start;
  while (IsWhiteSpace(window[start])) ++start;
  std::string folded = " ";
  bool heldNul = false;
  for (Index p = start; p <= closeParen; ++p) {
    if (window[p] == '\0') {
      heldNul = true;
      break;
    }
    const bool white = IsWhiteSpace(window[p]);
    if (!(white && folded.back() == ' ')) folded += white ? ' ' : window[p];
  }
  if (!heldNul) folded += ';';
  std::optional<std::size_t> name = NameInText(folded);
  if (!name) return std::nullopt;
  PrototypeRecord record;
  if (*name == 1) {
    record.text = "int " + folded.substr(1);
    name = NameInText(record.text);
    if (!name) return std::nullopt;
    record.namePosition = *name;
  } else {
    record.text = folded.substr(1);
    record.namePosition = *name - 1;
  }
  for (Index p = start; p <= closeParen; ++p) {
    if (IsWhiteSpace(window[p])) window[p] = ' ';
  }
  window[closeParen + 1] = '\0';
  return record;
}

}  // namespace reference

TEST(ExtractPrototype, gives_what_the_byte_by_byte_rules_give_on_random_windows) {
  // Parameter lists and white-space runs long enough to span blocks of sixteen, with nested and
  // unmatched parentheses and NULs at every offset.
  const std::string_view pieces[] = {"(", ")", " ", "  ", "\n\t ", "\n", "int", "x", "*", "_f1", ",", ";",
                                     "}", std::string_view("\0", 1), "long_name_of_a_type", "\v", "(void)"};
  std::mt19937 random(12345);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    text += random() % 2 ? ")\n{" : ") {";
    Window engine(text);
    Window expected(text);
    engine.brace = expected.brace = text.size() - 1;
    std::vector<PrototypeRecord> records;
    const std::optional<std::size_t> end = engine.Extract(records);
    const std::optional<PrototypeRecord> record =
        reference::Extract(expected.storage->Text(), static_cast<reference::Index>(expected.brace));
    ASSERT_EQ(end.has_value(), record.has_value()) << trial;
    ASSERT_EQ(std::memcmp(engine.storage->storage, expected.storage->storage, 1 + text.size() + 1), 0) << trial;
    if (!record) continue;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, record->text) << trial;
    EXPECT_EQ(records[0].namePosition, record->namePosition) << trial;
  }
}

struct LocateCase {
  const char* text;
  std::optional<std::size_t> name;
  const char* shows;
};

TEST(LocateNameInPrototype, finds_the_token_in_front_of_the_last_parameter_list) {
  const LocateCase cases[] = {
      {" int main(void);", 5, "the token right in front of the ("},
      {" unsigned long count ( void );", 15, "blanks between the name and its ("},
      {" main();", 1, "a name that is the first token"},
      {" struct s *f(int (*g)(int));", 10, "nested parentheses in the parameter list"},
      {" int *getfp(void))(int);", 5, "the token takes the earlier parentheses whole"},
      {" (a);", std::nullopt, "no name token in the text"},
      {" int f;", std::nullopt, "no parameter list"},
      {" x);", std::nullopt, "no ( for the )"},
  };
  for (const LocateCase& c : cases) {
    EXPECT_EQ(LocateNameInPrototype(c.text), c.name) << c.shows;
  }
}

}  // namespace
}  // namespace vandrel::engine
