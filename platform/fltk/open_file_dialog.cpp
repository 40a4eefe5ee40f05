// The open-file dialog on FLTK widgets: the window and its controls, and the plain functions
// behind them (a folder's listing, what the typed name asks for, the selection result).
// FLTK's own Fl_File_Chooser cannot be used: it turns each typed character into a path
// against the working directory, so that a typed name comes out garbled.
#include "platform/fltk/open_file_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/filename.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "platform/fltk/control_views.h"

namespace vandrel::fltk {
namespace {

namespace fs = std::filesystem;

constexpr Fl_Font kDialogFont = FL_HELVETICA;
constexpr const char* kCaption = "Open";

// {============================== paths and listings ==============================}

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case ignored, ties in byte order: "a.c" "B.c" "b.c".
bool ListedBefore(const std::string& a, const std::string& b) {
  // Letters are compared over the shared length only; when they all agree, the shorter name comes
  // first, so "ab" precedes "abc".
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) {
      // Compared as unsigned bytes, so that UTF-8 bytes above 127 sort after the ASCII letters
      // whether or not char is signed.
      return static_cast<unsigned char>(FoldCase(a[i])) < static_cast<unsigned char>(FoldCase(b[i]));
    }
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Only names that differ at most in case get here: 'B' is 66 and 'b' is 98, so "B.c" precedes
  // "b.c". Equal names give false, which std::sort requires.
  return a < b;
}

// The lexically normal absolute form, without a trailing "/" (but for the root itself).
std::string NormalPath(const fs::path& path) {
  // Works on the text alone: ".." removes the part before it without asking the disk, so symbolic
  // links are not followed. "/home/u/src/../" becomes "/home/u/", and the loop then drops the last
  // "/".
  std::string normal = path.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal.empty() ? "/" : normal;
}

// A typed name made a path: "~" and "~/..." from $HOME, a relative name inside the folder shown.
std::string ResolveTyped(std::string_view name, const std::string& directory) {
  std::string text(name);
  const char* home = std::getenv("HOME");
  // substr(1) drops only the "~": with HOME "/home/u", "~/src" becomes "/home/u/src". A name such
  // as "~x" stays an ordinary relative name, and so does "~" itself when HOME is unset or not
  // absolute.
  if (home != nullptr && *home == '/' && (text == "~" || text.rfind("~/", 0) == 0)) text = home + text.substr(1);
  if (!text.empty() && text.front() == '/') return NormalPath(text);
  // An empty text gives the folder itself, since joining it only adds a "/" that NormalPath
  // removes.
  return NormalPath(fs::path(directory) / text);
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A link to a regular file passes; folders, devices and pipes do not, nor does a link whose target
// is gone.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?[") != std::string_view::npos; }

// The names of a text beginning with `"`: each quoted name, or a run up to the next blank.
std::vector<std::string> QuotedNames(std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
    } else if (text[at] == '"') {
      // Without a closing quote the name runs to the end of the text. For `"a b" c` the quote is
      // found at 4, the name is the 3 characters from 1, and reading goes on at 5.
      const std::size_t end = text.find('"', at + 1);
      const std::size_t stop = end == std::string_view::npos ? text.size() : end;
      // An empty pair of quotes gives no name.
      if (stop > at + 1) names.emplace_back(text.substr(at + 1, stop - at - 1));
      // This may be one past the text's size when the closing quote was missing; the loop's test
      // with < still ends there.
      at = stop + 1;
    } else {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      names.emplace_back(text.substr(at, end - at));
      at = end;
    }
  }
  return names;
}

// Takes the first file's folder and climbs while another file's folder can only be reached from it
// through "..". For "/s/a/x.c" and "/s/b/y.c" it starts at "/s/a", sees "../b" and moves up to
// "/s". The list must not be empty, because front() is read unchecked.
fs::path CommonDirectory(const std::vector<std::string>& paths) {
  fs::path common = fs::path(paths.front()).parent_path();
  for (const std::string& path : paths) {
    const fs::path directory = fs::path(path).parent_path();
    while (!common.empty() && directory.lexically_relative(common).string().rfind("..", 0) == 0) {
      common = common.parent_path();
    }
  }
  return common;
}

