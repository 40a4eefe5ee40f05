// Both passes over a source held in memory, read as a DOS text file would be: the way into the
// engine for the fuzzer and the unit tests, with no file and no reporter.
#pragma once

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

}  // namespace vandrel::engine
