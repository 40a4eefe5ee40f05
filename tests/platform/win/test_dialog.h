// A tiny dialog template for the model tests, and a dialog procedure that records what it is
// sent, so that a test sees which notifications arrived and in what order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/dialog_model.h"

namespace test_dialog {

// Control ids of the test template.
constexpr int kCombo = 5;      // sorted drop-down combo box
constexpr int kList = 7;       // multiple-selection list box with LBS_NOTIFY
constexpr int kEdit = 9;       // edit field
constexpr int kRadioA = 10;    // three auto radio buttons, one group
constexpr int kRadioB = 11;
constexpr int kRadioC = 12;
constexpr int kCheck = 14;     // auto check box, in the radio buttons' group
constexpr int kRadioD = 16;    // an auto radio button of the next group
constexpr int kPush = 20;      // push button
constexpr int kDefault = 21;   // default push button

extern const ResourceTable kResources;   // holds "TestDlg"

struct Received {
  UINT message;
  WPARAM wParam;
  WORD notification;  // HIWORD(lParam) of WM_COMMAND
};

// What the recording procedure was sent since the last Reset.
extern std::vector<Received> received;
// Called by the procedure for every message after recording it (may be empty).
extern std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> onMessage;
void Reset();

BOOL RecordingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The WM_COMMAND notifications received, as "id:code" texts.
std::vector<std::string> Commands();

}  // namespace test_dialog