std::string NotFoundText(const std::string& path) {
  return path + "\nFile not found.\nPlease verify the correct file name was given.";
}

// The directory the dialog opens in: the request's when it is one, else the working one.
std::string StartDirectory(const char* initialDir) {
  if (initialDir != nullptr && *initialDir != '\0' && IsDirectory(initialDir)) {
    return ResolveTyped(initialDir, fs::current_path().string());
  }
  // With an error code a working directory that has been removed throws no exception here; the
  // dialog then opens at the root.
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? std::string("/") : NormalPath(current);
}

// {================================== the window ==================================}

// A static text; with `&` it underlines the next letter.
class LabelBox final : public Fl_Box {
 public:
  // set_flag is protected in FLTK's widgets, hence a subclass. Without the flag an "&" is drawn as
  // itself, which the path label needs because a folder's name may contain one.
  LabelBox(int x, int y, int w, int h, const char* text, bool mnemonic) : Fl_Box(x, y, w, h, text) {
    if (mnemonic) set_flag(SHORTCUT_LABEL);
    else clear_flag(SHORTCUT_LABEL);
  }
};

// A push button; a black frame marks the one that Enter presses: the button that has the
// focus, else the default one (OK).
class DialogButton final : public Fl_Button {
 public:
  DialogButton(int x, int y, int w, int h, const char* label, bool isDefault)
      : Fl_Button(x, y, w, h, label), default_(isDefault) {}

  int handle(int event) override {
    if ((event == FL_FOCUS || event == FL_UNFOCUS) && window() != nullptr) {
      for (int i = 0; i < window()->children(); ++i) {
        if (auto* button = dynamic_cast<DialogButton*>(window()->child(i))) button->redraw();
      }
    }
    return Fl_Button::handle(event);
  }

 protected:
  void draw() override {
    fl_rect(x(), y(), w(), h(), parent() != nullptr ? parent()->color() : color());  // a frame drawn before
    Fl_Button::draw();
    const auto* focused = dynamic_cast<const DialogButton*>(Fl::focus());
    const bool framed = focused != nullptr && focused->window() == window() ? focused == this : default_;
    if (!framed) return;
    fl_color(active_r() ? FL_BLACK : fl_inactive(FL_BLACK));
    fl_rect(x(), y(), w(), h());
  }

 private:
  bool default_;
};

// A list of the dialog: a double click and Enter are handed to the dialog. With multiple
// selection the keys work as in an extended-selection list: the arrows, Page Up/Down, Home
// and End select the item they reach, with Shift the run from the anchor (the item clicked or
// reached last without Shift) to it, with Ctrl they only move the focus box (Space toggles).
// With the focus, a list shows a dotted focus box: on its current item, or round the inside
// of the list when it has none to show it on. A message instead of items (a folder that
// cannot be read) is drawn where the items would be.
class PickList final : public Fl_Browser {
 public:
  PickList(int x, int y, int w, int h, std::function<void()> chosen)
      : Fl_Browser(x, y, w, h), chosen_(std::move(chosen)) {
    format_char('\0');  // a name is shown as it is, "@" and all
  }

