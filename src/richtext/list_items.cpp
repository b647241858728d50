/*
 * Turns paragraphs whose text begins with a bullet or number marker and a tab back into QTextList
 * items. MakeListsEditable walks the blocks in order and asks ReadMarker what marker each text
 * starts with. It keeps one open list per indent level, and clears them all on entering another
 * frame or table cell, or on meeting a paragraph that cannot continue a list. Undo recording is
 * off while it runs and restored afterwards.
 */
#include "richtext/list_items.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cmath>

namespace tomel::richtext {
namespace {

// The number of list levels a left indent maps to; deeper indents clamp to the last.
constexpr int kLevels = 9;

// An undefined style means the text has no marker; number and length then stay 0.
struct Marker {
  QTextListFormat::Style style = QTextListFormat::ListStyleUndefined;
  int number = 0;  // of a numbered style
  int length = 0;  // characters up to and with the tab
};

// The list marker a paragraph's text starts with, if any.
Marker ReadMarker(const QString& text) {
  Marker m;
  const qsizetype tab = text.indexOf(u'\t');
  // The marker must be 1 to 5 characters before the first tab.
  if (tab < 1 || tab > 5) return m;
  QStringView marker = QStringView(text).left(tab).trimmed();
  const bool closed = marker.endsWith(u'.') || marker.endsWith(u')');
  if (closed) marker.chop(1);
  if (marker.size() == 1) {
    const char16_t c = marker[0].unicode();
    if (!closed && (c == u'\u2022')) m.style = QTextListFormat::ListDisc;
    if (!closed && (c == u'\u25E6' || c == u'o')) m.style = QTextListFormat::ListCircle;
    if (!closed && (c == u'\u25AA' || c == u'\u25A0')) m.style = QTextListFormat::ListSquare;
    // Letters count from 1, so "c)" gives ListLowerAlpha numbered 3.
    if (closed && c >= u'a' && c <= u'z') m = {QTextListFormat::ListLowerAlpha, c - u'a' + 1};
    if (closed && c >= u'A' && c <= u'Z') m = {QTextListFormat::ListUpperAlpha, c - u'A' + 1};
  }
  bool isNumber = false;
  const int number = marker.toInt(&isNumber);
  // "12.\t" (tab at 2) gives ListDecimal 12 and a length of 3; the digit test turns away a leading
  // sign.
  if (closed && isNumber && number > 0 && marker[0].isDigit()) m = {QTextListFormat::ListDecimal, number};
  // The length runs up to and with the tab, spaces that were trimmed included, so removing it
  // leaves only the item text.
  if (m.style != QTextListFormat::ListStyleUndefined) m.length = int(tab) + 1;
  return m;
}

bool Numbered(QTextListFormat::Style style) {
  return style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
         style == QTextListFormat::ListUpperAlpha;
}

}  // namespace

void MakeListsEditable(QTextDocument& document) {
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  std::array<QTextList*, kLevels> lists{};  // the open list of each level
  QTextFrame* frame = nullptr;              // where the open lists are
  int cell = -1;
  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    QTextTable* table = cursor.currentTable();
    // Table cells are told apart by row * columns + column; this is -1 outside tables.
    const int here = table ? table->cellAt(block.position()).row() * table->columns() +
                                 table->cellAt(block.position()).column()
                           : -1;
    // A list never runs across frames or cells: entering another one closes every level.
    if (cursor.currentFrame() != frame || here != cell) lists.fill(nullptr);
    frame = cursor.currentFrame();
    cell = here;
    // A paragraph already in a list reads as having no marker, so it closes the open lists below.
    const Marker marker = block.textList() ? Marker() : ReadMarker(block.text());
    QTextBlockFormat format = block.blockFormat();
    const qreal step = document.indentWidth();
    // The indent in whole indent widths, clamped to 1..9 and made zero-based: with a width of 40,
    // a margin of 80 gives 1, and 0 or 20 give 0.
    const int level = std::clamp(int(std::lround(format.leftMargin() / step)), 1, kLevels) - 1;
    QTextList*& list = lists[size_t(level)];
    const bool joins = list && list->format().style() == marker.style;
    // A numbered item must continue the count: with two items open "3." joins, while "5.", or a
    // "2." with no list open, closes every list and stays text.
    if (marker.style == QTextListFormat::ListStyleUndefined ||
        (Numbered(marker.style) && marker.number != (joins ? list->count() + 1 : 1))) {
      lists.fill(nullptr);
      continue;
    }
    // A new item at this level ends any deeper lists, so the next deeper item starts a list over.
    std::fill(lists.begin() + level + 1, lists.end(), nullptr);
    cursor.setPosition(block.position() + marker.length, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The list's indent (level + 1) adds that much back, so the block margin gives it up, never
    // below 0.
    format.setLeftMargin(std::max<qreal>(0, format.leftMargin() - (level + 1) * step));
    if (format.textIndent() < 0) format.setTextIndent(0);
    cursor.setBlockFormat(format);
    if (joins) {
      list->add(block);
    } else {
      QTextListFormat listFormat;
      listFormat.setStyle(marker.style);
      listFormat.setIndent(level + 1);
      // Assigning through the reference makes the new list the open one for this level.
      list = cursor.createList(listFormat);
    }
  }
  edit.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

}  // namespace tomel::richtext
