// One FLTK widget per control class: push buttons, auto check boxes and radio buttons, static
// texts, black rectangles, the edit field, the multiple-selection list box and the drop-down
// combo box. Marks, selections and texts are set from the model only; a widget never changes
// its own state, it asks user_input to change the model, which then shows it here.
#include "platform/fltk/control_views.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fltk/display.h"
#include "platform/win/user_input.h"

namespace vandrel::fltk {
namespace {

constexpr Fl_Font kDialogFont = FL_HELVETICA;

// {============================== shared by every view ==============================}

void DrawPlainLabel(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
  fl_font(label->font, label->size);
  fl_color(label->color);
  fl_draw(label->value, x, y, w, h, align, label->image, 0);
}

void MeasurePlainLabel(const Fl_Label* label, int& w, int& h) {
  fl_font(label->font, label->size);
  fl_measure(label->value, w, h, 0);
}

// The user acts on the model; nothing more is taken once the dialog has ended, and a control
// without an id cannot be addressed.
template <typename Action>
void Act(Control& control, Action action) {
  Dialog& dialog = *control.dialog;
  if (dialog.ended || control.id == -1) return;
  action(dialog, control.id);
}

void UseDialogFont(Fl_Widget& widget, int fontSize) {
  widget.labelfont(kDialogFont);
  widget.labelsize(fontSize);
  widget.labeltype(static_cast<Fl_Labeltype>(PlainLabelType()));
}

void ShowEnabled(Fl_Widget& widget, const Control& control) {
  if (control.enabled && !widget.active()) widget.activate();
  if (!control.enabled && widget.active()) widget.deactivate();
}

void ShowLabel(Fl_Widget& widget, const Control& control) {
  if (widget.label() == nullptr || control.text != widget.label()) widget.copy_label(control.text.c_str());
}

DWORD ButtonType(const Control& control) { return control.style & BS_TYPEMASK; }

// {==================================== buttons =====================================}

// Push button. A black frame marks the button that Enter presses: the push button that has
// the focus, else the default push button.
class PushButtonView final : public Fl_Button, public ControlView {
 public:
  PushButtonView(Control& control, int x, int y, int w, int h, int fontSize)
      : Fl_Button(x, y, w, h), control_(control) {
    UseDialogFont(*this, fontSize);
    set_flag(SHORTCUT_LABEL);
    callback(Pressed, this);
    Show();
  }
  void Show() override {
    ShowLabel(*this, control_);
    ShowEnabled(*this, control_);
  }
  Fl_Widget& Widget() override { return *this; }

  // The frame moves with the focus: every push button of the window draws itself again.
  int handle(int event) override {
    if ((event == FL_FOCUS || event == FL_UNFOCUS) && window() != nullptr) {
      for (int i = 0; i < window()->children(); ++i) {
        if (auto* button = dynamic_cast<PushButtonView*>(window()->child(i))) button->redraw();
      }
    }
    return Fl_Button::handle(event);
  }

 protected:
  // The 3-D scheme's rounded box leaves its edge: a frame drawn before is painted over first.
  void draw() override {
    fl_rect(x(), y(), w(), h(), parent() != nullptr ? parent()->color() : color());
    Fl_Button::draw();
    if (!Framed()) return;
    fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
    fl_rect(x(), y(), w(), h());
  }

 private:
  bool Framed() const {
    const auto* focused = dynamic_cast<const PushButtonView*>(Fl::focus());
    if (focused != nullptr && focused->window() == window()) return focused == this;
    return ButtonType(control_) == BS_DEFPUSHBUTTON;
  }

  static void Pressed(Fl_Widget*, void* self) {
    Act(static_cast<PushButtonView*>(self)->control_, [](Dialog& d, int id) { user_input::Click(d, id); });
  }
  Control& control_;
};

// Auto check box (Base = Fl_Check_Button) or auto radio button (Fl_Round_Button). The widget
// is a plain button to FLTK: the mark is the model's, which user_input sets on the click.
template <typename Base>
class MarkButtonView final : public Base, public ControlView {
 public:
  MarkButtonView(Control& control, int x, int y, int w, int h, int fontSize)
      : Base(x, y, w, h), control_(control) {
    this->type(FL_NORMAL_BUTTON);
    this->box(FL_FLAT_BOX);  // repaints its own background when the mark changes
    UseDialogFont(*this, fontSize);
    this->callback(Pressed, this);
    Show();
  }
  void Show() override {
    ShowLabel(*this, control_);
    ShowEnabled(*this, control_);
    const char marked = control_.checked != BST_UNCHECKED ? 1 : 0;
    if (this->value() != marked) this->value(marked);
  }
  Fl_Widget& Widget() override { return *this; }

