// The builder's one undo history: every step the author takes, wherever it
// was, undone and redone through the Edit menu's actions and the keys, to
// the same book bytes; and the saved state following the history.
#include <QAction>
#include <QColorDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "builder/replace_dialog.h"
#include "builder/settings_dialog.h"
#include "builder_fixture.h"

namespace tomel::builder::testing {
namespace {

// Two rich chapters about a cat between a plain one.
BookSpec CatBook() {
  BookSpec book;
  book.chapters = {{"One", "{\\rtf1\\ansi The {\\b cat} sat on the mat.\\par}"},
                   {"Two", "A cat\r\nand a cat"},
                   {"Three", "{\\rtf1\\ansi cat and {\\i cat} and cat\\par}"}};
  return book;
}

class BuilderUndoTest : public BuilderTest {
 protected:
  // The book as it would be saved now.
  // The book's bytes as they stand, without the reader in front (a save puts
  // this machine's there).
  std::string Bytes() {
    std::string bytes;
    EXPECT_TRUE(Viewer().SaveToData(0, bytes)) << Viewer().StatusText;
    return bytes.substr(std::min(bytes.size(), Viewer().TemplateData().size()));
  }

  const TBuilderActions& Acts() { return window_->Actions(); }

  // The undo action's text without its mnemonic ("Undo Move Chapter").
  QString UndoText() { return Acts().undo->text().remove(QLatin1Char('&')); }
  QString RedoText() { return Acts().redo->text().remove(QLatin1Char('&')); }

  // Keys reach the window's shortcuts only in the active window.
  void Activate() {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Text().setFocus();
  }

  // Clicks chapter `index` in the list, as the author does.
  void ClickChapter(int index) {
    QListWidget* list = Viewer().ChapterList();
    const QPoint at = list->visualItemRect(list->item(index)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(Viewer().CurrentChapter(), index);
  }

  static TScriptedModal::DialogScript ChooseColor(QColor color) {
    return [color](QDialog& dialog) {
      dynamic_cast<QColorDialog&>(dialog).setCurrentColor(color);
      return static_cast<int>(QDialog::Accepted);
    };
  }
};

// Each step the author can take: undone it gives the bytes from before,
// redone those from after, also after looking at another chapter, and the
// saved flag follows the history: clean where the book was opened or saved.
TEST_F(BuilderUndoTest, EveryStepUndoesAndRedoesToTheSameBytes) {
  const struct {
    const char* step;  // as the Edit menu names it
    int chapter;       // shown when the step is taken
    std::function<void()> take;
  } steps[] = {
      {"Edit Text", 0, [this] { QTest::keyClicks(&Text(), "Big "); }},
      {"Edit Text", 1,
       [this] {
         Text().Select(2, 4);
         QTest::keyClick(&Text(), Qt::Key_Delete);
       }},
      {"Edit Text", 0,
       [this] {
         Text().Select(0, 3);
         Acts().bold->trigger();
       }},
      {"Add Chapter", 1, [this] { Acts().addChapter->trigger(); }},
      {"Delete Chapter", 1,
       [this] {
         modal_.dialogScripts.push_back(Press("Yes"));
         Acts().deleteChapter->trigger();
       }},
      {"Move Chapter", 0, [this] { Acts().moveDown->trigger(); }},
      {"Rename Chapter", 2,
       [this] {
         modal_.dialogScripts.push_back(TScriptedModal::TypeAndAccept("Finale"));
         Acts().renameChapter->trigger();
       }},
      {"Title Colour", 0,
       [this] {
         modal_.dialogScripts.push_back(ChooseColor(QColor(0x10, 0x20, 0x30)));
         Acts().titleColor->trigger();
       }},
      {"Page Colour", 2,
       [this] {
         modal_.dialogScripts.push_back(ChooseColor(QColor(0xFF, 0xEE, 0xDD)));
         Acts().pageColor->trigger();
       }},
      {"Make Plain Text", 2,
       [this] {
         modal_.dialogScripts.push_back(Press("Yes"));
         Acts().richText->trigger();
       }},
      {"Make Rich Text", 1, [this] { Acts().richText->trigger(); }},
      {"Import Files", 0,
       [this] {
         modal_.openAnswers.push_back({QString::fromStdString(folder_.Write("b.txt", "Bee\r\nlines")),
                                         QString::fromStdString(folder_.Write("a.rtf", "{\\rtf1\\ansi Ant\\par}"))});
         Acts().importFiles->trigger();
       }},
      {"Book Settings", 0,
       [this] {
         modal_.dialogScripts.push_back([](QDialog& dialog) {
           auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
           settings.WidthBox()->setValue(720);
           settings.SetWindowColor(0x204080);
           return static_cast<int>(QDialog::Accepted);
         });
         Acts().settings->trigger();
       }},
      {"Replace All", 0,
       [this] {
         TReplaceDialog& dialog = window_->ReplaceDialog();
         dialog.SetPhrase("cat");
         dialog.SetReplacement("dog");
         dialog.ReplaceAllButton()->click();
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.step << " in chapter " << step.chapter);
    MakeWindow();
    OpenBook(CatBook());
    Viewer().GoToChapter(step.chapter);
    const std::string before = Bytes();
    EXPECT_EQ(UndoText(), "Undo");
    EXPECT_FALSE(Acts().undo->isEnabled());

    step.take();
    const std::string after = Bytes();
    ASSERT_NE(after, before) << "the step changed nothing";
    EXPECT_FALSE(Viewer().Saved());
    EXPECT_EQ(UndoText(), QStringLiteral("Undo ") + step.step);

    // Another chapter shown in between changes nothing.
    Viewer().GoToChapter(Viewer().CurrentChapter() == 0 ? 1 : 0);
    Acts().undo->trigger();
    EXPECT_TRUE(Bytes() == before) << "undo";
    EXPECT_TRUE(Viewer().Saved()) << "back where the book was opened";
    EXPECT_FALSE(window_->windowTitle().startsWith("*"));
    EXPECT_EQ(RedoText(), QStringLiteral("Redo ") + step.step);
    Acts().redo->trigger();
    EXPECT_TRUE(Bytes() == after) << "redo";
    EXPECT_FALSE(Viewer().Saved());

    // Saved there, the saved state is after the step.
    const std::string path = folder_.Path("Saved");
    ASSERT_TRUE(window_->SaveTo(path));
    Acts().undo->trigger();
    EXPECT_TRUE(Bytes() == before) << "undo after saving";
    EXPECT_FALSE(Viewer().Saved());
    EXPECT_TRUE(window_->windowTitle().startsWith("*"));
    Acts().redo->trigger();
    EXPECT_TRUE(Bytes() == after) << "redo after saving";
    EXPECT_TRUE(Viewer().Saved());
    EXPECT_TRUE(ReadFile(path).substr(static_cast<std::size_t>(BookOffset)) == after);
  }
}

// Typing in one chapter, a look at another and back: the typing is still
// there to undo.
TEST_F(BuilderUndoTest, TypingIsUndoneAfterChapterSwitches) {
  OpenBook(CatBook());
  Activate();
  const std::string before = Bytes();
  QTest::keyClicks(&Text(), "Hello ");
  const std::string typed = Bytes();
  ClickChapter(1);
  ClickChapter(0);
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == before);
  EXPECT_TRUE(Text().toPlainText().startsWith("The cat"));
  EXPECT_TRUE(Viewer().Saved());
  // Undone from another chapter, it shows the chapter it was typed in.
  QTest::keyClick(&Text(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == typed);
  ClickChapter(2);
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Viewer().CurrentChapter(), 0);
  EXPECT_TRUE(Bytes() == before);
}

// Text deleted, then the chapter moved: undo takes back the move first, and
// only then the deletion. Typing after another step is a step of its own.
TEST_F(BuilderUndoTest, UndoTakesBackTheLastStepFirst) {
  OpenBook(CatBook());
  Activate();
  const std::string opened = Bytes();
  Text().moveCursor(QTextCursor::End);
  for (int i = 0; i < 5; ++i) QTest::keyClick(&Text(), Qt::Key_Backspace);
  const std::string deleted = Bytes();
  QTest::keyClick(&Text(), Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
  ASSERT_EQ(Viewer().Book.Titles[1], "One");
  EXPECT_EQ(UndoText(), "Undo Move Chapter");

  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Viewer().Book.Titles[0], "One") << "the move is undone";
  EXPECT_TRUE(Bytes() == deleted) << "the deletion is not";
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == opened);

