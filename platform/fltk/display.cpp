// Opening the X display ourselves first (FLTK's own attempt ends the process when it fails),
// and the dialog font: FLTK's sans font, held to the face it has on Debian so that the dialog
// looks the same whatever a desktop's "sans" stands for.
#include "platform/fltk/display.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/extensions/shape.h>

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
  Fl::set_font(FL_HELVETICA, " DejaVu Sans");  // the blank: the regular style
  return true;
}

std::string DesktopResources() {
  const char* resources = fl_display != nullptr ? XResourceManagerString(fl_display) : nullptr;
  return resources != nullptr ? resources : "";
}

void LetPointerThrough(Fl_Window& window) {
  if (!window.shown()) return;
  int event, error;
  if (!XShapeQueryExtension(fl_display, &event, &error)) return;
  XShapeCombineRectangles(fl_display, fl_xid(&window), ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
}

FontMetrics MeasureSansFont(int size) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  fl_font(FL_HELVETICA, size);
  return FontMetrics{fl_width(kLetters) / (sizeof kLetters - 1), fl_height()};
}

}  // namespace vandrel::fltk