  // The mnemonic (Alt+letter, or the letter when the focused control takes no text) and Space
  // do what a click does. FLTK's own keyboard press would show the button pushed for a moment
  // and then set its value back to 0, wiping out the mark that the click has just shown.
  int handle(int event) override {
    const bool mnemonic = event == FL_SHORTCUT && this->test_shortcut() != 0;
    const bool space = event == FL_KEYBOARD && Fl::focus() == this && Fl::event_key() == ' ' &&
                       (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0;
    if (!mnemonic && !space) return Base::handle(event);
    if (!this->active_r()) return 0;
    if (mnemonic && Fl::visible_focus()) this->take_focus();
    Act(control_, [](Dialog& d, int id) { user_input::Click(d, id); });
    return 1;
  }

 private:
  static void Pressed(Fl_Widget*, void* self) {
    Act(static_cast<MarkButtonView*>(self)->control_, [](Dialog& d, int id) { user_input::Click(d, id); });
  }
  Control& control_;
};

// {==================================== statics =====================================}

// Left, centred or right text, wrapped at words, on the dialog's background: a title set
// across a frame hides the frame's line behind it.
class StaticTextView final : public Fl_Box, public ControlView {
 public:
  StaticTextView(Control& control, int x, int y, int w, int h, int fontSize)
      : Fl_Box(FL_FLAT_BOX, x, y, w, h, nullptr), control_(control) {
    UseDialogFont(*this, fontSize);
    set_flag(SHORTCUT_LABEL);
    int horizontal = FL_ALIGN_LEFT;
    if ((control.style & SS_TYPEMASK) == SS_CENTER) horizontal = FL_ALIGN_CENTER;
    if ((control.style & SS_TYPEMASK) == SS_RIGHT) horizontal = FL_ALIGN_RIGHT;
    align(FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP | horizontal);
    Show();
  }
  void Show() override {
    ShowLabel(*this, control_);
    ShowEnabled(*this, control_);
  }
  Fl_Widget& Widget() override { return *this; }
  bool CanTakeFocus() const override { return false; }

 protected:
  // The text uses the whole width, as a Windows static does (FLTK keeps 3 pixels each side).
  void draw() override {
    draw_box();
    draw_label(x(), y(), w(), h(), align());
  }

 private:
  Control& control_;
};

// SS_BLACKRECT. With the 3-D drawing a thin one is an engraved rule and a larger one an
// engraved frame; without it they are a black line and a black outline. (A filled black
// rectangle would hide the radio buttons that the template places on it.)
class BlackRectView final : public Fl_Box, public ControlView {
 public:
  BlackRectView(int x, int y, int w, int h) : Fl_Box(FL_NO_BOX, x, y, w, h, nullptr) {}
  void Show() override {}
  Fl_Widget& Widget() override { return *this; }
  bool CanTakeFocus() const override { return false; }

 protected:
  void draw() override {
    const bool thin = w() <= 2 || h() <= 2;
    const bool threeD = Fl::scheme() != nullptr;
    if (thin && threeD) {
      DrawEngravedRule();
    } else if (thin) {
      fl_rectf(x(), y(), w(), h(), FL_BLACK);
    } else if (threeD) {
      fl_draw_box(FL_ENGRAVED_FRAME, x(), y(), w(), h(), FL_BLACK);
    } else {
      fl_rect(x(), y(), w(), h(), FL_BLACK);
    }
  }

 private:
  void DrawEngravedRule() {
    const bool horizontal = w() >= h();
    fl_color(FL_DARK3);
    if (horizontal) fl_xyline(x(), y(), x() + w() - 1);
    else fl_yxline(x(), y(), y() + h() - 1);
    fl_color(FL_LIGHT3);
    if (horizontal && h() > 1) fl_xyline(x(), y() + 1, x() + w() - 1);
    if (!horizontal && w() > 1) fl_yxline(x() + 1, y(), y() + h() - 1);
  }
};

// {=================================== edit field ===================================}

// One-line edit field: every change of its text is an EN_CHANGE through user_input.
class EditFieldView final : public Fl_Input, public ControlView {
 public:
  EditFieldView(Control& control, int x, int y, int w, int h, int fontSize)
      : Fl_Input(x, y, w, h), control_(control) {
    textfont(kDialogFont);
    textsize(fontSize);
    box(FL_DOWN_BOX);
    when(FL_WHEN_CHANGED);
    callback(Changed, this);
    Show();
  }
  void Show() override {
    if (control_.text != std::string(value(), size())) value(control_.text.data(), static_cast<int>(control_.text.size()));
    ShowEnabled(*this, control_);
  }
  Fl_Widget& Widget() override { return *this; }
  bool WantsArrowKeys() const override { return true; }

 private:
  static void Changed(Fl_Widget*, void* data) {
    auto* self = static_cast<EditFieldView*>(data);
    std::string text(self->value(), self->size());
    Act(self->control_, [&](Dialog& d, int id) { user_input::TypeText(d, id, text); });
  }
  Control& control_;
};

// {==================================== list box ====================================}

// UTF-8: a byte that continues a character, where a text must not be cut.
bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the longest start of text, cut between characters, that fits in room.
std::size_t FittingStart(std::string_view text, double room, const TextWidth& width) {
  std::size_t low = 0, high = text.size();  // text[0, low) fits
  while (low < high) {
    std::size_t middle = (low + high + 1) / 2;
    while (middle > low + 1 && middle < text.size() && ContinuesCharacter(text[middle])) --middle;
    if (width(text.substr(0, middle)) <= room) low = middle;
    else high = middle - 1;
  }
  while (low > 0 && low < text.size() && ContinuesCharacter(text[low])) --low;
  return low;
}

// The list box's tooltip: a window of its own over the others, without a frame, that lets the
// pointer through. It shows its lines in the list's font on the tooltip colours.
class PathTip final : public Fl_Menu_Window {
 public:
  PathTip() : Fl_Menu_Window(1, 1) {
    end();
    set_override();
    clear_border();
    set_tooltip_window();
  }

