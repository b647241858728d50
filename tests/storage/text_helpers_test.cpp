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

// A book is read up to its end marker and no further, and a file larger than
// any book is refused before a byte of it is read. The tails are holes
// (truncate), so a reader that read them would take their size in memory.
TEST_F(ReadWholeFileTest, ABookFileIsReadUpToItsEndMarker) {
  TBookStore writer;
  writer.TemplateData.assign(static_cast<std::size_t>(BookOffset), '\0');
  writer.Book.Count = 1;
  writer.Book.Titles[0] = "One";
  writer.Book.Body(0) = "the chapter";
  std::string book;
  ASSERT_TRUE(writer.WriteContainer(0, book)) << writer.StatusText;
  const std::string endRecord = "\x11\x05*END*";
  ASSERT_TRUE(book.ends_with(endRecord));
  const std::string unended = book.substr(0, book.size() - endRecord.size());
  // A plain record of a stated length, its payload left to what follows.
  const auto longRecord = [&unended](std::uint32_t length) {
    std::string record = unended + "\x12";
    for (int k = 0; k < 4; ++k) record += static_cast<char>((length >> (8 * k)) & 0xFF);
    return record;
  };
  const std::string tooLong = longRecord(0x50000000);
  const std::uint64_t gib = std::uint64_t{1} << 30;
  const struct {
    const char* name;
    std::string head;    // written, then the file is made `size` bytes long
    std::uint64_t size;  // 0: as long as the head
    std::string read;    // what is read; "" when the file is refused
    bool loads;
  } cases[] = {
      {"a book and 1 GiB of holes", book, gib, book, true},
      {"a book and 10 GB of holes", book, 10'000'000'000, "", false},
      {"a book and bytes behind it", book + "trailing bytes", 0, book, true},
      {"an end marker in small letters", unended + "\x11\x05*end*", gib, unended + "\x11\x05*end*", true},
      {"no end marker: read to the end", unended + "\x11\x05*ENDS", 0, unended + "\x11\x05*ENDS", false},
      {"a value that runs past the end", longRecord(1000), 0, longRecord(1000), false},
      {"a stream longer than any book's", tooLong, tooLong.size() + 0x50000000 + 4096, "", false},
      {"the largest file a book may be", book, kMaxBookFileBytes, book, true},
      {"a byte more", book, kMaxBookFileBytes + 1, "", false},
  };
  const std::string path = Path("book");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << c.head;
    if (c.size != 0) {
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    }
    std::string contents = "stale", error;
    EXPECT_EQ(ReadBookFile(path, contents, error), !c.read.empty()) << error;
    EXPECT_EQ(contents.size(), c.read.size());
    EXPECT_TRUE(contents == c.read);
    if (c.read.empty()) {
      EXPECT_EQ(error, "Out of memory");
    }
    // The loader reads the same way: a book loads whatever lies behind it.
    TBookStore reader;
    EXPECT_EQ(reader.LoadFromFile(path), c.loads) << reader.StatusText;
    if (c.loads) {
      EXPECT_EQ(reader.Book.Body(0), "the chapter");
    } else if (c.read.empty()) {
      EXPECT_EQ(reader.StatusText, "Out of memory");
    }
  }
}

}  // namespace
}  // namespace tomel
