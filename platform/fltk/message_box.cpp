// The modal message box: an FLTK window of our own, so that caption, buttons, Escape, the
// default button and the place behave as a Windows message box does.
#include "platform/fltk/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/fltk/control_views.h"

namespace vandrel::fltk {
namespace {

// The low four bits of a style pick the buttons and the next four the icon, so the two are read
// independently: 0x24 splits into button type 4 and icon 0x20, the "?".
constexpr UINT kButtonTypeMask = 0x000F;
constexpr UINT kIconMask = 0x00F0;

// One character of UTF-8 text: the lead byte and its continuation bytes.
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  // Counting starts at one, so a caller always moves forward, even when the byte at this place is
  // a stray continuation byte.
  std::size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
  return length;
}

// Cuts the longest head of a word that fits (one character at least) into lines.
void BreakLongWord(std::string& word, int maxWidth, const std::function<int(const std::string&)>& measure,
                   std::vector<std::string>& lines) {
  // Each pass removes at least one character, even one wider than maxWidth by itself. What fits at
  // the end stays in the word for the caller to continue the line with. At one unit per letter and
  // maxWidth 4, "abcdefghij" adds "abcd" and "efgh" to the lines and leaves "ij".
  while (measure(word) > maxWidth) {
    std::size_t cut = CharacterLength(word, 0);
    while (cut < word.size()) {
      const std::size_t next = cut + CharacterLength(word, cut);
      if (measure(word.substr(0, next)) > maxWidth) break;
      cut = next;
    }
    lines.push_back(word.substr(0, cut));
    word.erase(0, cut);
  }
}

// Fills lines greedily, word by word. At one unit per character and maxWidth 7, "aa bb cccc" grows
// to "aa bb" (5); adding "cccc" would make 10, so "aa bb" is stored and "cccc" starts the next
// line. The text must hold no line break, since WrapMessageText splits at those first.
void WrapParagraph(const std::string& paragraph, int maxWidth,
                   const std::function<int(const std::string&)>& measure, std::vector<std::string>& lines) {
  std::string line;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = paragraph.find(' ', start);
    std::string word = paragraph.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    // Two blanks in a row give an empty word, which still adds its blank, so inner spacing
    // survives. Blanks at the start of a line are lost, because an empty line takes the word
    // without one.
    std::string candidate = line.empty() ? word : line + ' ' + word;
    if (measure(candidate) <= maxWidth) {
      line = std::move(candidate);
    } else {
      // The blank at which the line breaks belongs to neither line.
      if (!line.empty()) lines.push_back(line);
      BreakLongWord(word, maxWidth, measure, lines);
      line = std::move(word);
    }
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  // The last line is stored even when empty, so that an empty paragraph still takes up one line of
  // the message.
  lines.push_back(line);
}

// A null result means no icon; LayOutMessage then reserves no room, and AddMessageWidgets relies
// on that to skip the icon's box.
const char* IconLetter(UINT style) {
  switch (style & kIconMask) {
    case 0x10: return "X";  // MB_ICONHAND
    case 0x20: return "?";  // MB_ICONQUESTION
    case 0x30: return "!";  // MB_ICONEXCLAMATION
    case 0x40: return "i";  // MB_ICONASTERISK
    default: return nullptr;
  }
}

// Holds the answer of one box. Press stores the result and hides the window, and hiding is what
// ends the wait in RunMessageBox.
class MessageWindow final : public Fl_Double_Window {
 public:
  MessageWindow(int w, int h, const std::string& caption, const std::string& text, int escapeResult)
      : Fl_Double_Window(w, h), text_(text), escapeResult_(escapeResult) {
    copy_label(caption.c_str());
    callback(CloseOrEscape);
  }
  int Result() const { return result_; }
  void Press(int result) {
    result_ = result;
    hide();
  }
  // Enter presses the button that has the focus; Ctrl+C copies the message, as it stands
  // before wrapping, to the clipboard.
  int handle(int event) override {
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_state(FL_CTRL) != 0 && Fl::event_key() == 'c') {
      // The final 1 selects the clipboard, where 0 would be the X selection.
      Fl::copy(text_.c_str(), static_cast<int>(text_.size()), 1);
      return 1;
    }
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      Fl_Widget* focus = Fl::focus();
      if (focus != nullptr && focus->window() == this && focus->callback() != nullptr) focus->do_callback();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  // FLTK runs a window's callback for both Escape and the close box. This one replaces the
  // default, which would hide the window; with an escapeResult_ of 0 nothing happens and the box
  // stays open.
  static void CloseOrEscape(Fl_Widget* widget, void*) {
    auto* self = static_cast<MessageWindow*>(widget);
    if (self->escapeResult_ != 0) self->Press(self->escapeResult_);
  }
  std::string text_;
  int escapeResult_;
  int result_ = 0;
};

// A button that reports its result to the window holding it. It must be a direct child of a
// MessageWindow, because Pressed casts window() to that type unchecked.
class MessageButtonWidget final : public Fl_Button {
 public:
  MessageButtonWidget(int x, int y, int w, int h, const MessageButton& button, int fontSize, bool isDefault)
      : Fl_Button(x, y, w, h), result_(button.result), default_(isDefault) {
    copy_label(button.label);
    labelsize(fontSize);
    set_flag(SHORTCUT_LABEL);
    callback(Pressed);
  }