  // lines at (x, y) on the screen, each lineHeight high, the text 3 pixels in as a list row's.
  void ShowLines(std::vector<std::string> lines, int x, int y, int lineHeight, Fl_Font font, int size) {
    lines_ = std::move(lines);
    lineHeight_ = lineHeight;
    font_ = font;
    size_ = size;
    fl_font(font, size);
    double widest = 0;
    for (const std::string& line : lines_) widest = std::max(widest, fl_width(line.data(), static_cast<int>(line.size())));
    resize(x, y, TipWidth(widest), lineHeight * static_cast<int>(lines_.size()));
    show();
    LetPointerThrough(*this);
    redraw();
  }

  static int TipWidth(double textWidth) { return static_cast<int>(std::ceil(textWidth)) + 2 * kTextInset; }

  static constexpr int kTextInset = 3;

 protected:
  void draw() override {
    fl_draw_box(FL_BORDER_BOX, 0, 0, w(), h(), Fl_Tooltip::color());
    fl_font(font_, size_);
    fl_color(Fl_Tooltip::textcolor());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      fl_draw(lines_[i].c_str(), kTextInset, static_cast<int>(i) * lineHeight_, w() - 2 * kTextInset, lineHeight_,
              FL_ALIGN_LEFT, nullptr, 0);
    }
  }

 private:
  std::vector<std::string> lines_;
  int lineHeight_ = 1;
  Fl_Font font_ = FL_HELVETICA;
  int size_ = FL_NORMAL_SIZE;
};

// Multiple-selection list box: a click toggles the item under the pointer (LBN_SELCHANGE); the
// second press of a double click only notifies LBN_DBLCLK, as on Windows, so that the item
// the double click is on stays selected for the command it starts. The
// keyboard works as in FLTK's multi browser (arrows move the focus box, Space toggles); what
// it changes is handed to the model the same way; Enter is left to the dialog (its default
// button). A path wider than the list shows its file name, the middle of its directory giving
// way; resting the pointer on it shows the whole path in a tooltip.
class ListBoxView final : public Fl_Browser, public ControlView {
 public:
  ListBoxView(Control& control, int x, int y, int w, int h, int fontSize)
      : Fl_Browser(x, y, w, h), control_(control) {
    type(FL_MULTI_BROWSER);
    box(FL_DOWN_BOX);
    textfont(kDialogFont);
    textsize(fontSize);
    has_scrollbar((control.style & WS_VSCROLL) != 0 ? VERTICAL : 0);
    when(FL_WHEN_CHANGED);
    callback(KeyboardChangedSelection, this);
    Show();
  }
  ~ListBoxView() override { HideTip(); }

