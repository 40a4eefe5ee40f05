// Message boxes and the fatal exit: handed to the back end in use. Apart from the dialog's
// calls, so that the batch command links them without the dialog model.
#include <cstdlib>

#include "platform/win/backend.h"

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  return CurrentWinBackend().MessageBox(owner, text != nullptr ? text : "", caption, style);
}

void FatalAppExit(UINT /*action*/, const char* text) {
  CurrentWinBackend().FatalAppExit(text != nullptr ? text : "");
  std::abort();  // a back end's FatalAppExit never returns; this keeps the promise if one does
}
