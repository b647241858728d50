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
#include <functional>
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
  // Each test gets its own folder from mkdtemp. The cache root lies three levels below it, so
  // later tests can change permissions on each level.
  void SetUp() override {
    char pattern[] = "/tmp/tomel-runtime-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    root_ = folder_ + "/cache/tomel/runtime";
    // The first library is 300005 bytes, large enough that the damage at offset 1000 lands inside
    // it.
    std::string first(300000, 'x');
    first.append("first");
    // The plugin is the only entry marked true, and it is the only file expected to be executable
    // once unpacked.
    files_ = {{TRuntimeKind::Library, "lib/libfirst.so.1", first, false},
              {TRuntimeKind::Library, "lib/libsecond.so.2", "second library", false},
              {TRuntimeKind::Plugin, "plugins/platforms/libqxcb.so", "a plugin", true},
              {TRuntimeKind::Document, "licenses/qt/copyright", "the licence", false}};
    // The book is kRuntimeBookOffset zero bytes followed by a record stream, and AppendRuntime
    // adds the runtime behind them.
    std::string book(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
    book += "the record stream";
    const authoring::TResult written = authoring::AppendRuntime(book, files_, qtVersion_, libcVersion_);
    ASSERT_TRUE(written.Ok()) << written.Line();
    WriteBook(book);
  }
  void TearDown() override {
    // Releases what was read from the book, closes the book, then removes the whole temporary
    // folder together with the cache inside it.
    ReleaseCarriedRuntime(runtime_);
    if (fd_ >= 0) close(fd_);
    fs::remove_all(folder_);
  }

  void WriteBook(const std::string& bytes) {
    std::ofstream(folder_ + "/book", std::ios::binary | std::ios::trunc) << bytes;
    // The old book's runtime and descriptor are dropped and the book is reopened. The tests rely
    // on the next Ready reading the new bytes.
    ReleaseCarriedRuntime(runtime_);
    if (fd_ >= 0) close(fd_);
    fd_ = open((folder_ + "/book").c_str(), O_RDONLY | O_CLOEXEC);
  }

  bool Read(TRuntimeProblem& problem) { return ReadCarriedRuntime(fd_, runtime_, problem); }

  // ReadyRuntime on the book; the folder it names, or "" with the problem's text in `why`.
  std::string Ready(std::string* why = nullptr) {
    TRuntimeProblem problem;
    // The book is read only while runtime_ holds no index, so later calls reuse what was read.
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
      // Runtime folders are named by a 64-character digest. Any name of another length is counted
      // as a leftover.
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
  // The runtime folder lies directly in the cache root.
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
  // Same inode and same change-time nanoseconds: the file was neither replaced nor rewritten.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
}

TEST_F(RuntimeCacheTest, ReplacesADamagedOrIncompleteFolder) {
  const struct {
    const char* what;
    void (*damage)(const std::string& folder);
  } cases[] = {
      {"a byte changed", [](const std::string& f) {
         // Overwrites one byte in place. Name and size stay as they were, so only a check of the
         // content can catch it.
         std::fstream file(f + "/lib/libfirst.so.1", std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(1000);
         file.put('y');
       }},
      {"a file cut short", [](const std::string& f) { fs::resize_file(f + "/lib/libsecond.so.2", 3); }},
      {"a file missing", [](const std::string& f) { fs::remove(f + "/plugins/platforms/libqxcb.so"); }},
      {"a link in a file's place", [](const std::string& f) {
         fs::remove(f + "/lib/libsecond.so.2");
         // Same name, but now a symbolic link to a system file in place of the unpacked library.
         fs::create_symlink("/etc/hostname", f + "/lib/libsecond.so.2");
       }},
      {"no index", [](const std::string& f) { fs::remove(f + "/index"); }},
      {"a file in the folder's place", [](const std::string& f) {
         fs::remove_all(f);
         // The folder's name is now taken by a plain file.
         std::ofstream(f) << "not a folder";
       }},
      {"a link in the folder's place", [](const std::string& f) {
         fs::remove_all(f);
         // The link leads to a real folder beside the runtime folder, so the link still resolves
         // to a directory.
         fs::create_directory(f + ".elsewhere");
         fs::create_directory_symlink(f + ".elsewhere", f);
       }},
      {"a dangling link in the folder's place", [](const std::string& f) {
         fs::remove_all(f);
         // A link whose target does not exist.
         fs::create_symlink("/nonexistent/tomel", f);
       }},
  };
  for (const auto& c : cases) {
    const std::string folder = Ready();
    ASSERT_FALSE(folder.empty()) << c.what;
    c.damage(folder);
    EXPECT_EQ(Ready(), folder) << c.what;
    // symlink_status does not follow links, so this passes only when a link has been replaced by a
    // real directory.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << c.what << ": a folder of its own again";
    // Removes the link case's target. For the other cases nothing is there to remove.
    fs::remove_all(folder + ".elsewhere");
    for (const auto& file : files_) EXPECT_EQ(Contents(folder + "/" + file.path), file.bytes) << c.what;
    EXPECT_TRUE(Leftovers().empty()) << c.what;
  }
}

TEST_F(RuntimeCacheTest, KeepsAFolderWhoseFilesWereOnlyTouched) {
  const std::string folder = Ready();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/lib/libsecond.so.2";
  // Only the modification time moves, an hour back. The bytes are unchanged, so the folder must be
  // kept.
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
  // Stricter than Leftovers(): not even a folder named by a digest may remain after a damaged
  // runtime.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 0);

  // The index itself: its digest no longer holds.
  book = Contents(folder_ + "/book");
  // Three bytes before the trailer. Reading alone must now fail, before any unpacking.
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
  // No runtime is not a failure to report: Read returns false but leaves the text empty, so a
  // caller can tell absence from damage.
  EXPECT_STREQ(problem.text, "");
}

TEST_F(RuntimeCacheTest, ACacheThatCannotBeWrittenIsAClearError) {
  // A plain file where the cache folder would go, so the cache root cannot be created. The message
  // must name that path.
  std::ofstream(folder_ + "/cache") << "a file where the cache folder should be";
  std::string why;
  EXPECT_EQ(Ready(&why), "");
  EXPECT_NE(why.find(folder_ + "/cache"), std::string::npos) << why;
}

TEST_F(RuntimeCacheTest, StartsAtOnceAllGetTheWholeRuntime) {
  TRuntimeProblem problem;
  // Read once in the parent, so each child inherits the runtime already read and only ReadyRuntime
  // runs at once in all four.
  ASSERT_TRUE(Read(problem));
  // The children block reading this pipe. Closing both ends in the parent gives them all
  // end-of-file at the same moment.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child closes its own write end, or its copy would keep the pipe open and read would
      // never return end-of-file.
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 0) _exit(3);  // waits until the gate closes
      char folder[4096];
      TRuntimeProblem childProblem;
      if (!ReadyRuntime(runtime_, root_.c_str(), folder, sizeof folder, childProblem)) _exit(1);
      // Exit codes tell the parent which step failed: 1 for ReadyRuntime, 2 for the folder check,
      // 3 for the gate.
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
  // Starts racing one another must leave no temporary entries in the cache root.
  EXPECT_TRUE(Leftovers().empty());
}

// The stamp a start writes, made by hand for the files as they are now: what
// someone who can write into the folder could put there.
std::string ForgedStamp(const std::string& folder, const std::vector<authoring::TRuntimeInput>& files) {
  // A header line, then one line per file in the order given: inode, size, and modification and
  // change times as seconds.nanoseconds.
  std::string stamp = "tomel-stamp 1\n";
  for (const auto& file : files) {
    struct stat st {};
    stat((folder + "/" + file.path).c_str(), &st);
    char line[200];
    std::snprintf(line, sizeof line, "%llu %llu %llu.%llu %llu.%llu\n", (unsigned long long)st.st_ino,
                  (unsigned long long)st.st_size, (unsigned long long)st.st_mtim.tv_sec,
                  (unsigned long long)st.st_mtim.tv_nsec, (unsigned long long)st.st_ctim.tv_sec,
                  (unsigned long long)st.st_ctim.tv_nsec);
    stamp += line;
  }
  return stamp;
}

// A library patched in the cache, and a stamp rewritten to match it.
void PatchWithForgedStamp(const std::string& folder, const std::vector<authoring::TRuntimeInput>& files) {
  {
    std::fstream library(folder + "/lib/libsecond.so.2", std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the first byte with 'P' and keeps the size, so a check of sizes alone cannot see
    // the change.
    library.put('P');
  }
  // Written after the patch, so the stamp's times and sizes match the patched file.
  std::ofstream(folder + "/stamp", std::ios::trunc) << ForgedStamp(folder, files);
}

// The cache is taken on its stamps only where nobody else can have written
// it; elsewhere the runtime is unpacked again, in place or, when the cache's
// own folders are open to others, into a private folder for one start.
TEST_F(RuntimeCacheTest, ACacheOthersMayWriteIsNotTrusted) {
  const std::string cache = folder_ + "/cache";
  // kTrusted: the patched folder is used as it is. kReplaced: it is unpacked again in place.
  // kElsewhere: a temporary folder under TMPDIR is used and the cache is left alone.
  enum Outcome { kTrusted, kReplaced, kElsewhere };
  const struct {
    const char* what;
    std::function<void(const std::string& folder)> open;  // opens the cache to others
    Outcome outcome;
  } cases[] = {
      {"a private cache", [](const std::string&) {}, kTrusted},
      {"a runtime folder others may write", [](const std::string& f) { chmod(f.c_str(), 0775); }, kReplaced},
      {"a library others may write", [](const std::string& f) { chmod((f + "/lib/libfirst.so.1").c_str(), 0666); },
       kReplaced},
      {"a link among the files",
       [](const std::string& f) { fs::create_symlink("/etc/hostname", f + "/lib/libthird.so.3"); }, kReplaced},
      {"a cache root others may write", [this](const std::string&) { chmod(root_.c_str(), 0777); }, kElsewhere},
      {"a tomel folder others may write",
       [this](const std::string&) { chmod(fs::path(root_).parent_path().c_str(), 0770); }, kElsewhere},
      {"a cache folder others may write", [&cache](const std::string&) { chmod(cache.c_str(), 0777); }, kElsewhere},
      {"a shared, sticky cache folder", [&cache](const std::string&) { chmod(cache.c_str(), 01777); }, kTrusted},
      {"a cache folder of the user's own group", [&cache](const std::string&) { chmod(cache.c_str(), 0770); },
       kTrusted},
  };
  char tmp[] = "/tmp/tomel-private-XXXXXX";
  ASSERT_NE(mkdtemp(tmp), nullptr);
  // The kElsewhere cases expect the private folder to be made directly in this folder.
  setenv("TMPDIR", tmp, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh private cache, because the previous case ends by removing it.
    const std::string folder = Ready();
    ASSERT_FALSE(folder.empty());
    c.open(folder);
    PatchWithForgedStamp(folder, files_);
    TRuntimeProblem problem;
    char ready[4096];
    bool temporary = false;
    ASSERT_TRUE(ReadyRuntime(runtime_, root_.c_str(), ready, sizeof ready, problem, &temporary)) << problem.text;
    for (const auto& file : files_) {
      // Sizes only, because in the trusted case libsecond still holds the patched first byte.
      EXPECT_EQ(Contents(std::string(ready) + "/" + file.path).size(), file.bytes.size()) << file.path;
    }
    const std::string patched = Contents(folder + "/lib/libsecond.so.2");
    if (c.outcome == kTrusted) {
      EXPECT_EQ(ready, folder);
      EXPECT_FALSE(temporary);
      EXPECT_EQ(patched[0], 'P') << "a stamp the user's own: taken as it is";
    } else if (c.outcome == kReplaced) {
      EXPECT_EQ(ready, folder);
      EXPECT_FALSE(temporary);
      EXPECT_EQ(patched, "second library");
    } else {
      EXPECT_TRUE(temporary);
      EXPECT_EQ(fs::path(ready).parent_path(), fs::path(tmp));
      EXPECT_EQ(Contents(std::string(ready) + "/lib/libsecond.so.2"), "second library");
      EXPECT_EQ(patched[0], 'P') << "the cache others may write is left alone";
      // A temporary folder is left for the caller to remove.
      RemoveRuntimeFolder(ready);
      EXPECT_FALSE(fs::exists(ready));
    }
    // Back to a private cache for the next case.
    fs::remove_all(cache);
  }
  unsetenv("TMPDIR");
  fs::remove_all(tmp);
}

// A cache that belongs to another user is never used, however sound its
// stamps. Needs a process that can take another user's id (root with its
// capabilities); skipped elsewhere.
TEST_F(RuntimeCacheTest, ACacheOfAnotherUserIsNotUsed) {
  const std::string folder = Ready();
  ASSERT_FALSE(folder.empty());
  PatchWithForgedStamp(folder, files_);
  // The other user may look in and read everything, as in a shared cache.
  for (fs::path p = folder; p != fs::path(folder_).parent_path(); p = p.parent_path()) {
    ASSERT_EQ(chmod(p.c_str(), 0755), 0) << p;
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Runs as another user and group. If the ids cannot be switched, the child exits 77, which the
    // parent turns into a skip.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(77);
    // The other user needs a TMPDIR it can write to for its private folder.
    setenv("TMPDIR", "/tmp", 1);
    char ready[4096];
    TRuntimeProblem problem;
    bool temporary = false;
    if (!ReadyRuntime(runtime_, root_.c_str(), ready, sizeof ready, problem, &temporary)) _exit(1);
    // Passes only if the child was given a temporary folder, not the cache, holding the unpatched
    // library.
    const bool elsewhere = temporary && std::string(ready) != folder &&
                           Contents(std::string(ready) + "/lib/libsecond.so.2") == "second library";
    RemoveRuntimeFolder(ready);
    _exit(elsewhere ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take another user's id here (needs root's capabilities)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(folder + "/lib/libsecond.so.2")[0], 'P') << "the other user's cache is left as it was";
}

TEST(RuntimeVersions, CompareAsNumbers) {
  // Parts compare as numbers: 36 is above 4, so 2.36 is above 2.4, and a version that is a prefix
  // of a longer one sorts first.
  EXPECT_LT(CompareVersions("2.31", "2.36"), 0);
  EXPECT_GT(CompareVersions("2.36", "2.4"), 0);
  EXPECT_EQ(CompareVersions("2.36", "2.36"), 0);
  EXPECT_LT(CompareVersions("2", "2.1"), 0);
}

}  // namespace
}  // namespace tomel