  void Message(const std::string& text) {
    message_ = text;
    redraw();
  }

  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      chosen_();
      return 1;
    }
    if (event == FL_KEYBOARD && type() == FL_MULTI_BROWSER && MoveByKey()) return 1;
    if (event == FL_FOCUS && type() == FL_MULTI_BROWSER && selection() == nullptr && size() > 0) {
      void* first = FirstSelected();
      Fl_Browser_::select(first, item_selected(first), 0);  // the focus box, no change of marks
    }
    const bool onItem = event == FL_PUSH && find_item(Fl::event_y()) != nullptr &&
                        !(scrollbar.visible() && Fl::event_inside(&scrollbar));
    const bool second = onItem && Fl::event_clicks() > 0 && Fl::event_button() == FL_LEFT_MOUSE &&
                        Fl::event_state(FL_SHIFT | FL_CTRL) == 0;
    void* pressed = onItem ? find_item(Fl::event_y()) : nullptr;
    const int handled = Fl_Browser::handle(event);
    if (pressed != nullptr && Fl::event_state(FL_SHIFT) == 0) anchor_ = lineno(pressed);
    if (second) {
      Fl::event_clicks(0);  // a third press is a new click
      chosen_();
    }
    return handled;
  }

  std::vector<std::string> SelectedTexts() const {
    std::vector<std::string> texts;
    // Fl_Browser numbers its lines from 1, so size() itself is a valid line.
    for (int line = 1; line <= size(); ++line) {
      if (selected(line) != 0) texts.emplace_back(text(line));
    }
    return texts;
  }

 protected:
  void draw() override {
    Fl_Browser::draw();
    int x, y, w, h;
    bbox(x, y, w, h);
    if (!message_.empty()) {
      fl_font(textfont(), textsize());
      fl_color(active_r() ? textcolor() : fl_inactive(textcolor()));
      fl_draw(message_.c_str(), x + 3, y + 2, w - 6, h - 4, FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP, nullptr, 0);
    }
    const bool boxOnItem = type() == FL_MULTI_BROWSER && selection() != nullptr && size() > 0;
    if (Fl::focus() != this || !Fl::visible_focus() || boxOnItem) return;
    fl_color(fl_contrast(FL_BLACK, color()));
    fl_line_style(FL_DOT);
    fl_rect(x + 1, y + 1, w - 2, h - 2);
    fl_line_style(FL_SOLID);
  }

 private:
  void* FirstSelected() const {
    for (int line = 1; line <= size(); ++line) {
      if (selected(line) != 0) return find_line(line);
    }
    return find_line(1);
  }

  // The line a key moves to, or 0 when it is no moving key.
  int LineForKey(int current) const {
    const int page = std::max(1, h() / std::max(1, textsize() + 2) - 1);
    switch (Fl::event_key()) {
      case FL_Up: return std::max(1, current - 1);
      case FL_Down: return std::min(size(), current + 1);
      case FL_Page_Up: return std::max(1, current - page);
      case FL_Page_Down: return std::min(size(), current + page);
      case FL_Home: return 1;
      case FL_End: return size();
      default: return 0;
    }
  }

  bool MoveByKey() {
    if (size() == 0 || Fl::event_state(FL_ALT | FL_META) != 0) return false;
    const int current = selection() != nullptr ? lineno(selection()) : 0;
    const int line = LineForKey(current == 0 ? 1 : current);
    if (line == 0) return false;
    void* item = find_line(line);
    if (Fl::event_state(FL_CTRL) != 0) {
      Fl_Browser_::select(item, item_selected(item), 0);  // the focus box alone
    } else {
      if (Fl::event_state(FL_SHIFT) == 0 || anchor_ < 1 || anchor_ > size()) anchor_ = line;
      const int first = std::min(anchor_, line), last = std::max(anchor_, line);
      for (int i = 1; i <= size(); ++i) {
        const int wanted = i >= first && i <= last ? 1 : 0;
        if ((selected(i) != 0) != (wanted != 0)) item_select(find_line(i), wanted);
      }
      Fl_Browser_::select(item, 1, 0);  // the focus box on the item reached
      redraw();
      do_callback();
    }
    display(line);
    return true;
  }

  std::function<void()> chosen_;
  std::string message_;
  int anchor_ = 0;  // the line a run selected with Shift starts from; 0 for none
};

class OpenFileWindow final : public Fl_Double_Window {
 public:
  OpenFileWindow(const OPENFILENAME& request, const DialogUnits& units, int fontSize,
                 const std::function<void(const std::string&)>& complain)
      : Fl_Double_Window(units.X(276), units.Y(134), kCaption),
        request_(request),
        complain_(complain),
        multiple_((request.Flags & OFN_ALLOWMULTISELECT) != 0),
        filters_(FileFilters(request.lpstrFilter)),
        directory_(StartDirectory(request.lpstrInitialDir)) {
    // Has to precede the choice of the index: the fallback index 0 below needs at least one
    // filter.
    if (filters_.empty()) filters_.push_back({"All files (*)", "*"});
    // nFilterIndex counts from 1. With three filters, 3 gives index 2, while 0 or 4 falls back to
    // the first.
    const int filterIndex = request.nFilterIndex >= 1 && request.nFilterIndex <= filters_.size()
                                ? static_cast<int>(request.nFilterIndex) - 1
                                : 0;
    pattern_ = filters_[static_cast<std::size_t>(filterIndex)].pattern;
    Build(units, fontSize);
    // Setting the value from code does not run FilterChosen, so the folder and the pattern are
    // shown explicitly below. The choice exists only once Build has run.
    choice_->value(filterIndex);
    ShowFolder();
    ProposePattern();
    set_modal();
    callback(Cancelled, this);
  }

