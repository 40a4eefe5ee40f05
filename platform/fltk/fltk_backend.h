// The window back end: shows the dialog model in a real FLTK window on the X display, with
// message boxes and an open-file dialog of our own and FLTK's 3-D scheme. The only part of the
// program that includes FLTK.
#pragma once

#include <memory>
#include <string>

#include "platform/win/backend.h"
#include "platform/win/dialog_model.h"

// Opens the display named by $DISPLAY and chooses the dialog font. nullptr when no display can
// be opened; *whyNot (when given) then says why, in one line.
std::unique_ptr<WinBackend> CreateFltkBackend(std::string* whyNot);

// The picture shown as the icon of every window made from now on (nullptr: none). The image
// is copied.
void SetWindowIcon(const IconImage* icon);
