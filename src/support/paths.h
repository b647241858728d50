// Folders the program works with, and the few file operations that need care.
//
// Folder names returned here end in the platform's separator ("/"), so callers
// append file names directly. On Linux the roots follow the XDG conventions:
//   the system folder       -> $XDG_CONFIG_HOME (default ~/.config)
//   the Start menu programs -> $XDG_DATA_HOME/applications (default ~/.local/share/applications)
//   the desktop             -> the XDG desktop folder (user-dirs.dirs, default ~/Desktop)
// The maker's folders sit below them as "Vorak Enterprises/<name>/". The home
// folder is $HOME when that is absolute, else the one the password database
// gives. Every folder returned is absolute, or empty when there is no home to
// put it in: nothing is ever made relative to the current directory.
#pragma once

#include <string>

namespace tomel {

inline constexpr char kPathSeparator = '/';
inline constexpr const char* kMakerFolderName = "Vorak Enterprises";

// The path with the separator appended when it does not already end in one;
// an empty path gives "/".
std::string AddBackslash(const std::string& path);

// The folder holding the program's settings (the maker folder's base), with separator.
std::string WindowsFolder();

// WindowsFolder + "Vorak Enterprises/" + name + "/", created with all missing
// parents when it does not exist. An empty name gives the maker folder itself.
// Empty (and nothing created) when WindowsFolder is empty.
std::string MakerFolder(const std::string& name);

// Where the reader keeps what it remembers of each book (the reading place,
// bookmarks): $XDG_STATE_HOME/tomel/ (default ~/.local/state/tomel/), with
// separator. Nothing is created; empty when there is no home to put it in.
std::string StateFolder();

// True when the path names an existing folder.
bool FolderExists(const std::string& path);

// Creates the folder and every missing parent, outermost first. An empty path, or
// one that exists, does nothing; failures are ignored.
void CreateFolderPath(const std::string& path);

// The path up to and including its last separator; empty without one.
std::string FolderOf(const std::string& path);
// The part after the last separator; the whole path without one.
std::string NameOf(const std::string& path);

// Value raised to low, then lowered to high (high wins when low > high).
int Clamp(int value, int low, int high);

class TPaths {
 public:
  TPaths() = default;
  TPaths(const TPaths&) = delete;
  TPaths& operator=(const TPaths&) = delete;

  std::string AddBackslash(const std::string& path) const { return tomel::AddBackslash(path); }
  std::string WindowsFolder() const { return tomel::WindowsFolder(); }
  std::string MakerFolder(const std::string& name) const { return tomel::MakerFolder(name); }

  // The Start menu's programs folder and the desktop of the current user, with
  // separator; empty when the folder cannot be resolved.
  std::string ProgramsFolder() const;
  std::string DesktopFolder() const;

  // ProgramsFolder + "Vorak Enterprises/" + name + "/" (no name part when the
  // name is empty), created with its parents when `create` is set and it is
  // missing. Empty (and nothing created) when ProgramsFolder is empty.
  std::string MakerStartMenuFolder(const std::string& name, bool create = true) const;

  // Deletes the file, read-only or not; true when no file is there afterwards.
  // A path naming a folder gives true and deletes nothing.
  bool RemoveFile(const std::string& fileName) const;

  // Copies `source` over `target` as CopyWholeFile does (support/file_write.h),
  // creating the target's folder when missing. False when the source is missing
  // or any step fails; a failed copy never loses the old target.
  bool CopyFileTo(const std::string& source, const std::string& target) const;

  // Drops everything from the last "." on; a name without "." is returned whole.
  std::string StripExtension(const std::string& fileName) const;

  int Max(int a, int b) const { return a > b ? a : b; }
  int Min(int a, int b) const { return a < b ? a : b; }
  int Clamp(int value, int low, int high) const { return tomel::Clamp(value, low, high); }
};

}  // namespace tomel
