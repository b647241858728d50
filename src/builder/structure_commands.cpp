// TBuilderWindow: paragraph styles and tables. Each command is one edit of
// the chapter's document, so one step of the book's history.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <numeric>

#include "builder/builder_window.h"
#include "richtext/chapter_tools.h"
#include "richtext/paragraph_styles.h"
#include "richtext/rich_edit.h"
#include "support/language.h"
#include "support/modal.h"

namespace tomel::builder {
namespace {

// Columns of a table as wide as the page share it as they shared it before a
// column came or went.
void ShareColumns(QTextTable& table) {
  // Rescales the percentage widths so they add up to 100 and keep their proportions. Example: 25,
  // 25, 25 left after a removal (sum 75) become 33.33 each; 50, 30, 40 (sum 120) become 41.67, 25,
  // 33.33.
  QTextTableFormat format = table.format();
  QList<QTextLength> widths = format.columnWidthConstraints();
  // Only a table whose width is a percentage and whose column widths are all positive percentages
  // is rescaled; any other table is left alone.
  if (widths.isEmpty() || format.width().type() != QTextLength::PercentageLength) return;
  if (!std::all_of(widths.begin(), widths.end(),
                   [](const QTextLength& w) { return w.type() == QTextLength::PercentageLength && w.rawValue() > 0; })) {
    return;
  }
  const qreal total = std::accumulate(widths.begin(), widths.end(), qreal(0),
                                      [](qreal sum, const QTextLength& w) { return sum + w.rawValue(); });
  for (QTextLength& w : widths) w = QTextLength(QTextLength::PercentageLength, w.rawValue() * 100 / total);
  format.setColumnWidthConstraints(widths);
  table.setFormat(format);
}

}  // namespace

// style must be a TParagraphStyle index in [0, kParagraphStyleCount); anything else, or a box not
// showing rich text, does nothing.
void TBuilderWindow::SetParagraphStyle(int style) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown() || style < 0 || style >= richtext::kParagraphStyleCount) return;
  QTextCursor cursor = edit.textCursor();
  richtext::ApplyParagraphStyle(cursor, static_cast<richtext::TParagraphStyle>(style),
                                richtext::BookFace(Viewer().Book.Info.Face));
  // The cursor is set back on the box so the format actions reflect the restyled paragraph.
  edit.setTextCursor(cursor);
  UpdateFormatActions(edit.currentCharFormat());
  UpdateParagraphActions();
  edit.setFocus();
}

// Enter at the end of a Heading 1 to 3 paragraph, with no selection, starts a body paragraph after
// it. False when these conditions are not met and nothing is done.
bool TBuilderWindow::BreakAfterHeading() {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown() || edit.isReadOnly()) return false;
  QTextCursor cursor = edit.textCursor();
  const richtext::TParagraphStyle style = richtext::ParagraphStyleOf(cursor.blockFormat());
  if (cursor.hasSelection() || !cursor.atBlockEnd() || style < richtext::TParagraphStyle::kHeading1 ||
      style > richtext::TParagraphStyle::kHeading3) {
    return false;
  }
  QTextBlockFormat block = cursor.blockFormat();
  // The style property, heading level and margins are removed so the new paragraph is no heading.
  for (const int property : {int(richtext::kParagraphStyleProperty), int(QTextFormat::HeadingLevel),
                             int(QTextFormat::BlockTopMargin), int(QTextFormat::BlockBottomMargin)}) {
    block.clearProperty(property);
  }
  // A page break the heading asks for does not carry over to the new paragraph.
  block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  const QFont body = richtext::BodyFontNear(cursor.block(), richtext::BookFace(Viewer().Book.Info.Face));
  const QTextCharFormat chars =
      richtext::RestyledCharFormat(cursor.charFormat(), style, richtext::TParagraphStyle::kBody, body);
  // The edit block makes the break one undo step.
  cursor.beginEditBlock();
  cursor.insertBlock(block, chars);
  cursor.endEditBlock();
  // The cursor keeps the body format, so text typed next uses it.
  cursor.setCharFormat(chars);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  return true;
}

// Enter in an empty paragraph: in a list it takes the paragraph out of the list with no indent;
// elsewhere it adds a paragraph with the same block format and the caret's char format. False when
// there is a selection or the paragraph holds text.
bool TBuilderWindow::BreakInEmptyParagraph() {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown() || edit.isReadOnly()) return false;
  QTextCursor cursor = edit.textCursor();
  if (cursor.hasSelection() || !cursor.block().text().isEmpty()) return false;
  // The text box's own Enter starts such a paragraph afresh, in the reader's
  // plain face: not what the author was writing in.
  const QTextCharFormat chars = cursor.charFormat();
  cursor.beginEditBlock();
  if (QTextList* list = cursor.currentList()) {
    list->remove(cursor.block());
    QTextBlockFormat format = cursor.blockFormat();
    format.setIndent(0);
    cursor.setBlockFormat(format);
  } else {
    cursor.insertBlock(cursor.blockFormat(), chars);
  }
  cursor.endEditBlock();
  cursor.setCharFormat(chars);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  return true;
}

