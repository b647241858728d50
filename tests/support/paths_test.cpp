/*
 * Tests the path helpers: splitting folder names, the XDG base folders and the desktop folder, the
 * maker folders below them, folder creation, and file removal and copying. PathsTest gives each
 * test a fresh folder in the temp folder as HOME, with the XDG variables unset. SetUp saves the
 * old values and TearDown restores them, so every expected path can be built with Path.
 */
#include "support/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "storage/file_read.h"

namespace tomel {
namespace {

namespace fs = std::filesystem;

// A private home with its own XDG folders, restored afterwards.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs and tests apart.
    root_ = fs::temp_directory_path() / ("tomel-paths-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    Save("HOME");
    Save("XDG_CONFIG_HOME");
    Save("XDG_DATA_HOME");
    Save("XDG_STATE_HOME");
    ::setenv("HOME", root_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_STATE_HOME");
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
    // Restores owner permissions first, in case a test stopped while a folder lacked write access,
    // which would stop remove_all.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  void Save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    // nullopt records that the variable was unset, so TearDown unsets it again instead of setting
    // it to empty.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::string contents, error;
    // The error is ignored, so an unreadable file reads as empty.
    ReadWholeFile(path, contents, error);
    return contents;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PathsTest, FolderNames) {
  // A '/' is appended unless one is already there; an empty name becomes the root.
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(AddBackslash("/"), "/");
  EXPECT_EQ(AddBackslash("/usr/share"), "/usr/share/");
  EXPECT_EQ(AddBackslash("/usr/share/"), "/usr/share/");
  // FolderOf keeps the trailing '/', and a bare name has no folder.
  EXPECT_EQ(FolderOf("/a/b/c.exe"), "/a/b/");
  EXPECT_EQ(FolderOf("c.exe"), "");
  EXPECT_EQ(NameOf("/a/b/c.exe"), "c.exe");
  EXPECT_EQ(NameOf("c.exe"), "c.exe");
  EXPECT_EQ(NameOf("/a/b/"), "");
}

TEST_F(PathsTest, XdgRoots) {
  TPaths paths;
  // With only HOME set, the defaults are .config, .local/share and .local/state below it, and the
  // desktop is Desktop.
  EXPECT_EQ(WindowsFolder(), Path(".config") + "/");
  EXPECT_EQ(paths.ProgramsFolder(), Path(".local/share/applications") + "/");
  EXPECT_EQ(paths.DesktopFolder(), Path("Desktop") + "/");
  EXPECT_EQ(StateFolder(), Path(".local/state/tomel") + "/");

  ::setenv("XDG_CONFIG_HOME", Path("cfg").c_str(), 1);
  ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
  EXPECT_EQ(StateFolder(), Path("state/tomel") + "/");
  ::setenv("XDG_STATE_HOME", "relative/state", 1);
  // A relative XDG_STATE_HOME falls back to the default under HOME, while the absolute config and
  // data values set above still apply.
  EXPECT_EQ(StateFolder(), Path(".local/state/tomel") + "/");
  EXPECT_EQ(WindowsFolder(), Path("cfg") + "/");
  EXPECT_EQ(paths.ProgramsFolder(), Path("data/applications") + "/");
  // A relative value is not a valid XDG folder and is ignored.
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(WindowsFolder(), Path(".config") + "/");

  fs::create_directories(Path(".config"));
  // XDG_DESKTOP_DIR in user-dirs.dirs sets the desktop, with $HOME expanded.
  Write(Path(".config/user-dirs.dirs"), "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(paths.DesktopFolder(), Path("Schreibtisch") + "/");
}

// Without HOME (or with a relative one) and without XDG variables the folders
// still lie below the user's home from the password database, never below the
// current directory.
TEST_F(PathsTest, NoHomeVariableMeansTheUsersHomeNeverARelativeFolder) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string home = AddBackslash(user->pw_dir);
  const fs::path startedIn = fs::current_path();
  fs::create_directories(Path("cwd"));
  fs::current_path(Path("cwd"));
  TPaths paths;
  // An unset, an empty and a relative HOME must all fall back to the home from the password
  // database.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    if (value) ::setenv("HOME", value, 1); else ::unsetenv("HOME");
    EXPECT_EQ(WindowsFolder(), home + ".config/");
    EXPECT_EQ(paths.ProgramsFolder(), home + ".local/share/applications/");
    EXPECT_EQ(paths.DesktopFolder().front(), '/');
    EXPECT_EQ(paths.MakerStartMenuFolder("Tomels", false), home + ".local/share/applications/Vorak Enterprises/Tomels/");
  }
  // Nothing was created under the working directory, so a relative HOME was never used.
  EXPECT_TRUE(fs::is_empty(Path("cwd")));
  fs::current_path(startedIn);
}

TEST_F(PathsTest, MakerFoldersAreCreated) {
  TPaths paths;
  const std::string settings = MakerFolder("Settings");
  EXPECT_EQ(settings, Path(".config/Vorak Enterprises/Settings") + "/");
  EXPECT_TRUE(FolderExists(settings));

  // By default the start menu folder is created; false only computes it, and an empty name gives
  // the maker folder itself.
  const std::string tomels = paths.MakerStartMenuFolder("Tomels");
  EXPECT_EQ(tomels, Path(".local/share/applications/Vorak Enterprises/Tomels") + "/");
  EXPECT_TRUE(FolderExists(tomels));

  const std::string notCreated = paths.MakerStartMenuFolder("Accessories", false);
  EXPECT_FALSE(FolderExists(notCreated));
  EXPECT_EQ(paths.MakerStartMenuFolder(""), Path(".local/share/applications/Vorak Enterprises") + "/");
}

TEST_F(PathsTest, CreateFolderPath) {
  const std::string deep = Path("one/two/three/");
  CreateFolderPath(deep);
  EXPECT_TRUE(FolderExists(deep));
  CreateFolderPath(deep);  // exists: nothing happens
  EXPECT_TRUE(FolderExists(deep));
  CreateFolderPath("");
  EXPECT_FALSE(FolderExists(Path("nothing")));
}

TEST_F(PathsTest, RemoveFile) {
  TPaths paths;
  const std::string file = Path("read-only.txt");
  Write(file, "x");
  ::chmod(file.c_str(), 0444);
  // A read-only file is still removed, and a missing file counts as removed.
  EXPECT_TRUE(paths.RemoveFile(file));
  EXPECT_FALSE(FileIsPresent(file));
  EXPECT_TRUE(paths.RemoveFile(Path("missing.txt")));
  fs::create_directories(Path("folder"));
  // A folder is not removed, yet true is returned.
  EXPECT_TRUE(paths.RemoveFile(Path("folder")));
  EXPECT_TRUE(FolderExists(Path("folder")));
}

TEST_F(PathsTest, CopyFileTo) {
  TPaths paths;
  const std::string source = Path("book");
  // The embedded zero byte, in 11 bytes in all, shows the copy is not cut at a NUL.
  Write(source, std::string("exec\0utable", 11));
  ::chmod(source.c_str(), 0755);

  // Into a folder that does not exist yet; the permission bits travel along.
  const std::string target = Path("new/folder/book");
  ASSERT_TRUE(paths.CopyFileTo(source, target));
  EXPECT_EQ(Read(target), std::string("exec\0utable", 11));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Over a read-only target.
  const std::string readOnly = Path("old-book");
  Write(readOnly, "old");
  ::chmod(readOnly.c_str(), 0444);
  // A read-only target is still replaced.
  ASSERT_TRUE(paths.CopyFileTo(source, readOnly));
  EXPECT_EQ(Read(readOnly), std::string("exec\0utable", 11));

  // A missing source creates nothing.
  EXPECT_FALSE(paths.CopyFileTo(Path("missing"), Path("elsewhere/copy")));
  EXPECT_FALSE(FolderExists(Path("elsewhere")));
}

TEST_F(PathsTest, FailedCopyKeepsTheOldTarget) {
  TPaths paths;
  Write(Path("book"), "new");
  fs::create_directories(Path("locked"));
  Write(Path("locked/book"), "old");
  // Read and execute only, so entries in the folder cannot be replaced.
  fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  // Root with its powers writes anyway; the test programs run without them
  // under CTest (tests/CMakeLists.txt).
  if (::access(Path("locked").c_str(), W_OK) == 0) {
    fs::permissions(Path("locked"), fs::perms::owner_all);
    GTEST_SKIP() << "this user ignores folder permissions";
  }
  // The copy fails and the old content is left as it was.
  EXPECT_FALSE(paths.CopyFileTo(Path("book"), Path("locked/book")));
  EXPECT_EQ(Read(Path("locked/book")), "old");
  fs::permissions(Path("locked"), fs::perms::owner_all);
}

TEST_F(PathsTest, IntegerHelpers) {
  TPaths paths;
  EXPECT_EQ(Clamp(5000, 0, 4000), 4000);
  EXPECT_EQ(Clamp(-1, 0, 4000), 0);
  // When the lower bound 10 lies above the upper bound 3, the upper bound wins.
  EXPECT_EQ(Clamp(5, 10, 3), 3);
  EXPECT_EQ(paths.Max(2, 3), 3);
  EXPECT_EQ(paths.Min(2, 3), 2);
  EXPECT_EQ(paths.StripExtension("Book.exe"), "Book");
  EXPECT_EQ(paths.StripExtension("Book"), "Book");
  // StripExtension cuts at the last '.', even one inside a folder name: my.folder/Book gives my,
  // and a.b.c gives a.b.
  EXPECT_EQ(paths.StripExtension("my.folder/Book"), "my");
  EXPECT_EQ(paths.StripExtension("a.b.c"), "a.b");
}

}  // namespace
}  // namespace tomel
