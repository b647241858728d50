#include "storage/text_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "storage/book_store.h"
#include "storage/file_read.h"
#include "runtime/runtime_trailer.h"

namespace tomel {
namespace {

TEST(TextHelpers, AsciiCase) {
  EXPECT_EQ(UpperCaseAscii("abc XYZ \xE9\xE0 1"), "ABC XYZ \xE9\xE0 1");
  EXPECT_EQ(LowerCaseAscii("ABC xyz \xC9 1"), "abc xyz \xC9 1");
}

TEST(TextHelpers, IntToText) {
  EXPECT_EQ(IntToText(-45), "-45");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(INT_MAX), "2147483647");
  EXPECT_EQ(IntToText(INT_MIN), "-2147483648");
}

TEST(TextHelpers, StripLinkPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP://http://example.com", "example.com"},
      {"MailTo:http://x@y", "x@y"},
      {"mailto:someone@example.com", "someone@example.com"},
      {"https://example.com", "https://example.com"},
      {"http:/", "http:/"},
      {"ftp://x", "ftp://x"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripLinkPrefix(in), out) << in;
}

TEST(TextHelpers, AppendBuffered) {
  std::string destination, pending;
  const std::string piece(400, 'p');
  AppendBuffered(destination, pending, piece, 1000);
  AppendBuffered(destination, pending, piece, 1000);
  EXPECT_EQ(destination.size(), 0u);
  AppendBuffered(destination, pending, piece, 1000);
  EXPECT_EQ(destination.size(), 1200u);
  EXPECT_TRUE(pending.empty());
  AppendBuffered(destination, pending, "tail", 1000);
  EXPECT_EQ(destination.size(), 1200u);
  AppendBuffered(destination, pending, "", 1000);
  EXPECT_EQ(destination.size(), 1204u);
}

TEST(TextHelpers, ReplaceAll) {
  const struct {
    const char *text, *find, *with, *result;
  } cases[] = {
      {"a'b''c", "'", "''", "a''b''''c"},
      {"a''b''''c", "''", "'", "a'b''c"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"abc", "d", "x", "abc"},
      {"", "a", "x", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceAll(text, c.find, c.with);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(TextHelpers, CutText) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string cut;
  };
  const Case cases[] = {
      {"abcdef", 10, "abcdef"},
      {"abcdef", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},              // inside a two-byte sequence: before it
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},      // whole
      {"a\xF0\x9F\x98\x80z", 4, "a"},        // inside a four-byte sequence
      {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
      {"abc\xE9\xE9\xE9", 4, "abc\xE9"},     // Windows-1252: cut where asked
      {"ab\x80\x80\x80\x80x", 5, "ab\x80\x80\x80"},  // no lead byte: cut where asked
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CutText(text, c.most);
    EXPECT_EQ(text, c.cut) << c.text << " " << c.most;
  }
}

class ReadWholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tomel-read-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

TEST_F(ReadWholeFileTest, Outcomes) {
  std::string contents = "stale", error;
  EXPECT_FALSE(ReadWholeFile(Path("missing"), contents, error));
  EXPECT_EQ(error, "File not found");
  EXPECT_EQ(contents, "");
  EXPECT_FALSE(ReadWholeFile(folder_.string(), contents, error));
  EXPECT_EQ(error, "File not found");
  EXPECT_FALSE(FileIsPresent(folder_.string()));

  std::ofstream(Path("empty")).close();
  EXPECT_TRUE(ReadWholeFile(Path("empty"), contents, error));
  EXPECT_EQ(contents, "");
  EXPECT_NE(FileStamp(Path("empty")), -1);
  EXPECT_EQ(FileStamp(Path("missing")), -1);

  std::string big(1'000'003, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 256);
  std::ofstream(Path("big"), std::ios::binary) << big;
  EXPECT_TRUE(ReadWholeFile(Path("big"), contents, error));
  EXPECT_EQ(contents, big);

  // A file that is open for writing elsewhere is still readable.
  std::ofstream writer(Path("open"), std::ios::binary);
  writer << "being written";
  writer.flush();
  EXPECT_TRUE(ReadWholeFile(Path("open"), contents, error));
  EXPECT_EQ(contents, "being written");

  // Only a regular file is read: a device or a pipe could give bytes forever
  // or hold the open.
  EXPECT_FALSE(ReadWholeFile("/dev/zero", contents, error));
  EXPECT_EQ(error, "File in use");
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile(Path("pipe"), contents, error));
  EXPECT_EQ(error, "File in use");

  if (::geteuid() != 0) {
    std::ofstream(Path("locked")) << "x";
    ::chmod(Path("locked").c_str(), 0);
    EXPECT_FALSE(ReadWholeFile(Path("locked"), contents, error));
    EXPECT_EQ(error, "File in use");
  }
}

// A portable book carries a runtime behind its record stream; the book's own
// bytes are read, the runtime never (here 2 GB that are never written: reading
// them would take that much memory).
TEST_F(ReadWholeFileTest, ABookFileIsReadUpToItsRuntime) {
  std::string book(static_cast<std::size_t>(BookOffset), '\0');
  book += "the record stream";
  const std::uint64_t size = 2ull << 30;
  TRuntimeTrailer trailer;
  trailer.runtimeOffset = book.size();
  trailer.indexPacked = 100;
  trailer.indexSize = 400;
  trailer.indexOffset = size - kRuntimeTrailerSize - trailer.indexPacked;
  unsigned char tail[kRuntimeTrailerSize];
  WriteRuntimeTrailer(trailer, tail);
  {
    std::ofstream out(Path("portable"), std::ios::binary);
    out << book;
    out.seekp(static_cast<std::streamoff>(size - kRuntimeTrailerSize));
    out.write(reinterpret_cast<const char*>(tail), sizeof tail);
  }
  std::string contents, error;
  EXPECT_TRUE(ReadBookFile(Path("portable"), contents, error)) << error;
  EXPECT_EQ(contents, book);

  // A trailer that points outside the file is no trailer: the whole file is the book.
  std::ofstream(Path("odd"), std::ios::binary) << book << std::string(reinterpret_cast<const char*>(tail), sizeof tail);
  EXPECT_TRUE(ReadBookFile(Path("odd"), contents, error)) << error;
  EXPECT_EQ(contents.size(), book.size() + kRuntimeTrailerSize);

  // Only regular files are books.
  EXPECT_FALSE(ReadBookFile("/dev/null", contents, error));
  EXPECT_EQ(error, "File in use");
}

}  // namespace
}  // namespace tomel
