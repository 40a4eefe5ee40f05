// GetOpenFileName on an open-file dialog of our own, built of FLTK widgets and laid out as the
// platform's: a file name field above the file list, the directory and its list of folders,
// the "List files of type" choice, OK and Cancel. The plain parts (what a typed name asks for,
// a folder's listing, the selection result) need no display.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fltk/dialog_units.h"
#include "platform/win/winapi.h"

class Fl_Window;

namespace vandrel::fltk {

// A Windows pattern list ("*.c", "*.*", "*.c;*.h") as FLTK matches it ("*.c", "*", "{*.c,*.h}"):
// FLTK's "*.*" would want a dot in the name.
std::string ChooserPattern(std::string_view windowsPatterns);

// One filter pair of lpstrFilter: the text shown ("Source files (*.c)") and its pattern as
// FLTK matches it.
struct FileFilter {
  std::string label;
  std::string pattern;
};
// The pairs of lpstrFilter (description NUL pattern NUL ..., ended by an empty text), in order.
std::vector<FileFilter> FileFilters(const char* filters);

// What one folder shows: its folders ("..", unless it is the root, then the others, each with
// a "/" after it) and its files that match the pattern. Names beginning with "." are left out,
// as ls does; both lists are sorted ignoring ASCII case (ties in byte order). A folder that
// cannot be read gives only "../" and the system's reason.
struct FolderListing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::string whyNot;  // empty when the folder was read
};
FolderListing ListFolder(const std::string& directory, const std::string& pattern);

// What the text of the file name field asks for when the user presses OK. Names are taken
// relative to the folder the dialog shows (not to the working directory); "~/" is the home
// directory. With multiple selection, a text beginning with `"` is a list of quoted names.
struct NameFieldRequest {
  enum class Kind {
    Nothing,          // an empty field
    ShowFiles,        // a pattern such as "*.h" or "src/*.h": list those files
    ChangeDirectory,  // the name of a folder: go there
    OpenFiles,        // one name, or several: the files picked
  };
  Kind kind = Kind::Nothing;
  std::string directory;            // ShowFiles and ChangeDirectory: the folder to show
  std::string pattern;              // ShowFiles: as FLTK matches it
  std::vector<std::string> files;   // OpenFiles: full paths
};
NameFieldRequest ReadNameField(std::string_view text, const std::string& directory, bool multipleSelection);

// The field's text for the names selected in the file list: one name as it is, several each
// in double quotes, separated by blanks.
std::string NameFieldText(const std::vector<std::string>& names);

// The selection result for the picked files (full paths): one file gives its path; several
// give their directory, a NUL, each name followed by a NUL, and one more NUL. Files in
// different directories are named from their common one.
std::string SelectionResult(const std::vector<std::string>& paths);

// The files that are not existing regular files, in order: OFN_FILEMUSTEXIST refuses them.
std::vector<std::string> MissingFiles(const std::vector<std::string>& paths);

// What the dialog says of a file it refuses: that it is not found, or, when the system tells
// another reason (a folder that may not be read, a loop of links), that reason.
std::string RefusedFileText(const std::string& path);

// Runs the dialog, modal, in the dialog font, centred over its owner (nullptr: the screen); TRUE and the selection result in
// *request.lpstrFile when files were picked, FALSE (and the result untouched) when the user
// cancelled. A pick of files that do not exist (with OFN_FILEMUSTEXIST) is shown to complain
// and the dialog stays open.
BOOL RunOpenFileDialog(OPENFILENAME& request, Fl_Window* owner, const DialogUnits& units, int fontSize,
                       const std::function<void(const std::string&)>& complain);

}  // namespace vandrel::fltk
