// The open-file dialog on Fl_File_Chooser, and the plain functions that turn the request into
// the chooser's settings and the picked files into the selection result.
#include "platform/fltk/open_file_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>

#include <filesystem>
#include <sys/stat.h>

namespace vandrel::fltk {
namespace {

namespace fs = std::filesystem;

std::string FullPath(const std::string& path) {
  std::error_code error;
  fs::path full = fs::absolute(path, error);
  if (error) return path;
  return full.lexically_normal().string();
}

// The directory the chooser opens in: the request's when it is one, else the current one.
std::string StartDirectory(const char* initialDir) {
  std::error_code error;
  if (initialDir != nullptr && *initialDir != '\0' && fs::is_directory(initialDir, error)) return initialDir;
  return ".";
}

std::vector<std::string> PickedFiles(Fl_File_Chooser& chooser) {
  std::vector<std::string> paths;
  const int count = chooser.count();
  for (int i = 1; i <= count; ++i) {
    const char* value = chooser.value(i);
    if (value != nullptr) paths.push_back(FullPath(value));
  }
  return paths;
}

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

}  // namespace

std::string ChooserPattern(std::string_view windowsPatterns) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = windowsPatterns.find(';', start);
    std::string pattern(windowsPatterns.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
    if (pattern == "*.*") pattern = "*";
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

std::string ChooserFilter(const char* filters) {
  std::string list;
  if (filters == nullptr) return list;
  for (const char* p = filters; *p != '\0';) {
    const std::string description = p;
    p += description.size() + 1;
    const std::string pattern = p;
    p += pattern.size() + 1;
    if (!list.empty()) list += '\t';
    list += description + " (" + ChooserPattern(pattern) + ")";
    if (pattern.empty()) break;
  }
  return list;
}

std::string SelectionResult(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  if (paths.size() == 1) return paths.front();
  const fs::path directory = CommonDirectory(paths);
  std::string result = directory.string();
  result += '\0';
  for (const std::string& path : paths) {
    result += fs::path(path).lexically_relative(directory).string();
    result += '\0';
  }
  result += '\0';
  return result;
}

std::vector<std::string> MissingFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) missing.push_back(path);
  }
  return missing;
}

BOOL RunOpenFileDialog(OPENFILENAME& request, const std::function<void(const std::string&)>& complain) {
  const int type = (request.Flags & OFN_ALLOWMULTISELECT) != 0 ? Fl_File_Chooser::MULTI : Fl_File_Chooser::SINGLE;
  const std::string filter = ChooserFilter(request.lpstrFilter);
  std::string directory = StartDirectory(request.lpstrInitialDir);
  int filterIndex = request.nFilterIndex >= 1 ? static_cast<int>(request.nFilterIndex) - 1 : 0;
  for (;;) {
    Fl_File_Chooser chooser(directory.c_str(), filter.c_str(), type, "Open");
    chooser.preview(0);
    chooser.filter_value(filterIndex);
    chooser.show();
    while (chooser.shown()) Fl::wait();
    const std::vector<std::string> paths = PickedFiles(chooser);
    if (paths.empty()) return FALSE;
    const std::vector<std::string> missing =
        (request.Flags & OFN_FILEMUSTEXIST) != 0 ? MissingFiles(paths) : std::vector<std::string>{};
    if (missing.empty()) {
      if (request.lpstrFile != nullptr) *request.lpstrFile = SelectionResult(paths);
      return TRUE;
    }
    complain(NotFoundText(missing.front()));
    if (chooser.directory() != nullptr) directory = chooser.directory();
    filterIndex = chooser.filter_value();
  }
}

}  // namespace vandrel::fltk
