// The FLTK widgets that show the controls of a dialog model, one class of widget per control
// class of a template. A widget shows what its control holds and hands what the user does to
// user_input, which changes the model and notifies the dialog procedure.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fltk/dialog_units.h"
#include "platform/win/dialog_model.h"

class Fl_Widget;

namespace vandrel::fltk {

class ControlView {
 public:
  virtual ~ControlView() = default;

  // Takes the control's text, enabled state, mark, items and selection (whatever differs).
  virtual void Show() = 0;
  // The widget placed in the window, and the one that takes the keyboard focus.
  virtual Fl_Widget& Widget() = 0;
  virtual Fl_Widget& FocusWidget() { return Widget(); }
  // Whether the control takes the focus at all (statics never do).
  virtual bool CanTakeFocus() const { return true; }
  // Whether the arrow keys belong to the control rather than moving the focus.
  virtual bool WantsArrowKeys() const { return false; }
};

// A new widget for the control, placed by the template in pixels from units; it belongs to
// the FLTK group that is current (the window being built), which deletes it.
ControlView* CreateControlView(Control& control, const DialogUnits& units, int fontSize);

// The control a widget shows, or nullptr (widgets of other windows, the window itself).
ControlView* ViewOf(const Control& control);

// The height of the list a combo box drops down under itself (0 for other controls).
int DroppedListHeight(const Control& control);

// The width of a text in pixels, in the font it is drawn in.
using TextWidth = std::function<double(std::string_view text)>;

// A path as a list row of `room` pixels shows it: whole when it fits; else its file name stays
// whole and the middle of its directory gives way to an ellipsis ("/home/u…/src/main.c").
std::string FitPath(const std::string& path, double room, const TextWidth& width);

// A path in lines of at most `room` pixels, broken after a "/" (a component wider than a
// line is broken where it has to be).
std::vector<std::string> WrapPath(const std::string& path, double room, const TextWidth& width);

// The label type that draws text without FLTK's "@" symbols, `&` underlining the next letter.
int PlainLabelType();

}  // namespace vandrel::fltk
