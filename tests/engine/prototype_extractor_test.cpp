// Prototype extraction in the text window: the worked windows with their name positions, the
// window as extraction leaves it, Locate name, and the cases where no declaration is found.
#include "engine/prototype_extractor.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "engine/definition_scanner.h"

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
