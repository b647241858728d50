/*
 * Tests WriteWholeFile, TFileWriter and CopyWholeFile from outside. The cases cover each kind of
 * thing found at the target's name, writing through a pipe that has a reader, the longest file
 * names, an abandoned writer, writing inside a folder held open, and copying a set-user-ID file.
 * The fixture gives each test its own scratch folder named by pid and test name. Written files are
 * read back with ReadWholeFile. Several tests scan the folder for names ending in .tmp to check
 * that no temporary file was left behind.
 */
#include "support/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "storage/file_read.h"

namespace tomel {
namespace {

namespace fs = std::filesystem;

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tomel-write-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Owner rights are added back first, because a folder left without write permission, as
    // AbandonedWriteKeepsTheOldTarget makes one, could not be emptied by remove_all.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::string contents, error;
    // The error text is dropped; callers compare only the contents.
    ReadWholeFile(path, contents, error);
    return contents;
  }
  // Names in the folder that look like a writer's leftovers.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // A .tmp suffix is what marks a name as a leftover.
      if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  }
  // A character device that discards what it is given (the null device),
  // made in the test's folder; false where the test may not make devices.
  bool MakeNullDevice(const std::string& path) const {
    // Any mknod failure just gives false rather than failing the test.
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  }

  fs::path dir_;
};

// What stands at the target's name, and what becomes of it.
TEST_F(FileWriteTest, TargetsAndOutcomes) {
  // kWritten means replaced by a regular file, kThrough means written into what stands there, and
  // kRefused means an error with the thing left as it was.
  enum Outcome { kWritten, kThrough, kRefused };
  // One probe decides up front whether the device cases can run at all.
  const bool devices = MakeNullDevice(Path("probe"));
  const struct Case {
    const char* what;
    std::function<void(const std::string& target)> make;
    Outcome outcome;
    const char* error;      // part of the refusal
    bool needsDevice;
  } cases[] = {
      {"nothing", [](const std::string&) {}, kWritten, "", false},
      {"a regular file", [](const std::string& t) { Put(t, "old contents"); }, kWritten, "", false},
      {"a read-only file", [](const std::string& t) { Put(t, "old"); ::chmod(t.c_str(), 0444); }, kWritten, "", false},
      {"a link to a regular file", [this](const std::string& t) { Put(Path("real"), "old"); fs::create_symlink("real", t); },
       kWritten, "", false},
      {"a link to a link to a file",
       [this](const std::string& t) {
         Put(Path("real"), "old");
         fs::create_symlink("real", Path("middle"));
         fs::create_symlink("middle", t);
       },
       kWritten, "", false},
      {"a link to nothing", [](const std::string& t) { fs::create_symlink("absent", t); }, kRefused, "leads nowhere", false},
      {"a folder", [](const std::string& t) { fs::create_directory(t); }, kRefused, "is a folder", false},
      {"a pipe nobody reads", [](const std::string& t) { ::mkfifo(t.c_str(), 0600); }, kRefused, "nobody reads", false},
      {"a socket",
       [](const std::string& t) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Copying at most size minus one bytes leaves the zeroed last byte as the terminator.
         // bind creates the socket file, and closing the socket leaves that file standing at the
         // target.
         std::strncpy(address.sun_path, t.c_str(), sizeof address.sun_path - 1);
         ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         ::close(fd);
       },
       kRefused, "not a regular file", false},
      {"a character device", [this](const std::string& t) { MakeNullDevice(t); }, kThrough, "", true},
      {"a link to a character device (like /dev/stdout)",
       [this](const std::string& t) {
         MakeNullDevice(Path("device"));
         fs::create_symlink(Path("device"), t);
       },
       kThrough, "", true},
  };
  // The umask can only be read by setting it, so it is set to 0 and straight back. The expected
  // mode is 0754 with the mask's bits cleared, so a mask of 077 gives 0700.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsDevice && !devices) continue;  // no right to make devices here
    // Every case starts from an empty folder so nothing made by an earlier case remains.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string target = Path("target");
    c.make(target);
    // lstat does not follow a link, so before records the link or other thing itself. In the
    // nothing case lstat fails and st_ino stays 0.
    struct stat before {};
    ::lstat(target.c_str(), &before);
    std::string error;
    // The mode 0754 differs from any plain default, so the new file's bits show whether the
    // requested mode was used.
    const bool ok = WriteWholeFile(target, "new contents", 0754, error);
    EXPECT_EQ(ok, c.outcome != kRefused) << error;
    if (c.outcome == kRefused) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    struct stat after {};
    const bool present = ::lstat(target.c_str(), &after) == 0;
    if (c.outcome == kWritten) {
      EXPECT_EQ(Read(target), "new contents");
      // A link stays a link; the file it leads to is the one replaced.
      EXPECT_EQ(S_ISLNK(after.st_mode), S_ISLNK(before.st_mode));
      struct stat file {};
      ASSERT_EQ(::stat(target.c_str(), &file), 0);
      EXPECT_TRUE(S_ISREG(file.st_mode));
      // Only the permission bits are compared, after the umask has been applied.
      EXPECT_EQ(file.st_mode & 0777, 0754u & ~mask);
    } else {
      // Never replaced: the same kind of thing, the same inode.
      ASSERT_EQ(present, before.st_ino != 0);
      if (present) {
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        // The same inode shows the thing was left in place, not swapped for a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
    }
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(FileWriteTest, WritesThroughAPipeThatIsRead) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With O_NONBLOCK, opening the reader returns at once although no writer has the pipe open yet,
  // and WriteWholeFile then finds a reader waiting.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  ASSERT_TRUE(WriteWholeFile(fifo, "through the pipe", kPlainFileMode, error)) << error;
  char got[64] = {};
  // 16 is the length of "through the pipe", so the whole text arrived in one read.
  EXPECT_EQ(::read(reader, got, sizeof got), 16);
  EXPECT_STREQ(got, "through the pipe");
  ::close(reader);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  // The target is still the pipe afterwards, so no file replaced it.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The temporary file has a short name of its own, so the longest name a
// folder takes is still a target.
TEST_F(FileWriteTest, LongestNamesAndNoLeftovers) {
  // Each name is written twice, so both creating a new target and replacing an existing one are
  // covered at that length.
  for (const std::size_t length : {249u, 255u}) {
    const std::string target = Path(std::string(length, 'b'));
    std::string error;
    ASSERT_TRUE(WriteWholeFile(target, "first", kPlainFileMode, error)) << length << ": " << error;
    ASSERT_TRUE(WriteWholeFile(target, "second", kPlainFileMode, error)) << length << ": " << error;
    EXPECT_EQ(Read(target), "second");
  }
  EXPECT_TRUE(Leftovers().empty());
}

// Given up before Commit, a writer leaves the old target and nothing else.
TEST_F(FileWriteTest, AbandonedWriteKeepsTheOldTarget) {
  const std::string target = Path("book");
  Put(target, "old");
  {
    // The writer goes out of scope at the closing brace without Commit ever being called.
    TFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(target, kPlainFileMode, error)) << error;
    ASSERT_TRUE(writer.Write("half of it", error)) << error;
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_TRUE(Leftovers().empty());

  if (::geteuid() != 0) {  // root writes into any folder
    // Read and search only: the old target stays readable, but no new file can be made in the
    // folder.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(target, "new", kPlainFileMode, error));
    EXPECT_NE(error.find("cannot create the file"), std::string::npos) << error;
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Read(target), "old");
  }
}

