// Finding a phrase through the chapters of a loaded book.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

#include "common/book_fixture.h"
#include "richtext/rich_edit.h"
#include "richtext/text_find.h"
#include "search/find_dialog.h"
#include "common/scripted_modal.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using richtext::FindMatchCase;
using richtext::FindWholeWord;
using testing::BookSpec;
using testing::TempFolder;

// Five chapters, the second written as RTF, so a scan crosses plain and rich text. Offsets the
// cases rely on: "cat" starts at 15 in chapter 0, after "It rained. The ". Chapter 1 shows "Cat
// and the catalogue.", with "Cat" at 0 and "cat" at 12. "zebra" sits at 2 in chapter 3. "concat"
// in chapter 4 holds "cat", but not as a whole word.
BookSpec FiveChapters() {
  BookSpec book;
  book.chapters = {{"Rain", "It rained. The cat slept.\nNo dogs here."},
                   {"Bold", "{\\rtf1\\ansi {\\b Cat} and the catalogue.}"},
                   {"Sun", "The sun came out."},
                   {"Unique", "A zebra passed."},
                   {"Dogs", "concat DOGS"}};
  return book;
}

// "ab" at 0 and at 3, for a scan that has to come back to the one chapter it started in.
BookSpec OneChapter() {
  BookSpec book;
  book.chapters = {{"Only", "ab ab"}};
  return book;
}

// Holds one viewer in reader mode with its window shown, plus a temporary folder for the book
// files it loads.
class SearchTest : public ::testing::Test {
 protected:
  // Fields are built in declaration order, so modal_ exists before scope_ takes it, and viewer_ is
  // created after scope_ and destroyed before it; reordering the fields would break that.
  SearchTest() : scope_(modal_) {
    viewer_.SetReadOnlyMode(true);
    viewer_.ViewForm()->show();
  }

  // The file name is why the title reads "Book - Unique" in SearchingAgainAfterACancel.
  bool Load(const BookSpec& book) { return viewer_.LoadFromFile(folder_.Write("Book.exe", book.Bytes())); }

  search::TFindDlg& Dialog() { return viewer_.FindDialog(); }

  // Runs `action` once, at the first chapter the scan reports.
  void DuringScan(std::function<void()> action) {
    // A zero-interval timer fires on each event-loop pass the running scan lets through. It
    // ignores passes until the status starts with "Searching", so the action lands inside the scan
    // rather than before it. It then stops and schedules its own deletion, so the action runs
    // once.
    auto* timer = new QTimer(viewer_.ViewForm());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, action] {
      if (!Dialog().GetStatus().startsWith("Searching")) return;
      timer->stop();
      timer->deleteLater();
      action();
    });
    timer->start();
  }

  TempFolder folder_;
  TScriptedModal modal_;
  ScopedModal scope_;
  TTomel viewer_;
};