QTextTable* TBuilderWindow::CurrentTable() const {
  if (!RichTextShown()) return nullptr;
  return TextEdit().textCursor().currentTable();
}

// A table cannot be inserted inside another one. The dialog starts at 3 by 3 with borders; its
// spin boxes keep the counts within the limits.
bool TBuilderWindow::InsertTable() {
  if (!RichTextShown() || CurrentTable()) return false;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("TableDialog"));
  dialog.setWindowTitle(TranslateQ("Insert Table"));
  auto* form = new QFormLayout(&dialog);
  auto* rows = new QSpinBox(&dialog);
  rows->setObjectName(QStringLiteral("Rows"));
  rows->setRange(1, kMaxTableRows);
  rows->setValue(3);
  auto* columns = new QSpinBox(&dialog);
  columns->setObjectName(QStringLiteral("Columns"));
  columns->setRange(1, kMaxTableColumns);
  columns->setValue(3);
  auto* borders = new QCheckBox(TranslateQ("&Borders"), &dialog);
  borders->setObjectName(QStringLiteral("Borders"));
  borders->setChecked(true);
  form->addRow(TranslateQ("&Rows:"), rows);
  form->addRow(TranslateQ("&Columns:"), columns);
  form->addRow(borders);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(TranslateQ("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(TranslateQ("Cancel"));
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (GetModal().RunDialog(dialog) != QDialog::Accepted) return false;
  return InsertTableOf(rows->value(), columns->value(), borders->isChecked());
}

// Counts below 1 fail; counts above the limits are clamped.
bool TBuilderWindow::InsertTableOf(int rows, int columns, bool borders) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown() || rows < 1 || columns < 1 || CurrentTable()) return false;
  rows = std::min(rows, kMaxTableRows);
  columns = std::min(columns, kMaxTableColumns);
  // As wide as the text, whatever the reader's window, the columns sharing it.
  QTextTableFormat format;
  format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  // Example: 3 columns get 33.33% each.
  format.setColumnWidthConstraints(QList<QTextLength>(columns, QTextLength(QTextLength::PercentageLength, 100.0 / columns)));
  format.setBorder(borders ? 1 : 0);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderCollapse(true);
  format.setCellPadding(3);
  format.setCellSpacing(0);
  QTextCursor cursor = edit.textCursor();
  // The cells' text is body text beside the caret's.
  const richtext::TParagraphStyle style = richtext::ParagraphStyleOf(cursor.blockFormat());
  const QTextCharFormat chars = richtext::RestyledCharFormat(
      cursor.charFormat(), style, richtext::TParagraphStyle::kBody,
      richtext::BodyFontNear(cursor.block(), richtext::BookFace(Viewer().Book.Info.Face)));
  cursor.beginEditBlock();
  if (cursor.hasSelection()) cursor.removeSelectedText();
  // The format read here, after the selection is removed and before the table is inserted, is the
  // one the text around the table has.
  const QTextCharFormat around = cursor.charFormat();
  QTextTable* table = cursor.insertTable(rows, columns, format);
  // The paragraph after the table follows the table's frame, whose mark would
  // give it the reader's plain face: it keeps the one it was typed in.
  QTextCursor after(table->lastCursorPosition());
  // Only an empty paragraph after the table is reformatted.
  if (after.movePosition(QTextCursor::NextBlock) && after.block().text().isEmpty()) after.setBlockCharFormat(around);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
      // An empty block format keeps the caret's paragraph style, such as a heading, out of the
      // cells; their text is body text.
      cell.setBlockFormat(QTextBlockFormat());
      cell.setBlockCharFormat(chars);
    }
  }
  cursor.endEditBlock();
  QTextCursor first = table->cellAt(0, 0).firstCursorPosition();
  first.setCharFormat(chars);
  edit.setTextCursor(first);
  UpdateParagraphActions();
  edit.setFocus();
  return true;
}

