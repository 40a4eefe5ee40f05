// The scripted back end of the tests: readable log lines, canned answers, a dialog run by a
// script, and dialogs opened without a loop.
#include "platform/win/scripted_backend.h"

#include <cstdio>

namespace {

// Stands in for a real window system: each back end call except the stop poll appends one line to
// the log, and calls that need a user's decision take it from a queue or fall back to a default.
// The helpers here turn styles, owners, captions and filters into stable text that tests can
// compare. Dialogs run synchronously through the script, or are opened by OpenDialogForTest
// without going through the back end at all.
std::string HexText(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

std::string StyleName(UINT style) {
  std::string name;
  UINT buttons = style & MB_TYPEMASK;
  name = buttons == MB_OK ? "MB_OK" : buttons == MB_YESNO ? "MB_YESNO" : HexText(buttons, 1);
  // The icon is a value in bits 4 to 7, not a set of flags, so the whole field is compared. Style
  // 0x0114 becomes "MB_YESNO|0x10|0x0100": whatever has no name still shows up as hex.
  if ((style & 0xF0) == MB_ICONEXCLAMATION) name += "|MB_ICONEXCLAMATION";
  else if ((style & 0xF0) != 0) name += "|" + HexText(style & 0xF0, 2);
  if ((style & MB_TASKMODAL) != 0) name += "|MB_TASKMODAL";
  UINT rest = style & ~(0xFFu | MB_TASKMODAL);
  if (rest != 0) name += "|" + HexText(rest, 4);
  return name;
}

std::string AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
    default: return std::to_string(answer);
  }
}

std::string OwnerName(HWND owner) {
  if (owner == nullptr) return "none";
  // The casts can tell the two apart because WindowObject has a virtual destructor and is
  // therefore polymorphic.
  if (dynamic_cast<Dialog*>(owner) != nullptr) return "dialog";
  if (auto* control = dynamic_cast<Control*>(owner)) return "control" + std::to_string(control->id);
  return "window";
}

// Captions are single words as a rule; others are quoted so that the line stays readable.
std::string CaptionName(const char* caption) {
  if (caption == nullptr) return "default";
  std::string_view text(caption);
  // An empty caption counts as not plain and is logged as "", which keeps it distinct from a null
  // one, logged as default.
  bool plain = !text.empty() && text.find_first_of(" \"\\=\n\t") == std::string_view::npos;
  return plain ? std::string(text) : QuoteForLog(text);
}

// The filter's pairs, NUL-separated and ended by an empty text, shown separated by "|".
std::string FilterText(const char* filter) {
  std::string shown;
  if (filter == nullptr) return shown;
  // Steps over each part and its NUL. The filter must end with an extra NUL, since only an empty
  // part stops the loop.
  for (const char* part = filter; *part != '\0'; part += std::string_view(part).size() + 1) {
    if (!shown.empty()) shown += '|';
    shown += part;
  }
  return shown;
}

const char* MetricName(int index) {
  if (index == SM_CXSCREEN) return "SM_CXSCREEN";
  if (index == SM_CYSCREEN) return "SM_CYSCREEN";
  return nullptr;
}

const char* DialogName(const Dialog& dialog) {
  return dialog.dialogTemplate != nullptr && dialog.dialogTemplate->name != nullptr ? dialog.dialogTemplate->name
                                                                                     : "(untitled)";
}

// The template's place and size in pixels at the 8-point font's base units, 6 by 13.
RECT TemplateRectInPixels(const DialogTemplate& dialogTemplate) {
  RECT rect;
  // Multiplying before dividing keeps the fraction until the end: x = 7 gives 42 / 4 = 10, while 7
  // / 4 * 6 would give 6. Width and height are scaled on their own and then added to the corner,
  // so a dialog's pixel size does not depend on its position.
  rect.left = dialogTemplate.x * 6 / 4;
  rect.top = dialogTemplate.y * 13 / 8;
  rect.right = rect.left + dialogTemplate.cx * 6 / 4;
  rect.bottom = rect.top + dialogTemplate.cy * 13 / 8;
  return rect;
}

}  // namespace

std::string QuoteForLog(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      default:
        // Where char is signed, bytes from 0x80 up are negative and would pass as control
        // characters without the cast. With it they are copied unchanged, so UTF-8 text stays
        // readable.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

std::vector<std::string> ScriptedBackend::LogOf(std::string_view call) const {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    // The call must be followed by a space or the end of the line, so "WindowMove" does not match
    // "WindowMoved 120,65 400x350". The size is compared first to keep the index in range.
    if (line.starts_with(call) && (line.size() == call.size() || line[call.size()] == ' ')) lines.push_back(line);
  }
  return lines;
}