  void Show() override {
    ShowItems();
    ShowSelection();
    ShowEnabled(*this, control_);
  }
  Fl_Widget& Widget() override { return *this; }
  bool WantsArrowKeys() const override { return true; }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
      case FL_DRAG:
      case FL_RELEASE:
        HideTip();
        if (OnScrollbar()) return Fl_Browser::handle(event);
        if (event == FL_PUSH) Clicked();
        return 1;
      case FL_ENTER:
      case FL_MOVE:
        Fl_Browser::handle(event);
        PointerAt(ItemUnderPointer());
        return 1;  // so that the pointer's moves keep coming
      case FL_LEAVE:
        // The tip's window, mapped under the pointer, takes it for a moment before it lets
        // the pointer through: that is no leaving.
        if (tip_ && tip_->shown() && PointerOverList()) return 1;
        PointerAt(-1);
        return Fl_Browser::handle(event);
      case FL_KEYBOARD:
        HideTip();
        if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) return 0;  // the dialog's
        return Fl_Browser::handle(event);
      case FL_MOUSEWHEEL:
      case FL_HIDE:
      case FL_DEACTIVATE:
        HideTip();
        return Fl_Browser::handle(event);
      default:
        return Fl_Browser::handle(event);
    }
  }

 protected:
  // The entry as it stands, or with its directory shortened to fit the row.
  void item_draw(void* item, int x, int y, int w, int h) const override {
    const std::size_t index = static_cast<std::size_t>(lineno(item) - 1);
    if (index >= control_.items.size()) return;
    fl_font(textfont(), textsize());
    Fl_Color color = textcolor();
    if (item_selected(item) != 0) color = fl_contrast(color, selection_color());
    if (!active_r()) color = fl_inactive(color);
    fl_color(color);
    const std::string shown = FitPath(control_.items[index], w - 2 * kRowInset, FontWidth);
    fl_draw(shown.c_str(), x + kRowInset, y, w - 2 * kRowInset, h, FL_ALIGN_LEFT, nullptr, 0);
  }

 private:
  static constexpr int kRowInset = 3;      // as FLTK's browser places a row's text
  static constexpr double kTipDelay = 0.5;  // seconds the pointer rests before the tip shows

  static double FontWidth(std::string_view text) { return fl_width(text.data(), static_cast<int>(text.size())); }

  // By the pointer's place on the screen: a crossing event may come in another window's terms.
  bool PointerOverList() const {
    const Fl_Window* dialog = window();
    if (dialog == nullptr) return false;
    const int x = Fl::event_x_root() - dialog->x_root(), y = Fl::event_y_root() - dialog->y_root();
    return x >= this->x() && x < this->x() + w() && y >= this->y() && y < this->y() + h();
  }

  bool OnScrollbar() const { return scrollbar.visible() && Fl::event_inside(&scrollbar); }

  int ItemUnderPointer() {
    if (OnScrollbar() || !Fl::event_inside(this)) return -1;
    void* item = find_item(Fl::event_y());
    return item != nullptr ? lineno(item) - 1 : -1;
  }

  // {----------------------------------- tooltip -----------------------------------}

  // The pointer rests on another item (-1: none): a tip shown goes, and one is due for an
  // item that the list cuts.
  void PointerAt(int index) {
    if (index == pointedItem_) return;
    HideTip();
    pointedItem_ = index;
    if (index >= 0 && IsCut(index)) Fl::add_timeout(kTipDelay, TipDue, this);
  }

  int TextRoom() const {
    int boxX, boxY, boxW, boxH;
    bbox(boxX, boxY, boxW, boxH);
    return boxW - 2 * kRowInset;
  }

  bool IsCut(int index) const {
    if (static_cast<std::size_t>(index) >= control_.items.size()) return false;
    fl_font(textfont(), textsize());
    return FontWidth(control_.items[static_cast<std::size_t>(index)]) > TextRoom();
  }

  static void TipDue(void* data) { static_cast<ListBoxView*>(data)->ShowTip(); }

  // Over the item's own row when the path fits the screen on one line (shifted left as far as
  // needed), else in lines broken at "/" just under the list (above it when the screen ends):
  // either way it covers no other row.
  void ShowTip() {
    const int index = pointedItem_;
    Fl_Window* dialog = window();
    if (index < 0 || index >= size() || dialog == nullptr || !dialog->shown() || !IsCut(index)) return;
    const std::string& path = control_.items[static_cast<std::size_t>(index)];
    void* item = find_line(index + 1);
    int boxX, boxY, boxW, boxH;
    bbox(boxX, boxY, boxW, boxH);
    const int rowHeight = item_height(item);
    const int rowTop = dialog->y_root() + boxY + index * rowHeight - static_cast<int>(position());
    const int left = dialog->x_root() + boxX;
    int screenX, screenY, screenW, screenH;
    Fl::screen_xywh(screenX, screenY, screenW, screenH, left, rowTop);
    fl_font(textfont(), textsize());
    const int oneLine = PathTip::TipWidth(FontWidth(path));
    std::vector<std::string> lines{path};
    int x = left, y = rowTop;
    if (oneLine > screenW) {
      lines = WrapPath(path, screenW - 2 * PathTip::kTextInset, FontWidth);
      const int height = rowHeight * static_cast<int>(lines.size());
      y = dialog->y_root() + this->y() + this->h();
      if (y + height > screenY + screenH) y = dialog->y_root() + this->y() - height;
    }
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, FontWidth(line));
    x = std::max(screenX, std::min(x, screenX + screenW - PathTip::TipWidth(widest)));
    if (!tip_) {
      Fl_Group* building = Fl_Group::current();  // a window made now would be the dialog's child
      Fl_Group::current(nullptr);
      tip_ = std::make_unique<PathTip>();
      Fl_Group::current(building);
    }
    tip_->ShowLines(std::move(lines), x, y, rowHeight, textfont(), textsize());
    shownTip_ = this;
    if (Fl::event_dispatch() != DismissTip) {
      previousDispatch_ = Fl::event_dispatch();
      Fl::event_dispatch(DismissTip);
    }
  }

  // The tip goes (or no longer comes); the pointer must move to another item for the next.
  void HideTip() {
    Fl::remove_timeout(TipDue, this);
    if (tip_ && tip_->shown()) tip_->hide();
    if (shownTip_ != this) return;
    shownTip_ = nullptr;
    if (Fl::event_dispatch() == DismissTip) Fl::event_dispatch(previousDispatch_);
    previousDispatch_ = nullptr;
  }

  // Every event passes here while a tip shows: a click or a key anywhere takes it away. (It
  // hands each on to the dispatch that was in place when the tip came.)
  static int DismissTip(int event, Fl_Window* window) {
    const Fl_Event_Dispatch next = previousDispatch_;  // before HideTip resets it
    if (shownTip_ != nullptr && (event == FL_PUSH || event == FL_KEYBOARD || event == FL_SHORTCUT ||
                                 event == FL_MOUSEWHEEL)) {
      shownTip_->HideTip();
    }
    if (next != nullptr && next != DismissTip) return next(event, window);
    return Fl::handle_(event, window);
  }

  // {------------------------------------ items ------------------------------------}

  void Clicked() {
    if (Fl::visible_focus()) take_focus();
    void* item = find_item(Fl::event_y());
    if (item == nullptr) return;
    const int index = lineno(item) - 1;
    const bool doubleClick = Fl::event_clicks() % 2 == 1;
    Act(control_, [&](Dialog& d, int id) {
      if (doubleClick) user_input::SecondPressOfDoubleClick(d, id, index);
      else user_input::ToggleListItem(d, id, index);
    });
    MoveFocusBox(index);
  }

  // The keyboard goes on from the clicked item (when it is still there: a double click can
  // remove it). select() with the item's own mark moves the focus box and changes nothing.
  void MoveFocusBox(int index) {
    if (index >= size()) return;
    void* item = find_line(index + 1);
    Fl_Browser_::select(item, item_selected(item), 0);
  }

  // Only a leading format character would be taken as formatting: "@." shows the rest as it is.
  // (The rows are drawn from the model's entries; this keeps FLTK's measures of them plain.)
  std::string ItemText(const std::string& text) const {
    if (!text.empty() && text[0] == format_char()) return std::string("@.") + text;
    return text;
  }

  // Appends what was appended; anything else rebuilds the list, keeping the scroll place. A
  // changed list takes its tip away.
  void ShowItems() {
    const std::vector<std::string>& items = control_.items;
    if (items == shown_) return;
    HideTip();
    pointedItem_ = -1;
    const bool appended = items.size() >= shown_.size() && std::equal(shown_.begin(), shown_.end(), items.begin());
    if (!appended) {
      const int top = topline();
      clear();
      shown_.clear();
      for (const std::string& item : items) add(ItemText(item).c_str());
      shown_ = items;
      if (top > 1) topline(top);
      return;
    }
    for (std::size_t i = shown_.size(); i < items.size(); ++i) add(ItemText(items[i]).c_str());
    shown_ = items;
  }

  // Sets the marks without moving the focus box, which select() would do.
  void ShowSelection() {
    for (int line = 1; line <= size(); ++line) {
      const std::size_t i = static_cast<std::size_t>(line - 1);
      const bool wanted = i < control_.selected.size() && control_.selected[i];
      if ((selected(line) != 0) != wanted) {
        item_select(find_line(line), wanted ? 1 : 0);
        redraw();
      }
    }
  }

  // FLTK changed marks from the keyboard: each differing item becomes one toggle.
  static void KeyboardChangedSelection(Fl_Widget*, void* data) {
    auto* self = static_cast<ListBoxView*>(data);
    for (int line = 1; line <= self->size(); ++line) {
      const std::size_t i = static_cast<std::size_t>(line - 1);
      const bool inModel = i < self->control_.selected.size() && self->control_.selected[i];
      if ((self->selected(line) != 0) == inModel) continue;
      Act(self->control_, [&](Dialog& d, int id) { user_input::ToggleListItem(d, id, line - 1); });
    }
    self->ShowSelection();
  }

  Control& control_;
  std::vector<std::string> shown_;
  int pointedItem_ = -1;              // the item under the pointer, -1 for none
  std::unique_ptr<PathTip> tip_;      // made when first shown
  static inline ListBoxView* shownTip_ = nullptr;             // the list whose tip shows
  static inline Fl_Event_Dispatch previousDispatch_ = nullptr;  // what DismissTip hands on to
};

