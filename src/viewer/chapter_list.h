// Drawing the chapter list: every entry is drawn from the book (title, title
// colour, numbering) on the list's colour; the list's own items carry no text.
#pragma once

#include <QStyledItemDelegate>

#include "storage/book_model.h"
#include "viewer/look.h"

namespace tomel {

// Fixed height of a list entry, in logical pixels.
inline constexpr int kChapterEntryHeight = 18;

// A contrasting colour. Mode 0 inverts each of red, green and blue; mode 1 does
// the same except that a colour whose largest component lies in 100..156 gives
// white. Other modes return the colour unchanged.
TColorRef ContrastColor(TColorRef color, int mode);

// Paints one entry of the chapter list.
//   highlighted: the entry is selected or has the focus.
//   look: the reader's look, which may replace the list's and titles' colours.
void ListDrawItem(QPainter& painter, const TTomelItems& book, int index, const QRect& rect, bool highlighted,
                  const QFont& font, TColorRef listColor, const TLookColors& look = TLookColors());

class TChapterListDelegate final : public QStyledItemDelegate {
 public:
  // `look` (not owned) is the window's look, read at every paint.
  TChapterListDelegate(const TTomelItems& book, const TLookColors& look, QObject* parent)
      : QStyledItemDelegate(parent), book_(book), look_(look) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TTomelItems& book_;
  const TLookColors& look_;
};

}  // namespace tomel
