/*
 * Prints rich text by laying out a copy of the document at the screen's resolution and drawing it
 * on the printer scaled by the printer's resolution over the screen's. TPaperLayout clones and
 * paginates the document, and TPrintJob draws its pages through one painter over the printer. The
 * painter is begun on the job's first page and a new page is started for each later one, so a
 * job's documents follow each other. Once a page fails, failed_ stays set and every later Add
 * returns false.
 */
#include "richtext/print.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPageRanges>
#include <QScreen>
#include <QTextOption>

#include <cmath>

namespace tomel::richtext {

QRect PrintPageRect(const QPrinter& printer) {
  // Millimetres to printer pixels: for example, 20 mm at 600 dpi is 20 / 25.4 × 600 ≈ 472.
  const int margin = static_cast<int>(std::lround(kPrintMarginMm / 25.4 * printer.resolution()));
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toAlignedRect();
  const QRect printable = printer.pageRect(QPrinter::DevicePixel).toRect();
  const QRect wanted = paper.adjusted(margin, margin, -margin, -margin).intersected(printable);
  // Both rectangles are in paper coordinates, so shifting by the printable area's corner gives the
  // painter's coordinates.
  return wanted.translated(-printable.topLeft());
}

qreal ScreenDpi() {
  // As Qt measures fonts for a layout that has no paint device of its own.
  if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return std::round(screen->logicalDotsPerInchY());
  return 96;
}

TPaperLayout::TPaperLayout(const QTextDocument& document, const QSizeF& pageSize, qreal deviceDpi)
    : copy_(document.clone()), scale_(deviceDpi / ScreenDpi()) {
  // The page in layout pixels: at 600 dpi over a 96 dpi screen, scale_ is 6.25, so a page 4000
  // pixels wide lays out 640 wide.
  page_ = QSizeF(pageSize.width() / scale_, pageSize.height() / scale_);
  // With no margin, the page rectangle alone places the text.
  copy_->setDocumentMargin(0);
  // Paper always wraps, whether the box does or not.
  QTextOption option = copy_->defaultTextOption();
  if (option.wrapMode() == QTextOption::NoWrap) option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  copy_->setDefaultTextOption(option);
  copy_->setPageSize(page_);
}

TPaperLayout::~TPaperLayout() = default;

int TPaperLayout::PageCount() const { return copy_->pageCount(); }

void TPaperLayout::DrawPage(QPainter& painter, int page) const {
  painter.save();
  painter.scale(scale_, scale_);
  // The layout stacks the pages downward, so page n starts at n × page height; shifting it up
  // brings that page to the origin.
  painter.translate(0, -qreal(page) * page_.height());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Qt::black);
  context.clip = QRectF(0, qreal(page) * page_.height(), page_.width(), page_.height());
  painter.setClipRect(context.clip);
  copy_->documentLayout()->draw(&painter, context);
  painter.restore();
}

TPrintJob::TPrintJob(QPrinter& printer, const QString& title, int pagesBefore)
    : printer_(printer), title_(title), pagesDone_(pagesBefore) {}

TPrintJob::~TPrintJob() { End(); }

bool TPrintJob::BeginPage() {
  if (failed_) return false;
  if (!begun_) {
    printer_.setDocName(title_);
    begun_ = true;
    // The first page comes with begin; calling newPage there would leave a blank sheet first.
    failed_ = !painter_.begin(&printer_);
  } else {
    failed_ = !printer_.newPage();
  }
  return !failed_;
}

bool TPrintJob::Add(const QTextDocument& document, const QRect& pageRect) {
  const QRect page = pageRect.isEmpty() ? PrintPageRect(printer_) : pageRect;
  if (page.isEmpty() || failed_) return false;
  const TPaperLayout layout(document, page.size(), printer_.resolution());
  const int pages = layout.PageCount();
  const int copies = printer_.supportsMultipleCopies() ? 1 : std::max(1, printer_.copyCount());
  const bool collate = printer_.collateCopies();
  // Ranges count pages from the run's first page, hence pagesDone_ + i + 1.
  const bool ranged = printer_.printRange() == QPrinter::PageRange && !printer_.pageRanges().isEmpty();
  const QPageRanges range = printer_.pageRanges();
  const auto print = [&](int i) {
    if (ranged && !range.contains(pagesDone_ + i + 1)) return true;
    if (!BeginPage()) return false;
    painter_.save();
    painter_.translate(page.topLeft());
    layout.DrawPage(painter_, i);
    painter_.restore();
    return true;
  };
  // Collated, two copies of three pages print 1 2 3 1 2 3; otherwise 1 1 2 2 3 3.
  for (int outer = 0; outer < (collate ? copies : pages); ++outer) {
    for (int inner = 0; inner < (collate ? pages : copies); ++inner) {
      if (!print(collate ? inner : outer)) return false;
    }
  }
  pagesDone_ += pages;
  return true;
}

bool TPrintJob::End() {
  // A job that never began, or that has already ended, only reports how it went.
  if (!begun_ || !painter_.isActive()) return !failed_;
  failed_ = !painter_.end() || failed_;
  return !failed_;
}

bool PrintDocument(const QTextDocument& document, QPrinter& printer, const QString& title, const QRect& pageRect) {
  TPrintJob job(printer, title);
  return job.Add(document, pageRect) && job.End();
}

}  // namespace tomel::richtext