// Chapter index, selection start and length; the defaulted == and operator<< let EXPECT_EQ compare
// and print whole positions.
struct Selection {
  int chapter;
  int start;
  int length;
  bool operator==(const Selection&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Selection& s) {
  return out << "chapter " << s.chapter << " at " << s.start << " over " << s.length;
}

// The rows show the scan's rules. A selection starts the scan after its end, and a bare caret
// starts at 0 of its chapter. The scan runs through later chapters and wraps, but stops on
// reaching the starting chapter again, so text before the selection is never searched: "sun" at 4
// is missed from a selection at 8. On no match the selection collapses to a caret at its old
// start, so {3, 2, 5} becomes {3, 2, 0}.
TEST_F(SearchTest, FindNextCases) {
  enum Outcome { Hit, NoMatch, Cancelled };
  struct Case {
    const char* what;
    BookSpec (*book)();
    Selection from;
    const char* phrase;
    int options;
    int shown;
    Selection expected;
    Outcome outcome;
    std::function<void(search::TFindDlg&)> duringScan;
  } cases[] = {
      {"a bare caret starts at 0", FiveChapters, {0, 15, 0}, "it", 0, 3, {0, 0, 2}, Hit, nullptr},
      {"continues after a hit", FiveChapters, {1, 0, 3}, "cat", 0, 3, {1, 12, 3}, Hit, nullptr},
      {"hit in another chapter", FiveChapters, {2, 0, 0}, "zebra", 0, 3, {3, 2, 5}, Hit, nullptr},
      {"the next chapter's first hit", FiveChapters, {0, 15, 3}, "cat", 0, 3, {1, 0, 3}, Hit, nullptr},
      {"wraps to the first chapter", FiveChapters, {4, 0, 0}, "rained", 0, 3, {0, 3, 6}, Hit, nullptr},
      {"the only occurrence already selected", FiveChapters, {3, 2, 5}, "zebra", 0, 3, {3, 2, 0}, NoMatch, nullptr},
      {"an occurrence only before the selection", FiveChapters, {2, 8, 4}, "sun", 0, 3, {2, 8, 0}, NoMatch, nullptr},
      {"one chapter: after the start", OneChapter, {0, 0, 2}, "ab", 0, 3, {0, 3, 2}, Hit, nullptr},
      {"one chapter: nothing before the start", OneChapter, {0, 3, 2}, "ab", 0, 3, {0, 3, 0}, NoMatch, nullptr},
      {"match case", FiveChapters, {0, 15, 3}, "cat", FindMatchCase, 3, {1, 12, 3}, Hit, nullptr},
      {"whole word", FiveChapters, {1, 0, 3}, "cat", FindWholeWord, 3, {0, 15, 3}, Hit, nullptr},
      {"whole word and match case", FiveChapters, {0, 15, 3}, "cat", FindWholeWord | FindMatchCase, 3, {0, 15, 0},
       NoMatch, nullptr},
      {"hidden options count as off", FiveChapters, {0, 15, 3}, "cat", FindWholeWord | FindMatchCase, 0, {1, 0, 3},
       Hit, nullptr},
      {"a phrase changed during the scan", FiveChapters, {0, 0, 0}, "absent", 0, 3, {3, 2, 5}, Hit,
       [](search::TFindDlg& d) { d.SetText("ZEBRA"); }},
      {"a phrase emptied during the scan", FiveChapters, {0, 0, 0}, "absent", 0, 3, {0, 0, 0}, NoMatch,
       [](search::TFindDlg& d) { d.SetText(""); }},
      {"cancel", FiveChapters, {0, 0, 0}, "zebra", 0, 3, {0, 0, 0}, Cancelled,
       [](search::TFindDlg& d) { d.CancelButton()->click(); }},
      {"the close box does not cancel", FiveChapters, {0, 0, 0}, "zebra", 0, 3, {3, 2, 5}, Hit,
       [](search::TFindDlg& d) { d.Form()->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh load per row, so the chapter and selection a previous row left behind don't carry
    // over; messages are cleared after it so only this search's messages count.
    ASSERT_TRUE(Load(c.book()));
    modal_.messages.clear();
    viewer_.GoToChapter(c.from.chapter);
    viewer_.TextEdit()->Select(c.from.start, c.from.length);
    search::TFindDlg& dialog = Dialog();
    // Options are set while 3 is the shown mask and only then reduced to the row's mask. The
    // "hidden options" row therefore holds both bits yet hides them, and "cat" from chapter 0
    // matches "Cat" at chapter 1, offset 0.
    dialog.SetShownOptions(3);
    dialog.SetOptions(c.options);
    dialog.SetShownOptions(c.shown);
    dialog.SetText(QString::fromUtf8(c.phrase));
    viewer_.Find();
    ASSERT_TRUE(dialog.IsVisible());
    // Armed before the click, so the action fires during the scan that the click starts; the click
    // returns only once the scan has ended.
    if (c.duringScan) DuringScan([&] { c.duringScan(dialog); });
    dialog.FindNextButton()->click();

    const richtext::TRichEdit* text = viewer_.TextEdit();
    // The extra parentheses keep the initializer's commas from splitting the macro arguments.
    EXPECT_EQ((Selection{viewer_.CurrentChapter(), text->SelStart(), text->SelLength()}), c.expected);
    EXPECT_EQ(viewer_.ChapterList()->currentRow(), c.expected.chapter);
    // Whatever the outcome, the "Searching" status is cleared, the list re-enabled and reader
    // mode's read-only text kept.
    EXPECT_EQ(dialog.GetStatus(), "");
    EXPECT_FALSE(viewer_.IsBusy());
    EXPECT_TRUE(viewer_.ChapterList()->isEnabled());
    EXPECT_TRUE(text->isReadOnly());
    switch (c.outcome) {
      case Hit:
        EXPECT_TRUE(modal_.messages.empty());
        break;
      case NoMatch:
        ASSERT_EQ(modal_.messages.size(), 1u);
        EXPECT_EQ(modal_.messages[0].text, "No further matches found");
        EXPECT_EQ(modal_.messages[0].owner, dialog.Form());
        break;
      case Cancelled:
        ASSERT_EQ(modal_.messages.size(), 1u);
        EXPECT_EQ(modal_.messages[0].text, "Task cancelled");
        EXPECT_EQ(modal_.messages[0].caption, "Error");
        EXPECT_TRUE(viewer_.Cancelled);
        break;
    }
    // Cancel hid the dialog; otherwise it stays open for the next Find Next.
    EXPECT_EQ(dialog.IsVisible(), c.outcome != Cancelled && c.what != std::string("the close box does not cancel"));
  }
}

// A cancel leaves chapter 0 shown and Cancelled set. The next Find Next clears the flag, reaches
// zebra in chapter 3 and adds no message, so the count stays at the one cancel message.
TEST_F(SearchTest, SearchingAgainAfterACancel) {
  ASSERT_TRUE(Load(FiveChapters()));
  Dialog().SetText("zebra");
  viewer_.Find();
  DuringScan([this] { Dialog().CancelButton()->click(); });
  Dialog().FindNextButton()->click();
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_EQ(viewer_.CurrentChapter(), 0);
  viewer_.Find();
  Dialog().FindNextButton()->click();
  EXPECT_EQ(modal_.messages.size(), 1u);
  EXPECT_FALSE(viewer_.Cancelled);
  EXPECT_EQ(viewer_.CurrentChapter(), 3);
  EXPECT_EQ(viewer_.TextEdit()->SelText(), "zebra");
  EXPECT_EQ(viewer_.GetTitle(), "Book - Unique");
}

TEST_F(SearchTest, TheViewerIsBusyWhileItScans) {
  ASSERT_TRUE(Load(FiveChapters()));
  Dialog().SetText("zebra");
  viewer_.Find();
  // These stay empty if the action never ran, so the comparisons with false also fail when the
  // scan never reported "Searching".
  std::optional<bool> listEnabled, buttonsEnabled, findNextEnabled;
  DuringScan([&] {
    listEnabled = viewer_.ChapterList()->isEnabled();
    buttonsEnabled = viewer_.ButtonPanel()->isEnabled();
    findNextEnabled = Dialog().FindNextButton()->isEnabled();
  });
  Dialog().FindNextButton()->click();
  EXPECT_EQ(listEnabled, false);
  EXPECT_EQ(buttonsEnabled, false);
  EXPECT_EQ(findNextEnabled, true);  // the dialog stays usable
  EXPECT_TRUE(viewer_.ChapterList()->isEnabled());
}

// While a search runs nothing starts a second long operation, and what was
// refused does not end the busy state before the search does.
TEST_F(SearchTest, NothingNestsInARunningSearch) {
  ASSERT_TRUE(Load(FiveChapters()));
  QMenu menu;
  menu.addAction(QStringLiteral("Item"));
  // One menu serves as both the text popup and the options menu, so opened counts either of them
  // being shown.
  viewer_.SetTextPopupMenu(&menu);
  viewer_.SetOptionsMenu(&menu);
  Dialog().SetText("zebra");
  // Find is called once: a hit leaves the dialog open, so each attempt clicks Find Next again on
  // the same dialog.
  viewer_.Find();
  struct Attempt {
    const char* what;
    std::function<void()> start;
  } attempts[] = {
      {"print", [&] { EXPECT_FALSE(viewer_.Print(false)); }},
      {"print all", [&] { EXPECT_FALSE(viewer_.Print(true)); }},
      {"send to", [&] { EXPECT_FALSE(viewer_.SendTo(folder_.Path(""))); }},
      {"a second find next", [&] { Dialog().FindNextButton()->click(); }},
      {"the right-click menu", [&] { emit viewer_.ViewForm()->ContextMenuWanted(QPoint(10, 10)); }},
      {"the options menu", [&] { viewer_.ShowOptionsMenu(); }},
      {"a link", [&] { emit viewer_.ViewForm()->AnchorActivated("http://example.org/"); }},
      {"a nested busy period", [&] {
         viewer_.SetBusy(true);
         viewer_.SetBusy(false);
       }},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.what);
    // Each attempt restarts from chapter 0, so the scan passes chapters 0 to 2 before its hit in
    // chapter 3, and the action runs while the viewer is busy.
    viewer_.GoToChapter(0);
    int opened = 0;
    testing::UrlRecorder links;
    bool busyAfter = false;
    int chapterDuring = -1;
    DuringScan([&] {
      chapterDuring = viewer_.CurrentChapter();
      attempt.start();
      // Read right after the refused attempt, so a refusal that ended the busy state early shows
      // up here.
      busyAfter = viewer_.IsBusy() && !viewer_.ChapterList()->isEnabled();
      opened += menu.isVisible();
    });
    Dialog().FindNextButton()->click();
    EXPECT_TRUE(links.opened.empty());
    EXPECT_TRUE(busyAfter);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(chapterDuring, 0);
    // Neither counter moves: no print or send-to request reached the scripted modal.
    EXPECT_EQ(modal_.printRequests, 0);
    EXPECT_TRUE(modal_.saveRequests.empty());
    // The search went on to its hit, and then the viewer was idle again.
    EXPECT_EQ(viewer_.CurrentChapter(), 3);
    EXPECT_EQ(viewer_.TextEdit()->SelText(), "zebra");
    EXPECT_FALSE(viewer_.IsBusy());
    EXPECT_TRUE(viewer_.ChapterList()->isEnabled());
  }
}

// A dialog over the top of the text moves off a hit it would hide.
TEST_F(SearchTest, TheDialogDoesNotHideTheHit) {
  ASSERT_TRUE(Load(FiveChapters()));
  viewer_.ViewForm()->move(100, 100);
  search::TFindDlg& dialog = Dialog();
  dialog.SetText("zebra");  // at the start of the fourth chapter's first line
  viewer_.Find();
  QApplication::processEvents();
  const QPoint textTop = viewer_.TextEdit()->viewport()->mapToGlobal(QPoint(0, 0));
  // Puts the dialog 10 pixels up and left of the text's top-left corner; the ASSERT confirms its
  // frame covers the spot where the first-line hit will appear.
  dialog.Form()->move(textTop - QPoint(10, 10));
  ASSERT_TRUE(dialog.Form()->frameGeometry().contains(textTop + QPoint(5, 5)));
  dialog.FindNextButton()->click();
  ASSERT_EQ(viewer_.TextEdit()->SelText(), "zebra");
  QTextCursor hit = viewer_.TextEdit()->textCursor();
  // Collapses the cursor to the hit's start, so cursorRect gives the rectangle at its first
  // character, mapped to global coordinates to compare with the dialog frame.
  hit.setPosition(hit.selectionStart());
  const QRect area(viewer_.TextEdit()->viewport()->mapToGlobal(viewer_.TextEdit()->cursorRect(hit).topLeft()),
                   viewer_.TextEdit()->cursorRect(hit).size());
  EXPECT_FALSE(dialog.Form()->frameGeometry().intersects(area));
  EXPECT_TRUE(viewer_.TextEdit()->viewport()->rect().contains(viewer_.TextEdit()->cursorRect(hit)));
  // A dialog away from the hit stays where it is.
  const QPoint elsewhere = dialog.Form()->pos();
  // The same search from chapter 0 lands on the same hit, now clear of the dialog, so the dialog
  // is not moved.
  viewer_.GoToChapter(0);
  dialog.FindNextButton()->click();
  EXPECT_EQ(dialog.Form()->pos(), elsewhere);
}

// AllowFind in reader mode allows searching; clearing AllowFind blocks it in reader mode, while
// editing mode allows it regardless. Find shows the dialog only when CanFind is true.
TEST_F(SearchTest, FindFollowsTheBooksPermission) {
  struct Case {
    bool allowFind;
    bool readOnly;
    bool canFind;
  } cases[] = {{true, true, true}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.allowFind) + std::to_string(c.readOnly));
    BookSpec book = FiveChapters();
    book.info.AllowFind = c.allowFind;
    TTomel viewer;
    viewer.SetReadOnlyMode(true);
    ASSERT_TRUE(viewer.LoadFromFile(folder_.Write("Perm.exe", book.Bytes())));
    // Loaded in reader mode and switched afterwards, so the permission is judged in the mode in
    // force after loading.
    viewer.SetReadOnlyMode(c.readOnly);
    EXPECT_EQ(viewer.CanFind(), c.canFind);
    viewer.Find();
    EXPECT_EQ(viewer.FindDialog().IsVisible(), c.canFind);
  }
  // Nothing shown, nothing to find.
  TTomel empty;
  EXPECT_FALSE(empty.CanFind());
}

TEST_F(SearchTest, TheViewerSetsUpItsDialog) {
  search::TFindDlg& dialog = Dialog();
  EXPECT_EQ(dialog.GetShownOptions(), FindWholeWord | FindMatchCase);
  EXPECT_TRUE(dialog.OnFindNext != nullptr);
  // Closing the dialog through Cancel is the viewer's cancel request.
  viewer_.Cancelled = false;
  dialog.Hide();
  EXPECT_TRUE(viewer_.Cancelled);
}

}  // namespace
}  // namespace tomel
