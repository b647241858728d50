// The reader's looks against the desktop's palette, and the window's details
// a user sees or a screen reader hears.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include "common/book_fixture.h"
#include "common/scripted_modal.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "viewer/colors.h"
#include "viewer/look.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using testing::BookSpec;
using testing::TempFolder;

// A desktop palette for the length of a test.
class DesktopPalette {
 public:
  // Copies the application's palette before changing anything, so the destructor can put back
  // exactly that one. A light desktop re-applies the copy unchanged. A dark one overrides only the
  // Window, WindowText, Base and Text roles and leaves every other role as it was.
  explicit DesktopPalette(bool dark) : saved_(QApplication::palette()) {
    QPalette palette = saved_;
    if (dark) {
      palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
      palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
      palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
      palette.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
    }
    QApplication::setPalette(palette);
  }
  // The look test declares this object inside its loop body, so it is destroyed at the end of each
  // case and every case starts from the palette the application had before.
  ~DesktopPalette() { QApplication::setPalette(saved_); }

 private:
  QPalette saved_;
};

// Text in the author's colours, close to the page's or the list's, and text
// that says nothing of its colour.
BookSpec ColouredBook() {
  // The plain chapter has colours only through its two numbers. The rich one also colours runs
  // through an RTF colour table whose entries 1, 2 and 3 are red (255,0,0), navy (0,0,128) and
  // pale yellow (250,250,210). The look test finds those runs by their words.
  BookSpec book;
  book.info.ListColor = 0xC8FFFF;    // light yellow
  book.info.WindowColor = 0xC8F0F0;  // light
  book.info.Link = "http://www.example.org/";
  book.chapters = {
      {"Plain", "Text without a colour of its own.\r\nA second line.", 0x000080, 0xFFFFFF},
      {"Rich",
       "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;\\red250\\green250\\blue210;}"
       "Default, {\\cf1 red,} {\\cf2 navy,} {\\cf3 pale yellow,} {\\highlight3 shaded}.\\par}",
       0x00FFFF, 0xF0FFFF},  // a yellow title, a light page
  };
  return book;
}

// The colour each run of the pane's text is drawn in, with what it is drawn on.
struct DrawnRun {
  QString text;
  QColor colour;
  QColor under;
};

// Walks every fragment of every block. A fragment whose format sets no foreground brush is drawn
// in the palette's Text colour, and one without a background brush is drawn on the palette's Base.
// Each run therefore comes with the pair of colours its contrast is measured on, including text
// that names no colour.
std::vector<DrawnRun> DrawnRuns(const richtext::TRichEdit& pane) {
  std::vector<DrawnRun> runs;
  const QColor page = pane.palette().color(QPalette::Base);
  for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      const QColor colour = format.foreground().style() != Qt::NoBrush ? format.foreground().color()
                                                                       : pane.palette().color(QPalette::Text);
      const QColor under = format.background().style() != Qt::NoBrush ? format.background().color() : page;
      runs.push_back({it.fragment().text(), colour, under});
    }
  }
  return runs;
}

// Members are built in declaration order, so modal_ exists before scope_ takes it, and the viewer
// is made inside that scope. The form is shown at 600 by 400 so that geometry checks see a
// laid-out window.
class LookTest : public ::testing::Test {
 protected:
  LookTest() : scope_(modal_) {
    viewer_.SetReadOnlyMode(true);
    viewer_.ViewForm()->resize(600, 400);
    viewer_.ViewForm()->show();
  }

  // Writes the book to a file named book in the temporary folder and returns whether the viewer
  // loaded it; callers print StatusText when it did not.
  bool Load(const BookSpec& book) { return viewer_.LoadFromFile(folder_.Write("book", book.Bytes())); }

  TempFolder folder_;
  TScriptedModal modal_;
  ScopedModal scope_;
  TTomel viewer_;
};

