// Opening the X display ourselves first (FLTK's own attempt ends the process when it fails),
// and measuring the dialog font.
#include "platform/fltk/display.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>

namespace vandrel::fltk {

bool OpenXDisplay(std::string& whyNot) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    whyNot = "DISPLAY is not set";
    return false;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    whyNot = std::string("the X display \"") + name + "\" does not answer";
    return false;
  }
  fl_open_display(display);
  return true;
}

FontMetrics MeasureSansFont(int size) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  fl_font(FL_HELVETICA, size);
  return FontMetrics{fl_width(kLetters) / (sizeof kLetters - 1), fl_height()};
}

}  // namespace vandrel::fltk
