// Pass 2 of a source file, as its own machine over pass 1's lines: reads the comment-free text
// line by line into the text window, joins continued lines, cuts preprocessor lines to "; ",
// follows strings, character literals and the brace depth, and hands every "{" at depth 0
// after a ")" to Extract prototype. The programs run the one-pass scan instead; this one is
// what tests and the fuzzer hold it to.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/prototype_record.h"
#include "engine/text_window.h"

namespace vandrel::engine {

// Where the scanner's lines come from: the temporary file, or pass 1 directly.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // As fgets: fewer than limit bytes, up to and including a line feed, then a NUL. Returns the
  // number of bytes read; 0 at the end. destination must have kWindowSearchSlack bytes behind
  // its limit, which the read may overwrite.
  virtual std::size_t ReadLine(char* destination, std::size_t limit) = 0;
};

// Scans one file's text and appends a record for every definition found, in source order.
void ScanDefinitions(LineSource& lines, const std::string& modulePath, TextWindow& window,
                     std::vector<PrototypeRecord>& records);

}  // namespace vandrel::engine
