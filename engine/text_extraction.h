// Both passes over a source held in memory, read as a DOS text file would be: the way into the
// engine for the fuzzer and the unit tests, with no file and no reporter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/prototype_record.h"

namespace vandrel::engine {

std::vector<PrototypeRecord> ExtractFromText(std::string_view sourceBytes, const std::string& modulePath);

}  // namespace vandrel::engine
