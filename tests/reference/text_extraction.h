// Both passes over a source held in memory, read as a DOS text file would be: the way into the
// engine for the fuzzer and the unit tests, with no file and no reporter. Through the reference
// machines, or through the one-pass scan that the programs run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/one_pass_scanner.h"
#include "engine/prototype_record.h"

namespace vandrel::engine {

std::vector<PrototypeRecord> ExtractFromText(std::string_view sourceBytes, const std::string& modulePath);

// The same records through the one-pass scan (see one_pass_scanner.h): of a source's bytes, or
// of pass 1's text as its temporary file holds it (StrippedText).
std::vector<PrototypeRecord> ExtractInOnePass(std::string_view bytes, const std::string& modulePath,
                                              OnePassInput input = OnePassInput::SourceFile);

// Pass 1 as the temporary-file pass mode runs it: the copy loop's comment-free text with CR LF
// line ends, the bytes the temporary file holds.
std::string StripToTemporaryFile(std::string_view sourceBytes);

// Every way the classic rules turn a source into records: the reference's two passes, and the
// one-pass scan of both pass modes (over the source read whole; over the temporary file that
// pass 1 wrote). Named cases run through each, so that a fault in either scanner fails them.
enum class ClassicRoute { ReferencePasses, OnePassOverSource, OnePassOverTemporaryFile };
inline constexpr ClassicRoute kEveryClassicRoute[] = {ClassicRoute::ReferencePasses, ClassicRoute::OnePassOverSource,
                                                      ClassicRoute::OnePassOverTemporaryFile};
const char* NameOf(ClassicRoute route);
inline void PrintTo(ClassicRoute route, std::ostream* out) { *out << NameOf(route); }
std::vector<PrototypeRecord> ExtractThrough(ClassicRoute route, std::string_view sourceBytes,
                                            const std::string& modulePath);

}  // namespace vandrel::engine
