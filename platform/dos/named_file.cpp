/*
 * Decides whether two paths lead to one file: by device and inode, read once at construction, when
 * both exist, and by normalised path text when neither does.
 */
#include "platform/dos/named_file.h"

#include <filesystem>
#include <system_error>

namespace vandrel::dos {

// stat follows symbolic links, so a link counts as its target; a dangling link, or any other
// failure of stat, counts as missing.
NamedFile::NamedFile(const std::string& path) : path_(path) { exists_ = stat(path.c_str(), &stat_) == 0; }

bool NamedFile::operator==(const NamedFile& other) const {
  if (exists_ != other.exists_) return false;
  if (exists_) return stat_.st_dev == other.stat_.st_dev && stat_.st_ino == other.stat_.st_ino;
  return NormalisedPath(path_) == NormalisedPath(other.path_);
}

bool NamedFile::IsOpenedFile(const std::string& path, const FileIdentity* opened) const {
  if (exists_) return opened != nullptr && opened->device == stat_.st_dev && opened->inode == stat_.st_ino;
  // A path that was missing at construction has no inode to compare, so it matches only when
  // opened is null too.
  return opened == nullptr && NormalisedPath(path) == NormalisedPath(path_);
}

std::string NamedFile::NormalisedPath(const std::string& path) {
  // Made absolute first: weakly_canonical leaves a relative path relative when no part of it
  // exists, so "x.c" and "./x.c" would differ.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  // Trailing slashes are dropped so that "/a/b/" and "/a/b" compare equal; the size test keeps the
  // root "/".
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool NameSameFile(const std::string& first, const std::string& second) {
  return NamedFile(first) == NamedFile(second);
}

}  // namespace vandrel::dos
