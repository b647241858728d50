/*
 * Computes the colours of the reader's looks. TLookColors either passes the book's colours through
 * (the author's look) or substitutes a fixed palette. Readable and Background adjust individual
 * colours using the WCAG luminance and contrast formulas. Recolour applies those adjustments to
 * every paragraph and text run of a loaded chapter. TurnOver mirrors a colour's lightness for the
 * dark look, and ReadableOn picks the black or white target that Readable moves text towards.
 */
#include "viewer/look.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "viewer/colors.h"

namespace tomel {
namespace {

constexpr double kLeastContrast = 4.5;

// A colour's lightness turned over with its hue and saturation kept: every
// channel moves by the same amount, so that the lightest and darkest channels
// trade their distances from white and black.
void TurnOver(int& r, int& g, int& b) {
  // Each channel c becomes c + shift, which maps max to 255 - min and min to 255 - max, so every
  // channel stays within 0..255; for example, (30,30,60) becomes (195,195,225).
  const int shift = 255 - std::max({r, g, b}) - std::min({r, g, b});
  r += shift;
  g += shift;
  b += shift;
}

double Channel(double value) {
  value /= 255.0;
  // Undoes sRGB gamma so that luminance is computed on linear light.
  return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

// Page, text, list and window of each own look.
struct Palette {
  QRgb page, text, list, window;
};
constexpr Palette kLight{0xFFFFFF, 0x1A1A1A, 0xF4F4F4, 0xE4E4E4};
constexpr Palette kSepia{0xF4ECD8, 0x4B3A2A, 0xEFE4CA, 0xE2D5B6};
constexpr Palette kDark{0x1E1E1E, 0xE2E2E2, 0x262626, 0x333333};

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double x = Luminance(a);
  const double y = Luminance(b);
  // Luminance runs from 0 to 1, so the ratio lies between 1 (equal colours) and 21 (black on
  // white).
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor ReadableOn(const QColor& background) {
  // Ties go to black. The black and white ratios multiply to 21, so the better of the two is
  // always at least about 4.58.
  return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                         : QColor(Qt::white);
}

bool DesktopIsDark() {
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}

TLookColors::TLookColors(TLook look, bool desktopDark) {
  // Desktop is resolved first, so it ends up either as the own dark palette or as the plain
  // author's look with own_ false.
  if (look == TLook::Desktop) look = desktopDark ? TLook::Dark : TLook::Author;
  if (look == TLook::Author) return;
  const Palette& p = look == TLook::Light ? kLight : look == TLook::Sepia ? kSepia : kDark;
  own_ = true;
  dark_ = look == TLook::Dark;
  page_ = QColor(p.page);
  text_ = QColor(p.text);
  list_ = QColor(p.list);
  window_ = QColor(p.window);
}

QColor TLookColors::Page(TColorRef bookPage) const { return own_ ? page_ : ToQColor(bookPage); }

QColor TLookColors::List(TColorRef bookList) const { return own_ ? list_ : ToQColor(bookList); }

QColor TLookColors::Window(TColorRef bookWindow) const { return own_ ? window_ : ToQColor(bookWindow); }

QColor TLookColors::Text(const QColor& page) const { return own_ ? text_ : ReadableOn(page); }

QColor TLookColors::Readable(const QColor& color, const QColor& background) const {
  if (!own_ || !color.isValid()) return color;
  int r = color.red();
  int g = color.green();
  int b = color.blue();
  // Turning over first makes dark text light before contrast is measured against the dark page.
  if (dark_) TurnOver(r, g, b);
  // Towards black or white, whichever reads on the background, until it reads.
  const int goal = ReadableOn(background) == QColor(Qt::black) ? 0 : 255;
  // Each step halves the distance to the goal; from 100 towards 255, r runs 177, 216, 235, 245,
  // 250, 252, 253, 254, stopping as soon as the ratio reaches 4.5.
  for (int step = 0; step < 8 && ContrastRatio(QColor(r, g, b), background) < kLeastContrast; ++step) {
    r = (r + goal) / 2;
    g = (g + goal) / 2;
    b = (b + goal) / 2;
  }
  // The goal is the better of black and white, which always reaches 4.5 by the product rule above,
  // so this last resort always succeeds.
  if (ContrastRatio(QColor(r, g, b), background) < kLeastContrast) r = g = b = goal;
  return QColor(r, g, b);
}

QColor TLookColors::Background(const QColor& color) const {
  if (!own_ || !dark_ || !color.isValid()) return color;
  int r = color.red();
  int g = color.green();
  int b = color.blue();
  TurnOver(r, g, b);
  return QColor(r, g, b);
}

void TLookColors::Recolour(QTextDocument& document, const QColor& page) const {
  if (!own_) return;
  // Recolouring is kept out of the undo history, and the caller's undo setting is restored
  // afterwards.
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat blockFormat = block.blockFormat();
    QColor blockBackground = page;
    // A paragraph with no shading sits on the page colour; shaded paragraphs are turned over and
    // written back.
    if (blockFormat.background().style() != Qt::NoBrush) {
      blockBackground = Background(blockFormat.background().color());
      blockFormat.setBackground(blockBackground);
      cursor.setPosition(block.position());
      cursor.setBlockFormat(blockFormat);
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat format = fragment.charFormat();
      // A run's own shading takes precedence over its paragraph's when judging what its text must
      // read against.
      QColor under = blockBackground;
      QTextCharFormat changed;
      if (format.background().style() != Qt::NoBrush) {
        under = Background(format.background().color());
        changed.setBackground(under);
      }
      // Text with no colour of its own is given the look's text colour explicitly, then checked
      // for contrast like any other.
      const QColor text = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : text_;
      changed.setForeground(Readable(text, under));
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      // Merging changes only the colours and keeps the run's font and other attributes.
      cursor.mergeCharFormat(changed);
    }
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
}

}  // namespace tomel