// {=================================== combo box ====================================}

class ComboBoxView;

// The combo box's dropped-down list: a scrolling list in a window of its own above the others,
// which takes the pointer and the keys until an item is picked or the list closes. The arrows,
// Page Up, Page Down, Home and End move the mark; Enter, F4, Alt+Up and Alt+Down pick the
// marked item; Escape, and a click outside, close it without a pick. Typing marks the first
// name that starts with what was typed (letter case ignored; a pause of a second starts
// afresh). A click picks the item where the button goes up; the mark follows the pointer.
class DropDownList final : public Fl_Menu_Window {
  // The list's rows; RowAt gives the index of the row at a height of the window, or -1.
  class Rows final : public Fl_Browser {
   public:
    Rows(int x, int y, int w, int h) : Fl_Browser(x, y, w, h) {}
    int RowAt(int windowY) {
      void* item = find_item(windowY);
      return item != nullptr ? lineno(item) - 1 : -1;
    }
  };

 public:
  DropDownList(int x, int y, int w, int h, const std::vector<std::string>& items, int marked, int fontSize)
      : Fl_Menu_Window(x, y, w, h), items_(items), count_(static_cast<int>(items.size())) {
    rows_ = new Rows(0, 0, w, h);
    end();
    rows_->type(FL_HOLD_BROWSER);
    rows_->box(FL_BORDER_BOX);
    rows_->textfont(FL_HELVETICA);
    rows_->textsize(fontSize);
    rows_->format_char('\0');  // a name is shown as it is
    rows_->has_scrollbar(Fl_Browser_::VERTICAL);
    for (const std::string& item : items) rows_->add(item.c_str());
    set_override();
    clear_border();
    Mark(marked);
  }

