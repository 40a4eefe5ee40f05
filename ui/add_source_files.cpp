// Adding source files: the open-file dialog's result turned into list items, the remembered
// source directory and the proposed output file name.
#include "ui/add_source_files.h"

#include <algorithm>

#include "filesets/source_directory.h"
#include "resources/control_ids.h"
#include "ui/dialog_controls.h"
#include "ui/host_path_style.h"
#include "ui/settings_place.h"

namespace vandrel::ui {
namespace {

using dos::PathStyle;

// Open-file dialog settings: "*.c" first; hide read-only, several files, existing files only.
constexpr char kFilters[] = "Source files\0*.c\0All files\0*.*\0";
constexpr DWORD kOpenFlags =
    OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
constexpr std::size_t kDosAddedPathCapacity = 1024;
constexpr std::size_t kDosOutputTextCapacity = 1024;  // the DOS style reads 1023 characters

std::string JoinPath(std::string_view directory, std::string_view name, PathStyle style) {
  std::string path(directory);
  if (!path.empty() && !dos::IsSeparator(path.back(), style)) path += dos::Separator(style);
  path += name;
  return path;
}

// Splits text at each delimiter; empty pieces (the NUL terminators, doubled blanks) name nothing.
std::vector<std::string_view> Pieces(std::string_view text, char delimiter) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && dos::LowerCase(a) == dos::LowerCase(b);
}

// The output name text: in the DOS style cut at 1023 characters as DOS had it, otherwise whole.
std::string OutputNameText(HWND dialog, PathStyle style) {
  if (style == PathStyle::Dos) return ControlText(dialog, IDC_OUTPUT_NAME, kDosOutputTextCapacity);
  return ControlText(dialog, IDC_OUTPUT_NAME);
}

// The DOS style asks the list box (equal ignoring case); POSIX names are compared byte for
// byte, since Main.c and main.c are two files there.
bool SourceListHolds(HWND dialog, const std::string& path, PathStyle style) {
  if (style == PathStyle::Dos) {
    return SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_FINDSTRINGEXACT, 0,
                              reinterpret_cast<LPARAM>(path.c_str())) != LB_ERR;
  }
  return ListHoldsPath(ListItems(dialog, IDC_SOURCE_LIST), path, style);
}

// The stored source directory as the open-file dialog gets it. POSIX: with its separator, so
// that a name typed after it lands inside it (the stored value keeps none). DOS: as stored.
std::string InitialDirectory(const std::string& sourceDirectory, PathStyle style) {
  if (style == PathStyle::Dos || sourceDirectory.empty()) return sourceDirectory;
  return dos::IsSeparator(sourceDirectory.back(), style) ? sourceDirectory : sourceDirectory + dos::Separator(style);
}

// Runs the open-file dialog; false when the user cancelled.
bool PickFiles(HWND dialog, const std::string& sourceDirectory, PathStyle style, std::string& selection) {
  selection.clear();
  const std::string initialDirectory = InitialDirectory(sourceDirectory, style);
  OPENFILENAME request;
  request.hwndOwner = dialog;
  request.lpstrFilter = kFilters;
  request.nFilterIndex = 1;
  request.lpstrFile = &selection;
  request.lpstrInitialDir = initialDirectory.c_str();  // empty: the dialog chooses
  request.Flags = kOpenFlags;
  return GetOpenFileName(&request) != 0;
}

// Appends each picked file that the list does not hold yet; gives the last one's added path,
// also when it was there already, or nothing when no picked file had a full path.
std::optional<std::string> AppendPickedFiles(HWND dialog, const std::string& selection,
                                             PathStyle style) {
  std::optional<std::string> last;
  for (const std::string& picked : PickedPaths(selection, style)) {
    std::optional<std::string> added = AddedPath(picked, style);
    if (!added) continue;
    if (!SourceListHolds(dialog, *added, style)) {
      SendDlgItemMessage(dialog, IDC_SOURCE_LIST, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(added->c_str()));
    }
    last = std::move(added);
  }
  return last;
}

}  // namespace

std::vector<std::string> PickedPaths(std::string_view selection, PathStyle style) {
  const char delimiter = style == PathStyle::Dos ? ' ' : '\0';
  const std::vector<std::string_view> pieces = Pieces(selection, delimiter);
  if (pieces.size() <= 1) return {pieces.begin(), pieces.end()};
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < pieces.size(); ++i) paths.push_back(JoinPath(pieces[0], pieces[i], style));
  return paths;
}

std::optional<std::string> AddedPath(std::string_view picked, PathStyle style,
                                     const dos::WorkingDirectory& cwd) {
  if (style == PathStyle::Dos) {
    std::optional<std::string> full = dos::FullPath(picked, style, cwd, kDosAddedPathCapacity);
    if (full) *full = dos::LowerCase(*full);
    return full;
  }
  return dos::FullPath(picked, style, cwd);
}

bool ListHoldsPath(const std::vector<std::string>& items, std::string_view path, PathStyle style) {
  return std::any_of(items.begin(), items.end(), [&](const std::string& item) {
    return style == PathStyle::Dos ? EqualIgnoringCase(item, path) : item == path;
  });
}

std::string NewSourceDirectory(std::string_view addedPath, PathStyle style) {
  const dos::PathParts parts = dos::SplitPath(addedPath, style);
  std::string directory = parts.drive + parts.directory;
  const std::size_t last = directory.rfind(dos::Separator(style));
  if (last == std::string::npos) return directory;
  // The POSIX root has nothing in front of its separator: "/" itself names it.
  if (style == PathStyle::Posix && last == 0) return directory.substr(0, 1);
  directory.resize(last);
  return directory;
}

std::optional<std::string> ProposedOutputPath(std::string_view outputText,
                                              std::string_view sourceDirectory, PathStyle style) {
  if (outputText.find(dos::Separator(style)) != std::string_view::npos) return std::nullopt;
  const dos::PathParts parts = dos::SplitPath(outputText, style);
  if (style == PathStyle::Dos) {
    return std::string(sourceDirectory) + '\\' + parts.name + parts.extension;
  }
  return JoinPath(sourceDirectory, parts.name + parts.extension, style);
}

void AddSourceFiles(HWND dialog) { AddSourceFiles(dialog, kHostPathStyle); }

void AddSourceFiles(HWND dialog, PathStyle style) {
  const std::string sourceDirectory = filesets::ReadSourceDirectory(SettingsFilePath());
  std::string selection;
  if (!PickFiles(dialog, sourceDirectory, style, selection)) return;
  const std::optional<std::string> lastAdded = AppendPickedFiles(dialog, selection, style);
  if (!lastAdded) return;
  const std::string newDirectory = NewSourceDirectory(*lastAdded, style);
  filesets::WriteSourceDirectory(SettingsFilePath(), newDirectory);
  const std::optional<std::string> proposed =
      ProposedOutputPath(OutputNameText(dialog, style), newDirectory, style);
  if (proposed) SetDlgItemText(dialog, IDC_OUTPUT_NAME, proposed->c_str());
}

}  // namespace vandrel::ui
