// The reader by keyboard and for screen readers: keys, the way Tab goes, the
// focus frame, where keyboard menus open, zoom, and the names accessibility
// reads.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

#include "common/book_fixture.h"
#include "form_fixture.h"
#include "richtext/rich_edit.h"
#include "search/find_dialog.h"
#include "support/language.h"
#include "support/services.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using testing::BookSpec;
using testing::Started;
using testing::TempFolder;

// Builds three chapters: chapter 0 has 200 lines so the caret and PgDn have room to move, chapter
// 1 is RTF in which 'Cat' and 'catalogue' both hold 'cat', and chapter 2 is one plain line. Both
// links are set so both link labels join the Tab order and the Enter test.
BookSpec Book(bool allowCopy = true) {
  BookSpec book;
  book.info.AllowCopy = allowCopy;
  book.info.Link = "http://example.org/";
  book.info.Link2 = "someone@example.org";
  std::string long_;
  for (int i = 0; i < 200; ++i) long_ += "Line " + std::to_string(i) + " of the rain.\n";
  book.chapters = {{"Rain", long_}, {"Bold", "{\\rtf1\\ansi {\\b Cat} and the catalogue.}"}, {"Sun", "The sun came out."}};
  return book;
}

// The reader shown, active and at the top left of the screen.
class KeyboardTest : public ::testing::Test {
 public:
  // Places the reader at 0,0 and waits until it is the active window, so key events reach it and
  // the expected global menu positions are fixed.
  void Start(const BookSpec& book) {
    run_.reset();  // its scripted dialogs end before the next ones begin
    run_ = std::make_unique<Started>(folder_.Write("Book", book.Bytes()));
    ASSERT_TRUE(run_->form->Started());
    run_->form->move(0, 0);
    run_->form->show();
    run_->form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(run_->form.get()));
  }

  // These helpers reach into the current run_ and are valid only after Start.
  TTomel& Viewer() { return *run_->form->Viewer(); }
  richtext::TRichEdit& Text() { return *Viewer().TextEdit(); }
  QListWidget& List() { return *Viewer().ChapterList(); }
  QMenu& Menu() { return *run_->form->PopupMenu1; }

  // Declared before run_, so it is destroyed after it and the book file stays on disk while the
  // reader closes.
  TempFolder folder_;
  std::unique_ptr<Started> run_;
};