  // Shows the list until it closes; the index picked, or -1.
  int Run() {
    show();
    Fl::grab(this);
    while (!closed_ && shown()) Fl::wait();
    Fl::grab(nullptr);
    hide();
    return picked_;
  }

  int handle(int event) override {
    switch (event) {
      case FL_KEYBOARD:
        return Key();
      case FL_PUSH:
        if (!Fl::event_inside(0, 0, w(), h())) {
          Close(-1);
          return 1;
        }
        pressed_ = true;
        if (OnScrollbar()) return Fl_Menu_Window::handle(event);
        MarkUnderPointer();
        return 1;
      case FL_DRAG:
      case FL_MOVE:
        if (!OnScrollbar() || event == FL_MOVE) MarkUnderPointer();
        return event == FL_DRAG && OnScrollbar() ? Fl_Menu_Window::handle(event) : 1;
      case FL_RELEASE:
        if (OnScrollbar()) return Fl_Menu_Window::handle(event);
        if (pressed_ && RowUnderPointer() >= 0) Close(RowUnderPointer());
        pressed_ = false;
        return 1;
      default:
        return Fl_Menu_Window::handle(event);
    }
  }

 private:
  // By the pointer's place on the screen: a crossing event may come in another window's terms.
  bool PointerOverList() const {
    const Fl_Window* dialog = window();
    if (dialog == nullptr) return false;
    const int x = Fl::event_x_root() - dialog->x_root(), y = Fl::event_y_root() - dialog->y_root();
    return x >= this->x() && x < this->x() + w() && y >= this->y() && y < this->y() + h();
  }

  bool OnScrollbar() const {
    return rows_->scrollbar.visible() && Fl::event_inside(&rows_->scrollbar);
  }

  int RowUnderPointer() const {
    if (!Fl::event_inside(rows_) || OnScrollbar()) return -1;
    return rows_->RowAt(Fl::event_y());
  }

  void MarkUnderPointer() {
    const int row = RowUnderPointer();
    if (row >= 0 && row != marked_) Mark(row);
  }

  void Mark(int index) {
    marked_ = index;
    if (index < 0) {
      rows_->deselect();
      return;
    }
    rows_->value(index + 1);
    rows_->display(index + 1);
  }

  int Key() {
    const int key = Fl::event_key();
    const bool alt = Fl::event_state(FL_ALT) != 0;
    const int page = std::max(1, rows_->h() / std::max(1, rows_->textsize() + 3) - 1);
    if (key == FL_Escape) {
      Close(-1);
    } else if (key == FL_Enter || key == FL_KP_Enter || key == FL_F + 4 || (alt && (key == FL_Up || key == FL_Down))) {
      Close(marked_);
    } else if (key == FL_Down) {
      Mark(std::min(marked_ + 1, count_ - 1));
    } else if (key == FL_Up) {
      Mark(std::max(marked_ - 1, 0));
    } else if (key == FL_Page_Down) {
      Mark(std::min(marked_ + page, count_ - 1));
    } else if (key == FL_Page_Up) {
      Mark(std::max(marked_ - page, 0));
    } else if (key == FL_Home) {
      Mark(0);
    } else if (key == FL_End) {
      Mark(count_ - 1);
    } else if (key == FL_Tab) {
      Close(-1);
    } else if (Fl::event_length() > 0 && Fl::event_state(FL_CTRL | FL_ALT | FL_META) == 0 &&
               static_cast<unsigned char>(Fl::event_text()[0]) >= ' ') {
      Typed(std::string(Fl::event_text(), static_cast<std::size_t>(Fl::event_length())));
    }
    return 1;
  }

  void Typed(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTyped_ > kTypingPause) typed_.clear();
    lastTyped_ = now;
    typed_ += text;
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (int i = 0; i < count_; ++i) {
      const std::string& item = items_[static_cast<std::size_t>(i)];
      if (item.size() >= typed_.size() && std::equal(typed_.begin(), typed_.end(), item.begin(),
                                                     [&](char a, char b) { return fold(a) == fold(b); })) {
        Mark(i);
        return;
      }
    }
  }

  void Close(int picked) {
    picked_ = picked;
    closed_ = true;
  }

  static constexpr std::chrono::milliseconds kTypingPause{1000};

  Rows* rows_;  // a child of the window, which deletes it
  std::vector<std::string> items_;
  int count_;
  std::string typed_;  // what was typed since the last pause
  std::chrono::steady_clock::time_point lastTyped_{};
  int marked_ = -1;
  int picked_ = -1;
  bool pressed_ = false;
  bool closed_ = false;
};

// The combo box's edit field. Without CBS_AUTOHSCROLL it takes no text wider than it shows,
// so a typed name never scrolls. Alt+Down, Alt+Up and F4 drop the list down.
class ComboEdit final : public Fl_Input {
 public:
  ComboEdit(ComboBoxView& owner, int x, int y, int w, int h) : Fl_Input(x, y, w, h), owner_(owner) {}
  int handle(int event) override;
  int PositionBefore() const { return positionBefore_; }
  int MarkBefore() const { return markBefore_; }

