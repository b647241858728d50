#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <string>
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
  StandIn(std::vector<std::pair<std::string, std::string>> chapters, TFindDlg& dialog)
      : chapters_(std::move(chapters)), dialog_(dialog) {}

  int ChapterCount() const override { return int(chapters_.size()); }
  int CurrentChapter() const override { return current_; }
  std::string ChapterTitle(int index) const override { return chapters_.at(size_t(index)).first; }
  const std::string& ChapterBody(int index) const override { return chapters_.at(size_t(index)).second; }
  richtext::TRichEdit& VisibleBox() override { return box_; }
  void GoToChapter(int index) override {
    current_ = index;
    box_.LoadFromBytes(ChapterBody(index));
    shown.push_back(index);
  }
  bool IsBusy() const override { return busy_; }
  void SetBusy(bool on) override { busy_ = on; }
  void ProcessPending() override {
    statuses.push_back(dialog_.GetStatus());
    if (duringScan) duringScan(int(statuses.size()));
  }
  bool Cancelled() const override { return cancelled; }
  void ClearCancelled() override { cancelled = false; }

  bool cancelled = false;
  std::vector<QString> statuses;  // the status line at each chapter scanned
  std::vector<int> shown;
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
  ChapterSearchTest() : scope_(modal_) {
    dialog_.OnFindNext = [](TFindDlg&) {};
  }
  TScriptedModal modal_;
  ScopedModal scope_;
  TFindDlg dialog_;
};

TEST_F(ChapterSearchTest, ScansTheFollowingChaptersThenWrapsToTheStart) {
  StandIn book({{"One", "a"}, {"Two", "b"}, {"Three", "c"}, {"Four", "needle"}, {"Fünf", "e"}}, dialog_);
  dialog_.SetText("needle");
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 3), 3);  // the start itself, scanned last
  EXPECT_EQ(book.statuses, std::vector<QString>({"Searching 5 of 5 \"Fünf\"", "Searching 1 of 5 \"One\"",
                                                 "Searching 2 of 5 \"Two\"", "Searching 3 of 5 \"Three\"",
                                                 "Searching 4 of 5 \"Four\""}));
  EXPECT_EQ(dialog_.GetStatus(), "");
  book.statuses.clear();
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
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 0), 2);
  // An emptied phrase ends the scan like nothing found.
  book.duringScan = [&](int) { dialog_.SetText(""); };
  EXPECT_EQ(SearchOtherChapters(book, dialog_, 0), -1);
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
  book.VisibleBox().Select(4, 3);
  FindNext(book, dialog_);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(book.CurrentChapter(), 1);
  EXPECT_EQ(book.VisibleBox().SelStart(), 0);
  EXPECT_EQ(book.VisibleBox().SelLength(), 3);
  EXPECT_FALSE(book.IsBusy());
  EXPECT_TRUE(modal_.messages.empty());
}

TEST_F(ChapterSearchTest, CancelEndsTheScanWithTaskCancelled) {
  std::vector<std::pair<std::string, std::string>> chapters(50, {"T", "nothing"});
  chapters.back().second = "needle";
  StandIn book(chapters, dialog_);
  book.GoToChapter(0);
  dialog_.SetText("needle");
  book.duringScan = [&](int scanned) {
    if (scanned == 3) book.cancelled = true;
  };
  FindNext(book, dialog_);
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
  EXPECT_EQ(book.CurrentChapter(), 49);
  EXPECT_FALSE(book.cancelled);
  EXPECT_EQ(modal_.messages.size(), 1u);
}

QByteArray ReadCorpus(const char* name) {
  QFile file(QStringLiteral(TOMEL_TEST_DATA "/richtext/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every hit, in order, of a phrase in the box loaded with `body`, and in the
// plain text of the stored body.
std::vector<int> BoxHits(richtext::TRichEdit& box, const QString& phrase, int options) {
  std::vector<int> hits;
  for (int at = box.FindText(phrase, 0, -1, options); at >= 0; at = box.FindText(phrase, at + 1, -1, options)) {
    hits.push_back(at);
  }
  return hits;
}

std::vector<int> PlainHits(const std::string& body, const QString& phrase, int options) {
  const QString plain = richtext::PlainText(body);
  std::vector<int> hits;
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
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts)) {
      phrases << word << word.toUpper();
    }
    for (qsizetype at = 0; at + 5 < text.size(); at += 37) phrases << text.mid(at, 5);
    phrases.removeDuplicates();
    if (phrases.size() > 200) phrases = phrases.mid(0, 200);
    ASSERT_FALSE(phrases.isEmpty());
    int found = 0;
    for (const QString& phrase : phrases) {
      for (int options = 0; options < 4; ++options) {
        const std::vector<int> hits = BoxHits(box, phrase, options);
        EXPECT_EQ(PlainHits(body, phrase, options), hits) << phrase.toStdString() << " options " << options;
        found += int(hits.size());
      }
    }
    EXPECT_GT(found, 0);
  }
}

}  // namespace
}  // namespace tomel::search
