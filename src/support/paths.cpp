/*
 * Resolves the program's folders from XDG variables and the home folder, and wraps the few POSIX
 * file steps that need care. HomeFolder and XdgFolder are the shared roots, and both accept only
 * absolute paths. So every folder built here is absolute or empty, and each caller tests for empty
 * before it appends or creates anything. MakerFolder and MakerStartMenuFolder create their folders
 * on demand through CreateFolderPath, which makes parents before children. DesktopFolder reads
 * user-dirs.dirs first and falls back to "Desktop" under the home folder.
 */
#include "support/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "storage/file_read.h"
#include "support/file_write.h"

namespace tomel {
namespace {

// $HOME when it is an absolute path, else the home folder the password
// database gives for this user; empty when neither is absolute.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // getpwuid_r writes the entry's strings into this buffer. If the call fails, finds no user, or
  // gives a relative folder, the result is empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // The variable's value gets a trailing separator, so XDG_CONFIG_HOME=/x gives "/x/". A relative
  // value is ignored in favour of the fallback.
  if (value != nullptr && value[0] == '/') return AddBackslash(value);
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  // A home of "/home/u" with the fallback ".config" gives "/home/u/.config/".
  return AddBackslash(AddBackslash(home) + fallback);
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a quoted path that may begin with $HOME.
std::string DesktopFromUserDirs() {
  // When the file is missing, the stream is in a failed state, so the loop never runs and the
  // result is empty.
  std::ifstream in(XdgFolder("XDG_CONFIG_HOME", ".config") + "user-dirs.dirs");
  std::string line;
  const std::string_view key = "XDG_DESKTOP_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    // Quotes come off only when they stand at both ends: "\"$HOME/Desk\"" becomes $HOME/Desk.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // "$HOME" is replaced by the resolved home folder, so "$HOME/Desk" with home /home/u gives
    // "/home/u/Desk". A value that is still relative is skipped, and the search goes on with the
    // next line.
    if (value.starts_with("$HOME")) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

}  // namespace

std::string AddBackslash(const std::string& path) {
  if (!path.empty() && path.back() == kPathSeparator) return path;
  return path + kPathSeparator;
}

std::string WindowsFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string StateFolder() {
  const std::string base = XdgFolder("XDG_STATE_HOME", ".local/state");
  // base already ends in "/", so "tomel/" is appended directly. An empty base stays empty.
  return base.empty() ? base : base + "tomel/";
}

std::string MakerFolder(const std::string& name) {
  const std::string base = WindowsFolder();
  if (base.empty()) return {};
  std::string folder = base + kMakerFolderName + kPathSeparator;
  if (!name.empty()) folder = AddBackslash(folder + name);
  // A failure to create the folder is not reported; the path is returned either way.
  if (!FolderExists(folder)) CreateFolderPath(folder);
  return folder;
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateFolderPath(const std::string& path) {
  if (path.empty()) return;
  std::string folder = path;
  // The trailing separator is dropped so that FolderOf finds the real parent; "/a/b/" would
  // otherwise give itself. The root "/" becomes empty here and stops the recursion.
  if (folder.back() == kPathSeparator) folder.pop_back();
  if (folder.empty() || FolderExists(folder)) return;  // the root, or already there
  std::string parent = FolderOf(folder);
  // Parents are made before the child, so each mkdir has a parent to work in. For example, "/a/b"
  // with only "/" present recurses on "/a/", then on "/", and creates "/a" and then "/a/b".
  if (!parent.empty() && parent != folder) CreateFolderPath(parent);
  ::mkdir(folder.c_str(), 0777);
}

std::string FolderOf(const std::string& path) {
  const std::size_t at = path.rfind(kPathSeparator);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t at = path.rfind(kPathSeparator);
  return at == std::string::npos ? path : path.substr(at + 1);
}

int Clamp(int value, int low, int high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

std::string TPaths::ProgramsFolder() const {
  const std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? std::string() : data + "applications/";
}

std::string TPaths::DesktopFolder() const {
  const std::string fromUserDirs = DesktopFromUserDirs();
  if (!fromUserDirs.empty()) return AddBackslash(fromUserDirs);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : AddBackslash(home) + "Desktop/";
}

std::string TPaths::MakerStartMenuFolder(const std::string& name, bool create) const {
  const std::string programs = ProgramsFolder();
  if (programs.empty()) return {};
  std::string folder = programs + kMakerFolderName + kPathSeparator;
  if (!name.empty()) folder = AddBackslash(folder + name);
  if (create && !FolderExists(folder)) CreateFolderPath(folder);
  return folder;
}

bool TPaths::RemoveFile(const std::string& fileName) const {
  // A file that is already absent counts as success.
  if (!FileIsPresent(fileName)) return true;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0) ::chmod(fileName.c_str(), (st.st_mode & 07777) | S_IWUSR);
  ::unlink(fileName.c_str());
  // Success is judged only by whether the file is still present, not by what chmod or unlink
  // returned.
  return !FileIsPresent(fileName);
}

bool TPaths::CopyFileTo(const std::string& source, const std::string& target) const {
  if (!FileIsPresent(source) || target.empty()) return false;
  const std::string folder = FolderOf(target);
  // The target's folder is created first: the target "/a/b/c.txt" creates "/a/b/" when it is
  // missing. A target without a separator skips this step.
  if (!folder.empty() && !FolderExists(folder)) CreateFolderPath(folder);
  std::string error;
  return CopyWholeFile(source, target, error);
}

std::string TPaths::StripExtension(const std::string& fileName) const {
  // The last "." anywhere counts, including one in a folder name. So "/a.b/c" gives "/a", and
  // ".profile" gives an empty text.
  const std::size_t at = fileName.rfind('.');
  return at == std::string::npos ? fileName : fileName.substr(0, at);
}

}  // namespace tomel
