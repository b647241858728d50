/*
 * Checks SameFile, LiesInFolder and FileLiesInFolder against a scratch tree holding a symbolic
 * link to a file, a symbolic link to a folder and a hard link. SameFile must give the same answer
 * in both argument orders and treat dot segments, symbolic links and a hard link to one file as
 * the same. A missing path or an empty string never matches. LiesInFolder judges a path by its
 * real parent folder even when the last part does not exist, while FileLiesInFolder also follows
 * the file's own link.
 */
#include "support/file_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tomel {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentityTest, SameFileFollowsLinksNotSpelling) {
  const fs::path root = fs::temp_directory_path() / ("tomel-identity-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "books" / "inner");
  std::ofstream(root / "books" / "Rain") << "a book";
  std::ofstream(root / "books" / "Sun") << "a book";
  fs::create_symlink(root / "books" / "Rain", root / "link");
  fs::create_directory_symlink(root / "books", root / "shelf");
  // The hard link is a name of its own with no link to follow, yet the cases expect it to match
  // Rain.
  fs::create_hard_link(root / "books" / "Rain", root / "hard");
  const std::string rain = (root / "books" / "Rain").string();

  const struct {
    std::string other;
    bool same;
  } cases[] = {
      {rain, true},
      {(root / "books" / "." / "Rain").string(), true},
      {(root / "books" / "inner" / ".." / "Rain").string(), true},
      {(root / "link").string(), true},
      {(root / "shelf" / "Rain").string(), true},
      {(root / "hard").string(), true},
      {(root / "books" / "Sun").string(), false},
      {(root / "books" / "Missing").string(), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(SameFile(rain, c.other), c.same);
    // Both orders are checked so neither argument is treated as special.
    EXPECT_EQ(SameFile(c.other, rain), c.same);
  }

  // Lying inside a folder: by the real folders, the file itself need not exist.
  const std::string books = (root / "books").string();
  EXPECT_TRUE(LiesInFolder((root / "books" / "New").string(), books));
  EXPECT_TRUE(LiesInFolder((root / "books" / "inner" / "New").string(), books));
  EXPECT_TRUE(LiesInFolder((root / "shelf" / "inner" / "New").string(), books + "/"));
  EXPECT_TRUE(LiesInFolder((root / "books" / "New").string(), (root / "shelf").string()));
  // books/../New names root/New, which lies outside books although its spelling starts there.
  EXPECT_FALSE(LiesInFolder((root / "books" / ".." / "New").string(), books));
  EXPECT_FALSE(LiesInFolder((root / "New").string(), books));
  // The parent folder missing does not exist, so the answer is false even though the spelling lies
  // under root.
  EXPECT_FALSE(LiesInFolder((root / "missing" / "New").string(), root.string()));
  // A relative path is never inside a folder.
  EXPECT_FALSE(LiesInFolder("New", books));

  // A file's own link is followed too.
  fs::create_symlink(root / "link", root / "books" / "back");
  EXPECT_TRUE(FileLiesInFolder(rain, books));
  EXPECT_TRUE(FileLiesInFolder((root / "shelf" / "Sun").string(), books));
  EXPECT_TRUE(FileLiesInFolder((root / "books" / "back").string(), books));
  EXPECT_TRUE(FileLiesInFolder((root / "link").string(), root.string()));
  fs::create_symlink(root / "hard", root / "books" / "out");
  // out leads to root/hard, which sits outside books. The answer goes by where the link's target
  // sits, not by file identity, though hard and Rain are one file.
  EXPECT_FALSE(FileLiesInFolder((root / "books" / "out").string(), books));
  EXPECT_FALSE(FileLiesInFolder((root / "books" / "New").string(), books));
  // A folder does not count as a file lying inside itself.
  EXPECT_FALSE(FileLiesInFolder(books, books));
  fs::remove_all(root);
}

}  // namespace
}  // namespace tomel
