// The X display and the fonts FLTK draws with there. Kept apart from the Windows layer's
// headers: Xlib's macros (CursorShape, Bool, None) would clash with their names.
#pragma once

#include <string>

#include "platform/fltk/dialog_units.h"

class Fl_Window;

namespace vandrel::fltk {

// Opens the display named by $DISPLAY and hands it to FLTK; false with a one-line reason when
// there is none.
bool OpenXDisplay(std::string& whyNot);

// The X resources of the display (the root window's RESOURCE_MANAGER, as xrdb sets it); empty
// when there are none.
std::string DesktopResources();

// Makes a shown window let the pointer through (an empty input shape): clicks and moves go to
// the window under it, as if it were not there. For a tooltip over the row it names.
void LetPointerThrough(Fl_Window& window);

// FLTK's sans font at a pixel size: the average width of A-Z a-z and the line height.
FontMetrics MeasureSansFont(int size);

}  // namespace vandrel::fltk
