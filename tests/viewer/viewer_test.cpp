/*
 * Tests of the TTomel viewer against books built by BookSpec and written to a temporary folder.
 * They cover loading and failed loading, chapter navigation through the list, step buttons and
 * keys, window titles, and password prompts scripted through TScriptedModal. They also cover link
 * labels and what they open, layout at odd sizes, colours checked by grabbing pixels, editing mode
 * writing edits back, drag reordering, nested busy periods and bookmark links. Most tests reuse
 * the fixture's one viewer, where each Load replaces the book, so what a test checks comes from
 * its last load. Tests needing their own modal script or permission build a separate TTomel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <set>

#include "common/book_fixture.h"
#include "richtext/rich_edit.h"
#include "common/scripted_modal.h"
#include "support/text_codec.h"
#include "viewer/chapter_list.h"
#include "viewer/colors.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using testing::BookSpec;
using testing::TempFolder;
using testing::ThreeChapters;

// A viewer in reader mode, its window shown offscreen, loading books from files.
class ViewerTest : public ::testing::Test {
 protected:
  // The scripted modal is in force through scope_ before viewer_ is constructed. The window is
  // shown because a child of a hidden window never reports isVisible, and the visibility and
  // geometry checks depend on that.
  ViewerTest() : scope_(modal_) {
    viewer_.SetReadOnlyMode(true);
    viewer_.OnTitleChange = [this](TTomel&) { ++titleChanges_; };
    viewer_.ViewForm()->show();
  }

  // The path is kept for FileName checks. The default "My.Story" yields the title "My - Rain": the
  // title drops the last dot and what follows it, just as "My.Story.exe" yields "My.Story".
  bool Load(const BookSpec& book, const std::string& name = "My.Story") {
    path_ = folder_.Write(name, book.Bytes());
    return viewer_.LoadFromFile(path_);
  }

  QColor PanePixel() {
    const QImage image = viewer_.TextEdit()->viewport()->grab().toImage();
    return image.pixelColor(image.width() - 3, image.height() - 3);
  }

  TempFolder folder_;
  TScriptedModal modal_;
  ScopedModal scope_;
  TTomel viewer_;
  std::string path_;
  // Counts OnTitleChange callbacks, so a test can tell whether an action changed the title.
  int titleChanges_ = 0;
};

TEST_F(ViewerTest, AFreshViewerShowsNoBook) {
  EXPECT_EQ(viewer_.CurrentChapter(), -1);
  EXPECT_FALSE(viewer_.TextEdit()->isEnabled());
  EXPECT_EQ(viewer_.TextEdit()->BackgroundColor(), ToQColor(13172735));
  EXPECT_FALSE(viewer_.LeftLinkLabel()->isVisible());
  EXPECT_FALSE(viewer_.RightLinkLabel()->isVisible());
  EXPECT_FALSE(viewer_.ToolButton(2)->isVisible());
  EXPECT_EQ(viewer_.FileName(), "Untitled.exe");
  EXPECT_EQ(viewer_.GetTitle(), "Untitled");
  EXPECT_EQ(viewer_.ChapterList()->count(), 0);
  EXPECT_EQ(viewer_.Book.Info.ListHeight, 100);
}

TEST_F(ViewerTest, LoadingShowsTheFirstChapter) {
  // StatusText is streamed on failure, so a refused load shows its reason.
  ASSERT_TRUE(Load(ThreeChapters())) << viewer_.StatusText;
  EXPECT_EQ(viewer_.StatusText, "OK");
  EXPECT_EQ(viewer_.FileName(), path_);
  EXPECT_EQ(viewer_.CurrentChapter(), 0);
  EXPECT_EQ(viewer_.ChapterList()->count(), 3);
  EXPECT_EQ(viewer_.ChapterList()->currentRow(), 0);
  EXPECT_TRUE(viewer_.TextEdit()->isEnabled());
  EXPECT_TRUE(viewer_.TextEdit()->isReadOnly());
  EXPECT_EQ(viewer_.TextEdit()->toPlainText(), "It rained.\nAll day.");
  EXPECT_EQ(viewer_.GetTitle(), "My - Rain");
  EXPECT_FALSE(viewer_.ChapterModified());
  EXPECT_GT(titleChanges_, 0);
  // The book's window size, centred.
  EXPECT_EQ(viewer_.ViewForm()->size(), QSize(500, 400));
}

TEST_F(ViewerTest, RichAndPlainChapters) {
  ASSERT_TRUE(Load(ThreeChapters()));
  viewer_.GoToChapter(1);
  EXPECT_EQ(viewer_.TextEdit()->toPlainText(), "Bold text");
  QTextCursor cursor(viewer_.TextEdit()->document());
  // A cursor's charFormat is that of the character before its position, so position 1 reads the
  // first character: bold in the RTF chapter, Courier New in the plain one.
  cursor.setPosition(1);
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  viewer_.GoToChapter(0);
  cursor = QTextCursor(viewer_.TextEdit()->document());
  cursor.setPosition(1);
  EXPECT_TRUE(cursor.charFormat().fontFamilies().toStringList().contains("courier new", Qt::CaseInsensitive));
  // Switching chapters back and forth does not count as an edit.
  EXPECT_FALSE(viewer_.ChapterModified());
}

// ToolButton(0) is Previous and ToolButton(1) is Next. A click on a disabled button does nothing,
// so {3, 0, false} stays on chapter 0 and {3, 2, true} stays on chapter 2. {3, 1, true} reaches
// the last chapter and disables Next.
TEST_F(ViewerTest, StepButtonsFollowThePosition) {
  struct Case {
    int chapters;
    int shown;
    std::optional<bool> next;  // press Next (true) or Previous (false) first
    int expectedShown;
    bool previousEnabled;
    bool nextEnabled;
  } cases[] = {
      {1, 0, std::nullopt, 0, false, false},
      {3, 1, std::nullopt, 1, true, true},
      {3, 1, true, 2, true, false},
      {3, 1, false, 0, false, true},
      {3, 0, false, 0, false, true},
      {3, 2, true, 2, true, false},
  };
  for (const Case& c : cases) {
    BookSpec book;
    for (int i = 0; i < c.chapters; ++i) book.chapters.push_back({"T" + std::to_string(i), "body"});
    ASSERT_TRUE(Load(book));
    viewer_.GoToChapter(c.shown);
    if (c.next) QTest::mouseClick(viewer_.ToolButton(*c.next ? 1 : 0), Qt::LeftButton);
    EXPECT_EQ(viewer_.CurrentChapter(), c.expectedShown) << c.chapters << "/" << c.shown;
    EXPECT_EQ(viewer_.ToolButton(0)->isEnabled(), c.previousEnabled) << c.chapters << "/" << c.shown;
    EXPECT_EQ(viewer_.ToolButton(1)->isEnabled(), c.nextEnabled) << c.chapters << "/" << c.shown;
  }
}

TEST_F(ViewerTest, ClickingTheListShowsThatChapter) {
  ASSERT_TRUE(Load(ThreeChapters()));
  QListWidget* list = viewer_.ChapterList();
  const QRect third = list->visualItemRect(list->item(2));
  // Clicks the centre of the third row's rectangle inside the viewport, as a user would.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(viewer_.CurrentChapter(), 2);
  EXPECT_EQ(viewer_.TextEdit()->toPlainText(), "The sun came out.");
  EXPECT_EQ(viewer_.GetTitle(), "My - Sun");
  // The keyboard moves the selection the same way.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(viewer_.CurrentChapter(), 1);
  // The second chapter of ThreeChapters has an empty title, so the window title ends with the
  // separator.
  EXPECT_EQ(viewer_.GetTitle(), "My - ");
}

// With no chapters the title is just the file name, with no " - ". A book whose one chapter has an
// empty title still gets the separator, as the last Titles row shows.
TEST_F(ViewerTest, ABookWithoutChapters) {
  BookSpec book;
  ASSERT_TRUE(Load(book));
  EXPECT_EQ(viewer_.ChapterList()->count(), 0);
  EXPECT_FALSE(viewer_.TextEdit()->isEnabled());
  EXPECT_EQ(viewer_.TextEdit()->toPlainText(), "");
  EXPECT_EQ(viewer_.TextEdit()->BackgroundColor(), ToQColor(13172735));
  EXPECT_FALSE(viewer_.ToolButton(0)->isEnabled());
  EXPECT_FALSE(viewer_.ToolButton(1)->isEnabled());
  EXPECT_EQ(viewer_.GetTitle(), "My");
}

TEST_F(ViewerTest, Titles) {
  const struct {
    const char* file;
    const char* chapter;
    const char* title;
  } cases[] = {
      {"My.Story.exe", "Rain", "My.Story - Rain"},
      {"Story", "Rain", "Story - Rain"},
      {"Story.book", "", "Story - "},
  };
  for (const auto& c : cases) {
    BookSpec book;
    book.chapters = {{c.chapter, "x"}};
    ASSERT_TRUE(Load(book, c.file));
    EXPECT_EQ(viewer_.GetTitle(), c.title) << c.file;
  }
  // Editing mode marks unsaved changes; reader mode never does.
  viewer_.Book.Info.WordWrap = !viewer_.Book.Info.WordWrap;
  // In reader mode the setting change and refresh leave the title as the last row set it, "Story -
  // ".
  viewer_.Refresh();
  EXPECT_EQ(viewer_.GetTitle(), "Story - ");
  viewer_.SetReadOnlyMode(false);
  EXPECT_EQ(viewer_.GetTitle(), "*Story - ");
}

// A truncated copy of a valid book fails with "Data corrupt" and unrecognised bytes fail with
// "Unknown format". Both leave the third chapter shown, the list intact and the title-change count
// unchanged.
TEST_F(ViewerTest, AFailedLoadChangesNothingShown) {
  ASSERT_TRUE(Load(ThreeChapters()));
  viewer_.GoToChapter(2);
  const int changes = titleChanges_;
  std::string damaged = ThreeChapters().Bytes();
  damaged.resize(damaged.size() - 20);
  EXPECT_FALSE(viewer_.LoadFromData(damaged));
  EXPECT_EQ(viewer_.StatusText, "Data corrupt");
  EXPECT_EQ(viewer_.CurrentChapter(), 2);
  EXPECT_EQ(viewer_.ChapterList()->count(), 3);
  EXPECT_EQ(viewer_.TextEdit()->toPlainText(), "The sun came out.");
  EXPECT_EQ(titleChanges_, changes);
  std::string notABook = "plain text";
  EXPECT_FALSE(viewer_.LoadFromData(notABook));
  EXPECT_EQ(viewer_.StatusText, "Unknown format");
  EXPECT_EQ(viewer_.CurrentChapter(), 2);
}

// Each row gets its own scripted modal, scoped around a fresh viewer, with one dialog script: type
// and accept, or reject. prompts counts the dialog titles recorded, so a book with
// EditPasswordOnly opens in reader mode without asking. A wrong or cancelled password ends in
// "Access Denied" with an empty list. The two café rows type the same UTF-8 text and both open.
TEST_F(ViewerTest, PasswordIsAskedOnce) {
  struct Case {
    const char* what;
    std::string password;
    bool editOnly;
    std::optional<QString> typed;  // nullopt cancels
    bool opens;
    int prompts;
  } cases[] = {
      {"right", "s3cret", false, QString("s3cret"), true, 1},
      {"wrong", "s3cret", false, QString("guess"), false, 1},
      {"cancelled", "s3cret", false, std::nullopt, false, 1},
      {"older book, Windows-1252 password", "caf\xE9", false, QString::fromUtf8("caf\xC3\xA9"), true, 1},
      {"UTF-8 password", "caf\xC3\xA9", false, QString::fromUtf8("caf\xC3\xA9"), true, 1},
      {"edit password only", "s3cret", true, std::nullopt, true, 0},
  };
  for (const Case& c : cases) {
    TScriptedModal modal;
    // Declared inside the loop, so this scope covers only the row's own viewer.
    ScopedModal scope(modal);
    if (c.typed) {
      modal.dialogScripts.push_back(TScriptedModal::TypeAndAccept(*c.typed));
    } else {
      modal.dialogScripts.push_back(TScriptedModal::Reject());
    }
    BookSpec book = ThreeChapters();
    book.password = c.password;
    book.info.EditPasswordOnly = c.editOnly;
    TTomel viewer;
    viewer.SetReadOnlyMode(true);
    const std::string path = folder_.Write("locked", book.Bytes());
    EXPECT_EQ(viewer.LoadFromFile(path), c.opens) << c.what;
    EXPECT_EQ(static_cast<int>(modal.dialogTitles.size()), c.prompts) << c.what;
    if (c.opens) {
      EXPECT_EQ(viewer.TextEdit()->toPlainText(), "It rained.\nAll day.") << c.what;
    } else {
      EXPECT_EQ(viewer.StatusText, "Access Denied") << c.what;
      EXPECT_EQ(viewer.ChapterList()->count(), 0) << c.what;
    }
  }
}

// A handler on OnPassword supplies the password instead of the dialog. It runs once with this
// viewer as sender, the modal records no dialog title, and Password() returns what the handler
// wrote.
TEST_F(ViewerTest, OnPasswordReplacesThePrompt) {
  BookSpec book = ThreeChapters();
  book.password = "pw";
  int asked = 0;
  viewer_.OnPassword = [&](TTomel& sender, std::string& password) {
    EXPECT_EQ(&sender, &viewer_);
    ++asked;
    password = "pw";
  };
  EXPECT_TRUE(Load(book));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(modal_.dialogTitles.empty());
  EXPECT_EQ(viewer_.Password(), "pw");
}

TEST_F(ViewerTest, LinkLabelsAndLayout) {
  BookSpec book = ThreeChapters();
  ASSERT_TRUE(Load(book));
  QWidget* view = viewer_.ViewForm();
  // No links: no labels, the pane reaches 10 pixels above the bottom.
  EXPECT_FALSE(viewer_.LeftLinkLabel()->isVisible());
  // 10-pixel margins on every side when no link is set.
  EXPECT_EQ(viewer_.PaneForm()->geometry(), QRect(10, 10, view->width() - 20, view->height() - 20));

  // Both scheme prefixes are dropped from the caption, whatever their case.
  book.info.Link = "http://HTTP://example.org/";
  book.info.Link2 = "MAILTO:someone@example.org";
  ASSERT_TRUE(Load(book));
  QLabel* left = viewer_.LeftLinkLabel();
  QLabel* right = viewer_.RightLinkLabel();
  EXPECT_TRUE(left->isVisible());
  EXPECT_TRUE(right->isVisible());
  EXPECT_EQ(left->text(), "example.org/");
  EXPECT_EQ(right->text(), "someone@example.org");
  EXPECT_TRUE(left->font().underline());
  // With links, the pane loses the label's height at the bottom, and the labels' tops sit halfway
  // down the strip below it. For a 400-pixel-high view and a 20-pixel label, h is 360 and y is 360
  // + 40 / 2 = 380.
  const int h = view->height() - 20 - left->height();
  EXPECT_EQ(viewer_.PaneForm()->geometry(), QRect(10, 10, view->width() - 20, h));
  EXPECT_EQ(left->x(), 10);
  EXPECT_EQ(right->geometry().right() + 1, 10 + view->width() - 20);
  EXPECT_EQ(left->y(), h + (view->height() - h) / 2);
}

// What a link label shows and what clicking it opens.
TEST_F(ViewerTest, LinksOpenAsTheirAuthorWroteThem) {
  const struct {
    const char* link;
    const char* caption;
    const char* opens;  // nullptr: nothing is opened
  } cases[] = {
      {"http://www.example.org/tomel/", "www.example.org/tomel/", "http://www.example.org/tomel/"},
      {"https://example.org/a?b=1#c", "example.org/a?b=1#c", "https://example.org/a?b=1#c"},
      {"HTTPS://Example.org/", "Example.org/", "https://example.org/"},
      {"http://user@example.org", "user@example.org", "http://user@example.org"},
      {"http://HTTP://example.org/", "example.org/", "http://example.org/"},
      {"mailto:someone@example.org", "someone@example.org", "mailto:someone@example.org"},
      {"MAILTO:someone@example.org", "someone@example.org", "mailto:someone@example.org"},
      {"www.example.org", "www.example.org", "http://www.example.org"},
      {"example.org/path", "example.org/path", "http://example.org/path"},
      {"someone@example.org", "someone@example.org", "mailto:someone@example.org"},
      {"ftp://example.org/file", "ftp://example.org/file", "http://ftp//example.org/file"},
      {"<h1>Big</h1>", "<h1>Big</h1>", nullptr},
      {"<img src=\"/dev/zero\">", "<img src=\"/dev/zero\">", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    BookSpec book = ThreeChapters();
    book.info.Link2 = c.link;
    ASSERT_TRUE(Load(book));
    QLabel* label = viewer_.RightLinkLabel();
    // Plain-text format keeps markup in a link from being rendered, as the last two rows check.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(label->accessibleName(), QString::fromUtf8(c.caption));
    testing::UrlRecorder recorder;
    QTest::mouseClick(label, Qt::LeftButton);
    if (c.opens) {
      ASSERT_EQ(recorder.opened.size(), 1u);
      EXPECT_EQ(recorder.opened[0], QUrl(QString::fromUtf8(c.opens)));
    } else {
      // The streamed message is only built when the expectation fails, that is when opened is not
      // empty, so opened[0] exists then.
      EXPECT_TRUE(recorder.opened.empty()) << recorder.opened[0].toString().toStdString();
    }
    EXPECT_FALSE(viewer_.IsBusy());
  }
}

// A height of 1000 is cut to what the pane leaves after 12 pixels and the content panel's minimum
// height, yet the stored value stays 1000. A height of 3 is raised to 10, and the raised value is
// stored.
TEST_F(ViewerTest, ListHeightIsLimitedButKept) {
  BookSpec book = ThreeChapters();
  book.info.ListHeight = 1000;
  ASSERT_TRUE(Load(book));
  // As tall as the pane allows below the splitter: the text keeps its label and two lines.
  EXPECT_EQ(viewer_.ListPanel()->height(), viewer_.PaneForm()->height() - 12 - viewer_.ContentPanel()->minimumHeight());
  EXPECT_EQ(viewer_.Book.Info.ListHeight, 1000);
  book.info.ListHeight = 3;
  ASSERT_TRUE(Load(book));
  EXPECT_EQ(viewer_.Book.Info.ListHeight, 10);
  // Dragging the splitter writes the height back.
  QSplitter* splitter = viewer_.ListSplitter();
  splitter->setSizes({150, 200});
  // setSizes alone does not emit splitterMoved, so the signal a drag would send is emitted by
  // hand.
  emit splitter->splitterMoved(150, 1);
  EXPECT_EQ(viewer_.Book.Info.ListHeight, 150);
  // Lays the list out again from the stored 150.
  viewer_.ApplySettings();
  EXPECT_EQ(viewer_.ListPanel()->height(), 150);
}

// However small or odd the book's sizes, the window is mapped at a usable
// size, its labels stay readable and the link labels never overlap.
TEST_F(ViewerTest, SmallAndOddWindowSizes) {
  // The rows cover zero, negative and one-pixel sizes, an over-tall list, a 3,000,000-character
  // link and a size far beyond the screen. Each must map the window between 320x240 (or the
  // screen, if smaller) and the screen size.
  const QSize screen = viewer_.ViewForm()->screen()->size();
  const std::string longLink = "http://example.org/" + std::string(3'000'000, 'x');
  const struct {
    int width, height, listHeight;
    std::string link, link2;
  } cases[] = {
      {0, 0, 0, "www.example.org/a/rather/long/address", "someone.with.a.long.name@example.org"},
      {-5, -5, -5, "www.example.org/a/rather/long/address", "someone.with.a.long.name@example.org"},
      {1, 1, 1, "www.example.org/a/rather/long/address", "someone.with.a.long.name@example.org"},
      {330, 250, 1000, "www.example.org/a/rather/long/address", "b@example.org"},
      {330, 250, 100, "a.org", longLink},
      {100000, 100000, 100, "a.org", "b@example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " list " << c.listHeight);
    BookSpec book = ThreeChapters();
    book.width = c.width;
    book.height = c.height;
    book.info.ListHeight = c.listHeight;
    book.info.Link = c.link;
    book.info.Link2 = c.link2;
    ASSERT_TRUE(Load(book));
    // Lets the layout run before geometry is read.
    QApplication::processEvents();
    const QWidget* view = viewer_.ViewForm();
    EXPECT_TRUE(view->isVisible());
    EXPECT_GE(view->width(), std::min(320, screen.width()));
    EXPECT_GE(view->height(), std::min(240, screen.height()));
    EXPECT_LE(view->width(), screen.width());
    EXPECT_LE(view->height(), screen.height());
    // The labels get the height they ask for, the list one entry and its buttons.
    for (const QLabel* label : {viewer_.ListLabel(), viewer_.ContentLabel()}) {
      EXPECT_GE(label->height(), label->sizeHint().height()) << label->objectName().toStdString();
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    }
    EXPECT_GE(viewer_.ChapterList()->viewport()->height(), kChapterEntryHeight);
    for (int i = 0; i < 2; ++i) {
      const QToolButton* button = viewer_.ToolButton(i);
      // A button whose visible region equals its own rectangle is neither covered nor cut off.
      EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << i;
    }
    EXPECT_GE(viewer_.TextEdit()->viewport()->height(), 2 * viewer_.TextEdit()->fontMetrics().lineSpacing());
    // Both links show, side by side inside the window, cut short when they must be.
    const QRect left = viewer_.LeftLinkLabel()->geometry();
    const QRect right = viewer_.RightLinkLabel()->geometry();
    EXPECT_TRUE(viewer_.LeftLinkLabel()->isVisible());
    EXPECT_TRUE(viewer_.RightLinkLabel()->isVisible());
    EXPECT_LT(left.right(), right.left());
    EXPECT_GE(left.left(), 0);
    EXPECT_LE(right.right(), view->width());
    // The link labels sit below the pane, not over it.
    EXPECT_GE(left.bottom(), viewer_.PaneForm()->geometry().bottom());
    EXPECT_LE(viewer_.RightLinkLabel()->text().size(), kMaxShownChars);
  }
}

// The page meets the frame of the text: no ring of window colour between.
TEST_F(ViewerTest, ThePageFillsItsFrame) {
  BookSpec book = ThreeChapters();
  // TColorRef holds red in its low byte, so 0x0000FF is red and 0x00FF00 is green.
  book.info.WindowColor = 0x0000FF;  // red
  book.chapters[0].pageColor = 0x00FF00;  // green
  ASSERT_TRUE(Load(book));
  const QImage frame = viewer_.TextPanel()->grab().toImage();
  // Points one pixel inside the top edge, the left edge and the corner must all show the green
  // page, not the red window.
  for (const QPoint& at : {QPoint(1, 1), QPoint(frame.width() / 2, 1), QPoint(1, frame.height() / 2)}) {
    EXPECT_EQ(frame.pixelColor(at), QColor(0, 255, 0)) << at.x() << "," << at.y();
  }
}

// Each row checks TextColorFor directly, then the palettes after loading. The window colour
// becomes the view's background, and the chosen text colour goes to the list, content and left
// link labels.
TEST_F(ViewerTest, LabelColoursFollowTheWindowColour) {
  const struct {
    TColorRef window;
    TColorRef text;
  } cases[] = {
      {0xFF0000, 0xFFFFFF},  // pure blue: white
      {0xC0C0C0, 0x000000},  // light grey: black
      {0x00A000, 0x000000},  // green 160: black
      {0xC800C8, 0x000000},  // red and blue 200: black
      {0x000000, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TTomel::TextColorFor(c.window, -1), c.text) << std::hex << c.window;
    BookSpec book = ThreeChapters();
    book.info.WindowColor = c.window;
    ASSERT_TRUE(Load(book));
    EXPECT_EQ(viewer_.ViewForm()->palette().color(QPalette::Window), ToQColor(c.window));
    for (QLabel* label : {viewer_.ListLabel(), viewer_.ContentLabel(), viewer_.LeftLinkLabel()}) {
      EXPECT_EQ(label->palette().color(QPalette::WindowText), ToQColor(c.text)) << std::hex << c.window;
    }
  }
}

// Mode 0 inverts each of the three colour bytes and keeps the top byte: 0x123456 gives 0xEDCBA9
// (0xFF - 0x12 = 0xED, and so on), and 0x01000000 gives 0x01FFFFFF. In the mode-2 row the colour
// comes back unchanged.
TEST(ContrastColor, Modes) {
  const struct {
    TColorRef color;
    int mode;
    TColorRef expected;
  } cases[] = {
      {0x000000, 0, 0xFFFFFF}, {0x123456, 0, 0xEDCBA9}, {0x808080, 1, 0xFFFFFF},
      {0x000000, 1, 0xFFFFFF}, {0x9D0000, 1, 0x62FFFF}, {0x640000, 1, 0xFFFFFF},
      {0x01000000, 0, 0x01FFFFFF}, {0x123456, 2, 0x123456},
  };
  for (const auto& c : cases) EXPECT_EQ(ContrastColor(c.color, c.mode), c.expected) << std::hex << c.color;
}

// The list is drawn from the book: grab it and look at the pixels.
TEST_F(ViewerTest, ListEntriesAreDrawnInTheirColours) {
  BookSpec book;
  // Read back from the image as QRgb, which keeps red in its high byte, this yellow is 0xFFFF00.
  book.info.ListColor = 0x00FFFF;         // yellow
  book.info.NumberChapters = true;
  book.chapters = {{"Aaaa", "x", 0x0000FF},   // red title
                   {"Bbbb", "x", 0x00FFFF},   // the list's own colour: drawn in contrast
                   {"", "x", 0x808080}};
  ASSERT_TRUE(Load(book));
  QListWidget* list = viewer_.ChapterList();
  // Makes the third row the highlighted one.
  viewer_.GoToChapter(2);
  const QImage image = list->viewport()->grab().toImage();
  // Collects the distinct colours inside a row, one pixel in from each edge to skip borders, with
  // the alpha byte masked off.
  const auto colours = [&](int row) {
    std::set<QRgb> seen;
    const QRect rect = list->visualItemRect(list->item(row));
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
      for (int x = rect.left() + 1; x < rect.right(); ++x) seen.insert(image.pixel(x, y) & 0xFFFFFF);
    }
    return seen;
  };
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), kChapterEntryHeight);
  const std::set<QRgb> first = colours(0);
  EXPECT_TRUE(first.count(0xFFFF00));  // the list colour
  EXPECT_TRUE(first.count(0xFF0000));  // the red title
  // This title's colour equals the list's, so it is drawn in contrast: yellow becomes blue, QRgb
  // 0x0000FF.
  const std::set<QRgb> second = colours(1);
  EXPECT_TRUE(second.count(0x0000FF));  // contrast of yellow
  // The highlighted entry: grey title on white.
  const std::set<QRgb> third = colours(2);
  EXPECT_TRUE(third.count(0xFFFFFF));
  EXPECT_TRUE(third.count(0x808080));
  EXPECT_FALSE(third.count(0xFFFF00));
}

// Typing in editing mode marks the chapter modified and the book unsaved. Leaving the chapter
// stores its text in the book as RTF and clears the modified flag.
TEST_F(ViewerTest, EditingModeStoresEditsBack) {
  ASSERT_TRUE(Load(ThreeChapters()));
  viewer_.SetReadOnlyMode(false);
  EXPECT_FALSE(viewer_.TextEdit()->isReadOnly());
  viewer_.TextEdit()->moveCursor(QTextCursor::End);
  viewer_.TextEdit()->insertPlainText(" More.");
  EXPECT_TRUE(viewer_.ChapterModified());
  EXPECT_FALSE(viewer_.Saved());
  viewer_.GoToChapter(2);
  EXPECT_FALSE(viewer_.ChapterModified());
  EXPECT_NE(viewer_.Book.Body(0).find("More."), std::string::npos);
  // rfind from position 0 can only match at index 0, so this checks that the stored body starts
  // with the RTF header.
  EXPECT_EQ(viewer_.Book.Body(0).rfind("{\\rtf", 0), 0u);
}

// Dragging a row in editing mode moves the chapter in the book with it; the
// chapter shown stays shown, and an unsaved edit goes with its chapter.
TEST_F(ViewerTest, DraggingARowMovesTheChapter) {
  // In {0, 2, 0, "BCA", 2}, chapter A moves to the end and stays shown, now at 2. In {1, 2, 2,
  // "ACB", 1}, the shown C is pushed up to 1.
  const struct {
    int from, to;
    int shownBefore;
    const char* order;  // titles afterwards
    int shownAfter;
  } cases[] = {
      {0, 2, 0, "BCA", 2}, {2, 0, 0, "CAB", 1}, {0, 1, 2, "BAC", 2},
      {1, 2, 2, "ACB", 1}, {2, 1, 1, "ACB", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << "->" << c.to << " shown " << c.shownBefore);
    BookSpec book;
    book.chapters = {{"A", "text A", 0x0000FF, 0x111111}, {"B", "text B", 0x00FF00, 0x222222},
                     {"C", "text C", 0xFF0000, 0x333333}};
    ASSERT_TRUE(Load(book));
    viewer_.SetReadOnlyMode(false);
    viewer_.GoToChapter(c.shownBefore);
    viewer_.TextEdit()->moveCursor(QTextCursor::End);
    viewer_.TextEdit()->insertPlainText(" edited");
    QListWidget* list = viewer_.ChapterList();
    ASSERT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);
    // What a drop onto the list does to its model.
    list->model()->moveRow({}, c.from, {}, c.to > c.from ? c.to + 1 : c.to);

    std::string order;
    for (int i = 0; i < 3; ++i) {
      const std::string title = viewer_.Book.Titles[i];
      order += title;
      // Titles are single letters, so the first letter gives the chapter's index in the original
      // book, whose colours and body must have moved with it.
      const int original = title[0] - 'A';
      EXPECT_EQ(viewer_.Book.TitleColors[i], book.chapters[size_t(original)].titleColor);
      EXPECT_EQ(viewer_.Book.PageColors[i], book.chapters[size_t(original)].pageColor);
      const std::string body = viewer_.Book.Body(i);
      EXPECT_NE(body.find("text " + title), std::string::npos) << body;
      // Only the chapter shown before the drag carries " edited", so the unsaved edit was stored
      // under its moved chapter.
      EXPECT_EQ(body.find("edited") != std::string::npos, original == c.shownBefore) << title;
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(viewer_.CurrentChapter(), c.shownAfter);
    EXPECT_EQ(list->currentRow(), c.shownAfter);
    EXPECT_EQ(viewer_.TextEdit()->toPlainText().toStdString(), "text " + std::string(1, "ABC"[c.shownBefore]) + " edited");
    EXPECT_EQ(viewer_.GetTitle(), std::string("*My - ") + "ABC"[c.shownBefore]);
    // Back to reader mode, so the next row starts as the fixture does.
    viewer_.SetReadOnlyMode(true);
  }
  // An index past the last chapter is refused, with a status naming the reason.
  EXPECT_FALSE(viewer_.MoveChapter(0, 3));
  EXPECT_EQ(viewer_.StatusText, "Index out of range");
}

// Busy periods nest: two SetBusy(true) calls need two SetBusy(false) calls. OnBusyChange fires
// only on entering and on leaving, 2 times in all, and reader mode's text stays read-only
// afterwards.
TEST_F(ViewerTest, BusyStateDisablesTheListAndKeepsReaderModeReadOnly) {
  ASSERT_TRUE(Load(ThreeChapters()));
  int changes = 0;
  viewer_.OnBusyChange = [&](TTomel&) { ++changes; };
  viewer_.SetBusy(true);
  viewer_.SetBusy(true);
  EXPECT_TRUE(viewer_.IsBusy());
  EXPECT_FALSE(viewer_.ChapterList()->isEnabled());
  EXPECT_FALSE(viewer_.ButtonPanel()->isEnabled());
  // The inner period ends; the outer one goes on.
  viewer_.SetBusy(false);
  EXPECT_TRUE(viewer_.IsBusy());
  EXPECT_FALSE(viewer_.ChapterList()->isEnabled());
  viewer_.SetBusy(false);
  viewer_.SetBusy(false);  // never entered: nothing changes
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(viewer_.ChapterList()->isEnabled());
  EXPECT_TRUE(viewer_.TextEdit()->isReadOnly());
}

TEST_F(ViewerTest, LinksToBookmarksScrollThere) {
  // A HYPERLINK field pointing at the bookmark "far", followed by 200 lines, so the bookmark lies
  // below the first screen and scrolling to it must move the bar.
  std::string body = "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \\\\l \"far\"}{\\fldrslt Go}}\\par ";
  for (int i = 0; i < 200; ++i) body += "line " + std::to_string(i) + "\\par ";
  body += "{\\*\\bkmkstart far}Far away{\\*\\bkmkend far}\\par }";
  BookSpec book;
  book.chapters = {{"Long", body}};
  ASSERT_TRUE(Load(book));
  QScrollBar* bar = viewer_.TextEdit()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(viewer_.ScrollToBookmark("far"));
  EXPECT_GT(bar->value(), 0);
  // An unknown bookmark name returns false.
  EXPECT_FALSE(viewer_.ScrollToBookmark("nowhere"));
}

}  // namespace
}  // namespace tomel

// The fixture's meta-object code, compiled with the headers this file has read already.
#include "common/moc_book_fixture.cpp"
