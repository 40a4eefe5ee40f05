// Prototype extraction: the declaration in front of one function body becomes one prototype
// record. Works in the scanner's text window in place, backwards from the "{".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prototype_record.h"

namespace vandrel::engine {

// Where a backward name search may go, and what it does at the start of its buffer.
enum class NameSearchBuffer {
  // The text window: the byte in front of its first character is a NUL. A name token that
  // reaches back to the first character starts there.
  TextWindow,
  // A record's prototype text: nothing may be looked at in front of its first character.
  PrototypeText,
};

// Locate name: the index of the first character of the name token in front of the parameter
// list that ends at text[closeParen] (a ")"). Walks back to the matching "(" counting nesting
// (a NUL also ends that walk), over white space, then over the token. nullopt when the walk
// would leave the buffer: no matching "(" or NUL before the buffer's start, or (in a prototype
// text) no white space in front of the token.
std::optional<std::size_t> LocateName(const char* text, std::size_t closeParen, NameSearchBuffer buffer);

// Locate name on a prototype text, from its last ")"; nullopt without one.
std::optional<std::size_t> LocateNameInPrototype(std::string_view text);

// Extract prototype: window is the text window's first character (window[-1] must be a NUL);
// brace is the index of the "{" that follows a ")" at brace depth 0. Appends one record and
// returns the window's new text end: a NUL now stands right behind the ")" (it may replace the
// "{"), and the declaration's white space has become blanks in the window.
// Skips the definition (returns nullopt, window and records unchanged) where the declaration
// cannot be found inside the window: no ")" before the brace, no matching "(", or a prototype
// text without a name token in it (a declaration that begins with its "(").
// spareTexts: strings whose memory the new record's text may take over.
std::optional<std::size_t> ExtractPrototype(char* window, std::size_t brace, const std::string& modulePath,
                                            std::vector<PrototypeRecord>& records,
                                            std::vector<std::string>* spareTexts = nullptr);

}  // namespace vandrel::engine
