/*
 * Maps between the author's paragraph styles and Qt block and character formats, and restyles
 * paragraphs in place. ParagraphStyleOf reads a style from its own property, or else from the
 * marks Qt's Markdown and HTML importers leave. ParagraphStyleBlockFormat builds a style's block
 * format with that property set, so it reads back unchanged. ApplyParagraphStyle swaps each
 * selected paragraph's style marks for the new style's. It then reworks the text with
 * RestyledCharFormat, against a body font that BodyFontNear finds in nearby plain paragraphs.
 */
#include "richtext/paragraph_styles.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace tomel::richtext {
namespace {

// This bounds each direction of the BodyFontNear search to at most 200 paragraphs.
constexpr int kSearchBlocks = 200;  // paragraphs looked through for body text

bool IsHeading(TParagraphStyle style) {
  return style == TParagraphStyle::kHeading1 || style == TParagraphStyle::kHeading2 ||
         style == TParagraphStyle::kHeading3;
}

// A heading's or code's size beside body text of `points`.
qreal StyleSize(TParagraphStyle style, qreal points) {
  qreal size = points;
  switch (style) {
    case TParagraphStyle::kHeading1: size = points * 5 / 3; break;
    case TParagraphStyle::kHeading2: size = points * 4 / 3; break;
    case TParagraphStyle::kHeading3: size = points * 7 / 6; break;
    case TParagraphStyle::kCode: size = std::max<qreal>(8, points - 2); break;
    default: break;
  }
  // Rounds to the nearest half point. At 12 points, heading 1 is 20, heading 2 is 16, heading 3 is
  // 14 and code is 10. At 11 points, heading 1's 18.33 becomes 18.5. Body and quote keep the body
  // size, and code never drops below 8.
  return std::round(size * 2) / 2;
}

// A font sized in pixels has no point size (pointSizeF gives -1), so 12 points is used.
qreal Points(const QFont& font) { return font.pointSizeF() > 0 ? font.pointSizeF() : 12; }

}  // namespace

TParagraphStyle ParagraphStyleOf(const QTextBlockFormat& format) {
  // An explicit style property wins; any value outside the known styles reads as body text.
  if (format.hasProperty(kParagraphStyleProperty)) {
    const int value = format.intProperty(kParagraphStyleProperty);
    return value > 0 && value < kParagraphStyleCount ? static_cast<TParagraphStyle>(value) : TParagraphStyle::kBody;
  }
  const int level = format.headingLevel();
  // Otherwise the importers' marks decide: heading levels 1 to 3 are cast straight to a style, and
  // deeper headings read as body.
  if (level >= 1 && level <= 3) return static_cast<TParagraphStyle>(level);
  if (format.intProperty(QTextFormat::BlockQuoteLevel) > 0) return TParagraphStyle::kQuote;
  // Fenced code, or lines that must not wrap, count as code.
  if (format.hasProperty(QTextFormat::BlockCodeFence) || format.nonBreakableLines()) return TParagraphStyle::kCode;
  return TParagraphStyle::kBody;
}

const char* ParagraphStyleRtfName(TParagraphStyle style) {
  switch (style) {
    case TParagraphStyle::kBody: return "Normal";
    case TParagraphStyle::kHeading1: return "heading 1";
    case TParagraphStyle::kHeading2: return "heading 2";
    case TParagraphStyle::kHeading3: return "heading 3";
    case TParagraphStyle::kQuote: return "Quote";
    case TParagraphStyle::kCode: return "Code";
  }
  // Reached only for a value outside the enumeration.
  return "Normal";
}

QTextBlockFormat ParagraphStyleBlockFormat(TParagraphStyle style) {
  QTextBlockFormat format;
  // Every style, body included, carries the property, so ParagraphStyleOf never falls back to
  // heading or quote marks for it.
  format.setProperty(kParagraphStyleProperty, static_cast<int>(style));
  // Spacing in pixels: a heading stands apart from what comes before it more
  // than from what it heads.
  switch (style) {
    case TParagraphStyle::kBody: break;
    case TParagraphStyle::kHeading1:
      format.setHeadingLevel(1);
      format.setTopMargin(16);
      format.setBottomMargin(8);
      break;
    case TParagraphStyle::kHeading2:
      format.setHeadingLevel(2);
      format.setTopMargin(12);
      format.setBottomMargin(6);
      break;
    case TParagraphStyle::kHeading3:
      format.setHeadingLevel(3);
      format.setTopMargin(10);
      format.setBottomMargin(4);
      break;
    case TParagraphStyle::kQuote:
      format.setLeftMargin(36);
      format.setRightMargin(36);
      format.setTopMargin(4);
      format.setBottomMargin(4);
      break;
    case TParagraphStyle::kCode:
      format.setLeftMargin(12);
      break;
  }
  return format;
}

