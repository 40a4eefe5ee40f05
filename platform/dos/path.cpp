// Path operations for the DOS style (drive, "\", fixed part widths) and the POSIX style of
// this host (no drive, "/", nothing cut). One set of steps, the style's rules plugged in.
#include "platform/dos/path.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vandrel::dos {
namespace {

// Widths of the DOS path split; a longer part is cut to its first characters.
constexpr std::size_t kDosDriveWidth = 2;
constexpr std::size_t kDosDirectoryWidth = 65;
constexpr std::size_t kDosNameWidth = 8;
constexpr std::size_t kDosExtensionWidth = 4;
// The DOS split looks at no more than this many characters after the leading blanks.
constexpr std::size_t kDosSplitLookedAt = 80;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperCaseLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasDrive(std::string_view path, PathStyle style) {
  return style == PathStyle::Dos && path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
}

std::size_t FindLastSeparator(std::string_view path, PathStyle style) {
  return style == PathStyle::Dos ? path.find_last_of("/\\") : path.rfind('/');
}

std::string_view Cut(std::string_view part, std::size_t width, PathStyle style) {
  if (style == PathStyle::Dos && part.size() > width) part = part.substr(0, width);
  return part;
}

// The components between separators; an empty one stands for two separators in a row.
std::vector<std::string_view> Components(std::string_view path, PathStyle style) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i], style)) {
      components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

// Appends the components of a rooted path to `resolved`, resolving "." and "..". False when a
// ".." climbs above the root. The DOS style keeps the empty component of a doubled separator
// (as a DOS full path does); POSIX merges doubled separators, as the kernel does.
bool AppendResolved(std::vector<std::string>& resolved, std::string_view path, PathStyle style) {
  std::vector<std::string_view> components = Components(path, style);
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    bool leadingOrTrailing = (i == 0 || i + 1 == components.size());
    if (component == "." || (component.empty() && (leadingOrTrailing || style == PathStyle::Posix))) {
      continue;
    }
    if (component == "..") {
      if (resolved.empty()) return false;
      resolved.pop_back();
      continue;
    }
    resolved.emplace_back(component);
  }
  return true;
}

std::string JoinFromRoot(const std::vector<std::string>& components, PathStyle style) {
  std::string joined(1, Separator(style));
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) joined += Separator(style);
    joined += components[i];
  }
  return joined;
}

std::optional<std::string> DosFullPath(std::string_view path, const WorkingDirectory& cwd) {
  char drive = cwd.drive;
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsAsciiLetter(path[0])) return std::nullopt;
    drive = path[0];
    path.remove_prefix(2);
  }
  std::vector<std::string> resolved;
  bool fromRoot = !path.empty() && IsSeparator(path[0], PathStyle::Dos);
  if (!fromRoot && cwd.directoryOf != nullptr &&
      !AppendResolved(resolved, cwd.directoryOf(UpperCaseLetter(drive)), PathStyle::Dos)) {
    return std::nullopt;
  }
  if (!AppendResolved(resolved, path, PathStyle::Dos)) return std::nullopt;
  // A doubled separator kept last ("x\\", "x\\.") would end the path in a separator.
  while (!resolved.empty() && resolved.back().empty()) resolved.pop_back();
  return std::string{drive, ':'} + JoinFromRoot(resolved, PathStyle::Dos);
}

std::optional<std::string> PosixFullPath(std::string_view path, const WorkingDirectory& cwd) {
  std::vector<std::string> resolved;
  bool fromRoot = !path.empty() && path[0] == '/';
  if (!fromRoot) {
    std::string base = cwd.posixDirectory;
    if (base.empty()) {
      std::error_code error;
      base = std::filesystem::current_path(error).string();
      if (error) return std::nullopt;
    }
    if (!AppendResolved(resolved, base, PathStyle::Posix)) return std::nullopt;
  }
  if (!AppendResolved(resolved, path, PathStyle::Posix)) return std::nullopt;
  return JoinFromRoot(resolved, PathStyle::Posix);
}

}  // namespace

char Separator(PathStyle style) { return style == PathStyle::Dos ? '\\' : '/'; }

bool IsSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Dos && c == '\\');
}

PathParts SplitPath(std::string_view path, PathStyle style) {
  const PathPartViews parts = SplitPathViews(path, style);
  return PathParts{std::string(parts.drive), std::string(parts.directory), std::string(parts.name),
                   std::string(parts.extension)};
}

PathPartViews SplitPathViews(std::string_view path, PathStyle style) {
  std::size_t firstNonBlank = path.find_first_not_of(' ');
  path.remove_prefix(firstNonBlank == std::string_view::npos ? path.size() : firstNonBlank);
  if (style == PathStyle::Dos && path.size() > kDosSplitLookedAt) path = path.substr(0, kDosSplitLookedAt);

  PathPartViews parts;
  if (HasDrive(path, style)) {
    parts.drive = Cut(path.substr(0, 2), kDosDriveWidth, style);
    path.remove_prefix(2);
  }
  std::size_t lastSeparator = FindLastSeparator(path, style);
  std::size_t lastStart = (lastSeparator == std::string_view::npos) ? 0 : lastSeparator + 1;
  std::string_view last = path.substr(lastStart);
  if (last == "." || last == "..") {  // a last component of dots names a directory
    lastStart = path.size();
    last = {};
  }
  parts.directory = Cut(path.substr(0, lastStart), kDosDirectoryWidth, style);
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) dot = last.size();
  parts.name = Cut(last.substr(0, dot), kDosNameWidth, style);
  parts.extension = Cut(last.substr(dot), kDosExtensionWidth, style);
  return parts;
}

std::string MergePath(const PathParts& parts, PathStyle style) {
  std::string merged = parts.drive + parts.directory;
  if (!parts.directory.empty() && !IsSeparator(parts.directory.back(), style)) merged += Separator(style);
  merged += parts.name;
  if (!parts.extension.empty() && parts.extension.front() != '.') merged += '.';
  merged += parts.extension;
  return merged;
}

std::optional<std::string> FullPath(std::string_view path, PathStyle style, const WorkingDirectory& cwd,
                                    std::size_t capacity) {
  std::optional<std::string> full =
      (style == PathStyle::Dos) ? DosFullPath(path, cwd) : PosixFullPath(path, cwd);
  if (full && capacity != 0 && full->size() + 1 > capacity) return std::nullopt;
  return full;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text.size(), '\0');
  LowerCaseInto(text, lower.data());
  return lower;
}

char* LowerCaseInto(std::string_view text, char* out) {
  for (char c : text) *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

}  // namespace vandrel::dos
