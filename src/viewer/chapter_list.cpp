/*
 * Paints chapter-list entries itself rather than through Qt's default item drawing. The delegate
 * passes each row's index, rectangle, state and font to ListDrawItem. ListDrawItem reads the
 * title, title colour and numbering flag from the book, and the colours come from either the book
 * or the reader's look. ContrastColor supplies a fallback text or highlight colour when the chosen
 * colours would clash.
 */
#include "viewer/chapter_list.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "storage/text_helpers.h"
#include "support/language.h"
#include "support/text_codec.h"
#include "viewer/colors.h"

namespace tomel {

TColorRef ContrastColor(TColorRef color, int mode) {
  const TColorRef high = color & 0xFF000000u;
  // The top byte is kept and the low 24 bits are flipped; for example, 0x00336699 becomes
  // 0x00CC9966.
  const TColorRef inverted = high | (~color & 0x00FFFFFFu);
  if (mode == 0) return inverted;
  if (mode == 1) {
    const TColorRef largest = std::max({color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF});
    // Mid-range colours invert to nearly themselves, since grey 128 turns into 127, so these get
    // white instead.
    if (largest >= 100 && largest <= 156) return high | 0x00FFFFFFu;
    return inverted;
  }
  return color;
}

void ListDrawItem(QPainter& painter, const TTomelItems& book, int index, const QRect& rect, bool highlighted,
                  const QFont& listFont, TColorRef listColor, const TLookColors& look) {
  // Out-of-range rows are skipped; save and restore keep font and pen changes from leaking into
  // the next entry.
  if (index < 0 || index > LastSlot) return;
  painter.save();
  QFont font = listFont;
  const QColor list = look.List(listColor);
  TColorRef background = FromQColor(list);
  TColorRef fontColor = look.Own() ? FromQColor(look.Readable(ToQColor(book.TitleColors[index]), list))
                                   : book.TitleColors[index];
  // Captured before highlighting, so the frame keeps the unhighlighted text colour.
  const TColorRef frameColor = fontColor;
  int x = 3;
  if (highlighted) {
    // The reader's looks mark the entry in their own colours, turned round.
    background = look.Own() ? FromQColor(look.Text(list)) : ContrastColor(fontColor, 1);
    if (look.Own()) fontColor = FromQColor(list);
    font.setUnderline(true);
  }
  painter.fillRect(rect, ToQColor(background));
  // Compares only the 24 colour bits, catching, for instance, an author's title colour equal to
  // the list colour.
  if ((background & 0xFFFFFF) == (fontColor & 0xFFFFFF)) fontColor = ContrastColor(fontColor, 1);

  painter.setFont(font);
  painter.setPen(ToQColor(fontColor));
  const QFontMetrics metrics(font);
  // Centres the font vertically; with an 18-pixel entry and a 14-pixel font, yoff is 2.
  const int yoff = (rect.height() - metrics.height()) / 2;
  const int baseline = rect.top() + yoff + metrics.ascent();
  if (book.Info.NumberChapters) {
    const QString number = QString::fromStdString(IntToText(index + 1) + ".");
    painter.drawText(rect.left() + x, baseline, number);
    // The width of an extra '#' serves as the gap between the number and the title.
    x += metrics.horizontalAdvance(number + QLatin1Char('#'));
  }
  QString title = DecodeText(book.Titles[index]);
  if (title.isEmpty()) title = QLatin1Char('<') + TranslateQ("none") + QLatin1Char('>');
  x += 3;
  painter.drawText(rect.left() + x, baseline, title);

  if (highlighted) {
    painter.setPen(ToQColor(frameColor));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the frame's right and bottom edges inside the entry.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

void TChapterListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // Focus alone also highlights, so the keyboard position shows without a selection.
  const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
  ListDrawItem(*painter, book_, index.row(), option.rect, highlighted, option.font, book_.Info.ListColor, look_);
}

QSize TChapterListDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const {
  // Width 0 leaves the width to the view; every entry is the same fixed height.
  return {0, kChapterEntryHeight};
}

}  // namespace tomel
