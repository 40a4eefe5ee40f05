// Both passes of a source held in memory in one pass over its bytes: the DOS text read (CRs
// dropped, Ctrl-Z ends it), comment stripping and the line reads of the text window fused into
// one copy loop that classifies sixteen bytes a step, and the definition scanner working from
// the quotes and braces that the copy noted. The same records as pass 1 and pass 2 one after
// the other, down to every quirk of both machines.
//
// Why fused: run one after the other, the two passes touch every byte four times (read,
// strip, write the temporary text, read it back line by line) and look at each byte alone;
// fused, a byte is loaded once, in a block of sixteen, and only the few bytes that can change
// a state (quotes, braces, slashes, line ends, control bytes) are looked at one by one. Whole
// runs of plain lines are copied into the window at once where that gives the same logical
// lines as one line read each (see CopyLines).
//
// What holds it to the two passes: the stripper and scanner as two machines are kept as the
// reference in tests/reference/ (linked by tests and fuzz targets alone); the named cases of
// tests/engine/definition_scanner_test.cpp and comment_stripper_test.cpp run through the
// reference and through this scan in both pass modes; tests/engine/differential_test.cpp
// runs both on random C-like sources, on read-back text with CRs at every place of a step, on
// lines around the read limit and on the CR LF text of the temporary file; the golden cases
// (tests/engine/golden_test.cpp, tests/cli/batch_golden_test.cpp) give the expected bytes in
// every pass mode; the engine fuzzer (tests/fuzz/engine_fuzzer.cpp) compares the one-pass scan
// with both passes, and the pass modes with each other, on whatever it finds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/text_window.h"
#include "engine/prototype_record.h"
#include "platform/dos/byte_search.h"
#include "platform/dos/whole_file.h"

namespace vandrel::engine {

// Bytes behind a text that the copy loop may load (never use): it loads sixteen at a time.
inline constexpr std::size_t kOnePassSlack = dos::kBlockSlack;
static_assert(dos::WholeFileBuffer::kSlack >= kOnePassSlack, "a file read whole is scanned where it lies");

// What the bytes are.
enum class OnePassInput {
  SourceFile,      // a source file as read: comments are stripped (pass 1), then scanned
  StrippedText,    // pass 1's temporary file as read back: only scanned (pass 2)
};

// Pass 1 alone over a source's bytes, with the copy loop: the comment-free text (as the comment
// stripper writes it) with every line end as CR LF, as a DOS text file holds it, handed to write
// piece by piece through chunk (room bytes and kOnePassSlack behind them; room at least 2).
// bytes as for ScanInOnePass.
void StripInOnePassWithCrLf(const char* bytes, std::size_t size, char* chunk, std::size_t room,
                            const std::function<void(const char*, std::size_t)>& write);

// Scans bytes[0, size) and appends a record for every definition found, in source order.
// bytes must have kOnePassSlack readable bytes behind size.
void ScanInOnePass(const char* bytes, std::size_t size, OnePassInput input, const std::string& modulePath,
                   TextWindow& window, std::vector<PrototypeRecord>& records);

}  // namespace vandrel::engine
