// The test template and the recording dialog procedure.
#include "tests/platform/win/test_dialog.h"

namespace test_dialog {
namespace {

constexpr DWORD kChild = 0x50000000;  // WS_CHILD | WS_VISIBLE

// The order forms the radio groups: a group runs from an item with WS_GROUP to the next such item.
// The first static opens the group of A, B, C and the check box; the second opens the one with D,
// so a click on C must leave D alone.
const DialogItemTemplate kItems[] = {
    {ControlClass::ComboBox, kCombo, nullptr, 4, 4, 80, 60, kChild | CBS_DROPDOWN | CBS_SORT | CBS_HASSTRINGS},
    {ControlClass::ListBox, kList, nullptr, 4, 20, 80, 40, kChild | LBS_NOTIFY | LBS_MULTIPLESEL | WS_BORDER},
    {ControlClass::Edit, kEdit, nullptr, 4, 64, 80, 12, kChild | ES_AUTOHSCROLL | WS_BORDER},
    {ControlClass::Static, -1, "Group", 90, 4, 40, 8, kChild | SS_CENTER | WS_GROUP},
    {ControlClass::Button, kRadioA, "&A", 90, 14, 40, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kRadioB, "&B", 90, 24, 40, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kRadioC, "&C", 90, 34, 40, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kCheck, "C&heck", 90, 44, 40, 10, kChild | BS_AUTOCHECKBOX},
    {ControlClass::Static, -1, "Other", 90, 54, 40, 8, kChild | SS_LEFT | WS_GROUP},
    {ControlClass::Button, kRadioD, "&D", 90, 64, 40, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlClass::Button, kPush, "&Push", 4, 80, 30, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {ControlClass::Button, kDefault, "&Go", 40, 80, 30, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
};

// The item count is taken from the array, so it follows when a control is added. The size 140 by
// 100 is in dialog units, which the placement test converts to pixels.
const DialogTemplate kTestDialog = {
    "TestDlg", "Test", 8, "MS Sans Serif", 10, 20, 140, 100, 0x90C800C0, kItems,
    static_cast<int>(sizeof kItems / sizeof kItems[0])};
const DialogTemplate* const kDialogs[] = {&kTestDialog};

}  // namespace

// The count must match kDialogs. The second table is empty.
const ResourceTable kResources = {kDialogs, 1, nullptr, 0};

// Both are shared by all tests that use this dialog, so a fixture has to call Reset around each
// test.
std::vector<Received> received;
std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> onMessage;

void Reset() {
  received.clear();
  onMessage = nullptr;
}

// The message is recorded before the handler runs, so messages that the handler itself causes come
// after it in the record. Without a handler the answer is FALSE, meaning not handled.
BOOL RecordingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({message, wParam, message == WM_COMMAND ? HIWORD(lParam) : WORD{0}});
  return onMessage ? onMessage(dialog, message, wParam, lParam) : FALSE;
}

// Other messages are skipped and the order of arrival is kept.
std::vector<std::string> Commands() {
  std::vector<std::string> commands;
  for (const Received& r : received) {
    if (r.message == WM_COMMAND) commands.push_back(std::to_string(r.wParam) + ":" + std::to_string(r.notification));
  }
  return commands;
}

}  // namespace test_dialog
