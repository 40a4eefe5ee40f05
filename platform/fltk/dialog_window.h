// The FLTK window of one dialog: the controls of its template in template order, placed in
// dialog units, and the keys that Windows' dialog manager handles (Tab, the arrows within a
// group, Enter, Escape), with the close box sending the Close command.
#pragma once

#include <FL/Fl_Double_Window.H>

#include "platform/fltk/dialog_units.h"
#include "platform/win/dialog_model.h"

namespace vandrel::fltk {

class DialogWindow final : public Fl_Double_Window {
 public:
  // Builds the window at the template's place (dialog.rect is set to it in pixels).
  DialogWindow(Dialog& dialog, const DialogUnits& units, int fontSize);
  ~DialogWindow() override;

  // Shows the window and gives the focus to the first control with a tab stop.
  void Open();
  // The window follows dialog.rect.
  void FollowRect();
  // The title follows dialog.caption.
  void FollowCaption();
  // Handles the events waiting without waiting for more. Input to the window meanwhile asks
  // nothing of the dialog: Escape, Alt+F4 and the close box only ask the command that holds the
  // thread to stop (true when one did), every other key and click is dropped.
  bool CheckForStopRequest();

  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

 private:
  bool HandleDialogKey();
  void PressEnterKey();
  void MoveFocusByTab(bool forward);
  void MoveFocusInGroup(bool forward);
  int FocusedControl() const;    // index in template order, -1 for none
  bool CanFocus(int index) const;
  void Focus(int index);

  static void CloseOrEscape(Fl_Widget* window, void*);
  bool HeldInput(int event);   // true: the event was taken while input is held
  static int DispatchHeld(int event, Fl_Window* window);
  static DialogWindow* holding_;   // the window whose input is held, if any

  Dialog& dialog_;
  bool holdingInput_ = false;
  bool stopRequested_ = false;
};

}  // namespace vandrel::fltk