  // Typed, moved, typed on: the second typing goes first.
  Text().moveCursor(QTextCursor::End);
  QTest::keyClicks(&Text(), "ab");
  const std::string first = Bytes();
  QTest::keyClick(&Text(), Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
  const std::string moved = Bytes();
  Text().moveCursor(QTextCursor::End);
  QTest::keyClicks(&Text(), "cd");
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == moved);
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == first);
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == opened);
}

// Replace All through the book is one step, for every chapter it changed.
TEST_F(BuilderUndoTest, ReplaceAllIsUndoneInEveryChapter) {
  OpenBook(CatBook());
  Activate();
  const std::string before = Bytes();
  TReplaceDialog& dialog = window_->ReplaceDialog();
  dialog.SetPhrase("cat");
  dialog.SetReplacement("dog");
  ASSERT_EQ(window_->ReplaceAll(), 6);
  const std::string after = Bytes();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Viewer().Book.Body(i).find("cat"), std::string::npos) << i;
  Viewer().GoToChapter(1);
  Text().setFocus();
  QTest::keyClick(&Text(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == before) << "every chapter back, not only the one shown";
  EXPECT_EQ(RedoText(), "Redo Replace All");
  EXPECT_FALSE(Acts().undo->isEnabled());
  QTest::keyClick(&Text(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(Bytes() == after);
}

// Opening a book or starting a new one forgets the history.
TEST_F(BuilderUndoTest, ANewBookStartsANewHistory) {
  OpenBook(CatBook());
  TypeAtEnd(" More.");
  ASSERT_TRUE(Acts().undo->isEnabled());
  modal_.dialogScripts.push_back(Press("Discard"));
  window_->NewCommand();
  EXPECT_FALSE(Acts().undo->isEnabled());
  EXPECT_EQ(Viewer().Book.Count, 1);
  OpenBook(CatBook(), "Again");
  EXPECT_FALSE(Acts().undo->isEnabled());
  EXPECT_TRUE(Viewer().Saved());
}

}  // namespace
}  // namespace tomel::builder::testing
