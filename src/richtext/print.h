// Printing rich text so that paper looks like the text box.
//
// A document is laid out the way the screen lays it out, in the screen's
// pixels (fonts, paragraph and list indents, pictures alike), and drawn on
// paper scaled by the printer's resolution over the screen's. Laying it out
// at the printer's resolution instead would keep the fonts' sizes but shrink
// every indent given in pixels to a sliver.
#pragma once

#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QTextDocument>

#include <memory>

namespace tomel::richtext {

// The margin on every side of the paper, from its edge.
inline constexpr qreal kPrintMarginMm = 20;

// The page rectangle for a printer, in printer pixels and in the painter's
// coordinates (whose origin is the corner of the printable area): the paper
// less kPrintMarginMm on every side, and never beyond what the printer can
// print.
QRect PrintPageRect(const QPrinter& printer);

// The resolution at which documents without a paint device are laid out: the
// text box's.
qreal ScreenDpi();

// A copy of a document laid out in pages for a device of `deviceDpi` dots per
// inch, each page `pageSize` device pixels. The document itself is left as it is.
class TPaperLayout {
 public:
  TPaperLayout(const QTextDocument& document, const QSizeF& pageSize, qreal deviceDpi);
  ~TPaperLayout();
  TPaperLayout(const TPaperLayout&) = delete;
  TPaperLayout& operator=(const TPaperLayout&) = delete;

  int PageCount() const;
  // Draws page `page` (from 0) with its top left corner at the painter's
  // origin, in device pixels, clipped to the page.
  void DrawPage(QPainter& painter, int page) const;

 private:
  std::unique_ptr<QTextDocument> copy_;
  qreal scale_ = 1;  // device pixels per layout pixel
  QSizeF page_;      // in layout pixels
};

// One print job: documents printed one after another, each from a new page,
// laid out inside a page rectangle (printer pixels; PrintPageRect when empty).
// Nothing is added to them: no header, footer or page number. The job begins
// with its first page and ends with End or when the object goes.
//
// Of the print dialog's choices it honours the page range and the number of
// copies where the printer does not make them itself: each document is
// repeated whole (collated) or each page in turn, as a printer does with a job
// of its own. Pages are counted from 1 through a whole print run, which may
// take several jobs: `pagesBefore` is the number of pages of the run before
// this job, printed or not.
class TPrintJob {
 public:
  TPrintJob(QPrinter& printer, const QString& title, int pagesBefore = 0);
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // False when the printer cannot start the job or a page cannot be begun.
  bool Add(const QTextDocument& document, const QRect& pageRect = QRect());
  // Ends the job; false when it was not written.
  bool End();
  // The pages of the run so far: pagesBefore and this job's.
  int PagesOfTheRun() const { return pagesDone_; }

 private:
  bool BeginPage();

  QPrinter& printer_;
  QString title_;
  QPainter painter_;
  int pagesDone_ = 0;  // pages of the run passed so far
  bool begun_ = false;
  bool failed_ = false;
};

// Prints one document as a print job named `title` (TPrintJob).
bool PrintDocument(const QTextDocument& document, QPrinter& printer, const QString& title,
                   const QRect& pageRect = QRect());

}  // namespace tomel::richtext
