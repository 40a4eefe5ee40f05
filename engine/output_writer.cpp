// Formatting the output file: module headers from the module path or its file name, one
// prototype a line, and the final empty line.
#include "engine/output_writer.h"

namespace vandrel::engine {

std::string ModuleHeader(const std::string& modulePath, bool fullPath, dos::PathStyle style) {
  std::string shown = modulePath;
  if (!fullPath) {
    dos::PathParts parts = dos::SplitPath(modulePath, style);
    shown = parts.name + parts.extension;
  }
  return "\n/* Prototypes for " + shown + " */\n\n";
}

std::string FormatPrototypeFile(const std::vector<PrototypeRecord>& records, bool fullPath, dos::PathStyle style) {
  std::string text;
  std::string currentModule;   // empty: the first record always gets a header
  for (const PrototypeRecord& record : records) {
    if (record.modulePath != currentModule) {
      currentModule = record.modulePath;
      text += ModuleHeader(currentModule, fullPath, style);
    }
    text += record.text;
    text += '\n';
  }
  text += '\n';
  return text;
}

}  // namespace vandrel::engine