// Each case picks a chapter, gives focus to the list, the text or the find dialog, runs an
// optional setup, presses one key combination and judges the result with done.
TEST_F(KeyboardTest, KeysTriggerTheirCommands) {
  enum Focus { InList, InText, InFindDialog };
  const struct {
    const char* what;
    Focus focus;
    int chapter;  // shown first
    QKeyCombination keys;
    std::function<void(KeyboardTest&)> before;
    std::function<bool(KeyboardTest&)> done;
  } cases[] = {
      {"Ctrl+PgDn", InList, 0, Qt::CTRL | Qt::Key_PageDown, nullptr, [](auto& t) { return t.Viewer().CurrentChapter() == 1; }},
      {"Alt+Right", InText, 0, Qt::ALT | Qt::Key_Right, nullptr, [](auto& t) { return t.Viewer().CurrentChapter() == 1; }},
      {"Ctrl+PgUp", InText, 2, Qt::CTRL | Qt::Key_PageUp, nullptr, [](auto& t) { return t.Viewer().CurrentChapter() == 1; }},
      {"Alt+Left", InList, 2, Qt::ALT | Qt::Key_Left, nullptr, [](auto& t) { return t.Viewer().CurrentChapter() == 1; }},
      {"PgDn at the end of a chapter", InText, 0, QKeyCombination(Qt::Key_PageDown),
       [](auto& t) { t.Text().moveCursor(QTextCursor::End); },
       [](auto& t) { return t.Viewer().CurrentChapter() == 0; }},
      {"Ctrl+F", InList, 0, Qt::CTRL | Qt::Key_F, nullptr, [](auto& t) { return t.Viewer().FindDialog().IsVisible(); }},
      {"F3", InText, 0, QKeyCombination(Qt::Key_F3), [](auto& t) { t.Viewer().FindDialog().SetText("sun"); },
       [](auto& t) { return t.Viewer().CurrentChapter() == 2 && t.Text().SelText() == "sun"; }},
      {"Shift+F3", InText, 2, Qt::SHIFT | Qt::Key_F3, [](auto& t) { t.Viewer().FindDialog().SetText("cat"); },
       [](auto& t) { return t.Viewer().CurrentChapter() == 1 && t.Text().SelStart() == 12; }},
      {"F3 in the find dialog", InFindDialog, 0, QKeyCombination(Qt::Key_F3),
       [](auto& t) { t.Viewer().FindDialog().SetText("sun"); },
       [](auto& t) { return t.Viewer().CurrentChapter() == 2 && t.Text().SelText() == "sun"; }},
      {"F3 with no phrase", InText, 0, QKeyCombination(Qt::Key_F3), [](auto& t) { t.Viewer().FindDialog().SetText(""); },
       [](auto& t) { return t.Viewer().FindDialog().IsVisible() && t.Viewer().CurrentChapter() == 0; }},
      {"Ctrl+P", InList, 0, Qt::CTRL | Qt::Key_P, nullptr, [](auto& t) { return t.run_->modal.printRequests == 1; }},
      {"Ctrl+C", InText, 2, Qt::CTRL | Qt::Key_C, [](auto& t) { t.Text().Select(4, 3); },
       [](auto&) { return QApplication::clipboard()->text() == "sun"; }},
      {"Ctrl+C from the list", InList, 2, Qt::CTRL | Qt::Key_C, [](auto& t) { t.Text().Select(8, 4); },
       [](auto&) { return QApplication::clipboard()->text() == "came"; }},
      {"Ctrl+A from the list", InList, 2, Qt::CTRL | Qt::Key_A, nullptr,
       [](auto& t) { return t.Text().SelLength() == t.Text().TextLength(); }},
      {"Ctrl++", InText, 0, Qt::CTRL | Qt::Key_Plus, nullptr, [](auto& t) { return t.Text().Zoom() == 110; }},
      {"Ctrl+=", InList, 0, Qt::CTRL | Qt::Key_Equal, nullptr, [](auto& t) { return t.Text().Zoom() == 110; }},
      {"Ctrl+-", InText, 0, Qt::CTRL | Qt::Key_Minus, nullptr, [](auto& t) { return t.Text().Zoom() == 90; }},
      {"Ctrl+0", InText, 0, Qt::CTRL | Qt::Key_0, [](auto& t) { t.Text().SetZoom(250); },
       [](auto& t) { return t.Text().Zoom() == 100; }},
      {"Ctrl+Q", InText, 0, Qt::CTRL | Qt::Key_Q, nullptr, [](auto& t) { return t.run_->ended == 0; }},
      {"Ctrl+W", InList, 0, Qt::CTRL | Qt::Key_W, nullptr, [](auto& t) { return t.run_->ended == 0; }},
  };
  // A fresh Start per case means no case sees the chapter, zoom, dialog or ended state that an
  // earlier one left; Ctrl+Q and Ctrl+W end their run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(Book());
    Viewer().GoToChapter(c.chapter);
    // For the find dialog case, the text is picked first and then replaced by the dialog's window
    // once it is shown and active.
    QWidget* focus = c.focus == InList ? static_cast<QWidget*>(&List()) : &Text();
    if (c.focus == InFindDialog) {
      Viewer().FindDialog().Show();
      focus = Viewer().FindDialog().Form();
      focus->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(focus));
    }
    focus->setFocus();
    // The clipboard is reset so the copy cases prove the key put their text there: Select(4, 3) on
    // chapter 2 gives 'sun', Select(8, 4) gives 'came'.
    QApplication::clipboard()->setText("before");
    if (c.before) c.before(*this);
    // done runs right after the key, with no wait for the event loop.
    QTest::keyClick(focus, c.keys.key(), c.keys.keyboardModifiers());
    EXPECT_TRUE(c.done(*this));
    // Hides the find dialog when a viewer still exists, so it is not open at the next case's
    // start.
    if (run_->form->Viewer()) Viewer().FindDialog().Form()->hide();
  }
}

