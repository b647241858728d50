// The reader's own look: colours a reader chooses over the book's, kept per
// user (the reader's main window stores the choice), never in the book.
//
// The author's look shows the book's colours as the book sets them; text
// that says nothing of its colour is black or white, whichever reads better
// on its page, whatever the desktop's palette. The other looks replace the
// page, list and window colours with their own and change the colours of
// the chapter's text, the titles and the labels only as far as reading needs:
// each ends with a contrast ratio of at least 4.5 against what it is drawn on
// (in the dark look a colour's lightness is turned over first, so dark text
// becomes light and keeps its hue).
#pragma once

#include <QColor>

#include "storage/book_model.h"

class QTextDocument;

namespace tomel {

enum class TLook { Author = 0, Light, Sepia, Dark, Desktop };
inline constexpr int kLookCount = 5;

// The contrast ratio of two colours, 1 to 21 (the WCAG formula).
double ContrastRatio(const QColor& a, const QColor& b);
// Black or white, whichever has the higher contrast on `background`.
QColor ReadableOn(const QColor& background);
// The desktop's palette is dark: its window text is lighter than its window.
bool DesktopIsDark();

class TLookColors {
 public:
  // The author's look.
  TLookColors() = default;
  // `desktopDark` decides what the look that follows the desktop is.
  TLookColors(TLook look, bool desktopDark);

  // The book's colours are replaced.
  bool Own() const { return own_; }
  bool Dark() const { return dark_; }
  QColor Page(TColorRef bookPage) const;
  QColor List(TColorRef bookList) const;
  QColor Window(TColorRef bookWindow) const;
  // Text that says nothing of its colour, on `page`.
  QColor Text(const QColor& page) const;
  // An author's colour for text drawn on `background`: as it is in the
  // author's look, else changed as far as reading needs.
  QColor Readable(const QColor& color, const QColor& background) const;
  // An author's background colour (of a run of text, a paragraph, a cell).
  QColor Background(const QColor& color) const;
  // Recolours a loaded chapter on `page` (the own looks only): its text, and
  // the shading of its runs and paragraphs (a table cell's shading stays).
  void Recolour(QTextDocument& document, const QColor& page) const;

 private:
  bool own_ = false;
  bool dark_ = false;
  QColor page_;
  QColor text_;
  QColor list_;
  QColor window_;
};

}  // namespace tomel
