// Known answers: books written once and committed (tests/data/known). Every
// build must read them to exactly this content and write it back to exactly
// the same bytes, so a change to a built-in key or to the stored layout,
// which would orphan every book already made, cannot pass unnoticed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/book_store.h"
#include "storage/file_read.h"

namespace tomel {
namespace {

// Reads a committed stream from the known folder under TOMEL_TEST_DATA. A failed read is reported
// as a test failure, with the file's name and error attached.
std::string Stream(const char* name) {
  std::string bytes;
  std::string error;
  std::string path = TOMEL_TEST_DATA "/known/";
  path += name;
  EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << name << ": " << error;
  return bytes;
}

// Answers every password request with the single candidate "open sesame", the password of the
// protected book.
class Answers : public TBookListener {
 public:
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    candidates.push_back("open sesame");
    return true;
  }
};

TEST(KnownAnswer, BooksReadToTheirContentAndWriteBackToTheSameBytes) {
  const std::string words =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 courier new;}}\\f0\\fs20 word0 word1 word2 word3 word4 word5 word6 word7";
  for (const char* name : {"book.stream", "book-with-password.stream"}) {
    SCOPED_TRACE(name);
    const std::string stream = Stream(name);
    // The stream is placed after BookOffset zero bytes, matching the zero template that is set
    // before saving.
    std::string file = std::string(BookOffset, '\0') + stream;
    Answers answers;
    TBookStore store;
    store.SetListener(&answers);
    ASSERT_TRUE(store.LoadFromData(file)) << store.StatusText;
    // The plain book must load with no password, and only the protected one takes the listener's
    // candidate.
    EXPECT_EQ(store.Password, std::string(name) == "book.stream" ? "" : "open sesame");
    const TTomelItems& book = store.Book;
    EXPECT_EQ(store.Version, "Tomel 3.1");
    EXPECT_EQ(store.WindowWidth, 640);
    EXPECT_EQ(store.WindowHeight, 480);
    EXPECT_EQ(book.Info.ListHeight, 90);
    EXPECT_EQ(book.Info.ListColor, 0xC8FFFFu);
    EXPECT_EQ(book.Info.WindowColor, 0xC8F0F0u);
    EXPECT_EQ(book.Info.Link, "http://example.org/caf\xC3\xA9");
    EXPECT_EQ(book.Info.Link2, "mailto:author@example.org");
    EXPECT_FALSE(book.Info.WordWrap);
    EXPECT_TRUE(book.Info.NumberChapters);
    EXPECT_TRUE(book.Info.AllowCopy);
    EXPECT_FALSE(book.Info.AllowPrint);
    EXPECT_TRUE(book.Info.AllowFind);
    EXPECT_FALSE(book.Info.EditPasswordOnly);
    // Three chapters: the second has an empty title, the third a UTF-8 title, and the bodies are
    // plain text, RTF and a 1246-byte word list.
    ASSERT_EQ(book.Count, 3);
    EXPECT_EQ(book.Titles[0], "First");
    EXPECT_EQ(book.Titles[1], "");
    EXPECT_EQ(book.Titles[2], "Dritte \xC3\x9C" "berschrift");
    EXPECT_EQ(book.TitleColors[0], 0x800000u);
    EXPECT_EQ(book.PageColors[1], 0xE8F8FFu);
    EXPECT_EQ(book.Body(0), "Plain text.\r\nSecond line.");
    EXPECT_TRUE(book.Body(1).starts_with(words)) << book.Body(1);
    EXPECT_TRUE(book.Body(1).ends_with("word79\\par}"));
    EXPECT_EQ(book.Body(2).size(), 1246u);
    EXPECT_TRUE(book.Body(2).starts_with("salt970 gull404 bell49 dawn840")) << book.Body(2).substr(0, 40);

    // The save writes after the template, so a zero template of BookOffset bytes lets the written
    // tail be compared with the committed stream byte for byte.
    store.TemplateData = std::string(BookOffset, '\0');
    std::string written;
    ASSERT_TRUE(store.SaveToData(0, written)) << store.StatusText;
    // Comparing with == inside EXPECT_TRUE reports only the short message, not both streams.
    EXPECT_TRUE(written.substr(static_cast<std::size_t>(BookOffset)) == stream) << "the written bytes differ";
  }
}

}  // namespace
}  // namespace tomel
