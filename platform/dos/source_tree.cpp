// The directory walk of `vandrel-batch -r`: each directory read whole with readdir, its entries
// told apart by d_type (lstat where the file system leaves it open), and the files found sorted
// at the end, so that the list is the same whatever order the file system keeps.
#include "platform/dos/source_tree.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace vandrel::dos {
namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsExcluded(const SourceTreeRules& rules, const std::string& relative, const char* name) {
  for (const std::string& pattern : rules.excludes) {
    if (::fnmatch(pattern.c_str(), relative.c_str(), 0) == 0 || ::fnmatch(pattern.c_str(), name, 0) == 0) {
      return true;
    }
  }
  return false;
}

bool HasSourceSuffix(const SourceTreeRules& rules, std::string_view name) {
  return std::any_of(rules.suffixes.begin(), rules.suffixes.end(),
                     [&](const std::string& suffix) { return EndsWith(name, suffix); });
}

enum class EntryKind { Directory, File, Other };

// What an entry is: a directory only when it is one itself (a link to one is Other), a file when
// it is a regular file or a link to one.
EntryKind KindOf(const std::string& path, unsigned char type) {
  struct stat info {};
  if (type == DT_UNKNOWN) {
    if (::lstat(path.c_str(), &info) != 0) return EntryKind::Other;
    if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    type = S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
  }
  if (type == DT_DIR) return EntryKind::Directory;
  if (type == DT_REG) return EntryKind::File;
  if (type == DT_LNK && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

SourceTree WalkSourceTree(const std::string& root, const SourceTreeRules& rules) {
  SourceTree tree;
  const std::string prefix = root.empty() || root.back() == '/' ? root : root + "/";
  // Relative paths of the directories still to read ("" is root itself).
  std::vector<std::string> pending{""};
  std::vector<std::string> relativeFiles;
  while (!pending.empty()) {
    const std::string relative = std::move(pending.back());
    pending.pop_back();
    const std::string directoryPath = relative.empty() ? root : prefix + relative;
    DIR* directory = ::opendir(directoryPath.c_str());
    if (directory == nullptr) {
      tree.failedDirectory = directoryPath;
      tree.error = errno;
      return tree;
    }
    tree.directories.push_back(directoryPath);
    int readError = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(directory);
      if (entry == nullptr) {
        readError = errno;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string entryRelative = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
      if (IsExcluded(rules, entryRelative, entry->d_name)) continue;
      switch (KindOf(prefix + entryRelative, entry->d_type)) {
        case EntryKind::Directory:
          if (name.front() != '.') pending.push_back(entryRelative);   // hidden directories stay out
          break;
        case EntryKind::File:
          if (HasSourceSuffix(rules, name)) relativeFiles.push_back(entryRelative);
          break;
        case EntryKind::Other:
          break;
      }
    }
    ::closedir(directory);
    if (readError != 0) {
      tree.failedDirectory = directoryPath;
      tree.error = readError;
      return tree;
    }
  }
  std::sort(relativeFiles.begin(), relativeFiles.end());
  tree.files.reserve(relativeFiles.size());
  for (const std::string& file : relativeFiles) tree.files.push_back(prefix + file);
  std::sort(tree.directories.begin() + 1, tree.directories.end());
  return tree;
}

}  // namespace vandrel::dos
