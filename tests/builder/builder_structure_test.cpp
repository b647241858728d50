// Paragraph styles and tables in the builder: from the keys and the menus,
// each one step to undo, kept by a save and shown by the reader.
#include <QAction>
#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUndoStack>

#include "builder_fixture.h"
#include "richtext/chapter_text.h"
#include "richtext/paragraph_styles.h"

namespace tomel::builder::testing {
namespace {

using richtext::TParagraphStyle;

// Each test starts on a new book in the active window with the text focused, so Ctrl+digit
// shortcuts and Tab reach the editor.
class StructureTest : public BuilderTest {
 protected:
  void SetUp() override {
    window_->NewBook();
    window_->activateWindow();
    // Key shortcuts reach the window only once it is active, so the test stops here if activation
    // fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Text().setFocus();
  }

  // The style is read back from the paragraph's block format.
  TParagraphStyle StyleAt(int block) {
    return richtext::ParagraphStyleOf(Text().document()->findBlockByNumber(block).blockFormat());
  }
  // A cursor reports the format of the character before it, so the cursor sits one past the
  // block's start to read the first character's font; the block must not be empty.
  QFont FontAt(int block) {
    const QTextBlock b = Text().document()->findBlockByNumber(block);
    QTextCursor cursor(b);
    cursor.setPosition(b.position() + 1);
    return cursor.charFormat().font();
  }
  // The first table met walking the document's paragraphs, or nullptr when it has none.
  QTextTable* Table() {
    for (QTextBlock b = Text().document()->begin(); b.isValid(); b = b.next()) {
      if (QTextTable* table = QTextCursor(b).currentTable()) return table;
    }
    return nullptr;
  }
  // The chapter as saved and read back, the way the reader loads it.
  void Reload(QTextDocument& read) {
    Viewer().CommitChapter();
    richtext::LoadChapterDocument(read, Viewer().Book.Body(0), richtext::ContentCharFormat());
  }
  // Index rather than count: an undo lowers the index while the count stays.
  int Steps() { return window_->Document().History().index(); }
};

TEST_F(StructureTest, StylesComeFromTheKeysAndEnterAfterAHeadingGivesBodyText) {
  // Ctrl+1 sets the style before any text is typed.
  QTest::keyClick(&Text(), Qt::Key_1, Qt::ControlModifier);
  QTest::keyClicks(&Text(), "The Lighthouse");
  EXPECT_TRUE(window_->Actions().heading1->isChecked());
  QTest::keyClick(&Text(), Qt::Key_Return);
  EXPECT_TRUE(window_->Actions().bodyText->isChecked());
  QTest::keyClicks(&Text(), "It stood.");
  QTest::keyClick(&Text(), Qt::Key_Return);
  QTest::keyClicks(&Text(), "Keeper");
  // Ctrl+2 restyles the whole paragraph already typed.
  QTest::keyClick(&Text(), Qt::Key_2, Qt::ControlModifier);
  // The quote style applies to the new, empty paragraph before it is filled.
  QTest::keyClick(&Text(), Qt::Key_Return);
  window_->Actions().quote->trigger();
  QTest::keyClicks(&Text(), "Said he.");

  // Paragraphs are 0 "The Lighthouse", 1 "It stood.", 2 "Keeper", 3 "Said he.".
  EXPECT_EQ(StyleAt(0), TParagraphStyle::kHeading1);
  EXPECT_EQ(StyleAt(1), TParagraphStyle::kBody);
  EXPECT_EQ(StyleAt(2), TParagraphStyle::kHeading2);
  EXPECT_EQ(StyleAt(3), TParagraphStyle::kQuote);
  EXPECT_TRUE(FontAt(0).bold());
  EXPECT_GT(FontAt(0).pointSizeF(), FontAt(1).pointSizeF());
  EXPECT_FALSE(FontAt(1).bold()) << "text typed after a heading is body text";
  EXPECT_TRUE(FontAt(3).italic());

  // Ctrl+0 makes the heading body text again, as one step to undo.
  QTextCursor keeper(Text().document()->findBlockByNumber(2));
  Text().setTextCursor(keeper);
  const int before = Steps();
  QTest::keyClick(&Text(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(StyleAt(2), TParagraphStyle::kBody);
  EXPECT_FALSE(FontAt(2).bold());
  // Back to body text, its size returns to that of paragraph 1.
  EXPECT_EQ(FontAt(2).pointSizeF(), FontAt(1).pointSizeF());
  EXPECT_EQ(Steps(), before + 1);
  window_->Actions().undo->trigger();
  EXPECT_EQ(StyleAt(2), TParagraphStyle::kHeading2);
  EXPECT_TRUE(FontAt(2).bold());

  // Saved, the styles come back with their looks.
  QTextDocument read;
  Reload(read);
  const TParagraphStyle expected[] = {TParagraphStyle::kHeading1, TParagraphStyle::kBody, TParagraphStyle::kHeading2,
                                      TParagraphStyle::kQuote};
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(richtext::ParagraphStyleOf(read.findBlockByNumber(b).blockFormat()), expected[b]) << b;
  }
  // The saved chapter carries the styles as an RTF stylesheet.
  EXPECT_NE(Viewer().Book.Body(0).find("\\stylesheet"), std::string::npos);
  // Opened again, the caret in the heading checks its style.
  Viewer().GoToChapter(0);
  Text().setTextCursor(QTextCursor(Text().document()->findBlockByNumber(2)));
  EXPECT_TRUE(window_->Actions().heading2->isChecked());
}

TEST_F(StructureTest, TablesAreInsertedChangedAndRuledEachAsOneStep) {
  QTest::keyClicks(&Text(), "Tides");
  // The Insert Table dialog is scripted for two rows, three columns, with borders.
  modal_.dialogScripts.push_back([](QDialog& dialog) {
    dialog.findChild<QSpinBox*>("Rows")->setValue(2);
    dialog.findChild<QSpinBox*>("Columns")->setValue(3);
    dialog.findChild<QCheckBox*>("Borders")->setChecked(true);
    dialog.accept();
    return int(QDialog::Accepted);
  });
  const TBuilderActions& a = window_->Actions();
  EXPECT_FALSE(a.insertRowBelow->isEnabled()) << "the table commands wait for a table";
  a.insertTable->trigger();
  QTextTable* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 3);
  EXPECT_EQ(Text().textCursor().currentTable(), table) << "the caret waits in the first cell";
  EXPECT_TRUE(a.insertRowBelow->isEnabled());
  EXPECT_FALSE(a.insertTable->isEnabled()) << "no table inside a table";
  EXPECT_FALSE(window_->InsertTableOf(2, 2, true));
  EXPECT_TRUE(a.tableBorders->isChecked());
  QTest::keyClicks(&Text(), "High");
  // "Tides" in paragraph 0 is body text, so the cell's font family must match it.
  EXPECT_EQ(Text().textCursor().charFormat().font().family(), FontAt(0).family()) << "a cell holds body text";

  // Tab goes from cell to cell, and on past the last one in a new row.
  QTest::keyClick(&Text(), Qt::Key_Tab);
  EXPECT_EQ(table->cellAt(Text().textCursor()).column(), 1);
  QTest::keyClick(&Text(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(table->cellAt(Text().textCursor()).column(), 0);
  // From the last cell, (1, 2), Tab adds a third row and moves into it.
  Text().setTextCursor(table->cellAt(1, 2).firstCursorPosition());
  QTest::keyClick(&Text(), Qt::Key_Tab);
  EXPECT_EQ(table->rows(), 3);
  EXPECT_EQ(table->cellAt(Text().textCursor()).row(), 2);
  window_->Actions().undo->trigger();
  ASSERT_EQ(table->rows(), 2);
  // Each action below works from the caret in the first cell.
  Text().setTextCursor(table->cellAt(0, 0).lastCursorPosition());

  const struct {
    QAction* action;
    int rows;
    int columns;
    bool ruled;
  } steps[] = {
      {a.insertRowBelow, 3, 3, true},   {a.insertColumnRight, 3, 4, true}, {a.insertRowAbove, 4, 4, true},
      {a.insertColumnLeft, 4, 5, true}, {a.deleteRow, 3, 5, true},         {a.deleteColumn, 3, 4, true},
      {a.tableBorders, 3, 4, false},
  };
  for (const auto& step : steps) {
    const int before = Steps();
    step.action->trigger();
    ASSERT_EQ(Table(), table) << step.action->objectName().toStdString();
    EXPECT_EQ(table->rows(), step.rows) << step.action->objectName().toStdString();
    EXPECT_EQ(table->columns(), step.columns) << step.action->objectName().toStdString();
    EXPECT_EQ(window_->TableHasBorders(*table), step.ruled) << step.action->objectName().toStdString();
    EXPECT_EQ(Steps(), before + 1) << step.action->objectName().toStdString();
    qreal share = 0;
    // Column widths are percentages; with four columns each near 25 they sum to 100.
    for (const QTextLength& column : table->format().columnWidthConstraints()) share += column.rawValue();
    EXPECT_NEAR(share, 100, 0.5) << "the columns share the width";
  }
  EXPECT_FALSE(a.tableBorders->isChecked());

  // Saved: the table as the reader shows it, without rules, as wide as the page.
  QTextDocument read;
  Reload(read);
  QTextTable* saved = nullptr;
  // The reloaded copy is a separate document, so its table is found by its own walk.
  for (QTextBlock b = read.begin(); b.isValid() && !saved; b = b.next()) saved = QTextCursor(b).currentTable();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->rows(), 3);
  EXPECT_EQ(saved->columns(), 4);
  EXPECT_FALSE(window_->TableHasBorders(*saved));
  EXPECT_EQ(saved->format().width().type(), QTextLength::PercentageLength);
  EXPECT_TRUE(read.toRawText().startsWith("Tides"));

  // Borders back on, undone; the whole table goes, undone.
  a.tableBorders->trigger();
  EXPECT_TRUE(window_->TableHasBorders(*table));
  a.undo->trigger();
  // The table is looked up again after the undo rather than through the old pointer.
  EXPECT_FALSE(window_->TableHasBorders(*Table()));
  // Deleting the table needs the caret inside it.
  Text().setTextCursor(Table()->cellAt(0, 0).firstCursorPosition());
  a.deleteTable->trigger();
  EXPECT_EQ(Table(), nullptr);
  // With no table left the row commands are disabled.
  EXPECT_FALSE(a.deleteRow->isEnabled());
  a.undo->trigger();
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->rows(), 3);
}

TEST_F(StructureTest, DeletingTheLastRowTakesTheTable) {
  // One row, two columns, no borders.
  ASSERT_TRUE(window_->InsertTableOf(1, 2, false));
  EXPECT_FALSE(window_->TableHasBorders(*Table()));
  // Removing the only row leaves no table in the document.
  window_->Actions().deleteRow->trigger();
  EXPECT_EQ(Table(), nullptr);
}

}  // namespace
}  // namespace tomel::builder::testing
