// The modal message box of the FLTK back end: caption, text, an icon when the style asks for
// one, and the buttons of the style (OK; Yes and No), placed over its owner or in the middle
// of the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/fltk/dialog_units.h"
#include "platform/win/winapi.h"

class Fl_Window;

namespace vandrel::fltk {

struct MessageButton {
  const char* label;   // with `&` before the mnemonic letter
  int result;          // IDOK, IDYES, IDNO
};

// The buttons of a style's button type, the default first. MB_OK and MB_YESNO are shown;
// any other type throws std::invalid_argument.
std::vector<MessageButton> MessageButtons(UINT style);

// The text with line breaks put in so that no line is wider than maxWidth as measured; breaks
// go at blanks, and a word wider than a line is broken where it must be (so that a long path
// is shown whole).
std::string WrapMessageText(const std::string& text, int maxWidth,
                            const std::function<int(const std::string&)>& measure);

// Shows the box until a button is pressed and returns that button's result. Escape and the
// close box give IDOK in a box with OK alone and are ignored in a Yes/No box; Ctrl+C copies
// the text to the clipboard. owner: the
// window the box is centred over, nullptr for the screen.
int RunMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption, UINT style,
                  const DialogUnits& units, int fontSize);

}  // namespace vandrel::fltk
