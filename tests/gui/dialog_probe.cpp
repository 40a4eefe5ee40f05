// dialog_probe: the program's dialog template on the FLTK back end with a procedure that prints
// each notification and answers some commands with the calls the real one makes (open-file
// dialog, message boxes, control changes), for scripts that drive it with xdotool. With
// PROBE_FATAL set, "&Remove file" ends it through FatalAppExit; PROBE_FILESETS=N fills the
// fileset list with N names ("set 001" ...) instead of three. PROBE_LONG_PATHS adds to the
// source list a path wider than the screen and the file name "edge.c" alone;
// PROBE_EMPTY_LIST_AFTER=S empties the source list S seconds after the start ("emptied").
// At the start it prints where
// each control is in the window ("place ID X Y W H", pixels, as the window's widgets have them),
// so that scripts can look at what a control shows.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>

#include "platform/fltk/control_views.h"
#include "platform/fltk/fltk_backend.h"
#include "platform/win/backend.h"
#include "platform/win/winapi.h"
#include "resources/control_ids.h"
#include "resources/resources.h"

using namespace vandrel;

namespace {

// Flushed line by line: stdout to a pipe is fully buffered, and a script waiting for a line would
// otherwise not see it while the dialog runs.
void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string ItemText(HWND dialog, int id) {
  char text[4096];
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// NULs of the selection result shown as '|'.
std::string Visible(std::string text) {
  for (char& c : text) {
    if (c == '\0') c = '|';
  }
  return text;
}

// The combo box's widget is the box alone: its place gets the height of the dropped list too,
// as the template gives it.
void PrintPlaces(HWND dialog) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(&kVandrelResources, "VandrelDlg");
  for (int i = 0; i < dialogTemplate->itemCount; ++i) {
    const DialogItemTemplate& item = dialogTemplate->items[i];
    if (item.id == -1) continue;
    const auto* control = static_cast<const Control*>(GetDlgItem(dialog, item.id));
    const Fl_Widget& widget = vandrel::fltk::ViewOf(*control)->Widget();
    const int height = widget.h() + (item.id == IDC_FILESET ? vandrel::fltk::DroppedListHeight(*control) : 0);
    Print("place " + std::to_string(item.id) + " " + std::to_string(widget.x()) + " " + std::to_string(widget.y()) +
          " " + std::to_string(widget.w()) + " " + std::to_string(height));
  }
}

void FillLists(HWND dialog) {
  if (const char* count = std::getenv("PROBE_FILESETS")) {
    for (int i = 1; i <= std::atoi(count); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "set %03d", i);
      SendDlgItemMessage(dialog, IDC_FILESET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
  } else {
    for (const char* name : {"beta", "alpha", "gamma & delta"}) {
      SendDlgItemMessage(dialog, IDC_FILESET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
  }
  for (const char* item : {"one", "two", "@three/a/long/path/that/the/list/box/cuts/at/its/right/edge.c"}) {
    SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  if (std::getenv("PROBE_LONG_PATHS") != nullptr) {
    std::string path;
    for (int i = 0; i < 24; ++i) path += "/component-" + std::to_string(i) + "-of-a-deep-tree";
    path += "/file.c";
    for (const std::string& item : {path, std::string("edge.c")}) {
      SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
  }
  if (const char* seconds = std::getenv("PROBE_EMPTY_LIST_AFTER")) {
    Fl::add_timeout(std::atof(seconds), [](void* data) {
      SendDlgItemMessage(static_cast<HWND>(data), IDC_SOURCE_LIST, LB_RESETCONTENT, 0, 0);
      Print("emptied");
    }, dialog);
  }
  CheckDlgButton(dialog, IDC_UNSORTED, BST_CHECKED);
}

void CenterOnScreen(HWND dialog) {
  RECT rect;
  GetWindowRect(dialog, &rect);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  Print("screen " + std::to_string(width) + "x" + std::to_string(height) + " dialog " +
        std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
  // Half of the space left over goes on each side: a 400x300 dialog on a 1024x768 screen moves to
  // 312,234. SWP_NOSIZE makes the two zeros for the size ignored.
  SetWindowPos(dialog, nullptr, (width - (rect.right - rect.left)) / 2, (height - (rect.bottom - rect.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE);
}

void PickFiles(HWND dialog) {
  std::string selection;
  OPENFILENAME request;
  request.hwndOwner = dialog;
  // Pairs of label and pattern, each ended by a NUL. The written last \0 and the literal's own NUL
  // form the empty string that closes the list.
  request.lpstrFilter = "Source files\0*.c\0All files\0*.*\0";
  request.lpstrFile = &selection;
  request.lpstrInitialDir = std::getenv("PROBE_DIR");
  request.Flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (GetOpenFileName(&request)) Print("picked " + Visible(selection));
  else Print("cancelled");
}

void ChangeFromProgram(HWND dialog) {
  SetDlgItemText(dialog, IDC_OUTPUT_NAME, "set by program");
  CheckDlgButton(dialog, IDC_FULL_PATH, BST_CHECKED);
  EnableWindow(GetDlgItem(dialog, IDC_REMOVE_FILE), FALSE);
  SendDlgItemMessage(dialog, IDC_FILESET, CB_SETCURSEL, 1, 0);
  // Each press of this button appends one more "four", so the list count in PrintState grows with
  // it.
  SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("four"));
  Print("changed");
}

void PrintState(HWND dialog) {
  std::string list;
  const LRESULT count = SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // One digit per item in list order: with three items and only the second selected, this gives
    // "010".
    list += SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_GETSEL, static_cast<WPARAM>(i), 0) ? '1' : '0';
  }
  std::string marks;
  for (int id : {IDC_UNSORTED, IDC_SORT_BY_NAME, IDC_SORT_BY_TYPE, IDC_ALIGN, IDC_FULL_PATH}) {
    marks += IsDlgButtonChecked(dialog, id) ? '1' : '0';
  }
  // The '|' after each text marks where it ends, so an empty text or trailing blanks stay visible
  // in the output.
  Print("state combo=" + ItemText(dialog, IDC_FILESET) + "|" +
        std::to_string(SendDlgItemMessage(dialog, IDC_FILESET, CB_GETCURSEL, 0, 0)) +
        " edit=" + ItemText(dialog, IDC_OUTPUT_NAME) + "| list=" + list + " marks=" + marks);
}

// Prints the notification before acting on it, so its line comes ahead of whatever the command
// prints, such as "picked" or "answer". FALSE tells the dialog that the command was not handled
// here.
BOOL Command(HWND dialog, int id, int notification) {
  Print("command " + std::to_string(id) + " " + std::to_string(notification));
  switch (id) {
    case IDC_ADD_FILE: PickFiles(dialog); break;
    case IDC_PROTOTYPE:
      Print("answer " + std::to_string(MessageBox(dialog, "Overwrite the file?", "Question", MB_YESNO | MB_ICONEXCLAMATION)));
      break;
    case IDC_SAVE:
      Print("ok " + std::to_string(MessageBox(nullptr, "Unable to open missing.c\n", nullptr, MB_OK | MB_TASKMODAL)));
      break;
    case IDC_CLEAR: ChangeFromProgram(dialog); break;
    case IDC_REMOVE_ALL: PrintState(dialog); break;
    case IDC_EXIT: EndDialog(dialog, 0); break;
    case IDC_REMOVE_FILE:
      // Only the presence of the variable counts: PROBE_FATAL=0 is fatal too.
      if (std::getenv("PROBE_FATAL") == nullptr) return FALSE;
      // Ends the process, so control does not run on into the default case and main prints no
      // "ended" line.
      FatalAppExit(0, "Unable to generate temporary filename");
    default: return FALSE;
  }
  return TRUE;
}

BOOL ProbeDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      FillLists(dialog);
      CenterOnScreen(dialog);
      PrintPlaces(dialog);
      Print("init");
      return TRUE;
    case WM_COMMAND:
      return Command(dialog, static_cast<int>(wParam), HIWORD(lParam));
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) return FALSE;
      Print("close");
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int main() {
  std::string whyNot;
  std::unique_ptr<WinBackend> backend = CreateFltkBackend(&whyNot);
  if (!backend) {
    std::fprintf(stderr, "dialog_probe: %s\n", whyNot.c_str());
    return 1;
  }
  // The installed pointer is a plain one; the unique_ptr here keeps ownership. This comes before
  // the window calls below, which need a backend.
  InstallWinBackend(backend.get());
  SetWindowIcon(FindIcon(&kVandrelResources, "VANDRELICON"));
  Ctl3dRegister(&kVandrelResources);
  const int result = DialogBox(&kVandrelResources, "VandrelDlg", nullptr, ProbeDlg);
  Ctl3dUnregister(&kVandrelResources);
  Print("ended " + std::to_string(result));
  // Uninstalled while the backend still exists, since the unique_ptr destroys it when main
  // returns.
  InstallWinBackend(nullptr);
  return 0;
}