TEST_F(LookTest, EveryLookOnEveryDesktopKeepsTheTextReadable) {
  // Ten cases, each look on a light and on a dark desktop. Only the author's look, and the desktop
  // look on a light desktop, keep the rich chapter's own page. Every other case uses the look's
  // own colours.
  const struct {
    TLook look;
    bool darkDesktop;
    QColor page;  // of the rich chapter; invalid: the look's own light page
    bool own;     // the look's colours replace the book's
  } cases[] = {
      {TLook::Author, false, ToQColor(0xF0FFFF), false}, {TLook::Author, true, ToQColor(0xF0FFFF), false},
      {TLook::Light, false, QColor(), true},             {TLook::Light, true, QColor(), true},
      {TLook::Sepia, false, QColor(), true},             {TLook::Sepia, true, QColor(), true},
      {TLook::Dark, false, QColor(), true},              {TLook::Dark, true, QColor(), true},
      {TLook::Desktop, false, ToQColor(0xF0FFFF), false}, {TLook::Desktop, true, QColor(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "look " << static_cast<int>(c.look) << (c.darkDesktop ? ", dark" : ", light")
                                    << " desktop");
    DesktopPalette desktop(c.darkDesktop);
    ASSERT_TRUE(Load(ColouredBook())) << viewer_.StatusText;
    viewer_.SetLook(c.look);
    for (int chapter : {0, 1}) {
      viewer_.GoToChapter(chapter);
      const QColor page = viewer_.TextEdit()->palette().color(QPalette::Base);
      if (chapter == 1 && c.page.isValid()) {
        EXPECT_EQ(page, c.page);
      }
      // Dark is expected only for the dark look, and for the desktop look on a dark desktop.
      // QColor lightness runs from 0 to 255: a 0x20 grey gives 32, and the rich page 0xF0FFFF
      // gives (255 + 240) / 2, that is 247.
      const bool dark = c.look == TLook::Dark || (c.look == TLook::Desktop && c.darkDesktop);
      EXPECT_EQ(page.lightness() < 128, dark);
      for (const DrawnRun& run : DrawnRuns(*viewer_.TextEdit())) {
        // The author's look shows the author's colours as they are; the
        // text without a colour of its own reads on its page everywhere.
        if (!c.own && run.text.contains(QStringLiteral("pale yellow"))) {
          // These runs skip the contrast check. Pure red on white reaches only about 4.0, and pale
          // yellow on a page this light barely exceeds 1, so the book's own colours would fail
          // 4.5.
          EXPECT_EQ(run.colour, QColor(250, 250, 210));
          continue;
        }
        if (!c.own && run.text.contains(QStringLiteral("red"))) {
          EXPECT_EQ(run.colour, QColor(255, 0, 0));
          continue;
        }
        // Every other run is held to 4.5 against what it is drawn on. That includes navy,
        // uncoloured text and the shaded run against its highlight, and in the looks with their
        // own colours it includes every run.
        EXPECT_GE(ContrastRatio(run.colour, run.under), 4.5) << run.text.toStdString();
      }
    }
    // Only the looks with their own colours are checked here: the three labels against the form's
    // window colour, and the list's base, which must no longer be the book's ListColor.
    if (c.own) {
      const QColor window = viewer_.ViewForm()->palette().color(QPalette::Window);
      for (QLabel* label : {viewer_.ListLabel(), viewer_.ContentLabel(), viewer_.LeftLinkLabel()}) {
        EXPECT_GE(ContrastRatio(label->palette().color(QPalette::WindowText), window), 4.5);
      }
      const QColor list = viewer_.ChapterList()->viewport()->palette().color(QPalette::Base);
      EXPECT_NE(list, ToQColor(0xC8FFFF));
      // The yellow title on the look's list.
      const TLookColors look(c.look, c.darkDesktop);
      EXPECT_GE(ContrastRatio(look.Readable(ToQColor(0x00FFFF), list), list), 4.5);
    }
    // Puts the author's look back, so the next case loads its book before any other look is
    // applied.
    viewer_.SetLook(TLook::Author);
  }
}

// Goes to Dark and back to Author. The pane's base must be the rich chapter's page, the window the
// book's WindowColor and the list's base its ListColor, and the chosen chapter must survive both
// switches.
TEST_F(LookTest, BackToTheAuthorsLookRestoresTheBooksColours) {
  ASSERT_TRUE(Load(ColouredBook()));
  viewer_.GoToChapter(1);
  viewer_.SetLook(TLook::Dark);
  viewer_.SetLook(TLook::Author);
  EXPECT_EQ(viewer_.TextEdit()->palette().color(QPalette::Base), ToQColor(0xF0FFFF));
  EXPECT_EQ(viewer_.ViewForm()->palette().color(QPalette::Window), ToQColor(0xC8F0F0));
  EXPECT_EQ(viewer_.ChapterList()->viewport()->palette().color(QPalette::Base), ToQColor(0xC8FFFF));
  EXPECT_EQ(viewer_.CurrentChapter(), 1);
}

TEST_F(LookTest, ClickingBelowTheLastChapterKeepsItsHighlight) {
  ASSERT_TRUE(Load(ColouredBook()));
  viewer_.GoToChapter(1);
  QListWidget* list = viewer_.ChapterList();
  const QRect last = list->visualItemRect(list->item(1));
  // Makes sure the click point, 8 pixels below the last item, lies inside the viewport yet below
  // every item.
  ASSERT_LT(last.bottom() + 10, list->viewport()->height());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, last.bottom() + 8));
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(list->item(1)->isSelected());
  EXPECT_EQ(viewer_.CurrentChapter(), 1);
  // A click on the first item's centre must still change the chapter, so the click on empty space
  // is not ignored merely because every click is.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(viewer_.CurrentChapter(), 0);
}