// True whenever the caret is in a table, even when nothing moves: before the first cell, or at the
// row limit.
bool TBuilderWindow::TabInTable(bool forward) {
  QTextTable* table = CurrentTable();
  if (!table) return false;
  richtext::TRichEdit& edit = TextEdit();
  const QTextTableCell cell = table->cellAt(edit.textCursor());
  int row = cell.row();
  int column = cell.column();
  // The next cell of its own (not one a merged cell covers), row by row.
  for (;;) {
    if (forward) {
      if (++column >= table->columns()) {
        column = 0;
        ++row;
      }
    } else if (--column < 0) {
      column = table->columns() - 1;
      --row;
    }
    if (row < 0) return true;  // before the first cell: the caret stays
    if (row >= table->rows()) {
      // Past the last cell, as in word processors: a new row.
      if (table->rows() >= kMaxTableRows) return true;
      // The new row is appended, and its first cell is one of its own.
      table->appendRows(1);
      row = table->rows() - 1;
      column = 0;
    }
    const QTextTableCell next = table->cellAt(row, column);
    // For a position a merged cell covers, cellAt gives that merged cell, whose row and column are
    // its top-left; a mismatch means the loop moves on. Example: a cell at (0,0) spanning two
    // columns makes (0,1) skipped.
    if (next.row() == row && next.column() == column) {
      edit.setTextCursor(next.lastCursorPosition());
      edit.ensureCursorVisible();
      return true;
    }
  }
}

bool TBuilderWindow::InsertTableRow(bool below) {
  QTextTable* table = CurrentTable();
  if (!table || table->rows() >= kMaxTableRows) return false;
  const QTextTableCell cell = table->cellAt(TextEdit().textCursor());
  // Below a merged cell means below its whole span: a cell at row 2 spanning two rows puts the new
  // row at 4.
  table->insertRows(below ? cell.row() + cell.rowSpan() : cell.row(), 1);
  UpdateParagraphActions();
  return true;
}

bool TBuilderWindow::InsertTableColumn(bool right) {
  QTextTable* table = CurrentTable();
  if (!table || table->columns() >= kMaxTableColumns) return false;
  const QTextTableCell cell = table->cellAt(TextEdit().textCursor());
  QTextCursor cursor = TextEdit().textCursor();
  cursor.beginEditBlock();
  // The insertion and the rescaling share one edit block, so they undo as one step.
  table->insertColumns(right ? cell.column() + cell.columnSpan() : cell.column(), 1);
  ShareColumns(*table);
  cursor.endEditBlock();
  UpdateParagraphActions();
  return true;
}

// The rows or columns of the cells selected, or of the caret's cell. Taking
// away the last one takes the table away.
bool TBuilderWindow::DeleteTableRows(bool columns) {
  QTextTable* table = CurrentTable();
  if (!table) return false;
  QTextCursor cursor = TextEdit().textCursor();
  int firstRow = 0;
  int rowCount = 0;
  int firstColumn = 0;
  int columnCount = 0;
  cursor.selectedTableCells(&firstRow, &rowCount, &firstColumn, &columnCount);
  // Without a selection of cells the counts stay below 1, and the caret's cell alone is taken.
  if (rowCount < 1 || columnCount < 1) {
    const QTextTableCell cell = table->cellAt(cursor);
    firstRow = cell.row();
    firstColumn = cell.column();
    rowCount = columnCount = 1;
  }
  cursor.beginEditBlock();
  if (columns) {
    // With every column removed the table is gone, so it is not rescaled.
    const bool all = columnCount >= table->columns();
    table->removeColumns(firstColumn, columnCount);
    if (!all) ShareColumns(*table);
  } else {
    table->removeRows(firstRow, rowCount);
  }
  cursor.endEditBlock();
  // UpdateActions runs too, since the table may no longer exist.
  UpdateActions();
  UpdateParagraphActions();
  return true;
}

bool TBuilderWindow::DeleteTable() {
  QTextTable* table = CurrentTable();
  if (!table) return false;
  // Removing every row removes the table itself.
  table->removeRows(0, table->rows());
  UpdateParagraphActions();
  return true;
}

bool TBuilderWindow::SetTableBorders(bool on) {
  QTextTable* table = CurrentTable();
  if (!table) return false;
  QTextTableFormat format = table->format();
  // The same border settings that InsertTableOf uses: width 1 or 0, solid and collapsed.
  format.setBorder(on ? 1 : 0);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderCollapse(true);
  table->setFormat(format);
  UpdateParagraphActions();
  return true;
}

bool TBuilderWindow::TableHasBorders(const QTextTable& table) {
  const QTextTableFormat format = table.format();
  // A table counts as bordered only with a positive width and a style other than none.
  return format.border() > 0 && format.borderStyle() != QTextFrameFormat::BorderStyle_None;
}

}  // namespace tomel::builder