 private:
  ComboBoxView& owner_;
  int positionBefore_ = 0;
  int markBefore_ = 0;
};

// The button at the right end, with a down arrow; clicking it drops the list down.
class ComboArrow final : public Fl_Button {
 public:
  ComboArrow(int x, int y, int w, int h) : Fl_Button(x, y, w, h) { clear_visible_focus(); }

 protected:
  void draw() override {
    Fl_Button::draw();
    const int cx = x() + w() / 2 + (value() ? 1 : 0);
    const int cy = y() + h() / 2 + (value() ? 1 : 0);
    const int half = w() / 4 > 1 ? w() / 4 : 2;
    fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    fl_polygon(cx - half, cy - half / 2, cx + half, cy - half / 2, cx, cy + half / 2 + 1);
  }
};

// Drop-down combo box: an edit field (typing notifies CBN_EDITCHANGE) and a list of the
// model's items, dropped down under the whole box (a pick notifies CBN_SELCHANGE and
// CBN_SELENDOK).
class ComboBoxView final : public Fl_Group, public ControlView {
 public:
  // dropHeight: the height of the list dropped down under the box.
  ComboBoxView(Control& control, int x, int y, int w, int h, int dropHeight, int fontSize)
      : Fl_Group(x, y, w, h), control_(control), fontSize_(fontSize), dropHeight_(dropHeight) {
    const int arrowWidth = ArrowWidth(h);
    edit_ = new ComboEdit(*this, x, y, w - arrowWidth, h);
    arrow_ = new ComboArrow(x + w - arrowWidth, y, arrowWidth, h);
    end();
    edit_->textfont(kDialogFont);
    edit_->textsize(fontSize);
    edit_->box(FL_DOWN_BOX);
    edit_->when(FL_WHEN_CHANGED);
    edit_->callback(Edited, this);
    arrow_->callback(ArrowPressed, this);
    resizable(nullptr);
    Show();
  }
  void Show() override {
    if (control_.text != std::string(edit_->value(), edit_->size())) {
      edit_->value(control_.text.data(), static_cast<int>(control_.text.size()));
    }
    ShowEnabled(*this, control_);
  }
  Fl_Widget& Widget() override { return *this; }
  Fl_Widget& FocusWidget() override { return *edit_; }
  int DropHeight() const { return dropHeight_; }
  bool WantsArrowKeys() const override { return true; }

  // The list drops down under the box (over it when the screen ends below), as wide as the
  // box, with the item equal to the edit field's text (ignoring ASCII case) marked.
  void DropDown() {
    if (!active_r()) return;
    edit_->take_focus();
    if (control_.items.empty()) return;
    Fl_Window* dialog = window();
    const int left = dialog->x_root() + x();
    int top = dialog->y_root() + y() + h();
    int screenX, screenY, screenW, screenH;
    Fl::screen_xywh(screenX, screenY, screenW, screenH, left, top);
    if (top + dropHeight_ > screenY + screenH) top = dialog->y_root() + y() - dropHeight_;
    int picked = -1;
    {
      DropDownList list(left, top, w(), dropHeight_, control_.items, ItemEqualToText(), fontSize_);
      picked = list.Run();
    }
    edit_->take_focus();
    if (picked < 0) return;
    Act(control_, [&](Dialog& d, int id) { user_input::PickComboItem(d, id, picked); });
  }

 private:
  static int ArrowWidth(int height) {
    const int width = Fl::scrollbar_size() + 1;
    return width < height ? width : height;
  }

  // Text that no longer fits is refused: the field goes back to the model's text.
  bool Fits(const std::string& text) const {
    fl_font(edit_->textfont(), edit_->textsize());
    const int room = edit_->w() - Fl::box_dw(edit_->box()) - 8;
    return fl_width(text.data(), static_cast<int>(text.size())) <= room;
  }

  static void Edited(Fl_Widget*, void* data) {
    auto* self = static_cast<ComboBoxView*>(data);
    ComboEdit& edit = *self->edit_;
    std::string text(edit.value(), edit.size());
    if (!self->Fits(text)) {
      const std::string& kept = self->control_.text;
      edit.value(kept.data(), static_cast<int>(kept.size()));
      edit.position(edit.PositionBefore(), edit.MarkBefore());
      fl_beep();
      return;
    }
    Act(self->control_, [&](Dialog& d, int id) { user_input::TypeText(d, id, text); });
  }

  static void ArrowPressed(Fl_Widget*, void* data) { static_cast<ComboBoxView*>(data)->DropDown(); }

