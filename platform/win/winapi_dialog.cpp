// The modal dialog's life, cursors, window placement and the open-file dialog: thin steps over
// the dialog model and the back end in use. Message boxes: winapi_messages.cpp.
#include <algorithm>
#include <cstdlib>

#include "platform/win/backend.h"
#include "platform/win/dialog_model.h"

namespace {

Dialog* AsDialog(HWND window) { return dynamic_cast<Dialog*>(window); }

HCURSOR currentCursor = IDC_ARROW;

}  // namespace

// {================================= the modal dialog ===============================}

// -1 when the template is missing, as on Windows; otherwise the result given to EndDialog.
int DialogBox(HINSTANCE instance, const char* templateName, HWND /*owner*/, DLGPROC procedure) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(instance, templateName);
  if (dialogTemplate == nullptr) return -1;
  std::unique_ptr<Dialog> dialog = CreateDialogModel(*dialogTemplate, procedure);
  WinBackend& backend = CurrentWinBackend();
  backend.CreateDialogWindow(*dialog);
  if (procedure != nullptr) procedure(dialog.get(), WM_INITDIALOG, 0, 0);
  if (!dialog->ended) backend.RunDialogLoop(*dialog);
  if (!dialog->ended) dialog->result = -1;  // a back end without windows ran no loop
  backend.DestroyDialogWindow(*dialog);
  return dialog->result;
}

// Marks the dialog ended; the back end's loop returns once the current message is handled.
BOOL EndDialog(HWND dialog, int result) {
  Dialog* model = AsDialog(dialog);
  if (model == nullptr) return FALSE;
  model->ended = true;
  model->result = result;
  return TRUE;
}

// There are no instance thunks on this host: the procedure is its own instance.
FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE) { return procedure; }
void FreeProcInstance(FARPROC) {}

// {==================================== cursors =====================================}

// The cursors are the two shapes of winapi.h, whatever the instance.
HCURSOR LoadCursor(HINSTANCE, HCURSOR cursorName) { return cursorName; }

// Returns the previous cursor. nullptr (no cursor) is remembered but not shown: the pointer
// stays as it was.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = currentCursor;
  currentCursor = cursor;
  if (cursor != nullptr) CurrentWinBackend().SetCursor(cursor->shape);
  return previous;
}

// {================================ window placement ================================}

int GetSystemMetrics(int index) { return CurrentWinBackend().GetSystemMetrics(index); }

BOOL GetWindowRect(HWND window, RECT* rect) {
  Dialog* dialog = AsDialog(window);
  if (dialog == nullptr || rect == nullptr) return FALSE;
  *rect = dialog->rect;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND /*insertAfter*/, int x, int y, int cx, int cy, UINT flags) {
  Dialog* dialog = AsDialog(window);
  if (dialog == nullptr) return FALSE;
  RECT& rect = dialog->rect;
  int width = (flags & SWP_NOSIZE) != 0 ? rect.right - rect.left : cx;
  int height = (flags & SWP_NOSIZE) != 0 ? rect.bottom - rect.top : cy;
  if ((flags & SWP_NOMOVE) == 0) {
    rect.left = x;
    rect.top = y;
  }
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  CurrentWinBackend().WindowMoved(*dialog);
  return TRUE;
}

BOOL SetWindowText(HWND window, const char* text) {
  Dialog* dialog = AsDialog(window);
  if (dialog == nullptr) return FALSE;
  dialog->caption = text != nullptr ? text : "";
  CurrentWinBackend().CaptionChanged(*dialog);
  return TRUE;
}

int GetWindowText(HWND window, char* buffer, int capacity) {
  Dialog* dialog = AsDialog(window);
  if (dialog == nullptr || buffer == nullptr || capacity <= 0) return 0;
  const std::size_t copied = std::min(dialog->caption.size(), static_cast<std::size_t>(capacity - 1));
  dialog->caption.copy(buffer, copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

BOOL PollStopRequest(HWND dialog) {
  Dialog* model = AsDialog(dialog);
  return model != nullptr && CurrentWinBackend().PollStopRequest(*model) ? TRUE : FALSE;
}

// {=================================== open file ====================================}

BOOL GetOpenFileName(OPENFILENAME* request) {
  if (request == nullptr) return FALSE;
  return CurrentWinBackend().GetOpenFileName(*request);
}
