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

  Dialog& dialog_;
};

}  // namespace vandrel::fltk
