// The FLTK back end: opens the display, picks the dialog font, and serves the calls of the
// Windows layer with real windows (dialog, message boxes, open-file dialog, cursor, screen).
#include "platform/fltk/fltk_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/fltk/control_views.h"
#include "platform/fltk/dialog_units.h"
#include "platform/fltk/dialog_window.h"
#include "platform/fltk/message_box.h"
#include "platform/fltk/open_file_dialog.h"
#include "platform/fltk/display.h"

namespace vandrel::fltk {
namespace {

constexpr const char* kDefaultCaption = "Error";
// Registering the 3-D drawing selects this scheme; unregistering goes back to FLTK's plain one.
constexpr const char* kThreeDScheme = "gtk+";
constexpr const char* kPlainScheme = "none";
// FLTK's scroll bar width at 96 dpi.
constexpr int kScrollbarSize = 16;

Dialog* DialogOf(HWND window) {
  if (auto* dialog = dynamic_cast<Dialog*>(window)) return dialog;
  if (auto* control = dynamic_cast<Control*>(window)) return control->dialog;
  return nullptr;
}

DialogWindow* WindowOf(const Dialog& dialog) { return static_cast<DialogWindow*>(dialog.view); }

// A modal window takes the focus; when it has gone, the control that had it gets it back.
class FocusKeeper {
 public:
  FocusKeeper() : focus_(Fl::focus()) {}
  ~FocusKeeper() {
    if (focus_.exists() && focus_.widget()->window() != nullptr && focus_.widget()->window()->shown()) {
      focus_.widget()->take_focus();
    }
  }
  FocusKeeper(const FocusKeeper&) = delete;
  FocusKeeper& operator=(const FocusKeeper&) = delete;

 private:
  Fl_Widget_Tracker focus_;
};

class FltkBackend final : public WinBackend {
 public:
  // fontSize: the dialog font's size at 96 dpi; scale: the desktop's.
  FltkBackend(int fontSize, double scale)
      : fontSize_(ScaledFontSize(fontSize, scale)), units_(MeasureSansFont(fontSize), scale) {
    FL_NORMAL_SIZE = fontSize_;  // message boxes use the dialog's size
    Fl::scrollbar_size(units_.Scaled(kScrollbarSize));
    Fl::scheme(kPlainScheme);
  }

  int MessageBox(HWND owner, const std::string& text, const char* caption, UINT style) override {
    Dialog* dialog = DialogOf(owner);
    Fl_Window* ownerWindow = dialog != nullptr ? WindowOf(*dialog) : nullptr;
    FocusKeeper focus;
    return RunMessageBox(ownerWindow, text, caption != nullptr ? caption : kDefaultCaption, style, units_, fontSize_);
  }

  [[noreturn]] void FatalAppExit(const std::string& text) override {
    RunMessageBox(current_, text, kDefaultCaption, MB_OK | MB_ICONEXCLAMATION, units_, fontSize_);
    std::exit(1);
  }

  // The cursor is shown at once: the work that follows holds the thread. While it is busy,
  // control changes (the buttons it disables) are shown at once too.
  void SetCursor(CursorShape shape) override {
    busy_ = shape == CursorShape::Wait;
    if (current_ != nullptr) current_->cursor(busy_ ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    Fl::flush();
  }

  BOOL GetOpenFileName(OPENFILENAME& request) override {
    Dialog* owner = DialogOf(request.hwndOwner);
    FocusKeeper focus;
    Fl_Window* ownerWindow = owner != nullptr ? WindowOf(*owner) : nullptr;
    return RunOpenFileDialog(request, ownerWindow, units_, fontSize_, [&](const std::string& text) {
      RunMessageBox(ownerWindow, text, "Open", MB_OK | MB_ICONEXCLAMATION, units_, fontSize_);
    });
  }

  // The size of the screen the dialog opens on (the first one before there is a dialog).
  int GetSystemMetrics(int index) override {
    int x, y, w, h;
    const int screen = current_ != nullptr ? Fl::screen_num(current_->x(), current_->y()) : 0;
    Fl::screen_xywh(x, y, w, h, screen);
    if (index == SM_CXSCREEN) return w;
    if (index == SM_CYSCREEN) return h;
    throw std::invalid_argument("GetSystemMetrics: index " + std::to_string(index) + " is not emulated");
  }

  void CreateDialogWindow(Dialog& dialog) override { current_ = new DialogWindow(dialog, units_, fontSize_); }

  void RunDialogLoop(Dialog& dialog) override {
    DialogWindow* window = WindowOf(dialog);
    if (window == nullptr) return;
    window->Open();
    while (!dialog.ended && window->shown()) Fl::wait();
  }

  void DestroyDialogWindow(Dialog& dialog) override {
    DialogWindow* window = WindowOf(dialog);
    if (window == current_) current_ = nullptr;
    if (window == nullptr) return;
    window->hide();
    delete window;
    Fl::flush();
  }

  void ControlChanged(Control& control) override {
    if (ControlView* view = ViewOf(control)) view->Show();
    if (busy_) Fl::flush();
  }

  void WindowMoved(Dialog& dialog) override {
    if (DialogWindow* window = WindowOf(dialog)) window->FollowRect();
  }

  void CaptionChanged(Dialog& dialog) override {
    if (DialogWindow* window = WindowOf(dialog)) window->FollowCaption();
    if (busy_) Fl::flush();
  }

  bool PollStopRequest(Dialog& dialog) override {
    DialogWindow* window = WindowOf(dialog);
    return window != nullptr && window->CheckForStopRequest();
  }

  void Set3dDrawing(bool on) override {
    Fl::scheme(on ? kThreeDScheme : kPlainScheme);
    for (Fl_Window* window = Fl::first_window(); window != nullptr; window = Fl::next_window(window)) {
      window->redraw();
    }
  }

 private:
  int fontSize_;
  DialogUnits units_;
  DialogWindow* current_ = nullptr;  // the dialog's window while there is one
  bool busy_ = false;
};

}  // namespace
}  // namespace vandrel::fltk

std::unique_ptr<WinBackend> CreateFltkBackend(std::string* whyNot) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<WinBackend> {
    if (whyNot != nullptr) *whyNot = reason;
    return nullptr;
  };
  std::string reason;
  if (!vandrel::fltk::OpenXDisplay(reason)) return fail(reason);
  const int fontSize = vandrel::fltk::PickDialogFontSize(vandrel::fltk::MeasureSansFont);
  const double scale = vandrel::fltk::DesktopScale(vandrel::fltk::DesktopResources(), [](const char* name) { return std::getenv(name); });
  return std::make_unique<vandrel::fltk::FltkBackend>(fontSize, scale);
}

void SetWindowIcon(const IconImage* icon) {
  static std::vector<unsigned char> pixels;
  static std::unique_ptr<Fl_RGB_Image> image;
  if (icon == nullptr) {
    Fl_Window::default_icon(nullptr);
    return;
  }
  pixels.assign(32 * 32 * 3, 0);
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < 32; ++column) {
      const std::uint32_t rgb = icon->palette[icon->pixels[row][column] & 0x0F];
      unsigned char* pixel = &pixels[(row * 32 + column) * 3];
      pixel[0] = static_cast<unsigned char>(rgb >> 16);
      pixel[1] = static_cast<unsigned char>(rgb >> 8);
      pixel[2] = static_cast<unsigned char>(rgb);
    }
  }
  image = std::make_unique<Fl_RGB_Image>(pixels.data(), 32, 32, 3);
  Fl_Window::default_icon(image.get());
}