  // Runs until OK with existing files or Cancel; the picked files' full paths, none on Cancel.
  std::vector<std::string> Run(Fl_Window* over) {
    // An owner at x 100 that is 800 wide puts a dialog 400 wide at 100 + 400 / 2 = 300.
    if (over != nullptr) position(over->x() + (over->w() - w()) / 2, over->y() + (over->h() - h()) / 2);
    else position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    show();
    // With the focus here, the first character typed replaces the selected pattern.
    field_->take_focus();
    while (!done_ && shown()) Fl::wait();
    hide();
    return picked_;
  }

  // Alt+letter of a label gives the focus to the control it names. Enter presses the button
  // that has the focus, else OK (the lists take it themselves).
  int handle(int event) override {
    // Tested before the base class sees the event, so an Enter that the focused widget refused is
    // settled here.
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      if (Fl::focus() == cancel_) Cancelled(cancel_, this);
      else PressOk();
      return 1;
    }
    if (event == FL_SHORTCUT) {
      for (const auto& [label, target] : mnemonics_) {
        // The second argument demands Alt; a plain letter that the focused control leaves unused
        // does not move the focus.
        if (Fl_Widget::test_shortcut(label->label(), true)) {
          target->take_focus();
          return 1;
        }
      }
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  Fl_Box* Label(const DialogUnits& u, int x, int y, int w, const char* text, int fontSize, bool mnemonic = true) {
    auto* box = new LabelBox(u.X(x), u.Y(y), u.X(w), u.Y(9), text, mnemonic);
    box->labelfont(kDialogFont);
    box->labelsize(fontSize);
    box->labeltype(static_cast<Fl_Labeltype>(PlainLabelType()));
    box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    return box;
  }

  Fl_Button* Button(Fl_Button* button, int fontSize, Fl_Callback* pressed) {
    button->labelfont(kDialogFont);
    button->labelsize(fontSize);
    // The callbacks are static functions, so the window travels as their data pointer and is cast
    // back there. That cast is right only while `this` is an OpenFileWindow.
    button->callback(pressed, this);
    return button;
  }

  void Build(const DialogUnits& u, int fontSize) {
    Fl_Box* nameLabel = Label(u, 6, 6, 96, "File &name:", fontSize);
    field_ = new Fl_Input(u.X(6), u.Y(16), u.X(96), u.Y(12));
    field_->textfont(kDialogFont);
    field_->textsize(fontSize);
    files_ = new PickList(u.X(6), u.Y(32), u.X(96), u.Y(68), [this] { PressOk(); });
    files_->type(multiple_ ? FL_MULTI_BROWSER : FL_HOLD_BROWSER);
    files_->when(FL_WHEN_CHANGED);
    files_->callback(FilesSelected, this);
    Fl_Box* foldersLabel = Label(u, 110, 6, 100, "&Directories:", fontSize);
    path_ = Label(u, 110, 18, 100, "", fontSize, false);
    folders_ = new PickList(u.X(110), u.Y(32), u.X(100), u.Y(68), [this] { OpenFolder(); });
    folders_->type(FL_HOLD_BROWSER);
    Fl_Box* typeLabel = Label(u, 6, 104, 96, "List files of &type:", fontSize);
    choice_ = new Fl_Choice(u.X(6), u.Y(114), u.X(96), u.Y(12));
    choice_->textfont(kDialogFont);
    choice_->textsize(fontSize);
    for (const FileFilter& filter : filters_) {
      // The menu would take "/" for a submenu and "&" "_" "\" for marks.
      std::string text;
      for (char c : filter.label) {
        if (c == '/' || c == '&' || c == '_' || c == '\\') text += '\\';
        text += c;
      }
      choice_->add(text.c_str());
    }
    choice_->callback(FilterChosen, this);
    Button(new DialogButton(u.X(218), u.Y(6), u.X(50), u.Y(14), "OK", true), fontSize, OkPressed);
    cancel_ = Button(new DialogButton(u.X(218), u.Y(24), u.X(50), u.Y(14), "Cancel", false), fontSize, Cancelled);
    for (PickList* list : {files_, folders_}) {
      list->textfont(kDialogFont);
      list->textsize(fontSize);
    }
    end();
    mnemonics_ = {{nameLabel, field_}, {foldersLabel, folders_}, {typeLabel, choice_}};
  }

  // The folder's path above its list; the end of a long one, which tells most.
  void ShowPath() {
    // fl_width measures in the font set last, so the label's own font must be set before the loop.
    fl_font(kDialogFont, path_->labelsize());
    std::string shown = directory_;
    const int room = path_->w() - 6;  // the label keeps 3 pixels each side
    while (shown.size() > 1 && fl_width(shown.c_str()) > room) shown.erase(0, 1);
    // The dots take the place of the first three bytes that are left: "me/u/project" is shown as
    // "...u/project". A path that fits stays whole.
    if (shown != directory_ && shown.size() > 3) shown.replace(0, 3, "...");
    // The label needs its own copy, because `shown` ends with this method.
    path_->copy_label(shown.c_str());
    path_->redraw_label();
  }

  void ShowFolder() {
    const FolderListing listing = ListFolder(directory_, pattern_);
    folders_->clear();
    for (const std::string& name : listing.folders) folders_->add(name.c_str());
    files_->clear();
    for (const std::string& name : listing.files) files_->add(name.c_str());
    files_->Message(listing.whyNot.empty() ? std::string() : "This directory cannot be read: " + listing.whyNot);
    ShowPath();
    redraw();
  }

  // The field shows the pattern in force, selected, so that typing replaces it.
  void ProposePattern() {
    field_->value(pattern_.c_str());
    // The cursor goes to the end and the mark to 0, which selects the whole text.
    field_->position(field_->size(), 0);
  }

  void SelectFieldText() { field_->position(field_->size(), 0); }

  void PressOk() {
    std::vector<std::string> selected = files_->SelectedTexts();
    const std::string text = field_->value();
    // The list's selection counts only while the field still holds the text made from it; any edit
    // makes the typed text decide. These names skip ReadNameField, so a listed file called
    // "a[1].c" is opened and not read as a pattern.
    if (!selected.empty() && text == NameFieldText(selected)) {
      Finish(InFolder(selected));
      return;
    }
    const NameFieldRequest asked = ReadNameField(text, directory_, multiple_);
    switch (asked.kind) {
      case NameFieldRequest::Kind::Nothing:
        fl_beep();
        break;
      case NameFieldRequest::Kind::ShowFiles:
        directory_ = asked.directory;
        pattern_ = asked.pattern;
        ShowFolder();
        ProposePattern();
        break;
      // pattern_ stays in force: a folder typed while "*.h" is shown lists that folder's "*.h"
      // files.
      case NameFieldRequest::Kind::ChangeDirectory:
        directory_ = asked.directory;
        ShowFolder();
        ProposePattern();
        break;
      case NameFieldRequest::Kind::OpenFiles:
        Finish(asked.files);
        break;
    }
  }

  std::vector<std::string> InFolder(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(NormalPath(fs::path(directory_) / name));
    return paths;
  }

  void Finish(const std::vector<std::string>& paths) {
    const std::vector<std::string> missing =
        (request_.Flags & OFN_FILEMUSTEXIST) != 0 ? MissingFiles(paths) : std::vector<std::string>{};
    if (!missing.empty()) {
      complain_(RefusedFileText(missing.front()));
      field_->take_focus();
      SelectFieldText();
      return;
    }
    picked_ = paths;
    done_ = true;
  }

  void OpenFolder() {
    const int line = folders_->value();
    // Lines start at 1 and 0 means none is selected; Enter in the folder list then acts as OK.
    if (line <= 0) {
      PressOk();
      return;
    }
    // The entries carry their "/", and ".." needs no special case: "/home/u" with "../" gives
    // "/home/u/../", which NormalPath turns into "/home". The text is read before ShowFolder
    // clears the list.
    directory_ = NormalPath(fs::path(directory_) / folders_->text(line));
    ShowFolder();
    ProposePattern();
  }

  static void FilesSelected(Fl_Widget*, void* data) {
    auto* self = static_cast<OpenFileWindow*>(data);
    const std::vector<std::string> selected = self->files_->SelectedTexts();
    // Losing the selection leaves the field as it is.
    if (selected.empty()) return;
    self->field_->value(NameFieldText(selected).c_str());
  }

  static void FilterChosen(Fl_Widget*, void* data) {
    auto* self = static_cast<OpenFileWindow*>(data);
    const int index = self->choice_->value();
    if (index < 0 || static_cast<std::size_t>(index) >= self->filters_.size()) return;
    // Replaces a pattern the user typed earlier as well; the folder stays.
    self->pattern_ = self->filters_[static_cast<std::size_t>(index)].pattern;
    self->ShowFolder();
    self->ProposePattern();
  }

  static void OkPressed(Fl_Widget*, void* data) { static_cast<OpenFileWindow*>(data)->PressOk(); }

  // Cancel, Escape and the close box.
  static void Cancelled(Fl_Widget*, void* data) {
    auto* self = static_cast<OpenFileWindow*>(data);
    self->picked_.clear();
    self->done_ = true;
  }

  // Held by reference, so the request must outlive the window. RunOpenFileDialog destroys the
  // window before it returns.
  const OPENFILENAME& request_;
  std::function<void(const std::string&)> complain_;
  bool multiple_;
  std::vector<FileFilter> filters_;
  std::string directory_;  // the folder shown, absolute, normal
  std::string pattern_;    // the files shown, as FLTK matches them
  Fl_Input* field_ = nullptr;  // the widgets are children of the window, which deletes them
  PickList* files_ = nullptr;
  PickList* folders_ = nullptr;
  Fl_Box* path_ = nullptr;
  Fl_Choice* choice_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  std::vector<std::pair<Fl_Box*, Fl_Widget*>> mnemonics_;
  std::vector<std::string> picked_;
  bool done_ = false;
};

}  // namespace

