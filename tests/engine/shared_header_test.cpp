// What a shared header takes from the declaration texts: which inline definitions give no
// external definition, the tags to declare ahead, and the types a file keeps to itself.
#include "engine/shared_header.h"

#include <gtest/gtest.h>

namespace vandrel::engine {
namespace {

using Texts = std::vector<std::string>;

// The name position of a declaration: where its first "name(" begins.
std::size_t NamePositionOf(const std::string& declaration, const std::string& name) {
  // The "(" keeps the search from stopping at an f inside a word such as "of". It does not ask for
  // a whole word: in "int inlined_f(void);" the result is 12, the last letter of the longer name.
  // A star in front of the name is not part of the position.
  return declaration.find(name + "(");
}

TEST(SharedHeader, the_inline_words_in_front_of_the_name_decide_what_a_definition_gives) {
  // In standard C, inline alone gives no external definition and extern inline gives one;
  // gnu_inline turns the two around, and static keeps the function in its file under either rule.
  // The last cases hold the word where it must not count: in a string literal, in a macro's
  // argument, inside a longer word or behind the name.
  const struct {
    const char* declaration;
    InlineKind expected;
    const char* what;
  } cases[] = {
      {"int f(void);", InlineKind::NotInline, "no inline word"},
      {"inline int f(void);", InlineKind::InlineOnly, "inline alone: no external definition"},
      {"__inline int f(void);", InlineKind::InlineOnly, "__inline"},
      {"__inline__ int f(void);", InlineKind::InlineOnly, "__inline__"},
      {"static inline int f(void);", InlineKind::InlineOnly, "static inline"},
      {"inline static int f(void);", InlineKind::InlineOnly, "inline static"},
      {"extern inline int f(void);", InlineKind::ExternalDefinition, "extern inline: the external definition"},
      {"inline extern int f(void);", InlineKind::ExternalDefinition, "inline extern"},
      {"extern __inline__ int f(void);", InlineKind::ExternalDefinition, "extern __inline__"},
      {"__attribute__((gnu_inline)) inline int f(void);", InlineKind::GnuExternalDefinition,
       "gnu_inline: inline alone is the external definition"},
      {"extern inline __attribute__((__gnu_inline__)) int f(void);", InlineKind::InlineOnly,
       "gnu_inline: extern inline gives none"},
      {"static inline __attribute__((gnu_inline)) int f(void);", InlineKind::InlineOnly,
       "static inline stays the file's own"},
      {"__attribute__((always_inline)) int f(void);", InlineKind::NotInline, "an attribute is no inline word"},
      {"__attribute__((section(\"inline\"))) int f(void);", InlineKind::NotInline, "a word in a literal"},
      {"INLINE(inline) int f(void);", InlineKind::NotInline, "a macro's argument"},
      {"INLINE int f(void);", InlineKind::NotInline, "a macro is not looked into"},
      {"int inlined_f(void);", InlineKind::NotInline, "a longer word"},
      {"int f(int inline_count);", InlineKind::NotInline, "words behind the name"},
  };
  for (const auto& c : cases) {
    const std::string declaration = c.declaration;
    EXPECT_EQ(KindOfInline(declaration, NamePositionOf(declaration, "f")), c.expected) << c.what;
  }
}

TEST(SharedHeader, dropping_the_inline_words_keeps_one_blank_and_the_name_position) {
  const struct {
    const char* declaration;
    const char* expected;
  } cases[] = {
      {"extern inline int f(void);", "extern int f(void);"},
      {"inline extern int f(void);", "extern int f(void);"},
      {"extern __inline __inline__ int f(void);", "extern int f(void);"},
      {"extern int inline f(void);", "extern int f(void);"},
      {"extern inline int *f(void);", "extern int *f(void);"},
      {"extern inline int f(int inline_x);", "extern int f(int inline_x);"},
  };
  for (const auto& c : cases) {
    std::string declaration = c.declaration;
    std::size_t namePosition = NamePositionOf(declaration, "f");
    // Both arguments are changed in place, so the position has to be found before the call. For
    // "extern inline int f(void);" it goes from 18 to 11, as seven characters go: the word and one
    // blank.
    DropInlineWords(declaration, namePosition);
    EXPECT_EQ(declaration, c.expected);
    // Searching the shortened text again gives the position independently, so a name position that
    // was not moved along with the text shows up here.
    EXPECT_EQ(namePosition, NamePositionOf(declaration, "f")) << c.declaration;
  }
}

TEST(SharedHeader, the_tags_a_declaration_names_are_found_wherever_they_stand) {
  // Tags are expected in the order they stand, with repeats kept: struct node is listed twice when
  // both the return type and a parameter name it. A tag followed by its member list is being
  // defined on the spot, so it is not one to declare ahead.
  const struct {
    const char* declaration;
    Texts expected;
    const char* what;
  } cases[] = {
      {"struct node *push(struct node *head, int v);", {"struct node", "struct node"}, "return type and parameter"},
      {"int f(const union value *v);", {"union value"}, "a union"},
      {"int f(void (*cb)(struct arg *, union u *));", {"struct arg", "union u"}, "inside a function pointer"},
      {"int f(enum color c);", {}, "an enum tag cannot be declared ahead"},
      {"int f(struct { int a; } *p);", {}, "an anonymous struct"},
      {"int f(struct s { int a; } *p);", {}, "a tag given its members"},
      {"int f(struct __attribute__((packed)) s *p);", {"struct s"}, "an attribute before the tag"},
      {"__attribute__((section(\"struct x\"))) int f(void);", {}, "a literal"},
      {"int f(struct_t s, int structure);", {}, "longer words"},
  };
  for (const auto& c : cases) {
    std::vector<TagUse> tags;
    CollectTags(c.declaration, tags);
    Texts found;
    for (const TagUse& tag : tags) found.push_back(std::string(tag.keyword) + " " + std::string(tag.tag));
    EXPECT_EQ(found, c.expected) << c.what;
  }
}

// The scanner notes the types a file defines at file scope, each with its line.
TEST(SharedHeader, the_scan_notes_the_typedefs_and_tags_the_file_defines) {
  // Each literal ends in one line feed, so its place in the list is the line number expected
  // below. The second line defines two types at once. The struct without a tag gives no name to
  // note, the types inside f are local to its body, and the typedef under #if 0 is not compiled.
  const std::string source =
      "typedef unsigned long ulong;\n"
      "typedef struct node { int v; } node_t;\n"
      "struct decl;\n"                          // declared, not defined
      "typedef struct decl decl_t;\n"
      "enum color { RED };\n"
      "union __attribute__((aligned(8))) u { int i; };\n"
      "struct { int anonymous; } instance;\n"
      "typedef int (*handler)(int code);\n"
      "int f(void) { typedef int local; struct inner { int i; } x; return 0; }\n"
      "#if 0\n"
      "typedef int skipped;\n"
      "#endif\n";
  AccurateScanResult result;
  ScanAccurately(source, "m.c", result);
  Texts found;
  for (const FileType& type : result.types) {
    // The kind's numeric value picks the word, so this array must keep the order of the
    // enumerators in FileType::Kind. Reordering them would put wrong words in front of the names
    // found.
    const char* kinds[] = {"typedef", "struct", "union", "enum"};
    found.push_back(std::string(kinds[static_cast<int>(type.kind)]) + " " + std::string(type.name) + " " +
                    std::to_string(type.line));
  }
  EXPECT_EQ(found, (Texts{"typedef ulong 1", "struct node 2", "typedef node_t 2", "typedef decl_t 4", "enum color 5",
                          "union u 6", "typedef handler 8"}));
}

TEST(SharedHeader, a_declaration_uses_a_local_type_where_other_files_cannot_see_it) {
  const std::vector<FileType> types = {
      {"node_t", FileType::Kind::Typedef, 1}, {"node", FileType::Kind::Struct, 1},
      {"color", FileType::Kind::Enum, 2},     {"value", FileType::Kind::Union, 3},
      {"later", FileType::Kind::Typedef, 20},
  };
  const LocalTypes local(types);
  // A struct behind a pointer needs no members, so a tag declared ahead is enough for other files.
  // Passed or returned by value, or as an array's element, it needs the full definition. A typedef
  // name or an enum cannot be declared ahead, so a pointer does not help a typedef.
  const struct {
    const char* declaration;
    Texts expected;
    const char* what;
  } cases[] = {
      {"struct node *push(struct node *head);", {}, "a struct behind a pointer"},
      {"struct node const *top(const struct node * const p);", {}, "qualifiers before the pointer"},
      {"SYSCALL_DEFINE1(put, struct node __user *, n);", {}, "an annotation before the pointer"},
      {"struct node mid(struct node __attribute__((unused)) n);", {"struct node"}, "a value with an attribute"},
      {"node_t *push(node_t *head);", {"node_t"}, "a typedef name, even behind a pointer"},
      {"int paint(enum color c);", {"enum color"}, "an enum"},
      {"struct node first(union value v, struct node n);", {"struct node", "union value"}, "by value, each once"},
      {"int sum(struct node nodes[]);", {"struct node"}, "an array of them"},
      {"int f(struct other o, other_t t);", {}, "types the file does not define"},
      {"int f(int later);", {}, "a type defined after the definition"},
      {"int f(int (*cb)(enum color));", {"enum color"}, "in a function pointer"},
  };
  for (const auto& c : cases) EXPECT_EQ(local.UsedBy(c.declaration, 10), c.expected) << c.what;
}

// A file's records shaped for its header: inline definitions out, local types warned of once
// a type, static declarations left alone.
TEST(SharedHeader, shaping_a_file_takes_out_inline_definitions_and_warns_once_a_type) {
  const std::string source =
      "typedef struct node { int v; } node_t;\n"
      "inline int twice(int x) { return 2 * x; }\n"
      "extern inline int thrice(int x) { return 3 * x; }\n"
      "node_t *first(void) { return 0; }\n"
      "static node_t *own(void) { return 0; }\n"
      "int count(node_t *n) { return 0; }\n"
      "int length(node_t *n) { return 0; }\n";
  AccurateScanResult result;
  ScanAccurately(source, "m.c", result);
  // The shaping changes the scan's result in place, both its records and its warnings. Here it
  // omits inline definitions and turns on the warnings about local types.
  ShapeForHeader(result, HeaderShape{InlineFilter::Omit, true});
  Texts texts;   // "|" at the name position
  for (const PrototypeRecord& record : result.records) {
    texts.push_back(record.text.substr(0, record.namePosition) + "|" + record.text.substr(record.namePosition));
  }
  // Of the six functions only twice is gone, since inline alone gives no external definition. The
  // record of thrice stays but loses its inline, and its name position moves with the text.
  EXPECT_EQ(texts, (Texts{"extern int |thrice(int x);", "node_t |*first(void);", "static node_t |*own(void);",
                          "int |count(node_t *n);", "int |length(node_t *n);"}));
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].line, 4u);
  EXPECT_EQ(result.warnings[0].text,
            "'first' uses 'node_t', a type this file defines that other files do not see, and so do 2 more "
            "declarations of this file: written all the same [local-type]");

  // A second scan is needed because the first result has already lost a record and gained a
  // warning. With the default shape all six records stay, twice among them, and nothing is warned
  // of.
  AccurateScanResult kept;
  ScanAccurately(source, "m.c", kept);
  ShapeForHeader(kept, HeaderShape{});
  EXPECT_EQ(kept.records.size(), 6u);
  EXPECT_TRUE(kept.warnings.empty());
}

}  // namespace
}  // namespace vandrel::engine
