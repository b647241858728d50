/*
 * Tests the chapter table TTomelItems. BookOf fills its parallel title, body and colour arrays,
 * and Listing turns the chapters in use into "title/body " text. DeleteChapters and SwapChapters
 * are then checked against those listings and against the TextRefs pointers, which must travel
 * with their chapters.
 */
#include "storage/book_model.h"

#include <gtest/gtest.h>

#include <memory>

namespace tomel {
namespace {

// A book of `count` chapters named "t0", "t1", ... with bodies "b0", "b1", ...
std::unique_ptr<TTomelItems> BookOf(int count) {
  auto book = std::make_unique<TTomelItems>();
  book->Count = count;
  for (int i = 0; i < count; ++i) {
    book->Titles[i] = "t" + std::to_string(i);
    book->Body(i) = "b" + std::to_string(i);
    // Colours 100+i and 200+i show which chapter's colours moved; 102 and 202 belong to chapter 2.
    book->TitleColors[i] = static_cast<TColorRef>(100 + i);
    book->PageColors[i] = static_cast<TColorRef>(200 + i);
  }
  return book;
}

std::string Listing(const TTomelItems& book) {
  std::string out;
  // Only indexes below Count are listed, so slots cleared past the end never show. BookOf(3) gives
  // "t0/b0 t1/b1 t2/b2 ".
  for (int i = 0; i < book.Count; ++i) out += book.Titles[i] + "/" + book.Body(i) + " ";
  return out;
}

TEST(BookModel, TextReferencesStartAtTheirOwnSlots) {
  auto book = std::make_unique<TTomelItems>();
  for (int i = FirstSlot; i <= LastSlot; ++i) EXPECT_EQ(book->TextRefs[i], &book->Texts[i]);
  EXPECT_EQ(book->Count, 0);
}

TEST(BookModel, DeleteChapters) {
  const struct {
    int count, first, last;
    const char* left;
  } cases[] = {
      {3, 1, 1, "t0/b0 t2/b2 "},
      {4, 2, 1, "t0/b0 t3/b3 "},          // bounds exchanged
      {3, -1, 5, ""},                      // a negative bound means the whole book
      {3, 0, 2, ""},
      {3, 2, 9, "t0/b0 t1/b1 "},           // past the end: only chapters in use count
      {3, 5, 6, "t0/b0 t1/b1 t2/b2 "},     // nothing in use: nothing changes
      {0, -1, -1, ""},
  };
  // Take {4, 2, 1}: the bounds become 1..2, so t1 and t2 go, t3 moves down, and "t0/b0 t3/b3 " is
  // left.
  for (const auto& c : cases) {
    auto book = BookOf(c.count);
    book->DeleteChapters(c.first, c.last);
    EXPECT_EQ(Listing(*book), c.left) << c.first << ".." << c.last;
  }
}

TEST(BookModel, DeletingTheMiddleChapterMovesTheLastDown) {
  auto book = BookOf(3);
  const std::string* thirdBody = book->TextRefs[2];
  book->DeleteChapters(1, 1);
  EXPECT_EQ(book->Count, 2);
  EXPECT_EQ(book->Titles[1], "t2");
  EXPECT_EQ(book->TitleColors[1], 102u);
  EXPECT_EQ(book->PageColors[1], 202u);
  EXPECT_EQ(book->TextRefs[1], thirdBody);  // moved by reference, not copied
  EXPECT_EQ(book->Titles[2], "");
  EXPECT_EQ(book->Body(2), "");
}

TEST(BookModel, SwapChapters) {
  auto book = BookOf(1);
  std::string status;
  EXPECT_TRUE(book->SwapChapters(3, 3, status));  // equal indexes need no chapters
  const std::string* body = book->TextRefs[0];
  // Index -1 is accepted as a slot outside the chapters in use. Swapping with it moves chapter 0's
  // title and body pointer there, and swapping back restores the listing.
  ASSERT_TRUE(book->SwapChapters(-1, 0, status));
  EXPECT_EQ(book->Titles[-1], "t0");
  EXPECT_EQ(book->TextRefs[-1], body);
  ASSERT_TRUE(book->SwapChapters(0, -1, status));
  EXPECT_EQ(Listing(*book), "t0/b0 ");
  EXPECT_EQ(book->TextRefs[0], body);

  // Count is one past the last chapter, so the swap is refused with a status text; -2 is refused
  // too.
  EXPECT_FALSE(book->SwapChapters(0, book->Count, status));
  EXPECT_EQ(status, "Index out of range");
  EXPECT_FALSE(book->SwapChapters(-2, 0, status));
}

}  // namespace
}  // namespace tomel