std::string ChooserPattern(std::string_view windowsPatterns) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = windowsPatterns.find(';', start);
    std::string pattern(windowsPatterns.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
    // Only the exact "*.*" is widened; "a*.*" still asks for a dot.
    if (pattern == "*.*") pattern = "*";
    // Doubled or trailing semicolons leave empty pieces, which are dropped: "*.c;;*.h;" gives
    // "{*.c,*.h}".
    if (!pattern.empty()) patterns.push_back(pattern);
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  if (patterns.empty()) return "*";
  if (patterns.size() == 1) return patterns.front();
  std::string joined = "{";
  for (std::size_t i = 0; i < patterns.size(); ++i) joined += (i == 0 ? "" : ",") + patterns[i];
  return joined + "}";
}

std::vector<FileFilter> FileFilters(const char* filters) {
  std::vector<FileFilter> list;
  if (filters == nullptr) return list;
  for (const char* p = filters; *p != '\0';) {
    const std::string description = p;
    // The 1 steps over the NUL that ended the text, here and after the pattern.
    p += description.size() + 1;
    const std::string pattern = p;
    p += pattern.size() + 1;
    list.push_back({description + " (" + ChooserPattern(pattern) + ")", ChooserPattern(pattern)});
    // An empty pattern is the list's closing NUL, met where a pattern was due; reading on would
    // leave the buffer. The pair is kept and matches everything: "All" gets the label "All (*)".
    if (pattern.empty()) break;
  }
  return list;
}

