// The cache the starter unpacks a book's runtime into.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/starter/runtime_cache.h"
#include "authoring/runtime_writer.h"
#include "runtime/carried_runtime.h"
#include "runtime/sha256.h"

namespace tomel {
namespace {

namespace fs = std::filesystem;

// A book file with a small runtime behind it, and a cache folder, in a fresh temporary folder.
class RuntimeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tomel-runtime-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    root_ = folder_ + "/cache/tomel/runtime";
    std::string first(300000, 'x');
    first.append("first");
    files_ = {{TRuntimeKind::Library, "lib/libfirst.so.1", first, false},
              {TRuntimeKind::Library, "lib/libsecond.so.2", "second library", false},
              {TRuntimeKind::Plugin, "plugins/platforms/libqxcb.so", "a plugin", true},
              {TRuntimeKind::Document, "licenses/qt/copyright", "the licence", false}};
    std::string book(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
    book += "the record stream";
    const authoring::TResult written = authoring::AppendRuntime(book, files_, qtVersion_, libcVersion_);
    ASSERT_TRUE(written.Ok()) << written.Line();
    WriteBook(book);
  }
  void TearDown() override {
    ReleaseCarriedRuntime(runtime_);
    if (fd_ >= 0) close(fd_);
    fs::remove_all(folder_);
  }

  void WriteBook(const std::string& bytes) {
    std::ofstream(folder_ + "/book", std::ios::binary | std::ios::trunc) << bytes;
    ReleaseCarriedRuntime(runtime_);
    if (fd_ >= 0) close(fd_);
    fd_ = open((folder_ + "/book").c_str(), O_RDONLY | O_CLOEXEC);
  }

  bool Read(TRuntimeProblem& problem) { return ReadCarriedRuntime(fd_, runtime_, problem); }

  // ReadyRuntime on the book; the folder it names, or "" with the problem's text in `why`.
  std::string Ready(std::string* why = nullptr) {
    TRuntimeProblem problem;
    if (!runtime_.index && !Read(problem)) {
      if (why) *why = problem.text;
      return "";
    }
    char folder[4096];
    if (!ReadyRuntime(runtime_, root_.c_str(), folder, sizeof folder, problem)) {
      if (why) *why = problem.text;
      return "";
    }
    return folder;
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Entries of the cache root other than runtime folders: leftovers.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename();
      if (name.size() != 64) names.push_back(name);
    }
    return names;
  }

  std::string folder_;
  std::string root_;
  std::vector<authoring::TRuntimeInput> files_;
  const std::string qtVersion_ = "6.4.2";
  const std::string libcVersion_ = "2.36";
  int fd_ = -1;
  TCarriedRuntime runtime_;
};

