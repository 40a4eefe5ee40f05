// The accurate recognizer: one pass over a source's bytes that follows comments, literals,
// preprocessor lines and conditional groups, and makes every function definition into a
// declaration that a C compiler accepts for it. It stands beside the classic scanner and gives
// the same records, with their line and #if condition.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/condition_tree.h"
#include "engine/prototype_record.h"

namespace vandrel::engine {

// The names of the warnings, as --no-warn takes them. Each warning's text ends with its name in
// brackets ("... [knr-typedef]"); a new warning gets its name here, in kWarningNames and in the
// manual page's list.
namespace warning {
inline constexpr std::string_view kDefinedReturnType = "defined-return-type";
inline constexpr std::string_view kUnknownName = "unknown-name";
inline constexpr std::string_view kKnrTypedef = "knr-typedef";
inline constexpr std::string_view kFileTooLarge = "file-too-large";
inline constexpr std::string_view kMacroDefinition = "macro-definition";
inline constexpr std::string_view kDefinedParameterType = "defined-parameter-type";
inline constexpr std::string_view kUnclosedParenthesis = "unclosed-parenthesis";
inline constexpr std::string_view kKnrMacroParameters = "knr-macro-parameters";
inline constexpr std::string_view kUnbalancedBranches = "unbalanced-branches";
inline constexpr std::string_view kLocalType = "local-type";
inline constexpr std::string_view kAnonymousType = "anonymous-type";
inline constexpr std::string_view kMacroVariable = "macro-variable";
inline constexpr std::string_view kMacroSpecifier = "macro-specifier";
}  // namespace warning
inline constexpr std::string_view kWarningNames[] = {
    warning::kDefinedReturnType, warning::kUnknownName, warning::kKnrTypedef, warning::kFileTooLarge,
    warning::kMacroDefinition, warning::kDefinedParameterType, warning::kUnclosedParenthesis,
    warning::kKnrMacroParameters, warning::kUnbalancedBranches, warning::kLocalType,
    warning::kAnonymousType, warning::kMacroVariable, warning::kMacroSpecifier,
};

// A definition left out, or one written with a doubt about it.
struct ScanWarning {
  std::uint32_t line;      // where the definition starts
  std::string text;        // ends with " [name]"
  std::string_view name;   // one of kWarningNames
};

// A type the file defines at file scope: a typedef name, or a struct, union or enum tag given
// its members there.
struct FileType {
  enum class Kind : std::uint8_t { Typedef, Struct, Union, Enum };
  std::string_view name;   // in the scanned text
  Kind kind;
  std::uint32_t line;      // where its definition begins
};

struct AccurateScanResult {
  std::vector<PrototypeRecord> records;   // in source order; condition: its innermost branch
  std::vector<ConditionBranch> conditions;   // the #if branches, [0] file scope
  std::vector<ScanWarning> warnings;      // in source order
  std::vector<FileType> types;            // in source order; valid as long as the scanned text
};

// What the scan finds beyond the function definitions.
struct ScanExtras {
  bool variables = false;   // the file-scope variables the file defines, as extern declarations
  bool comments = false;    // each record's comment: the one that ends on the line before it
};

// text: the source as a DOS text read gives it (no CR, nothing after a Ctrl-Z). Fills result
// afresh. modulePath is kept for the callers' sake; the records leave theirs empty (the run
// keeps it once per list entry).
// forCxx: the header is one C++ includes too (--guard's extern "C"): parameter names that are C++
// keywords are left out of the declarations.
void ScanAccurately(std::string_view text, const std::string& modulePath, AccurateScanResult& result,
                    bool forCxx = false, const ScanExtras& extras = {});

}  // namespace vandrel::engine
