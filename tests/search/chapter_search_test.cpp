/*
 * Tests the cross-chapter search (SearchOtherChapters, FindNext, FindAll and ShowResult) against a
 * real find dialog and an in-memory book. StandIn plays the book. The search calls its
 * ProcessPending once before scanning each chapter, so that call logs the dialog's status line and
 * runs a per-test hook that can change the phrase, press Find Next again or request a cancel
 * partway through a scan. The fixture routes message boxes to a TScriptedModal, so tests read them
 * from modal_.messages. Further tests check that the visible rich-edit box and the stored chapter
 * bytes give identical hits, and that Find All lists exactly what repeated Find Next visits.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "richtext/chapter_text.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "richtext/text_find.h"
#include "search/chapter_search.h"
#include "search/find_dialog.h"
#include "common/scripted_modal.h"

namespace tomel::search {
namespace {

using richtext::FindMatchCase;
using richtext::FindWholeWord;

// A book in memory with a box for the current chapter, recording what the
// search does to it.
class StandIn final : public TSearchTarget {
 public:
  // Chapters are (title, body) pairs; the dialog is held by reference only to read its status
  // line, so it must outlive the book.
  StandIn(std::vector<std::pair<std::string, std::string>> chapters, TFindDlg& dialog)
      : chapters_(std::move(chapters)), dialog_(dialog) {}

  int ChapterCount() const override { return int(chapters_.size()); }
  int CurrentChapter() const override { return current_; }
  // at() throws on an index outside the book, so a search asking for a chapter that does not exist
  // fails the test instead of reading past the vector.
  std::string ChapterTitle(int index) const override { return chapters_.at(size_t(index)).first; }
  const std::string& ChapterBody(int index) const override { return chapters_.at(size_t(index)).second; }
  richtext::TRichEdit& VisibleBox() override { return box_; }
  // Reloads the box from the stored bytes, which replaces its text and selection, and logs every
  // chapter shown in order.
  void GoToChapter(int index) override {
    current_ = index;
    box_.LoadFromBytes(ChapterBody(index));
    shown.push_back(index);
  }
  bool IsBusy() const override { return busy_; }
  void SetBusy(bool on) override { busy_ = on; }
  // Each call adds one status, so statuses.size() is the number of chapters scanned so far,
  // counting the one about to be scanned. For example, when the search starts at chapter 3 of 5,
  // the first entry is "Searching 5 of 5".
  void ProcessPending() override {
    statuses.push_back(dialog_.GetStatus());
    if (duringScan) duringScan(int(statuses.size()));
  }
  // The flag is public so tests can raise it mid-scan; the cancel test shows it stays set after
  // the cancelled search and is reset by the next one through ClearCancelled.
  bool Cancelled() const override { return cancelled; }
  void ClearCancelled() override { cancelled = false; }

  bool cancelled = false;
  std::vector<QString> statuses;  // the status line at each chapter scanned
  std::vector<int> shown;
  // Receives the 1-based count of chapters scanned, including the one about to be scanned; empty
  // means nothing extra happens.
  std::function<void(int scanned)> duringScan;

 private:
  std::vector<std::pair<std::string, std::string>> chapters_;
  TFindDlg& dialog_;
  richtext::TRichEdit box_;
  int current_ = 0;
  bool busy_ = false;
};

class ChapterSearchTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so modal_ exists before scope_ installs it, and
  // dialog_ is destroyed before scope_ is.
  ChapterSearchTest() : scope_(modal_) {
    // A no-op handler, because the dialog keeps Find Next disabled without one (see the dialog
    // tests).
    dialog_.OnFindNext = [](TFindDlg&) {};
  }
  TScriptedModal modal_;
  ScopedModal scope_;
  TFindDlg dialog_;
};

TEST_F(ChapterSearchTest, ScansTheFollowingChaptersThenWrapsToTheStart) {
  StandIn book({{"One", "a"}, {"Two", "b"}, {"Three", "c"}, {"Four", "needle"}, {"Fünf", "e"}}, dialog_);
  dialog_.SetText("needle");
  // From start 3 the order is 4, 0, 1, 2 and then 3 itself, where "needle" is, giving five status
  // lines.
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 3), 3);  // the start itself, scanned last
  EXPECT_EQ(book.statuses, std::vector<QString>({"Searching 5 of 5 \"Fünf\"", "Searching 1 of 5 \"One\"",
                                                 "Searching 2 of 5 \"Two\"", "Searching 3 of 5 \"Three\"",
                                                 "Searching 4 of 5 \"Four\""}));
  // The status line is cleared once the scan ends.
  EXPECT_EQ(dialog_.GetStatus(), "");
  book.statuses.clear();
  // From start 1, chapters 2 and 3 are scanned and the hit is in 3, so there are two status lines.
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 1), 3);
  EXPECT_EQ(book.statuses.size(), 2u);
  book.statuses.clear();
  dialog_.SetText("absent");
  EXPECT_EQ(SearchOtherChapters(book, dialog_, -1), -1);  // no chapter shown: each chapter once
  EXPECT_EQ(book.statuses.size(), 5u);
}

TEST_F(ChapterSearchTest, PhraseAndOptionsAreReadAtEveryChapter) {
  StandIn book({{"A", "x"}, {"B", "Bee"}, {"C", "bee"}, {"D", "bee gone"}}, dialog_);
  dialog_.SetText("zzz");
  book.duringScan = [&](int scanned) {
    if (scanned == 2) {  // changed while chapter 2 is about to be scanned
      dialog_.SetText("bee");
      dialog_.SetOptions(FindMatchCase);
    }
  };
  // At the first call, chapter 1 "Bee" is searched for "zzz" and misses. At the second call, the
  // phrase becomes "bee" with match case, so chapter 2 "bee" matches and the result is 2.
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 0), 2);
  // An emptied phrase ends the scan like nothing found.
  book.duringScan = [&](int) { dialog_.SetText(""); };
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 0), -1);
  // Neither a miss nor an emptied phrase makes SearchOtherChapters itself show a message.
  EXPECT_TRUE(modal_.messages.empty());
}

TEST_F(ChapterSearchTest, FindNextIgnoresAPressWhileBusy) {
  StandIn book({{"A", "one two"}, {"B", "two"}}, dialog_);
  book.GoToChapter(0);
  dialog_.SetText("two");
  int nested = 0;
  book.duringScan = [&](int) {
    ++nested;
    FindNext(book, dialog_);  // Find Next pressed again during the scan
  };
  // The selection covers the only "two" in chapter 0, so Find Next must search past it and go on
  // to chapter 1.
  book.VisibleBox().Select(4, 3);
  FindNext(book, dialog_);
  // The nested press scanned nothing: the busy flag makes it return at once, so the hook ran only
  // for chapter 1.
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(book.CurrentChapter(), 1);
  // The match is "two" at the very start of chapter 1.
  EXPECT_EQ(book.VisibleBox().SelStart(), 0);
  EXPECT_EQ(book.VisibleBox().SelLength(), 3);
  // The busy flag is released once the search ends.
  EXPECT_FALSE(book.IsBusy());
  EXPECT_TRUE(modal_.messages.empty());
}

TEST_F(ChapterSearchTest, CancelEndsTheScanWithTaskCancelled) {
  // Fifty chapters with the phrase only in the last, so a cancel on the third call stops the scan
  // long before a hit.
  std::vector<std::pair<std::string, std::string>> chapters(50, {"T", "nothing"});
  chapters.back().second = "needle";
  StandIn book(chapters, dialog_);
  book.GoToChapter(0);
  dialog_.SetText("needle");
  book.duringScan = [&](int scanned) {
    if (scanned == 3) book.cancelled = true;
  };
  FindNext(book, dialog_);
  // Exactly three calls means the scan stopped right after the call in which the flag was raised,
  // leaving the book on chapter 0.
  EXPECT_EQ(book.statuses.size(), 3u);
  EXPECT_EQ(book.CurrentChapter(), 0);
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_EQ(modal_.messages[0].text, "Task cancelled");
  EXPECT_EQ(modal_.messages[0].caption, "Error");
  EXPECT_EQ(modal_.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(book.cancelled);  // kept until the next search
  EXPECT_FALSE(book.IsBusy());
  EXPECT_EQ(dialog_.GetStatus(), "");
  // The next search clears the request and runs normally.
  book.duringScan = nullptr;
  FindNext(book, dialog_);
  // The next FindNext clears the flag and scans through to chapter 49.
  EXPECT_EQ(book.CurrentChapter(), 49);
  EXPECT_FALSE(book.cancelled);
  EXPECT_EQ(modal_.messages.size(), 1u);
}

// An unreadable file gives an empty array, which the caller rejects with ASSERT_FALSE.
QByteArray ReadCorpus(const char* name) {
  QFile file(QStringLiteral(TOMEL_TEST_DATA "/richtext/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every hit, in order, of a phrase in the box loaded with `body`, and in the
// plain text of the stored body.
std::vector<int> BoxHits(richtext::TRichEdit& box, const QString& phrase, int options) {
  std::vector<int> hits;
  // Each search restarts one past the last hit, not after its end, so overlapping hits are all
  // listed.
  for (int at = box.FindText(phrase, 0, -1, options); at >= 0; at = box.FindText(phrase, at + 1, -1, options)) {
    hits.push_back(at);
  }
  return hits;
}

std::vector<int> PlainHits(const std::string& body, const QString& phrase, int options) {
  const QString plain = richtext::PlainText(body);
  std::vector<int> hits;
  // Only the first hit comes from FindInChapter on the stored bytes; later ones come from
  // FindPhrase over PlainText(body). Both are plain-text positions, so they can be compared with
  // the box's hits.
  for (int at = FindInChapter(body, phrase, options); at >= 0; at = richtext::FindPhrase(plain, phrase, at + 1, -1, options)) {
    hits.push_back(at);
  }
  return hits;
}

TEST_F(ChapterSearchTest, BoxAndStoredChapterAgreeOnEveryHit) {
  struct Chapter {
    const char* name;  // a corpus file, or null for `body`
    std::string body;
  } chapters[] = {
      {"upr-unicode.rtf", {}},
      {"word-table.rtf", {}},
      {"word-fields.rtf", {}},
      {"special-chars.rtf", {}},
      {nullptr, "{\\rtf1\\ansi\\ansicpg1252 Gr\\'fc\\'dfe \\u963?\\u1072? caf\\'e9\\par"
                "\\trowd\\cellx1000\\cellx2000 Caf\\'c9\\cell CAT\\cell\\row "
                "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt cat link}} \\tab end}"},
      {nullptr, "Plain lines\r\ncat\rCAT\nconcat"},
  };
  richtext::TRichEdit box;
  box.SetDefaultCharFormat(richtext::ContentCharFormat());
  for (const Chapter& chapter : chapters) {
    std::string body = chapter.body;
    if (chapter.name) {
      const QByteArray bytes = ReadCorpus(chapter.name);
      ASSERT_FALSE(bytes.isEmpty()) << chapter.name;
      body.assign(bytes.constData(), size_t(bytes.size()));
    }
    SCOPED_TRACE(chapter.name ? chapter.name : body.substr(0, 30));
    box.LoadFromBytes(body);
    // Phrases taken from the text itself: each word, and pieces across word,
    // cell and paragraph boundaries, in their own and in other case.
    const QString text = box.Text();
    QStringList phrases;
    // Splitting on non-word runs gives each word, and its upper-case copy exercises the case
    // options.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts)) {
      phrases << word << word.toUpper();
    }
    // Five-character slices every 37 characters, which cross word, cell and paragraph boundaries.
    for (qsizetype at = 0; at + 5 < text.size(); at += 37) phrases << text.mid(at, 5);
    phrases.removeDuplicates();
    // At most 200 phrases, the first ones kept, to bound the 4 × phrases searches per chapter.
    if (phrases.size() > 200) phrases = phrases.mid(0, 200);
    ASSERT_FALSE(phrases.isEmpty());
    int found = 0;
    for (const QString& phrase : phrases) {
      // Options 0 to 3 run through every mix of the two flags; 3 is FindWholeWord | FindMatchCase
      // in the dialog tests.
      for (int options = 0; options < 4; ++options) {
        const std::vector<int> hits = BoxHits(box, phrase, options);
        EXPECT_EQ(PlainHits(body, phrase, options), hits) << phrase.toStdString() << " options " << options;
        found += int(hits.size());
      }
    }
    // At least one hit, so the test cannot pass with every phrase missing in both.
    EXPECT_GT(found, 0);
  }
}

// Where each row of Find All's list points: chapter, position, length.
std::vector<std::tuple<int, int, int>> Rows(const TFindDlg& dialog) {
  std::vector<std::tuple<int, int, int>> rows;
  int chapter = 0;
  int position = 0;
  int length = 0;
  // Result returns false past the last row, which ends the loop; the row count must match the
  // visible list.
  for (int i = 0; dialog.Result(i, chapter, position, length); ++i) rows.emplace_back(chapter, position, length);
  EXPECT_EQ(int(rows.size()), dialog.ResultList()->count());
  return rows;
}

TEST_F(ChapterSearchTest, FindAllListsWhatFindNextFindsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> chapters;
    const char* phrase;
    int options;
  };
  const std::string rtf = "{\\rtf1\\ansi {\\b Cat} and cat\\par {\\i concat} cat.\\tab cat}";
  const std::vector<Case> cases = {
      {"plain lines", {{"One", "a cat\nno\ncat cat"}, {"Two", "none"}, {"Three", "cat"}}, "cat", 0},
      {"rich text, case", {{"R", rtf}, {"P", "Cat CAT cat"}}, "Cat", FindMatchCase},
      {"whole words", {{"R", rtf}, {"P", "cats concat cat_ cat"}}, "cat", FindWholeWord},
      {"only the first chapter", {{"A", "xx yy xx"}, {"B", "yy"}}, "xx", 0},
      {"overlapping", {{"A", "aaaa"}}, "aa", 0},
      {"none", {{"A", "x"}, {"B", "y"}}, "zebra", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn book(c.chapters, dialog_);
    dialog_.SetText(QString::fromUtf8(c.phrase));
    dialog_.SetOptions(c.options);
    // Find Next from the start of the first chapter, until it comes round
    // again or finds nothing more.
    book.GoToChapter(0);
    std::vector<std::tuple<int, int, int>> next;
    // The reference comes from repeated Find Next from the start of chapter 0. The 50-step cap
    // keeps a search that never wraps from looping forever.
    for (int step = 0; step < 50; ++step) {
      const std::size_t messages = modal_.messages.size();
      FindNext(book, dialog_);
      // A new message (no further matches) ends the walk.
      if (modal_.messages.size() > messages) break;
      const std::tuple<int, int, int> hit{book.CurrentChapter(), book.VisibleBox().SelStart(),
                                          book.VisibleBox().SelLength()};
      // Coming back to the first hit means Find Next has wrapped, so that hit is not repeated.
      if (!next.empty() && hit == next.front()) break;
      next.push_back(hit);
    }
    modal_.messages.clear();
    FindAll(book, dialog_);
    // Find All must list the same (chapter, position, length) triples in the same order.
    EXPECT_EQ(Rows(dialog_), next);
    EXPECT_EQ(modal_.messages.size(), next.empty() ? 1u : 0u);  // "No further matches found" for none
    EXPECT_FALSE(book.IsBusy());
    modal_.messages.clear();
  }
}

TEST_F(ChapterSearchTest, FindAllFillsAsItScansAndRowsArePlainLines) {
  std::vector<std::pair<std::string, std::string>> chapters = {
      {"<b>First</b>", "one needle\nsecond line"},
      {"", "no"},
      {"Third", std::string(200, 'x') + " needle " + std::string(200, 'y') + "\nafter"},
      {"Huge", "needle " + std::string(richtext::TRichEdit::kDefaultMaxLength * 5, 'z')}};
  StandIn book(chapters, dialog_);
  dialog_.SetText("needle");
  std::vector<int> listed;  // rows listed when each chapter is about to be scanned
  book.duringScan = [&](int) { listed.push_back(dialog_.ResultCount()); };
  FindAll(book, dialog_);
  // Before chapter 0 the list is empty, chapter 0 adds a row, chapter 1 "no" adds none, and
  // chapter 2 adds one. The huge chapter adds nothing even though it starts with "needle".
  EXPECT_EQ(listed, std::vector<int>({0, 1, 1, 2}));
  ASSERT_EQ(dialog_.ResultCount(), 2);  // a chapter too large to show has nothing to find
  // The title is copied as text, tags included, and only the line holding the match follows it.
  EXPECT_EQ(dialog_.ResultList()->item(0)->text(), "<b>First</b>: one needle");
  const QString third = dialog_.ResultList()->item(1)->text();
  // A long line is cut to a window around the match with an ellipsis at each cut end, and the text
  // after the newline is left out.
  EXPECT_TRUE(third.startsWith(QStringLiteral("Third: \u2026xxx"))) << third.toStdString();
  EXPECT_TRUE(third.contains(QStringLiteral("x needle y")));
  EXPECT_TRUE(third.endsWith(QStringLiteral("yyy\u2026")));
  EXPECT_FALSE(third.contains(QStringLiteral("after")));
  EXPECT_TRUE(dialog_.ResultList()->isVisibleTo(dialog_.Form()));
  // The tab becomes a space and the paragraph separator U+2029 ends the row text.
  EXPECT_EQ(ResultText("T", "a\tb needle\u2029next", 4, 6), "T: a b needle");

  // Choosing a row shows its chapter with the match selected.
  int chosen = -1;
  dialog_.OnResultChosen = [&](TFindDlg&, int chapter, int position, int length) {
    chosen = chapter;
    // Choosing a row goes through ShowResult, which shows the chapter and selects the match.
    ShowResult(book, dialog_, chapter, position, length);
  };
  int pressed = 0;
  dialog_.OnFindNext = [&](TFindDlg&) { ++pressed; };
  dialog_.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.Form()));
  dialog_.ResultList()->setFocus();
  dialog_.ResultList()->setCurrentRow(1);
  QTest::keyClick(dialog_.ResultList(), Qt::Key_Return);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(pressed, 0);  // Enter in the list does not also press Find Next
  EXPECT_EQ(book.CurrentChapter(), 2);
  // Position 201 is the 200 x's plus one space before "needle", and 6 is its length.
  EXPECT_EQ(book.VisibleBox().SelStart(), 201);
  EXPECT_EQ(book.VisibleBox().SelLength(), 6);
}

TEST_F(ChapterSearchTest, FindAllStopsOnCancelAndAtItsCapacity) {
  std::vector<std::pair<std::string, std::string>> chapters(20, {"T", "needle"});
  StandIn book(chapters, dialog_);
  dialog_.SetText("needle");
  book.duringScan = [&](int scanned) {
    if (scanned == 5) book.cancelled = true;
  };
  FindAll(book, dialog_);
  // Cancel on the fifth call leaves rows only from chapters 0 to 3, one hit each.
  EXPECT_EQ(dialog_.ResultCount(), 4);
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_EQ(modal_.messages[0].text, "Task cancelled");
  modal_.messages.clear();

  std::string many;
  // kMaxResults + 10 hits in chapter A alone overfill the list, so chapter B is never reached.
  for (int i = 0; i < TFindDlg::kMaxResults + 10; ++i) many += "ab ";
  StandIn full({{"A", many}, {"B", "ab"}}, dialog_);
  dialog_.SetText("ab");
  FindAll(full, dialog_);
  EXPECT_EQ(dialog_.ResultCount(), TFindDlg::kMaxResults);
  EXPECT_EQ(full.statuses.size(), 1u);  // the list is full: no further chapter is scanned
  EXPECT_TRUE(modal_.messages.empty());
}

}  // namespace
}  // namespace tomel::search