TEST_F(RuntimeCacheTest, UnpacksOnceIntoAFolderNamedByItsDigest) {
  const std::string folder = Ready();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(root_));
  for (const auto& file : files_) EXPECT_EQ(Contents(folder + "/" + file.path), file.bytes) << file.path;
  const auto executable = [&](const char* path) {
    return (fs::status(folder + path).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  EXPECT_TRUE(executable("/plugins/platforms/libqxcb.so"));
  EXPECT_FALSE(executable("/lib/libsecond.so.2"));
  EXPECT_TRUE(Leftovers().empty());

  // A second start unpacks nothing: the files are the same files.
  struct stat before {};
  ASSERT_EQ(stat((folder + "/lib/libfirst.so.1").c_str(), &before), 0);
  EXPECT_EQ(Ready(), folder);
  struct stat after {};
  ASSERT_EQ(stat((folder + "/lib/libfirst.so.1").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
}

TEST_F(RuntimeCacheTest, ReplacesADamagedOrIncompleteFolder) {
  const struct {
    const char* what;
    void (*damage)(const std::string& folder);
  } cases[] = {
      {"a byte changed", [](const std::string& f) {
         std::fstream file(f + "/lib/libfirst.so.1", std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(1000);
         file.put('y');
       }},
      {"a file cut short", [](const std::string& f) { fs::resize_file(f + "/lib/libsecond.so.2", 3); }},
      {"a file missing", [](const std::string& f) { fs::remove(f + "/plugins/platforms/libqxcb.so"); }},
      {"a link in a file's place", [](const std::string& f) {
         fs::remove(f + "/lib/libsecond.so.2");
         fs::create_symlink("/etc/hostname", f + "/lib/libsecond.so.2");
       }},
      {"no index", [](const std::string& f) { fs::remove(f + "/index"); }},
      {"a file in the folder's place", [](const std::string& f) {
         fs::remove_all(f);
         std::ofstream(f) << "not a folder";
       }},
      {"a link in the folder's place", [](const std::string& f) {
         fs::remove_all(f);
         fs::create_directory(f + ".elsewhere");
         fs::create_directory_symlink(f + ".elsewhere", f);
       }},
      {"a dangling link in the folder's place", [](const std::string& f) {
         fs::remove_all(f);
         fs::create_symlink("/nonexistent/tomel", f);
       }},
  };
  for (const auto& c : cases) {
    const std::string folder = Ready();
    ASSERT_FALSE(folder.empty()) << c.what;
    c.damage(folder);
    EXPECT_EQ(Ready(), folder) << c.what;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << c.what << ": a folder of its own again";
    fs::remove_all(folder + ".elsewhere");
    for (const auto& file : files_) EXPECT_EQ(Contents(folder + "/" + file.path), file.bytes) << c.what;
    EXPECT_TRUE(Leftovers().empty()) << c.what;
  }
}

TEST_F(RuntimeCacheTest, KeepsAFolderWhoseFilesWereOnlyTouched) {
  const std::string folder = Ready();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/lib/libsecond.so.2";
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(Ready(), folder);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "verified again by its digest, not unpacked again";
}

TEST_F(RuntimeCacheTest, ABookWhoseRuntimeIsDamagedLeavesNothingBehind) {
  std::string book = Contents(folder_ + "/book");
  book[kRuntimeBookOffset + 17 + 10] ^= 0x20;  // inside the first file's stream
  WriteBook(book);
  std::string why;
  EXPECT_EQ(Ready(&why), "");
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 0);

  // The index itself: its digest no longer holds.
  book = Contents(folder_ + "/book");
  book[book.size() - kRuntimeTrailerSize - 3] ^= 0x01;
  WriteBook(book);
  TRuntimeProblem problem;
  EXPECT_FALSE(Read(problem));
  EXPECT_NE(std::string(problem.text).find("damaged"), std::string::npos) << problem.text;
}

TEST_F(RuntimeCacheTest, ABookWithoutARuntimeSaysNothing) {
  std::string book(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
  book.append("the record stream");
  WriteBook(book);
  TRuntimeProblem problem;
  EXPECT_FALSE(Read(problem));
  EXPECT_STREQ(problem.text, "");
}

TEST_F(RuntimeCacheTest, ACacheThatCannotBeWrittenIsAClearError) {
  std::ofstream(folder_ + "/cache") << "a file where the cache folder should be";
  std::string why;
  EXPECT_EQ(Ready(&why), "");
  EXPECT_NE(why.find(folder_ + "/cache"), std::string::npos) << why;
}

TEST_F(RuntimeCacheTest, StartsAtOnceAllGetTheWholeRuntime) {
  TRuntimeProblem problem;
  ASSERT_TRUE(Read(problem));
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 0) _exit(3);  // waits until the gate closes
      char folder[4096];
      TRuntimeProblem childProblem;
      if (!ReadyRuntime(runtime_, root_.c_str(), folder, sizeof folder, childProblem)) _exit(1);
      _exit(RuntimeFolderReady(runtime_, folder) ? 0 : 2);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const std::string folder = Ready();
  for (const auto& file : files_) EXPECT_EQ(Contents(folder + "/" + file.path), file.bytes);
  EXPECT_TRUE(Leftovers().empty());
}

TEST(RuntimeVersions, CompareAsNumbers) {
  EXPECT_LT(CompareVersions("2.31", "2.36"), 0);
  EXPECT_GT(CompareVersions("2.36", "2.4"), 0);
  EXPECT_EQ(CompareVersions("2.36", "2.36"), 0);
  EXPECT_LT(CompareVersions("2", "2.1"), 0);
}

}  // namespace
}  // namespace tomel
