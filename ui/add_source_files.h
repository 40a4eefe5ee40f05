// "&Add file": the user picks source files in the open-file dialog; each new one is appended to
// the source list, the directory is remembered and the output file is moved into it. The steps
// are plain functions of texts so that they can be checked without a window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/path.h"
#include "platform/win/winapi.h"

namespace vandrel::ui {

// The selection result (OPENFILENAME::lpstrFile), as the open-file dialog leaves it:
//  - POSIX style: either one path, the picked file (NULs after it are allowed), or the
//    directory, a NUL, then each picked name followed by a NUL, and one more NUL at the end.
//    Blanks are ordinary characters: nothing in a name or a directory is split at a blank.
//  - DOS style: either one path with no blank, or the directory, a blank, and the names
//    separated by single blanks.
// Gives the picked files' paths in the order of the names: a directory that already ends with
// a separator (a root) is joined without doubling it.
std::vector<std::string> PickedPaths(std::string_view selection, dos::PathStyle style);

// The path that goes into the source list: the full path of a picked file, lower-cased in the
// DOS style (POSIX names keep their case). nullopt when no full path can be made.
std::optional<std::string> AddedPath(std::string_view picked, dos::PathStyle style,
                                     const dos::WorkingDirectory& cwd = {});

// The duplicate test: DOS names are equal ignoring ASCII case, POSIX names byte for byte.
bool ListHoldsPath(const std::vector<std::string>& items, std::string_view path,
                   dos::PathStyle style);

// The directory of an added path without its trailing separator; a root keeps what names it
// ("c:" in the DOS style, "/" in the POSIX style).
std::string NewSourceDirectory(std::string_view addedPath, dos::PathStyle style);

// The output file name moved into the source directory, or nullopt when the text holds a
// separator ("\" in the DOS style, "/" in the POSIX style) and stays as it is. The DOS style
// keeps only the split's name (8) and extension (4); the POSIX style keeps the whole name.
std::optional<std::string> ProposedOutputPath(std::string_view outputText,
                                              std::string_view sourceDirectory,
                                              dos::PathStyle style);

// The "&Add file" command on the main dialog, in the host's path style.
void AddSourceFiles(HWND dialog);
// The same command in a given path style (the DOS style serves the tests).
void AddSourceFiles(HWND dialog, dos::PathStyle style);

}  // namespace vandrel::ui