// In a folder held open, no link is followed: the file it leads to keeps its
// contents and the link stays.
TEST_F(FileWriteTest, NoLinkFollowedInsideAnOpenFolder) {
  Put(Path("victim"), "precious");
  fs::create_directories(Path("folder"));
  fs::create_symlink(Path("victim"), Path("folder/chapter"));
  // O_DIRECTORY makes open fail unless the path is a folder, which the IsOpen check then catches.
  TFileHandle folder(::open(Path("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.IsOpen());
  TFileWriter writer;
  std::string error;
  // chapter is a link inside the held folder and is refused, not followed to victim.
  EXPECT_FALSE(writer.OpenIn(folder, "chapter", kPlainFileMode, error));
  EXPECT_NE(error.find("is a link"), std::string::npos) << error;
  // A name climbing out with .. is refused too.
  EXPECT_FALSE(writer.OpenIn(folder, "../escape", kPlainFileMode, error));
  EXPECT_EQ(Read(Path("victim")), "precious");
  EXPECT_TRUE(fs::is_symlink(Path("folder/chapter")));
  // A plain new name in the same folder goes through Open, Write and Commit as usual.
  ASSERT_TRUE(writer.OpenIn(folder, "other", kPlainFileMode, error)) << error;
  ASSERT_TRUE(writer.Write("x", error) && writer.Commit(error)) << error;
  EXPECT_EQ(Read(Path("folder/other")), "x");
}

TEST_F(FileWriteTest, CopyKeepsTheProgramBits) {
  const std::string source = Path("reader");
  // 04755 adds the set-user-ID bit on top of rwxr-xr-x.
  Put(source, std::string(200000, 'R'));
  ::chmod(source.c_str(), 04755);
  std::string error;
  ASSERT_TRUE(CopyWholeFile(source, Path("copy"), error)) << error;
  EXPECT_EQ(Read(Path("copy")), std::string(200000, 'R'));
  struct stat st {};
  ASSERT_EQ(::stat(Path("copy").c_str(), &st), 0);
  // The expected mode keeps 0755 with the umask cleared and drops the 04000 bit.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0755u & ~mask);  // never set-user-ID

  // A pipe as the source is refused at once, not waited on.
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(CopyWholeFile(Path("pipe"), Path("copy"), error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // The refused copy leaves the earlier copy's contents untouched.
  EXPECT_EQ(Read(Path("copy")), std::string(200000, 'R'));
}

}  // namespace
}  // namespace tomel
