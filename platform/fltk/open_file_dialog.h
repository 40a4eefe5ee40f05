// GetOpenFileName on FLTK's own file chooser (the same on every machine): the request's
// filters, initial directory and flags, and the selection result in the form the callers
// parse (see OPENFILENAME::lpstrFile).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/winapi.h"

namespace vandrel::fltk {

// A Windows pattern list ("*.c", "*.*", "*.c;*.h") as FLTK matches it ("*.c", "*", "{*.c,*.h}"):
// FLTK's "*.*" would want a dot in the name.
std::string ChooserPattern(std::string_view windowsPatterns);

// The filter pairs of lpstrFilter (description NUL pattern NUL ..., ended by an empty text) as
// the chooser's tab-separated list, "Source files (*.c)\tAll files (*)".
std::string ChooserFilter(const char* filters);

// The selection result for the picked files (full paths): one file gives its path; several
// give their directory, a NUL, each name followed by a NUL, and one more NUL. Files in
// different directories (which FLTK's chooser does not give) are named from their common one.
std::string SelectionResult(const std::vector<std::string>& paths);

// The files that are not existing regular files, in order: OFN_FILEMUSTEXIST refuses them.
std::vector<std::string> MissingFiles(const std::vector<std::string>& paths);

// Runs the chooser, modal; TRUE and the selection result in *request.lpstrFile when files were
// picked, FALSE (and the result untouched) when the user cancelled. A pick of files that do
// not exist (with OFN_FILEMUSTEXIST) is shown to complain and the chooser opens again.
BOOL RunOpenFileDialog(OPENFILENAME& request, const std::function<void(const std::string&)>& complain);

}  // namespace vandrel::fltk