 protected:
  void draw() override {
    // The frame comes after the button's own drawing, which would otherwise paint over it. It
    // marks the default button and does not move with the focus.
    Fl_Button::draw();
    if (!default_) return;
    fl_color(FL_BLACK);
    fl_rect(x(), y(), w(), h());
  }

 private:
  static void Pressed(Fl_Widget* widget, void*) {
    auto* self = static_cast<MessageButtonWidget*>(widget);
    static_cast<MessageWindow*>(self->window())->Press(self->result_);
  }
  int result_;
  bool default_;
};

// The screen that the owner is on, or the first one.
void ScreenOf(Fl_Window* owner, int& x, int& y, int& w, int& h) {
  if (owner != nullptr && owner->shown()) {
    // The whole rectangle is passed, so an owner lying across two screens counts as on the one it
    // overlaps most.
    Fl::screen_xywh(x, y, w, h, Fl::screen_num(owner->x(), owner->y(), owner->w(), owner->h()));
  } else {
    Fl::screen_xywh(x, y, w, h, 0);
  }
}

// Centres the box over a shown owner, else on the screen, then moves it inside the screen. The
// window must already have its final size.
void PlaceMessageWindow(Fl_Window& window, Fl_Window* owner) {
  int sx, sy, sw, sh;
  ScreenOf(owner, sx, sy, sw, sh);
  int x = sx + (sw - window.w()) / 2;
  int y = sy + (sh - window.h()) / 2;
  if (owner != nullptr && owner->shown()) {
    x = owner->x() + (owner->w() - window.w()) / 2;
    y = owner->y() + (owner->h() - window.h()) / 2;
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A box 1200 wide on a 1024 screen at 0 gets bounds 0 and 0, so its left edge stays
  // visible.
  x = std::clamp(x, sx, std::max(sx, sx + sw - window.w()));
  y = std::clamp(y, sy, std::max(sy, sy + sh - window.h()));
  window.position(x, y);
}

// Sizes and places of the box's parts, in pixels: icon and text side by side above a centred
// row of buttons, the text wrapped at five eighths of the screen's width.
struct MessageLayout {
  int margin = 0, iconSize = 0, iconRoom = 0;
  std::string text;
  int bodyHeight = 0;
  int buttonWidth = 0, buttonHeight = 0, gap = 0, buttonsWidth = 0;
  int width = 0, height = 0;
};

// Truncating and adding one never gives less than the real width: 41.6 becomes 42. It measures in
// FLTK's current font, so fl_font must be called first.
int LineWidth(const std::string& line) { return static_cast<int>(fl_width(line.c_str())) + 1; }

MessageLayout LayOutMessage(Fl_Window* owner, const std::string& text, UINT style,
                            const std::vector<MessageButton>& buttons, const DialogUnits& units, int fontSize) {
  MessageLayout layout;
  layout.margin = units.Y(8);
  layout.iconSize = IconLetter(style) != nullptr ? units.Scaled(32) : 0;  // 32 pixels at 96 dpi
  layout.iconRoom = layout.iconSize > 0 ? layout.iconSize + layout.margin : 0;
  int sx, sy, sw, sh;
  ScreenOf(owner, sx, sy, sw, sh);
  // Must come before the wrapping and measuring below, which all use the current font.
  fl_font(FL_HELVETICA, fontSize);
  // On a screen 1920 wide with a margin of 16 and an icon of 32, the icon takes 48 and the text
  // may have 1200 - 48 - 32 = 1120 pixels. The lower limit keeps a narrow screen from squeezing
  // the text to nothing.
  const int maxTextWidth = std::max(units.X(100), sw * 5 / 8 - layout.iconRoom - 2 * layout.margin);
  layout.text = WrapMessageText(text, maxTextWidth, LineWidth);
  int textWidth = 0, textHeight = 0;
  // A width of 0 on entry tells fl_measure not to wrap again, and the last 0 makes it take "@" as
  // plain text.
  fl_measure(layout.text.c_str(), textWidth, textHeight, 0);
  layout.buttonWidth = units.X(50);
  // All buttons share the width of the widest label plus padding.
  for (const MessageButton& button : buttons) {
    layout.buttonWidth = std::max(layout.buttonWidth, LineWidth(button.label) + units.X(8));
  }
  layout.buttonHeight = units.Y(14);
  layout.gap = units.X(6);
  // One gap fewer than buttons: two of 80 with a gap of 10 give 2 * 90 - 10 = 170. The list must
  // not be empty.
  layout.buttonsWidth = static_cast<int>(buttons.size()) * (layout.buttonWidth + layout.gap) - layout.gap;
  layout.bodyHeight = std::max(layout.iconSize, textHeight);
  layout.width = 2 * layout.margin + std::max(layout.iconRoom + textWidth, layout.buttonsWidth);
  // The three margins lie above the body, between body and buttons, and below the buttons.
  layout.height = 3 * layout.margin + layout.bodyHeight + layout.buttonHeight;
  return layout;
}

// Fills the current window; gives the first (default) button.
Fl_Button* AddMessageWidgets(const MessageLayout& layout, UINT style, const std::vector<MessageButton>& buttons,
                             int fontSize) {
  const int margin = layout.margin;
  if (layout.iconSize > 0) {
    // New widgets join FLTK's current group, here the message window, which also deletes them.
    auto* icon = new Fl_Box(FL_THIN_UP_BOX, margin, margin, layout.iconSize, layout.iconSize, IconLetter(style));
    icon->labelfont(FL_HELVETICA_BOLD);
    icon->labelsize(layout.iconSize * 3 / 4);
    icon->labelcolor(FL_BLUE);
    icon->color(FL_BACKGROUND2_COLOR);
  }
  auto* message = new Fl_Box(FL_NO_BOX, margin + layout.iconRoom, margin, layout.width - 2 * margin - layout.iconRoom,
                             layout.bodyHeight, nullptr);
  message->copy_label(layout.text.c_str());  // no `&` prefixes: the text is shown as it is
  message->labelsize(fontSize);
  message->labeltype(static_cast<Fl_Labeltype>(PlainLabelType()));
  message->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_LEFT);
  Fl_Button* first = nullptr;
  int x = (layout.width - layout.buttonsWidth) / 2;
  const int y = layout.height - margin - layout.buttonHeight;
  for (const MessageButton& button : buttons) {
    auto* widget = new MessageButtonWidget(x, y, layout.buttonWidth, layout.buttonHeight, button, fontSize, first == nullptr);
    if (first == nullptr) first = widget;
    x += layout.buttonWidth + layout.gap;
  }
  return first;
}

}  // namespace