  // The first item equal to the edit field's text ignoring ASCII case, as CB_FINDSTRINGEXACT
  // finds it; -1 for none.
  int ItemEqualToText() const {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string& text = control_.text;
    for (std::size_t i = 0; i < control_.items.size(); ++i) {
      const std::string& item = control_.items[i];
      if (item.size() == text.size() &&
          std::equal(item.begin(), item.end(), text.begin(), [&](char a, char b) { return fold(a) == fold(b); })) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  Control& control_;
  int fontSize_;
  int dropHeight_;
  ComboEdit* edit_ = nullptr;    // children of the group, which deletes them
  ComboArrow* arrow_ = nullptr;
};

int ComboEdit::handle(int event) {
  if (event == FL_KEYBOARD) {
    const int key = Fl::event_key();
    const bool alt = Fl::event_state(FL_ALT) != 0;
    if ((key == FL_F + 4 && !alt) || (alt && (key == FL_Down || key == FL_Up))) {  // Alt+F4 closes
      owner_.DropDown();
      return 1;
    }
    if (key == FL_Down || key == FL_Up) return 1;  // the focus stays in the field
  }
  positionBefore_ = position();
  markBefore_ = mark();
  return Fl_Input::handle(event);
}

// {================================= making a view ==================================}

ControlView* CreateButtonView(Control& control, int x, int y, int w, int h, int fontSize) {
  switch (ButtonType(control)) {
    case BS_AUTOCHECKBOX:
      return new MarkButtonView<Fl_Check_Button>(control, x, y, w, h, fontSize);
    case BS_AUTORADIOBUTTON:
      return new MarkButtonView<Fl_Round_Button>(control, x, y, w, h, fontSize);
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      return new PushButtonView(control, x, y, w, h, fontSize);
    default:
      throw std::invalid_argument("FLTK back end: button style " + std::to_string(control.style) + " is not shown");
  }
}

}  // namespace

std::string FitPath(const std::string& path, double room, const TextWidth& width) {
  if (width(path) <= room) return path;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;  // no directory to shorten
  static constexpr std::string_view kEllipsis = "\u2026";
  const std::string_view directory(path.data(), slash);  // without its last "/"
  const std::string_view tail(path.data() + slash, path.size() - slash);
  // k bytes of the directory kept, half from its start, half from its end.
  auto shortened = [&](std::size_t k) {
    std::size_t front = k - k / 2, back = directory.size() - k / 2;
    while (front > 0 && ContinuesCharacter(directory[front])) --front;
    while (back < directory.size() && ContinuesCharacter(directory[back])) ++back;
    std::string text(directory.substr(0, front));
    text += kEllipsis;
    text += directory.substr(back);
    text += tail;
    return text;
  };
  std::size_t low = 0, high = directory.size() - 1;  // shortened(low) is the best known
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (width(shortened(middle)) <= room) low = middle;
    else high = middle - 1;
  }
  return shortened(low);
}

std::vector<std::string> WrapPath(const std::string& path, double room, const TextWidth& width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash + 1;
    std::string_view piece(path.data() + at, end - at);  // a component with its "/"
    at = end;
    if (width(line + std::string(piece)) <= room) {
      line += piece;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    while (width(piece) > room) {  // wider than a line: broken where it has to be
      std::size_t cut = FittingStart(piece, room, width);
      if (cut == 0) {  // not even one character fits: one a line
        cut = 1;
        while (cut < piece.size() && ContinuesCharacter(piece[cut])) ++cut;
      }
      lines.emplace_back(piece.substr(0, cut));
      piece.remove_prefix(cut);
    }
    line = piece;
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

int PlainLabelType() {
  static const bool registered = [] {
    Fl::set_labeltype(FL_FREE_LABELTYPE, DrawPlainLabel, MeasurePlainLabel);
    return true;
  }();
  (void)registered;
  return FL_FREE_LABELTYPE;
}

ControlView* CreateControlView(Control& control, const DialogUnits& units, int fontSize) {
  const DialogItemTemplate& item = *control.item;
  const int x = units.X(item.x);
  const int y = units.Y(item.y);
  const int w = units.X(item.cx);
  int h = units.Y(item.cy);
  ControlView* view = nullptr;
  switch (control.controlClass) {
    case ControlClass::Button:
      view = CreateButtonView(control, x, y, w, h, fontSize);
      break;
    case ControlClass::Edit:
      view = new EditFieldView(control, x, y, w, h, fontSize);
      break;
    case ControlClass::Static:
      if ((control.style & SS_TYPEMASK) == SS_BLACKRECT) view = new BlackRectView(x, y, w, h);
      else view = new StaticTextView(control, x, y, w, h, fontSize);
      break;
    case ControlClass::ListBox:
      view = new ListBoxView(control, x, y, w, h, fontSize);
      break;
    case ControlClass::ComboBox:
      // The template's height includes the dropped-down list; the box itself is one line.
      view = new ComboBoxView(control, x, y, w, units.Y(12), h - units.Y(12), fontSize);
      break;
  }
  control.view = view;
  return view;
}

ControlView* ViewOf(const Control& control) { return static_cast<ControlView*>(control.view); }

int DroppedListHeight(const Control& control) {
  const auto* combo = dynamic_cast<const ComboBoxView*>(ViewOf(control));
  return combo != nullptr ? combo->DropHeight() : 0;
}

}  // namespace vandrel::fltk
