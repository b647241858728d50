#include "support/file_identity.h"

#include <sys/stat.h>

#include <cstdlib>

#include "support/paths.h"

namespace tomel {
namespace {

bool Identity(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return Identity(a, first) && Identity(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool LiesInFolder(const std::string& path, const std::string& folder) {
  // Walk up from the real form of the path's own folder (no links or dots
  // left, so each textual parent is the true parent) and compare each level.
  const std::string own = FolderOf(path);
  if (own.empty()) return false;
  char* real = ::realpath(own.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string level = AddBackslash(real);
  std::free(real);
  for (;;) {
    if (SameFile(level, folder)) return true;
    if (level == "/") return false;
    level.pop_back();  // the separator, so that FolderOf gives the parent
    level = FolderOf(level);
  }
}

bool FileLiesInFolder(const std::string& path, const std::string& folder) {
  char* real = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string resolved = real;
  std::free(real);
  return LiesInFolder(resolved, folder);
}

}  // namespace tomel