// What the book forbids, and anything while a long operation runs, the keys
// do not do.
TEST_F(KeyboardTest, KeysRespectTheBookAndTheBusyState) {
  // Book(false) forbids copying: Ctrl+C from the text or the list leaves 'before' on the
  // clipboard, and Ctrl+A from the list keeps the 4-character selection.
  Start(Book(false));
  Text().setFocus();
  Text().Select(0, 4);
  QApplication::clipboard()->setText("before");
  QTest::keyClick(&Text(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&List(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  QTest::keyClick(&List(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Text().SelLength(), 4);

  // While busy, chapter steps, print, find, F3 and the Shift+F10 menu must each be ignored; the
  // checks below read one effect each.
  Viewer().SetBusy(true);
  const struct {
    QKeyCombination keys;
  } keys[] = {{Qt::CTRL | Qt::Key_PageDown}, {Qt::ALT | Qt::Key_Right}, {Qt::CTRL | Qt::Key_P},
              {Qt::CTRL | Qt::Key_F}, {QKeyCombination(Qt::Key_F3)}, {Qt::SHIFT | Qt::Key_F10}};
  for (const auto& k : keys) QTest::keyClick(&Text(), k.keys.key(), k.keys.keyboardModifiers());
  EXPECT_EQ(Viewer().CurrentChapter(), 0);
  EXPECT_EQ(run_->modal.printRequests, 0);
  EXPECT_FALSE(Viewer().FindDialog().IsVisible());
  EXPECT_FALSE(Menu().isVisible());
  Viewer().SetBusy(false);
}

// Keyboard menus open under the caret or the focused control, the Options
// button's under itself, the mouse's at the pointer.
TEST_F(KeyboardTest, WhereMenusOpen) {
  Start(Book());
  Viewer().GoToChapter(0);
  // Puts the caret at position 40 in chapter 0; the keyboard menu is expected at the caret
  // rectangle's bottom left in screen coordinates.
  QTextCursor third(Text().document());
  third.setPosition(40);
  Text().setTextCursor(third);
  const QPoint caret = Text().viewport()->mapToGlobal(Text().cursorRect().bottomLeft());
  QListWidget& list = List();
  // In the list the menu is expected one pixel below the first entry's bottom left.
  const QPoint entry = list.viewport()->mapToGlobal(list.visualItemRect(list.item(0)).bottomLeft() + QPoint(0, 1));
  QToolButton* options = Viewer().ToolButton(2);
  QLabel* link = Viewer().LeftLinkLabel();
  const struct {
    const char* what;
    QWidget* focus;
    std::function<void(QWidget*)> open;
    QPoint at;
  } cases[] = {
      {"Shift+F10 in the text", &Text(), [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, caret},
      {"the Menu key in the text", &Text(),
       [](QWidget* w) {
         // A Keyboard-reason event carries no position, so the opening spot must come from the
         // focused control.
         QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
         QApplication::sendEvent(w, &menu);
       },
       caret},
      {"Shift+F10 in the list", &list, [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, entry},
      {"the Menu key on a link", link,
       [](QWidget* w) {
         QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
         QApplication::sendEvent(w, &menu);
       },
       link->mapToGlobal(QPoint(0, link->height()))},
      {"the Options button", options, [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); },
       options->mapToGlobal(QPoint(0, options->height()))},
      {"a right click in the text", Text().viewport(),
       [](QWidget* w) {
         // A Mouse-reason event carries the pointer's position, and the menu is expected exactly
         // there.
         QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(30, 20), w->mapToGlobal(QPoint(30, 20)));
         QApplication::sendEvent(w, &menu);
       },
       Text().viewport()->mapToGlobal(QPoint(30, 20))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.focus->setFocus();
    c.open(c.focus);
    // Stops the test if no menu appeared, since hiding and later cases would mean nothing.
    ASSERT_TRUE(Menu().isVisible());
    EXPECT_EQ(Menu().pos(), c.at);
    Menu().hide();
  }
}

// Tab reaches every control in turn, links included, and Enter opens a link.
TEST_F(KeyboardTest, TabGoesRoundAndEnterOpensALink) {
  Start(Book());
  Viewer().GoToChapter(1);  // both step buttons enabled
  List().setFocus();
  QWidget* expected[] = {&Text(),
                         Viewer().ToolButton(0),
                         Viewer().ToolButton(1),
                         Viewer().ToolButton(2),
                         Viewer().LeftLinkLabel(),
                         Viewer().RightLinkLabel()};
  // From the list, Tab passes the text, the three tool buttons and both link labels in that order;
  // the object name shows where it went wrong.
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // links.opened is read after the two keys to see which URLs were opened, in order.
  testing::UrlRecorder links;
  // Return on the right label opens Link2 with a mailto scheme; Space on the left label opens
  // Link.
  QTest::keyClick(Viewer().RightLinkLabel(), Qt::Key_Return);
  QTest::keyClick(Viewer().LeftLinkLabel(), Qt::Key_Space);
  ASSERT_EQ(links.opened.size(), 2u);
  EXPECT_EQ(links.opened[0], QUrl("mailto:someone@example.org"));
  EXPECT_EQ(links.opened[1], QUrl("http://example.org/"));
}

// The focus frame: black and white rings round the control the keyboard
// reached, so one of them stands out on any colour; a click hides it.
TEST_F(KeyboardTest, TheFocusFrameShowsOnAnyColour) {
  // Three window colours: black, white and a mid grey, each also used for the list.
  for (const TColorRef window : {0x000000u, 0xFFFFFFu, 0x808080u}) {
    SCOPED_TRACE(window);
    BookSpec book = Book();
    book.info.WindowColor = window;
    book.info.ListColor = window;
    Start(book);
    QWidget* view = Viewer().ViewForm();
    auto* ring = view->findChild<QWidget*>("FocusRing");
    ASSERT_NE(ring, nullptr);
    // Focus given by the mouse shows no ring; only a keyboard move does.
    List().setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ring->isVisible());
    QTest::keyClick(&List(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &Text());
    ASSERT_TRUE(ring->isVisible());
    const QRect frame(Viewer().TextPanel()->mapTo(view, QPoint()), Viewer().TextPanel()->size());
    // The ring is the text panel's rectangle, mapped into the view form, grown by 2 on every side.
    EXPECT_EQ(ring->geometry(), frame.adjusted(-2, -2, 2, 2));
    const QImage shot = view->grab().toImage();
    for (const QPoint& at : {frame.topLeft(), frame.bottomRight(), QPoint(frame.center().x(), frame.top())}) {
      // Outside the frame by two pixels black, by one white.
      const QPoint out = at + QPoint(at.x() == frame.left() ? -2 : at.x() == frame.right() ? 2 : 0, at.y() == frame.top() ? -2 : 2);
      const QPoint in = at + QPoint(at.x() == frame.left() ? -1 : at.x() == frame.right() ? 1 : 0, at.y() == frame.top() ? -1 : 1);
      EXPECT_EQ(shot.pixelColor(out), QColor(Qt::black)) << out.x() << "," << out.y();
      EXPECT_EQ(shot.pixelColor(in), QColor(Qt::white)) << in.x() << "," << in.y();
    }
    // It follows the focus, and a click takes it away.
    QTest::keyClick(&Text(), Qt::Key_Tab);
    QWidget* button = QApplication::focusWidget();
    ASSERT_EQ(button, Viewer().ToolButton(1));  // Previous is disabled on the first chapter
    EXPECT_EQ(ring->geometry(), QRect(button->mapTo(view, QPoint()), button->size()).adjusted(-2, -2, 2, 2));
    // A mouse click in the list takes focus by mouse and hides the ring.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(ring->isVisible());
  }
}

// Zoom changes only the display: the saved bytes before and after a 200 zoom match, while the
// caret height about doubles.
TEST_F(KeyboardTest, ZoomScalesTheTextOnly) {
  Start(Book());
  Viewer().SetReadOnlyMode(false);
  Viewer().GoToChapter(2);
  const std::string saved = Text().SaveToBytes();
  const int line = Text().cursorRect().height();
  Text().SetZoom(200);
  // Allows 2 pixels, since line heights round to whole pixels.
  EXPECT_NEAR(Text().cursorRect().height(), 2 * line, 2);
  EXPECT_EQ(Text().SaveToBytes(), saved);
  // The zoom stays from chapter to chapter.
  Viewer().GoToChapter(1);
  Viewer().GoToChapter(2);
  EXPECT_NEAR(Text().cursorRect().height(), 2 * line, 2);
  // Ctrl and the wheel: a notch at a time, also in small steps.
  Text().SetZoom(100);
  // Sends a Ctrl+wheel event with the given vertical angle delta; 120 is one standard notch.
  const auto turn = [this](int delta) {
    const QPoint at(10, 10);
    QWheelEvent wheel(at, Text().viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Text().viewport(), &wheel);
  };
  // One notch is 10 zoom steps: 120 gives 110, two half notches of 60 add one more notch for 120,
  // and -360 is three notches down to 90.
  turn(120);
  EXPECT_EQ(Text().Zoom(), 110);
  turn(60);
  turn(60);
  EXPECT_EQ(Text().Zoom(), 120);
  turn(-360);
  EXPECT_EQ(Text().Zoom(), 90);
  // Values out of range are clamped to kMinZoom and kMaxZoom.
  Text().SetZoom(1);
  EXPECT_EQ(Text().Zoom(), richtext::TRichEdit::kMinZoom);
  Text().SetZoom(100000);
  EXPECT_EQ(Text().Zoom(), richtext::TRichEdit::kMaxZoom);
}

// Screen readers read the list's entries by their titles and every control by
// its translated name; typing a title's start in the list goes there.
TEST_F(KeyboardTest, AccessibleNamesAndTypingInTheList) {
  // Translations are added before Start and reset after it, so the checks show the widgets keep
  // the names given at start.
  TLiteLanguage& language = *GetLanguage();
  language.Add("Chapters", "Kapitel");
  language.Add("Chapter Content", "Kapitelinhalt");
  language.Add("Next Chapter", "Kapitel vor");
  language.Add("none", "keiner");
  BookSpec book = Book();
  // NumberChapters prefixes each entry with its number, and the untitled fourth chapter reads as
  // the translated 'none' in angle brackets.
  book.info.NumberChapters = true;
  book.chapters.push_back({"", "untitled"});
  Start(book);
  language.Reset();

  EXPECT_EQ(List().accessibleName(), "Kapitel");
  EXPECT_EQ(Text().accessibleName(), "Kapitelinhalt");
  EXPECT_EQ(Viewer().ToolButton(1)->accessibleName(), "Kapitel vor");
  // The left link label is named by its link without the scheme.
  EXPECT_EQ(Viewer().LeftLinkLabel()->accessibleName(), "example.org/");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 4);
  const char* names[] = {"1. Rain", "2. Bold", "3. Sun", "4. <keiner>"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->child(i)->text(QAccessible::Name), names[i]) << i;
  // A renamed chapter is read by its new title.
  Viewer().SetReadOnlyMode(false);
  Viewer().Book.Titles[2] = "Sunrise";
  Viewer().Refresh();
  EXPECT_EQ(list->child(2)->text(QAccessible::Name), "3. Sunrise");

  // Typing 's' then 'u' in the list goes to the only title starting with 'su', chapter 2, and
  // shows its text.
  List().setFocus();
  QTest::keyClicks(&List(), "su");
  EXPECT_EQ(Viewer().CurrentChapter(), 2);
  EXPECT_EQ(Text().toPlainText(), "The sun came out.");
}

}  // namespace
}  // namespace tomel
