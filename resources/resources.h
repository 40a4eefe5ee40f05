// The program's resources: the main dialog's template and the icon, listed in the resource
// table under the names the program and the window back end ask for ("VANDRELDLG", "VANDRELICON").
#pragma once

#include "platform/win/dialog_model.h"

namespace vandrel::resources {
extern const DialogTemplate kVandrelDialog;  // 21 controls, caption "Vandrel"
extern const IconImage kVandrelIcon;         // 32 by 32, 16 colours
}  // namespace vandrel::resources

// The instance handle of the program: WinMain receives its address.
extern const ResourceTable kVandrelResources;
