// The output file's text: one module header whenever the module path changes, one prototype
// a line, one empty line at the end. LF line ends here; the DOS text writer makes them CR LF.
#pragma once

#include <string>
#include <vector>

#include "engine/prototype_record.h"
#include "platform/dos/path.h"

namespace vandrel::engine {

// "\n/* Prototypes for %s */\n\n": the module path whole (FullPath on), or the name and
// extension of its path split in the run's path style (POSIX keeps the whole file name).
std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style);

// The records in table order, as the output file holds them.
std::string FormatPrototypeFile(const std::vector<PrototypeRecord>& records, bool fullPath, dos::PathStyle style);

}  // namespace vandrel::engine
