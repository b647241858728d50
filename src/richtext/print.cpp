#include "richtext/print.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

#include <memory>

namespace tomel::richtext {

QRect PrintPageRect(const QPrinter& printer) {
  return QRect(QPoint(kPrintLeftMargin, 0), QPoint(printer.width() - 1, printer.height() - 1));
}

bool PrintDocument(const QTextDocument& document, QPrinter& printer, const QString& title, const QRect& pageRect) {
  const QRect page = pageRect.isEmpty() ? PrintPageRect(printer) : pageRect;
  if (page.isEmpty()) return false;

  // Lay a copy out at the printer's resolution, one page rectangle per page.
  std::unique_ptr<QTextDocument> copy(document.clone());
  copy->documentLayout()->setPaintDevice(&printer);
  copy->setDocumentMargin(0);
  copy->setPageSize(page.size());
  const int pages = copy->pageCount();

  printer.setDocName(title);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Qt::black);
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !printer.newPage()) {
      painter.end();
      return false;
    }
    painter.save();
    painter.translate(page.left(), page.top() - qreal(i) * page.height());
    context.clip = QRectF(0, qreal(i) * page.height(), page.width(), page.height());
    painter.setClipRect(context.clip);
    copy->documentLayout()->draw(&painter, context);
    painter.restore();
  }
  return painter.end();
}

}  // namespace tomel::richtext
