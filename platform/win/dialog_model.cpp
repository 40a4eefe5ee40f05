// The dialog model: templates found by name in the resources, and a dialog's controls built
// from its template.
#include "platform/win/dialog_model.h"

#include <cstring>

namespace {

// Finds dialog templates and icons by scanning the tables behind an instance handle, and turns a
// template into a Dialog that owns one Control for each template item. The model points at the
// template and its items instead of copying them, so those tables must outlive it. Notifications
// call the dialog procedure directly, so a caller changes the model first and then notifies.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool NamesEqualIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldCase(*a) != FoldCase(*b)) return false;
  }
  // The loop stops at the shorter name's end, so this is true only if both ended: "ok" against
  // "OKAY" compares NUL with 'A' and fails.
  return *a == *b;
}

std::unique_ptr<Control> CreateControlModel(Dialog& dialog, const DialogItemTemplate& item) {
  auto control = std::make_unique<Control>();
  control->dialog = &dialog;
  control->item = &item;
  control->id = item.id;
  control->controlClass = item.controlClass;
  control->style = item.style;
  control->text = item.text != nullptr ? item.text : "";
  control->enabled = (item.style & WS_DISABLED) == 0;
  return control;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name) {
  if (instance == nullptr) return nullptr;
  for (int i = 0; i < instance->dialogCount; ++i) {
    const DialogTemplate* dialogTemplate = instance->dialogs[i];
    if (NamesEqualIgnoringCase(dialogTemplate->name, name)) return dialogTemplate;
  }
  return nullptr;
}

const IconImage* FindIcon(HINSTANCE instance, const char* name) {
  if (instance == nullptr) return nullptr;
  for (int i = 0; i < instance->iconCount; ++i) {
    if (NamesEqualIgnoringCase(instance->icons[i]->name, name)) return instance->icons[i];
  }
  return nullptr;
}

Control* Dialog::Find(int id) const {
  for (const auto& control : controls) {
    // Items with id -1 share that value, so it is refused as a key. With duplicate ids the first
    // in template order wins.
    if (control->id == id && id != -1) return control.get();
  }
  return nullptr;
}

std::unique_ptr<Dialog> CreateDialogModel(const DialogTemplate& dialogTemplate, DLGPROC procedure) {
  auto dialog = std::make_unique<Dialog>();
  dialog->dialogTemplate = &dialogTemplate;
  dialog->procedure = procedure;
  dialog->caption = dialogTemplate.caption != nullptr ? dialogTemplate.caption : "";
  dialog->enabled = (dialogTemplate.style & WS_DISABLED) == 0;
  for (int i = 0; i < dialogTemplate.itemCount; ++i) {
    // Each control keeps a pointer back to the dialog. It stays valid when the unique_ptr is
    // moved, because the Dialog itself stays where it is on the heap.
    dialog->controls.push_back(CreateControlModel(*dialog, dialogTemplate.items[i]));
  }
  return dialog;
}

BOOL NotifyDialog(Dialog& dialog, int id, WORD notification) {
  if (dialog.procedure == nullptr) return FALSE;
  return dialog.procedure(&dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(0, notification));
}