QTextCharFormat RestyledCharFormat(const QTextCharFormat& format, TParagraphStyle from, TParagraphStyle to,
                                   const QFont& body) {
  // Only what one style adds or the other takes away changes; every other character property
  // stays. Going from a heading to a quote turns bold off, italic on, and the size back to the
  // body's.
  QTextCharFormat out = format;
  if (IsHeading(to)) {
    out.setFontWeight(QFont::Bold);
  } else if (IsHeading(from)) {
    out.setFontWeight(QFont::Normal);
  }
  if (to == TParagraphStyle::kQuote) {
    out.setFontItalic(true);
  } else if (from == TParagraphStyle::kQuote) {
    out.setFontItalic(false);
  }
  if (to == TParagraphStyle::kCode) {
    out.setFontFamilies({QStringLiteral("courier new")});
    out.setFontFixedPitch(true);
  } else if (from == TParagraphStyle::kCode) {
    // Leaving code restores the body font's families, or its single family when it lists none.
    out.setFontFamilies(body.families().isEmpty() ? QStringList{body.family()} : body.families());
    out.clearProperty(QTextFormat::FontFixedPitch);
  }
  // Sizes are absolute points derived from the body font, not from the text's old size.
  if (IsHeading(to) || to == TParagraphStyle::kCode) {
    out.setFontPointSize(StyleSize(to, Points(body)));
  } else if (IsHeading(from) || from == TParagraphStyle::kCode) {
    out.setFontPointSize(Points(body));
  }
  // Qt's importers size headings relative to the default font.
  out.clearProperty(QTextFormat::FontSizeAdjustment);
  return out;
}

QFont BodyFontNear(const QTextBlock& block, const QFont& fallback) {
  const auto bodyFont = [](const QTextBlock& b, QFont& font) {
    // Empty paragraphs (length 1 is only the paragraph end) and styled ones are passed over; the
    // first fragment that is not a picture gives the font.
    if (b.length() <= 1 || ParagraphStyleOf(b.blockFormat()) != TParagraphStyle::kBody) return false;
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) continue;
      font = format.font();
      // Resolving against the document's default font fills in whatever the fragment's format
      // leaves unset.
      if (b.document()) font = font.resolve(b.document()->defaultFont());
      return true;
    }
    return false;
  };
  QFont font;
  // Paragraphs before the given one are searched first, nearest first, then those after; the given
  // block itself is never examined.
  QTextBlock b = block.previous();
  for (int n = 0; b.isValid() && n < kSearchBlocks; b = b.previous(), ++n) {
    if (bodyFont(b, font)) return font;
  }
  b = block.next();
  for (int n = 0; b.isValid() && n < kSearchBlocks; b = b.next(), ++n) {
    if (bodyFont(b, font)) return font;
  }
  return fallback;
}

void ApplyParagraphStyle(QTextCursor& cursor, TParagraphStyle style, const QFont& fallbackBody) {
  QTextDocument* document = cursor.document();
  if (!document) return;
  // Each block the selection touches is restyled, even a partly selected one at either end; with
  // only a caret, first and last are the caret's block.
  const QTextBlock first = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  const QFont body = BodyFontNear(first, fallbackBody);
  const QTextBlockFormat marks = ParagraphStyleBlockFormat(style);
  QTextCursor edit(document);
  edit.beginEditBlock();
  TParagraphStyle caretFrom = TParagraphStyle::kBody;
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    const TParagraphStyle from = ParagraphStyleOf(format);
    if (block == first) caretFrom = from;
    // All style marks are cleared before the new ones merge, so no margin, quote level or code
    // fence of the old style lingers; alignment and other block properties stay.
    for (const int property : {int(kParagraphStyleProperty), int(QTextFormat::HeadingLevel),
                               int(QTextFormat::BlockQuoteLevel), int(QTextFormat::BlockCodeFence),
                               int(QTextFormat::BlockCodeLanguage), int(QTextFormat::BlockNonBreakableLines),
                               int(QTextFormat::BlockTopMargin), int(QTextFormat::BlockBottomMargin),
                               int(QTextFormat::BlockLeftMargin), int(QTextFormat::BlockRightMargin),
                               int(QTextFormat::TextIndent)}) {
      format.clearProperty(property);
    }
    format.merge(marks);
    edit.setPosition(block.position());
    edit.setBlockFormat(format);
    // The block's own character format is restyled too, so it matches the new style where the
    // paragraph has no text.
    edit.setBlockCharFormat(RestyledCharFormat(block.charFormat(), from, style, body));
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Pictures keep their format. Each text fragment is restyled from its own format, so runs of
      // bold or other faces within the paragraph survive.
      if (!fragment.isValid() || fragment.charFormat().isImageFormat()) continue;
      edit.setPosition(fragment.position());
      edit.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      edit.setCharFormat(RestyledCharFormat(fragment.charFormat(), from, style, body));
    }
    // Stops after the block that holds the selection's end.
    if (block == last) break;
  }
  edit.endEditBlock();
  // A new cursor at the same position drops any typing format the old one carried and reads the
  // restyled text's. That format then gets the new style, measured from the first block's old
  // style.
  if (!cursor.hasSelection()) {
    // What is typed next at the caret.
    QTextCursor fresh(document);
    fresh.setPosition(cursor.position());
    cursor = fresh;
    cursor.setCharFormat(RestyledCharFormat(cursor.charFormat(), caretFrom, style, body));
  }
}

}  // namespace tomel::richtext