FolderListing ListFolder(const std::string& directory, const std::string& pattern) {
  FolderListing listing;
  std::error_code error;
  fs::directory_iterator entry(directory, error);
  for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    const std::string path = entry->path().string();
    if (IsDirectory(path)) {
      listing.folders.push_back(name + "/");
    } else if (IsRegularFile(path) && fl_filename_match(name.c_str(), pattern.c_str()) != 0) {
      listing.files.push_back(name);
    }
  }
  if (error) {  // nothing half read is shown
    listing = {};
    listing.whyNot = std::strerror(error.value());
  }
  std::sort(listing.folders.begin(), listing.folders.end(), ListedBefore);
  std::sort(listing.files.begin(), listing.files.end(), ListedBefore);
  if (NormalPath(directory) != "/") listing.folders.insert(listing.folders.begin(), "../");
  return listing;
}

NameFieldRequest ReadNameField(std::string_view text, const std::string& directory, bool multipleSelection) {
  NameFieldRequest request;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return request;
  // Without multiple selection a quote is an ordinary character of the name.
  if (multipleSelection && text[first] == '"') {
    request.kind = NameFieldRequest::Kind::OpenFiles;
    // Quoted names are taken literally: wildcards and folders among them are not looked for.
    for (const std::string& name : QuotedNames(text.substr(first))) request.files.push_back(ResolveTyped(name, directory));
    // A lone quote or an empty pair holds no name and counts as an empty field.
    if (request.files.empty()) request.kind = NameFieldRequest::Kind::Nothing;
    return request;
  }
  const std::string path = ResolveTyped(text, directory);
  const fs::path asPath(path);
  const std::string last = asPath.filename().string();
  // Only the last part can be a pattern; a "*" in a folder's part is taken literally. This test
  // comes before the folder test, so a name with a wildcard is not looked up as a folder.
  if (HasWildcard(last)) {
    request.kind = NameFieldRequest::Kind::ShowFiles;
    request.directory = NormalPath(asPath.parent_path());
    request.pattern = ChooserPattern(last);
    if (IsDirectory(request.directory)) return request;
    request = {};  // a pattern in a folder that does not exist names no file
    request.kind = NameFieldRequest::Kind::OpenFiles;
    request.files.push_back(path);
    return request;
  }
  if (IsDirectory(path)) {
    request.kind = NameFieldRequest::Kind::ChangeDirectory;
    request.directory = path;
    return request;
  }
  // Whether the file exists is not asked here; Finish decides that by the request's flags.
  request.kind = NameFieldRequest::Kind::OpenFiles;
  request.files.push_back(path);
  return request;
}

