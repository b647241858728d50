// The runtime a portable book carries: its digest, index and trailer as the
// starter reads them from a stranger's file, and its cache.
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
#include "app/starter/runtime_index.h"
#include "app/starter/sha256.h"
#include "runtime_writer.h"
#include "storage/runtime_trailer.h"

namespace tomel {
namespace {

namespace fs = std::filesystem;

std::string Hex(const std::string& bytes) {
  TSha256 sha;
  sha.Add(bytes.data(), bytes.size());
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  char hex[2 * TSha256::kSize + 1];
  DigestHex(digest, hex);
  return hex;
}

TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes, added in pieces that straddle the blocks.
  TSha256 sha;
  const std::string piece(997, 'a');
  std::size_t added = 0;
  for (; added + piece.size() <= 1000000; added += piece.size()) sha.Add(piece.data(), piece.size());
  sha.Add(piece.data(), 1000000 - added);
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  char hex[2 * TSha256::kSize + 1];
  DigestHex(digest, hex);
  EXPECT_STREQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(RuntimeIndex, RefusesWhatLeadsOutsideItsFolderOrItsCaps) {
  const std::string digest(64, 'a');
  const auto line = [&](const std::string& kind, const std::string& numbers, const std::string& path) {
    return "tomel-runtime 1\nqt 6.4.2\nlibc 2.36\nfile " + kind + " " + numbers + " " + digest + " " + path + "\n";
  };
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"a library", line("lib", "0 10 20 644", "lib/libQt6Core.so.6"), true},
      {"a plugin in a sub-folder", line("plugin", "10 10 20 755", "plugins/platforms/libqxcb.so"), true},
      {"an unknown record", "tomel-runtime 1\nlater-field x y\n", true},
      {"no header", "qt 6.4.2\n", false},
      {"another version", "tomel-runtime 2\n", false},
      {"a parent folder", line("lib", "0 10 20 644", "lib/../../.bashrc"), false},
      {"an absolute path", line("lib", "0 10 20 644", "/etc/passwd"), false},
      {"a hidden name", line("lib", "0 10 20 644", "lib/.hidden"), false},
      {"an empty component", line("lib", "0 10 20 644", "lib//libx.so"), false},
      {"the folder itself", line("lib", "0 10 20 644", "lib/"), false},
      {"a plugin under lib/", line("plugin", "0 10 20 644", "lib/libqxcb.so"), false},
      {"a licence outside licenses/", line("doc", "0 10 20 644", "plugins/COPYING"), false},
      {"too deep", line("doc", "0 10 20 644", "licenses/a/b/c/d/e/f"), false},
      {"a space in a name", line("lib", "0 10 20 644", "lib/lib x.so"), false},
      {"data past the runtime", line("lib", "95 10 20 644", "lib/libx.so"), false},
      {"no data at all", line("lib", "0 0 20 644", "lib/libx.so"), false},
      {"a file over its cap", line("lib", "0 10 999999999999 644", "lib/libx.so"), false},
      {"a set-user-id mode", line("lib", "0 10 20 4755", "lib/libx.so"), false},
      {"a number that is none", line("lib", "0 1x 20 644", "lib/libx.so"), false},
      {"a short digest", "tomel-runtime 1\nfile lib 0 10 20 644 abcd lib/libx.so\n", false},
      {"an unknown kind", line("script", "0 10 20 644", "lib/libx.so"), false},
      {"a version with letters", "tomel-runtime 1\nqt 6.4;rm\n", false},
  };
  auto index = std::make_unique<TRuntimeIndex>();
  for (const auto& c : cases) {
    const char* error = nullptr;
    EXPECT_EQ(ParseRuntimeIndex(c.text.data(), c.text.size(), 100, *index, error), c.accepted) << c.what;
  }
  std::string many = "tomel-runtime 1\n";
  for (std::size_t i = 0; i <= kMaxRuntimeFiles; ++i) many += "file doc 0 1 1 644 " + digest + " licenses/x\n";
  const char* error = nullptr;
  EXPECT_FALSE(ParseRuntimeIndex(many.data(), many.size(), 100, *index, error)) << "more files than the cap";
}

TEST(RuntimeTrailer, PointsOnlyInsideTheFileInOrder) {
  const std::uint64_t size = 500000;
  const auto trailer = [](std::uint64_t runtime, std::uint64_t index, std::uint32_t packed, std::uint32_t inflated) {
    TRuntimeTrailer t;
    t.runtimeOffset = runtime;
    t.indexOffset = index;
    t.indexPacked = packed;
    t.indexSize = inflated;
    return t;
  };
  const std::uint64_t end = size - kRuntimeTrailerSize;
  const struct {
    const char* what;
    TRuntimeTrailer trailer;
    bool accepted;
  } cases[] = {
      {"a runtime behind the stream", trailer(420000, end - 100, 100, 400), true},
      {"a runtime where the book begins", trailer(kRuntimeBookOffset, end - 100, 100, 400), false},
      {"an index before the runtime", trailer(420000, 419000, static_cast<std::uint32_t>(end - 419000), 400), false},
      {"an index that stops short of the trailer", trailer(420000, end - 100, 99, 400), false},
      {"an index over its cap", trailer(420000, end - 100, 100, kMaxRuntimeIndexBytes + 1), false},
      {"an empty index", trailer(420000, end, 0, 400), false},
  };
  for (const auto& c : cases) {
    unsigned char bytes[kRuntimeTrailerSize];
    WriteRuntimeTrailer(c.trailer, bytes);
    TRuntimeTrailer read;
    EXPECT_EQ(ParseRuntimeTrailer(bytes, size, read), c.accepted) << c.what;
  }
  unsigned char bytes[kRuntimeTrailerSize];
  WriteRuntimeTrailer(cases[0].trailer, bytes);
  bytes[3] ^= 1;
  TRuntimeTrailer read;
  EXPECT_FALSE(ParseRuntimeTrailer(bytes, size, read)) << "another magic";
}

// A book file with a small runtime behind it, and a cache folder, in a fresh temporary folder.
class RuntimeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tomel-runtime-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    root_ = folder_ + "/cache/tomel/runtime";
    files_ = {{TRuntimeKind::Library, "lib/libfirst.so.1", std::string(300000, 'x') + "first", false},
              {TRuntimeKind::Library, "lib/libsecond.so.2", "second library", false},
              {TRuntimeKind::Plugin, "plugins/platforms/libqxcb.so", "a plugin", true},
              {TRuntimeKind::Document, "licenses/qt/copyright", "the licence", false}};
    std::string book(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
    book += "the record stream";
    tools::AppendRuntime(book, files_, "6.4.2", "2.36");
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
  std::vector<tools::TRuntimeInput> files_;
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
  };
  for (const auto& c : cases) {
    const std::string folder = Ready();
    ASSERT_FALSE(folder.empty()) << c.what;
    c.damage(folder);
    EXPECT_EQ(Ready(), folder) << c.what;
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
  WriteBook(std::string(static_cast<std::size_t>(kRuntimeBookOffset), '\0') + "the record stream");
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
