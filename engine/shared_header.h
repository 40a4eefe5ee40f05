// What a header that other files include needs beyond the declarations themselves: inline
// definitions left out (they give no external definition), the struct and union tags the
// declarations name declared ahead, and the types a file keeps to itself pointed out. Each
// works on the accurate path's declaration texts alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/accurate_scanner.h"
#include "engine/run_table.h"

namespace vandrel::engine {

enum class InlineFilter { Keep, Omit };   // whether inline definitions are written

// What a definition's inline specifier makes of it, by the C99 rules (and, with the gnu_inline
// attribute, by GNU's older ones).
enum class InlineKind {
  NotInline,            // no inline, __inline or __inline__ in front of the name
  InlineOnly,           // gives no external definition: "inline" alone, "static inline", and
                        // "extern inline" with gnu_inline
  ExternalDefinition,   // "extern inline": the file's external definition, which other files
                        // may call; declared inline, it would need a definition in each of them
  GnuExternalDefinition,   // "inline" with gnu_inline: the same, but an inline declaration of
                           // it needs none, so it is declared as it stands
};
InlineKind KindOfInline(std::string_view prototype, std::size_t namePosition);

// Takes the inline words out of the declaration in front of the name, and a blank beside each;
// namePosition follows the name.
void DropInlineWords(std::string& prototype, std::size_t& namePosition);

// A struct or union tag that a declaration names: "struct node", "union value".
struct TagUse {
  std::string_view keyword;   // "struct" or "union"
  std::string_view tag;
};
// Every tag declaration names, in the order they stand, appended to tags (views into
// declaration); a tag whose members are given there ("struct s { ... }") is none.
void CollectTags(std::string_view declaration, std::vector<TagUse>& tags);

// How the accurate path's records are shaped for the header they go to.
struct HeaderShape {
  InlineFilter inlines = InlineFilter::Keep;
  // A [local-type] warning for each type this file defines that a declaration it writes uses
  // where other files cannot see it; the declarations declared static are the file's own.
  bool localTypeWarnings = false;
  StaticFilter statics = StaticFilter::Keep;   // which declarations the run writes
};

// The types a file defines, to tell which of them a declaration uses where other files cannot
// see them: a typedef name, an enum tag, a struct or union tag used other than through a pointer
// (a pointer to one is declared with the forward declaration of CollectTags). Keeps views into
// the types' names.
class LocalTypes {
 public:
  explicit LocalTypes(const std::vector<FileType>& types);
  // Those that declaration (of a definition at line) uses, of the types defined up to that line:
  // "name_t", "enum color", "struct point", each once, in the order they stand.
  std::vector<std::string> UsedBy(std::string_view declaration, std::uint32_t line) const;

 private:
  std::unordered_map<std::string_view, std::uint32_t> typedefs_;   // name: the line it is defined at
  std::unordered_map<std::string_view, std::pair<FileType::Kind, std::uint32_t>> tags_;
};

// Applies shape to a scanned file: the inline definitions it leaves out taken away, the inline
// words of the external ones dropped, and the local-type warnings added in source order.
void ShapeForHeader(AccurateScanResult& scan, const HeaderShape& shape);

}  // namespace vandrel::engine