// With no options menu, the two step buttons are 25 by 25 and stacked at (1,1) and (1,26). The
// panel's width of 27 is one pixel on each side of a 25-pixel button.
TEST_F(LookTest, StepButtonsSitOnePixelInsideTheirPanel) {
  ASSERT_TRUE(Load(ColouredBook()));
  viewer_.SetOptionsMenu(nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(viewer_.ToolButton(i)->geometry(), QRect(1, 1 + 25 * i, 25, 25));
  }
  EXPECT_EQ(viewer_.ButtonPanel()->width(), 27);
}

TEST_F(LookTest, ScreenReadersHearLinksAsLinks) {
  ASSERT_TRUE(Load(ColouredBook()));
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(viewer_.LeftLinkLabel());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("www.example.org/"));
  QAccessibleInterface* label = QAccessible::queryAccessibleInterface(viewer_.ListLabel());
  ASSERT_NE(label, nullptr);
  EXPECT_NE(label->role(), QAccessible::Link);
}

TEST_F(LookTest, ALongWindowNarrowsTheTextColumnOnlyWhenAsked) {
  ASSERT_TRUE(Load(ColouredBook()));
  // Events are processed so that the 1800-pixel width is laid out before the unlimited viewport
  // width is read.
  viewer_.ViewForm()->resize(1800, 500);
  QApplication::processEvents();
  const int whole = viewer_.TextEdit()->viewport()->width();
  viewer_.SetTextWidthLimited(true);
  const int limited = viewer_.TextEdit()->viewport()->width();
  EXPECT_LT(limited, whole / 2);
  const QRect column = viewer_.TextEdit()->viewport()->geometry();
  const int left = column.left();
  const int right = viewer_.TextEdit()->width() - column.right();
  // The narrowed column is centred. Its two margins may differ by the scroll bar's width, since
  // the bar sits on one side, plus 4 pixels, which also absorbs the one-pixel offset of
  // QRect::right.
  EXPECT_NEAR(left, right, viewer_.TextEdit()->verticalScrollBar()->sizeHint().width() + 4);
  viewer_.ViewForm()->resize(400, 300);
  QApplication::processEvents();
  EXPECT_GT(viewer_.TextEdit()->viewport()->width(), 300);  // narrower than the limit: all of it
  viewer_.SetTextWidthLimited(false);
}

TEST_F(LookTest, AManyLinedPlainChapterReadsAsItsLines) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "line " + std::to_string(i) + "\r\n";
  BookSpec book;
  book.chapters = {{"Lines", body}};
  ASSERT_TRUE(Load(book));
  const richtext::TRichEdit& pane = *viewer_.TextEdit();
  // As many characters as the text, and copied as its lines.
  EXPECT_EQ(pane.Text().size(), richtext::PlainText(body).size());
  EXPECT_EQ(pane.document()->toPlainText().split(QLatin1Char('\n')).at(150), QStringLiteral("line 150"));
  // FindText over the whole text from position 0 must report the offset that PlainText gives, so
  // search positions and plain-text positions agree.
  EXPECT_EQ(pane.FindText(QStringLiteral("line 299"), 0, pane.TextLength(), 0),
            richtext::PlainText(body).indexOf(QStringLiteral("line 299")));
}

}  // namespace
}  // namespace tomel