std::string NameFieldText(const std::vector<std::string>& names) {
  // A single name needs no quotes even with blanks in it, since ReadNameField takes an unquoted
  // text as one path.
  if (names.size() == 1) return names.front();
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : " \"") + name + "\"";
  return text;
}

std::string SelectionResult(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  if (paths.size() == 1) return paths.front();
  const fs::path directory = CommonDirectory(paths);
  std::string result = directory.string();
  // The result holds NULs inside, so its length has to come from size(). "/s/a.c" and "/s/b.c"
  // give "/s", "a.c" and "b.c", each with a NUL, and a last NUL: 12 bytes.
  result += '\0';
  for (const std::string& path : paths) {
    // A file below the common directory keeps its subfolder: "/s/a/x.c" under "/s" is named
    // "a/x.c".
    result += fs::path(path).lexically_relative(directory).string();
    result += '\0';
  }
  result += '\0';
  return result;
}

std::vector<std::string> MissingFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    // A folder counts as missing too, since only regular files pass.
    if (!IsRegularFile(path)) missing.push_back(path);
  }
  return missing;
}

std::string RefusedFileText(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 || errno == ENOENT || errno == ENOTDIR) return NotFoundText(path);
  return path + "\n" + std::strerror(errno) + ".";
}

BOOL RunOpenFileDialog(OPENFILENAME& request, Fl_Window* owner, const DialogUnits& units, int fontSize,
                       const std::function<void(const std::string&)>& complain) {
  auto window = std::make_unique<OpenFileWindow>(request, units, fontSize, complain);
  const std::vector<std::string> paths = window->Run(owner);
  // The window is destroyed before the flush, so that its removal reaches the screen now and not
  // when FLTK next handles events. The paths are a copy and outlast it.
  window.reset();
  Fl::flush();
  if (paths.empty()) return FALSE;
  if (request.lpstrFile != nullptr) *request.lpstrFile = SelectionResult(paths);
  return TRUE;
}

}  // namespace vandrel::fltk