std::vector<MessageButton> MessageButtons(UINT style) {
  switch (style & kButtonTypeMask) {
    case MB_OK: return {{"OK", IDOK}};
    case MB_YESNO: return {{"&Yes", IDYES}, {"&No", IDNO}};
    default: throw std::invalid_argument("MessageBox: button type " + std::to_string(style & kButtonTypeMask) + " is not shown");
  }
}

std::string WrapMessageText(const std::string& text, int maxWidth,
                            const std::function<int(const std::string&)>& measure) {
  // Each "\n" ends a paragraph that is wrapped by itself, so breaks already in the text are kept:
  // "a\n\nb" gives the lines "a", "" and "b".
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    WrapParagraph(text.substr(start, end == std::string::npos ? std::string::npos : end - start), maxWidth, measure, lines);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string wrapped;
  for (std::size_t i = 0; i < lines.size(); ++i) wrapped += (i == 0 ? "" : "\n") + lines[i];
  return wrapped;
}

int RunMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption, UINT style,
                  const DialogUnits& units, int fontSize) {
  // An unsupported button type throws here, before any window exists.
  const std::vector<MessageButton> buttons = MessageButtons(style);
  const MessageLayout layout = LayOutMessage(owner, text, style, buttons, units, fontSize);
  const int escapeResult = (style & kButtonTypeMask) == MB_OK ? IDOK : 0;
  // The constructor leaves the window open as the current group, so the widgets must be added
  // between here and end().
  MessageWindow window(layout.width, layout.height, caption, text, escapeResult);
  Fl_Button* first = AddMessageWidgets(layout, style, buttons, fontSize);
  window.end();
  // FLTK needs the modal state set before the window is shown.
  window.set_modal();
  PlaceMessageWindow(window, owner);
  window.show();
  // With the focus on the default button, Enter presses it straight away.
  first->take_focus();
  while (window.shown()) Fl::wait();
  return window.Result();
}

}  // namespace vandrel::fltk
