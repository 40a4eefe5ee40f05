// The dialog's window and the keys of Windows' dialog manager: Tab walks the tab stops in
// template order; the arrows move within a group (WS_GROUP to WS_GROUP), checking the auto radio
// button they reach; Enter presses the focused push button, else the default one; Escape sends
// IDCANCEL; the close box and Alt+F4 send the Close command.
#include "platform/fltk/dialog_window.h"

#include <FL/Fl.H>

#include "platform/fltk/control_views.h"
#include "platform/win/user_input.h"

namespace vandrel::fltk {
namespace {

bool IsPushButton(const Control& control) {
  const DWORD type = control.style & BS_TYPEMASK;
  return control.controlClass == ControlClass::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsAutoRadioButton(const Control& control) {
  return control.controlClass == ControlClass::Button && (control.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

const DialogTemplate& TemplateOf(const Dialog& dialog) { return *dialog.dialogTemplate; }

}  // namespace

DialogWindow::DialogWindow(Dialog& dialog, const DialogUnits& units, int fontSize)
    : Fl_Double_Window(units.X(TemplateOf(dialog).x), units.Y(TemplateOf(dialog).y),
                       units.X(TemplateOf(dialog).cx), units.Y(TemplateOf(dialog).cy)),
      dialog_(dialog) {
  copy_label(dialog.caption.c_str());
  xclass("Vandrel");
  for (auto& control : dialog.controls) CreateControlView(*control, units, fontSize);
  end();
  resizable(nullptr);
  size_range(w(), h(), w(), h());  // a modal frame: no sizing
  callback(CloseOrEscape);
  dialog.view = this;
  dialog.rect = RECT{x(), y(), x() + w(), y() + h()};
}

DialogWindow::~DialogWindow() {
  for (auto& control : dialog_.controls) control->view = nullptr;
  dialog_.view = nullptr;
}

void DialogWindow::Open() {
  show();
  for (int i = 0; i < static_cast<int>(dialog_.controls.size()); ++i) {
    if ((dialog_.controls[i]->style & WS_TABSTOP) != 0 && CanFocus(i)) {
      Focus(i);
      return;
    }
  }
}

void DialogWindow::FollowRect() {
  const RECT& rect = dialog_.rect;
  resize(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void DialogWindow::FollowCaption() { copy_label(dialog_.caption.c_str()); }

// Every event passes here first while input is held, the keys too (which FLTK otherwise hands
// to the focused control before the window sees them).
int DialogWindow::DispatchHeld(int event, Fl_Window* window) {
  if (holding_ != nullptr && window == holding_ && holding_->HeldInput(event)) return 1;
  return Fl::handle_(event, window);
}

DialogWindow* DialogWindow::holding_ = nullptr;

bool DialogWindow::CheckForStopRequest() {
  holdingInput_ = true;
  stopRequested_ = false;
  holding_ = this;
  const Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(DispatchHeld);
  Fl::check();
  Fl::event_dispatch(before);
  holding_ = nullptr;
  holdingInput_ = false;
  return stopRequested_;
}

bool DialogWindow::HeldInput(int event) {
  if (!holdingInput_) return false;
  switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      if (Fl::event_key() == FL_Escape || (Fl::event_key() == FL_F + 4 && Fl::event_state(FL_ALT) != 0)) {
        stopRequested_ = true;
      }
      return true;
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYUP:
    case FL_PASTE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
      return true;
    default:
      return false;
  }
}

// The model keeps the window's place in screen pixels, also when the user moves it.
void DialogWindow::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  dialog_.rect = RECT{x, y, x + w, y + h};
}

// Keys reach the window when the focused control did not want them, or as a shortcut when no
// control has the focus.
int DialogWindow::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && HandleDialogKey()) return 1;
  return Fl_Double_Window::handle(event);
}

bool DialogWindow::HandleDialogKey() {
  const int key = Fl::event_key();
  const bool shift = Fl::event_state(FL_SHIFT) != 0;
  const bool alt = Fl::event_state(FL_ALT) != 0;
  if (dialog_.ended) return true;
  switch (key) {
    case FL_Tab:
      if (alt) return false;
      MoveFocusByTab(!shift);
      return true;
    case FL_Enter:
    case FL_KP_Enter:
      PressEnterKey();
      return true;
    case FL_Escape:
      user_input::PressEscape(dialog_);
      return true;
    case FL_F + 4:
      if (!alt) return false;
      user_input::CloseWindow(dialog_);
      return true;
    case FL_Up:
    case FL_Left:
      MoveFocusInGroup(false);
      return true;
    case FL_Down:
    case FL_Right:
      MoveFocusInGroup(true);
      return true;
    default:
      return false;
  }
}

void DialogWindow::PressEnterKey() {
  const int focused = FocusedControl();
  if (focused >= 0 && IsPushButton(*dialog_.controls[focused])) {
    user_input::Click(dialog_, dialog_.controls[focused]->id);
  } else {
    user_input::PressEnter(dialog_);
  }
}

void DialogWindow::MoveFocusByTab(bool forward) {
  const int count = static_cast<int>(dialog_.controls.size());
  int start = FocusedControl();
  if (start < 0) start = forward ? -1 : count;
  const int direction = forward ? 1 : -1;
  for (int step = 1; step <= count; ++step) {
    const int i = ((start + direction * step) % count + count) % count;
    if ((dialog_.controls[i]->style & WS_TABSTOP) != 0 && CanFocus(i)) {
      Focus(i);
      return;
    }
  }
}

// Edit fields, the combo box and the list box keep the arrows; elsewhere they move to the
// next or previous control of the group that can take the focus, round the group.
void DialogWindow::MoveFocusInGroup(bool forward) {
  const int focused = FocusedControl();
  if (focused < 0 || ViewOf(*dialog_.controls[focused])->WantsArrowKeys()) return;
  const int count = static_cast<int>(dialog_.controls.size());
  int first = focused;
  while (first > 0 && (dialog_.controls[first]->style & WS_GROUP) == 0) --first;
  int end = focused + 1;
  while (end < count && (dialog_.controls[end]->style & WS_GROUP) == 0) ++end;
  const int size = end - first;
  const int direction = forward ? 1 : -1;
  for (int step = 1; step < size; ++step) {
    const int i = first + ((focused - first + direction * step) % size + size) % size;
    if (!CanFocus(i)) continue;
    Focus(i);
    if (IsAutoRadioButton(*dialog_.controls[i])) user_input::Click(dialog_, dialog_.controls[i]->id);
    return;
  }
}

int DialogWindow::FocusedControl() const {
  Fl_Widget* focus = Fl::focus();
  if (focus == nullptr) return -1;
  for (int i = 0; i < static_cast<int>(dialog_.controls.size()); ++i) {
    ControlView* view = ViewOf(*dialog_.controls[i]);
    if (view != nullptr && view->Widget().contains(focus)) return i;
  }
  return -1;
}

bool DialogWindow::CanFocus(int index) const {
  const Control& control = *dialog_.controls[index];
  ControlView* view = ViewOf(control);
  return view != nullptr && view->CanTakeFocus() && control.enabled && dialog_.enabled && view->Widget().visible();
}

void DialogWindow::Focus(int index) { ViewOf(*dialog_.controls[index])->FocusWidget().take_focus(); }

// FLTK calls the window's callback for its close box and for an Escape nobody took.
void DialogWindow::CloseOrEscape(Fl_Widget* window, void*) {
  auto* self = static_cast<DialogWindow*>(window);
  if (self->dialog_.ended) return;
  if (self->holdingInput_) {
    self->stopRequested_ = true;
    return;
  }
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
    user_input::PressEscape(self->dialog_);
  } else {
    user_input::CloseWindow(self->dialog_);
  }
}

}  // namespace vandrel::fltk