int ScriptedBackend::MessageBox(HWND owner, const std::string& text, const char* caption, UINT style) {
  int answer = (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  if (!messageBoxAnswers.empty()) {
    // A queued answer is used as it is, without checking that the style offers such a button.
    answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
  }
  log.push_back("MessageBox owner=" + OwnerName(owner) + " caption=" + CaptionName(caption) +
                " style=" + StyleName(style) + " text=" + QuoteForLog(text) + " -> " + AnswerName(answer));
  return answer;
}

void ScriptedBackend::FatalAppExit(const std::string& text) {
  log.push_back("FatalAppExit text=" + QuoteForLog(text));
  // The function is declared noreturn, so it must leave by the exception; the line is logged first
  // so that a test can still read it after catching.
  throw ScriptedFatalExit(text);
}

void ScriptedBackend::SetCursor(CursorShape shape) {
  cursor = shape;
  log.push_back(shape == CursorShape::Wait ? "SetCursor wait" : "SetCursor arrow");
}

BOOL ScriptedBackend::GetOpenFileName(OPENFILENAME& request) {
  ScriptedOpenFileAnswer answer;
  if (!openFileAnswers.empty()) {
    answer = openFileAnswers.front();
    openFileAnswers.pop_front();
  }
  // A cancelled request leaves the caller's string untouched.
  if (answer.result != FALSE && request.lpstrFile != nullptr) *request.lpstrFile = answer.selection;
  log.push_back("GetOpenFileName filter=" + QuoteForLog(FilterText(request.lpstrFilter)) +
                " dir=" + QuoteForLog(request.lpstrInitialDir != nullptr ? request.lpstrInitialDir : "") +
                " flags=" + HexText(request.Flags, 4) + " -> " + std::to_string(answer.result));
  return answer.result;
}

int ScriptedBackend::GetSystemMetrics(int index) {
  const char* name = MetricName(index);
  int value = index == SM_CXSCREEN ? screenWidth : index == SM_CYSCREEN ? screenHeight : 0;
  // The temporary string from to_string lives until the end of the full expression, so its c_str()
  // is still valid while the line is being joined.
  log.push_back(std::string("GetSystemMetrics ") + (name != nullptr ? name : std::to_string(index).c_str()) +
                " -> " + std::to_string(value));
  return value;
}

void ScriptedBackend::CreateDialogWindow(Dialog& dialog) {
  // No window exists to supply a position, so the rectangle comes from the template; otherwise it
  // would keep whatever the model held before, all zeros for a new dialog.
  if (dialog.dialogTemplate != nullptr) dialog.rect = TemplateRectInPixels(*dialog.dialogTemplate);
  log.push_back(std::string("CreateDialogWindow ") + DialogName(dialog));
}

void ScriptedBackend::RunDialogLoop(Dialog& dialog) {
  log.push_back(std::string("RunDialogLoop ") + DialogName(dialog));
  // Calling an empty std::function throws, hence the test; without a script the dialog is simply
  // ended below.
  if (script) script(dialog);
  if (!dialog.ended) {
    // This line also starts with the word RunDialogLoop, so LogOf("RunDialogLoop") returns two
    // lines for a dialog the script left open.
    log.push_back("RunDialogLoop ended by the back end after the script");
    dialog.ended = true;
    dialog.result = 0;
  }
}

void ScriptedBackend::DestroyDialogWindow(Dialog& dialog) {
  log.push_back(std::string("DestroyDialogWindow ") + DialogName(dialog));
}

// Only the id is logged, not what changed; a test reads the new value from the control.
void ScriptedBackend::ControlChanged(Control& control) { log.push_back("ControlChanged " + std::to_string(control.id)); }

void ScriptedBackend::WindowMoved(Dialog& dialog) {
  const RECT& r = dialog.rect;
  // The rectangle stores edges, so the size is a difference: left 120 and right 520 are logged as
  // a width of 400.
  log.push_back("WindowMoved " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
}

void ScriptedBackend::CaptionChanged(Dialog& dialog) { log.push_back("CaptionChanged " + QuoteForLog(dialog.caption)); }

// Counting comes before comparing, so the first poll is number 1. Equality makes the request a
// single one: with stopAtPoll 3, the third poll returns true and the fourth false again.
bool ScriptedBackend::PollStopRequest(Dialog&) { return ++polls == stopAtPoll; }

void ScriptedBackend::Set3dDrawing(bool on) {
  drawing3d = on;
  log.push_back(on ? "Set3dDrawing on" : "Set3dDrawing off");
}

std::unique_ptr<Dialog> OpenDialogForTest(HINSTANCE instance, const char* name, DLGPROC procedure) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(instance, name);
  if (dialogTemplate == nullptr) return nullptr;
  std::unique_ptr<Dialog> dialog = CreateDialogModel(*dialogTemplate, procedure);
  // Set before WM_INITDIALOG so that a procedure which reads or moves the dialog while
  // initialising starts from real coordinates.
  dialog->rect = TemplateRectInPixels(*dialogTemplate);
  // The procedure's return value is ignored, and the dialog is returned even if the procedure has
  // already ended it.
  if (procedure != nullptr) procedure(dialog.get(), WM_INITDIALOG, 0, 0);
  return dialog;
}
