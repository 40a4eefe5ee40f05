// The main dialog procedure: turns messages into commands and keeps the command buttons'
// enabled states in step with the dialog's contents.
#include "ui/main_dialog.h"

#include <cstdint>
#include <new>
#include <string>

#include "resources/control_ids.h"
#include "ui/add_source_files.h"
#include "ui/dialog_controls.h"
#include "ui/fileset_dialog.h"
#include "ui/host_path_style.h"
#include "ui/run_generation_command.h"

namespace vandrel::ui {
namespace {

// The screen size in pixels, read once: the cache is filled while its height is 0.
struct ScreenSizeCache {
  std::int16_t height = 0;
  std::int16_t width = 0;
};
ScreenSizeCache screenSize;

// The enabling rule reads the output name as a settings value is read: 4095 characters.
constexpr std::size_t kOutputTextCapacity = 4096;

// Half of (screen - window) in signed 16-bit arithmetic, the division truncating toward zero.
std::int16_t CentredOrigin(std::int16_t screen, int low, int high) {
  const auto extent = static_cast<std::int16_t>(static_cast<std::int16_t>(high) -
                                                static_cast<std::int16_t>(low));
  const auto room = static_cast<std::int16_t>(screen - extent);
  return static_cast<std::int16_t>(room / 2);
}

void EnableControl(HWND dialog, int id, bool enable) {
  EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

LRESULT SourceListMessage(HWND dialog, UINT message, WPARAM wParam = 0) {
  return SendDlgItemMessage(dialog, IDC_SOURCE_LIST, message, wParam, 0);
}

// The fileset combo box's text is not empty: its length, a 32-bit result, is above 0.
bool HasFilesetName(HWND dialog) {
  const LRESULT length = SendDlgItemMessage(dialog, IDC_FILESET, WM_GETTEXTLENGTH, 0, 0);
  return static_cast<LONG>(length) > 0;
}

bool OutputNameHasNamePart(HWND dialog) {
  return HasNamePart(ControlText(dialog, IDC_OUTPUT_NAME, kOutputTextCapacity), kHostPathStyle);
}

// CBN_SELENDOK: load the fileset whose item is now selected; nothing when none is.
void LoadPickedFileset(HWND dialog) {
  const LRESULT index = SendDlgItemMessage(dialog, IDC_FILESET, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return;
  const LRESULT length = SendDlgItemMessage(dialog, IDC_FILESET, CB_GETLBTEXTLEN,
                                            static_cast<WPARAM>(index), 0);
  if (length < 0) return;
  // Sized from the item itself, so that an item longer than a fileset name cannot overrun it.
  std::string name(static_cast<std::size_t>(length) + 1, '\0');
  SendDlgItemMessage(dialog, IDC_FILESET, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(name.data()));
  LoadFileset(dialog, name.c_str());
}

void OpenDialog(HWND dialog) {
  CenterDialog(dialog);
  SetChecked(dialog, IDC_UNSORTED, true);
  SetChecked(dialog, IDC_ALIGN, true);
  FillFilesetList(dialog);
}

// What a command did: whether the enabling rule runs after it, and the procedure's result.
struct CommandOutcome {
  bool update;
  BOOL result;
};

// WM_COMMAND. The id is a 16-bit unsigned number: only 101 to 113 name commands here; every
// other id (114, 115, the platform's OK and Cancel, which Escape sends) is left alone.
CommandOutcome RunCommand(HWND dialog, WORD id, WORD notification) {
  switch (id) {
    case IDC_ADD_FILE: AddSourceFiles(dialog); return {true, TRUE};
    case IDC_REMOVE_FILE: RemoveSelectedFiles(dialog); return {true, TRUE};
    case IDC_CLEAR: ClearDialog(dialog); return {false, TRUE};
    case IDC_SAVE: SaveFileset(dialog); return {false, TRUE};
    case IDC_FILESET:
      if (notification == CBN_SELENDOK) LoadPickedFileset(dialog);
      return {true, FALSE};
    case IDC_REMOVE_ALL: SourceListMessage(dialog, LB_RESETCONTENT); return {true, TRUE};
    case IDC_SOURCE_LIST:
      if (notification == LBN_DBLCLK) RemoveSelectedFiles(dialog);
      return {true, TRUE};
    case IDC_EXIT: EndDialog(dialog, 0); return {false, TRUE};
    case IDC_OUTPUT_NAME: return {true, TRUE};
    case IDC_PROTOTYPE: RunGenerationCommand(dialog); return {false, TRUE};
    default: return {false, FALSE};  // the radio buttons mark themselves; other ids
  }
}

}  // namespace

namespace {

BOOL HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Message and wParam are 16-bit values in this procedure.
  switch (static_cast<WORD>(message)) {
    case WM_INITDIALOG:
      OpenDialog(dialog);
      UpdateControls(dialog);
      return TRUE;
    case WM_COMMAND: {
      ForgetRunTitle(dialog);
      const CommandOutcome outcome = RunCommand(dialog, static_cast<WORD>(wParam), HIWORD(lParam));
      if (outcome.update) UpdateControls(dialog);
      return outcome.result;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are the platform's own.
      if ((static_cast<WORD>(wParam) & 0xFFF0) != SC_CLOSE) return FALSE;
      ForgetRunTitle(dialog);
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BOOL VandrelDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Memory that runs out in any step (filling or loading the filesets from a huge settings
  // file, a save, adding files, a run) ends the program as a failed allocation at start does;
  // the step's own files are cleaned up as its stack unwinds.
  try {
    return HandleMessage(dialog, message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    FatalAppExit(0, "Unable to allocate memory");
  }
}

void CenterDialog(HWND dialog) {
  if (screenSize.height == 0) {
    screenSize.height = static_cast<std::int16_t>(GetSystemMetrics(SM_CYSCREEN));
    screenSize.width = static_cast<std::int16_t>(GetSystemMetrics(SM_CXSCREEN));
  }
  RECT rect;
  GetWindowRect(dialog, &rect);
  const int x = CentredOrigin(screenSize.width, rect.left, rect.right);
  const int y = CentredOrigin(screenSize.height, rect.top, rect.bottom);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void UpdateControls(HWND dialog) {
  const LRESULT selected = SourceListMessage(dialog, LB_GETSELCOUNT);
  EnableControl(dialog, IDC_REMOVE_FILE, selected != 0);
  const LRESULT count = SourceListMessage(dialog, LB_GETCOUNT);
  EnableControl(dialog, IDC_REMOVE_ALL, count != 0);
  if (count != 0 && OutputNameHasNamePart(dialog)) {
    EnableControl(dialog, IDC_PROTOTYPE, true);
    EnableControl(dialog, IDC_SAVE, HasFilesetName(dialog));
  } else {
    EnableControl(dialog, IDC_PROTOTYPE, false);
    EnableControl(dialog, IDC_SAVE, false);
  }
}

void RemoveSelectedFiles(HWND dialog) {
  // From the last item to the first, so that the indices still to visit stay valid.
  const LRESULT count = SourceListMessage(dialog, LB_GETCOUNT);
  for (LRESULT i = count - 1; i >= 0; --i) {
    const auto index = static_cast<WPARAM>(i);
    if (SourceListMessage(dialog, LB_GETSEL, index) != 0) {
      SourceListMessage(dialog, LB_DELETESTRING, index);
    }
  }
}

void ClearDialog(HWND dialog) {
  SourceListMessage(dialog, LB_RESETCONTENT);
  SendDlgItemMessage(dialog, IDC_FILESET, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  CheckSortButton(dialog, filesets::SortOrder::Unsorted);
  // The field's change notification runs the enabling rule before this returns.
  SetDlgItemText(dialog, IDC_OUTPUT_NAME, "");
}

bool HasNamePart(std::string_view outputText, dos::PathStyle style) {
  return !dos::SplitPath(outputText, style).name.empty();
}

void ForgetScreenSize() { screenSize = {}; }

}  // namespace vandrel::ui
