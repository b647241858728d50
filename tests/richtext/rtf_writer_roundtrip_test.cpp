// read(write(document)) gives the document back: text, character and
// paragraph formats, links, tables and images. These cases need the full RTF
// reader and skip while only the plain-text loader is present.
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace tomel::richtext {
namespace {

bool ReaderUnderstandsRtf() {
  QTextDocument doc;
  LoadDocument(doc, "{\\rtf1 {\\b bold}}", QTextCharFormat());
  QTextCursor cursor(&doc);
  // Position 1 lies after the first character, so charFormat() reports the format of the "b" that
  // opens "bold".
  cursor.setPosition(1);
  return doc.toRawText() == QStringLiteral("bold") && cursor.charFormat().font().bold();
}

// An unset brush has style NoBrush and prints as "auto", so it stays distinct from an explicit
// black; a set colour prints via name(), e.g. QColor(200, 0, 0) gives "#c80000".
QString Colour(const QBrush& brush) { return brush.style() == Qt::NoBrush ? QStringLiteral("auto") : brush.color().name(); }

// "cell" in a table, and whether the table is ruled.
QString Cell(const QTextBlock& block) {
  // currentTable() is null for a block outside any table, and the description then ends with an
  // empty table part.
  const QTextTable* table = QTextCursor(block).currentTable();
  if (table == nullptr) return {};
  const QTextTableFormat f = table->format();
  // A table counts as ruled only with a positive border width and a style other than None; the
  // UnruledTable case sets border 0 and so must come back as plain "cell".
  return f.border() > 0 && f.borderStyle() != QTextFrameFormat::BorderStyle_None ? QStringLiteral("ruled cell")
                                                                                  : QStringLiteral("cell");
}

// Runs of equal character formats, and paragraph formats, as readable text;
// lengths rounded to whole pixels as twips allow.
QString Describe(const QTextDocument& doc) {
  QString out;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat b = block.blockFormat();
    // Alignment is masked to its horizontal bits; left margin and indent level are summed as
    // pixels so either encoding compares equal, e.g. indent 1 with an indentWidth of 40 and margin
    // 0 gives l40, the same as leftMargin 40.
    out += QStringLiteral("[%1 l%2 r%3 i%4 t%5 b%6 %7]")
               .arg(int(b.alignment() & Qt::AlignHorizontal_Mask))
               .arg(qRound(b.leftMargin() + b.indent() * doc.indentWidth()))
               .arg(qRound(b.rightMargin()))
               .arg(qRound(b.textIndent()))
               .arg(qRound(b.topMargin()))
               .arg(qRound(b.bottomMargin()))
               .arg(Cell(block));
    // Reset for each block, so every paragraph line starts with its first run's format.
    QString last;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat f = fragment.charFormat();
      // Resolving against the document's default font fills unset properties, so a format left
      // empty and one set to the default describe the same.
      const QFont font = f.font().resolve(doc.defaultFont());
      QString d;
      // Images are compared only by the pixel size of the resource their name refers to, e.g. the
      // Image case gives "{image 8x5}".
      if (f.isImageFormat()) {
        const QImage image =
            qvariant_cast<QImage>(doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())));
        d = QStringLiteral("{image %1x%2}").arg(image.width()).arg(image.height());
      } else {
        // Fields are the first family lowercased, point size, b/i/u/s flags, foreground/background
        // colour, vertical alignment as a number, then the anchor href followed by its names
        // joined with '+'.
        d = QStringLiteral("{%1 %2 %3%4%5%6 %7/%8 v%9 %10}")
                .arg(font.families().value(0, font.family()).toLower())
                .arg(font.pointSizeF())
                .arg(font.bold() ? "b" : "")
                .arg(font.italic() ? "i" : "")
                .arg(font.underline() || f.underlineStyle() != QTextCharFormat::NoUnderline ? "u" : "")
                .arg(font.strikeOut() ? "s" : "")
                .arg(Colour(f.foreground()), Colour(f.background()))
                .arg(int(f.verticalAlignment()))
                .arg(f.isAnchor() ? f.anchorHref() + f.anchorNames().join(u'+') : QString());
      }
      // A description is written only when it differs from the previous fragment's, so adjacent
      // fragments with equal formats read as one run however the reader splits them.
      if (d != last) out += d;
      last = d;
      out += fragment.text();
    }
    // One line per block; table cells are blocks of their own, so each cell yields its own line.
    out += u'\n';
  }
  return out;
}

using Builder = std::function<void(QTextDocument&, QTextCursor&)>;

// name labels the generated test and failure output; build fills an empty document through a
// cursor at its start.
struct RoundTripCase {
  const char* name;
  Builder build;
};

// gtest uses this overload to print a parameter in messages instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RtfRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RtfRoundTripTest, ReadingWhatWasWrittenGivesTheDocumentBack) {
  // Fails every case at once if the reader cannot even read a bold group back.
  ASSERT_TRUE(ReaderUnderstandsRtf()) << "the RTF reader no longer reads {\\b bold}";
  QTextDocument original;
  // Both documents get the same default font, so formats the writer leaves out resolve to the same
  // family and size on each side.
  original.setDefaultFont(QFont(QStringLiteral("courier new"), 10));
  QTextCursor cursor(&original);
  GetParam().build(original, cursor);

  const std::string rtf = WriteRtf(original);
  QTextDocument back;
  back.setDefaultFont(QFont(QStringLiteral("courier new"), 10));
  // The empty QTextCharFormat gives the reader no base formatting of its own.
  LoadDocument(back, rtf, QTextCharFormat());
  // The written RTF is streamed into each failure message to show what the reader was given.
  EXPECT_EQ(back.toRawText(), original.toRawText()) << rtf;
  EXPECT_EQ(Describe(back), Describe(original)) << rtf;
}

// Each call starts from an empty format, so every inserted run carries only the one property its
// lambda sets.
QTextCharFormat Format(const std::function<void(QTextCharFormat&)>& set) {
  QTextCharFormat format;
  set(format);
  return format;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfRoundTripTest,
    ::testing::Values(
        RoundTripCase{"PlainParagraphs",
                      [](QTextDocument&, QTextCursor& c) {
                        // Two insertBlock calls in a row leave an empty middle paragraph between
                        // "first" and the tabbed third line.
                        c.insertText(QStringLiteral("first"));
                        c.insertBlock();
                        c.insertBlock();
                        c.insertText(QStringLiteral("third\twith tab"));
                      }},
        RoundTripCase{"CharacterFormats",
                      [](QTextDocument&, QTextCursor& c) {
                        c.insertText(QStringLiteral("bold "), Format([](auto& f) { f.setFontWeight(QFont::Bold); }));
                        c.insertText(QStringLiteral("italic "), Format([](auto& f) { f.setFontItalic(true); }));
                        c.insertText(QStringLiteral("under "), Format([](auto& f) { f.setFontUnderline(true); }));
                        c.insertText(QStringLiteral("strike "), Format([](auto& f) { f.setFontStrikeOut(true); }));
                        c.insertText(QStringLiteral("big "), Format([](auto& f) { f.setFontPointSize(18); }));
                        c.insertText(QStringLiteral("arial "),
                                     Format([](auto& f) { f.setFontFamilies({QStringLiteral("Arial")}); }));
                        c.insertText(QStringLiteral("red "), Format([](auto& f) { f.setForeground(QColor(200, 0, 0)); }));
                        c.insertText(QStringLiteral("marked "),
                                     Format([](auto& f) { f.setBackground(QColor(255, 255, 0)); }));
                        c.insertText(QStringLiteral("up"), Format([](auto& f) {
                                       f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
                                     }));
                        c.insertText(QStringLiteral("down"), Format([](auto& f) {
                                       f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
                                     }));
                      }},
        RoundTripCase{"NonAsciiText",
                      [](QTextDocument&, QTextCursor& c) {
                        // The text mixes Latin-1, the euro sign, CJK, an emoji stored as a
                        // surrogate pair, the RTF special characters {, } and \, and a no-break
                        // space.
                        c.insertText(QString::fromUtf16(u"\u00c4rger \u20ac5 \u6f22\u5b57 \U0001F600 {x} \\ a\u00a0b"));
                        // LineSeparator breaks the line inside the same block, so the document
                        // keeps one paragraph.
                        c.insertText(QString(QChar::LineSeparator) + QStringLiteral("next line"));
                      }},
        RoundTripCase{"ParagraphFormats",
                      [](QTextDocument&, QTextCursor& c) {
                        QTextBlockFormat centred;
                        centred.setAlignment(Qt::AlignHCenter);
                        // A new document already has one block, so its format is set in place
                        // rather than by inserting a block.
                        c.setBlockFormat(centred);
                        c.insertText(QStringLiteral("centred"));
                        QTextBlockFormat indented;
                        indented.setAlignment(Qt::AlignJustify);
                        indented.setLeftMargin(40);
                        indented.setRightMargin(20);
                        // A negative text indent makes a hanging first line, described as i-12.
                        indented.setTextIndent(-12);
                        indented.setTopMargin(6);
                        indented.setBottomMargin(8);
                        c.insertBlock(indented);
                        c.insertText(QStringLiteral("indented and justified"));
                        QTextBlockFormat right;
                        right.setAlignment(Qt::AlignRight);
                        c.insertBlock(right);
                        c.insertText(QStringLiteral("right"));
                      }},
        RoundTripCase{"Link",
                      [](QTextDocument&, QTextCursor& c) {
                        c.insertText(QStringLiteral("see "));
                        QTextCharFormat link;
                        link.setAnchor(true);
                        link.setAnchorHref(QStringLiteral("http://example.com/page"));
                        link.setFontUnderline(true);
                        link.setForeground(QColor(0, 0, 255));
                        c.insertText(QStringLiteral("the page"), link);
                        // The explicit empty format gives " now" none of the link's properties.
                        c.insertText(QStringLiteral(" now"), QTextCharFormat());
                      }},
        RoundTripCase{"Table",
                      [](QTextDocument&, QTextCursor& c) {
                        c.insertText(QStringLiteral("before"));
                        // The default table format is kept here; Describe records whether it comes
                        // back ruled.
                        QTextTable* table = c.insertTable(2, 2);
                        for (int r = 0; r < 2; ++r) {
                          for (int k = 0; k < 2; ++k) {
                            // Each cell is filled through its own cursor, giving text such as
                            // "r1c0" for row 1, column 0.
                            table->cellAt(r, k).firstCursorPosition().insertText(QStringLiteral("r%1c%2").arg(r).arg(k));
                          }
                        }
                        // insertTable leaves the cursor in the first cell, so it moves to the
                        // document end to write below the table.
                        c.movePosition(QTextCursor::End);
                        c.insertText(QStringLiteral("after"));
                      }},
        RoundTripCase{"UnruledTable",
                      [](QTextDocument&, QTextCursor& c) {
                        QTextTableFormat format;
                        format.setBorder(0);
                        // Only the second cell gets text, so the first cell stays an empty block.
                        c.insertTable(1, 2, format)->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("x"));
                      }},
        RoundTripCase{"BookmarksAndALinkToOne",
                      [](QTextDocument&, QTextCursor& c) {
                        QTextCharFormat link;
                        link.setAnchor(true);
                        // The href "#spot" refers to an anchor name within the same document.
                        link.setAnchorHref(QStringLiteral("#spot"));
                        link.setFontUnderline(true);
                        link.setForeground(QColor(0, 0, 255));
                        c.insertText(QStringLiteral("go"), link);
                        c.insertBlock();
                        QTextCharFormat spot;
                        spot.setAnchor(true);
                        // One fragment carries two names, one of them non-ASCII; Describe joins
                        // them as "spot+Kapitel_é".
                        spot.setAnchorNames({QStringLiteral("spot"), QStringLiteral("Kapitel_\u00e9")});
                        c.insertText(QStringLiteral("B"), spot);
                        // Passing an empty format keeps the names on "B" alone.
                        c.insertText(QStringLiteral("ookmarked spot"), QTextCharFormat());
                      }},
        RoundTripCase{"Image", [](QTextDocument& doc, QTextCursor& c) {
                        QImage image(8, 5, QImage::Format_RGB32);
                        image.fill(Qt::darkGreen);
                        // Registering the image under "mem:pic" lets the image format's name
                        // resolve; since only its 8x5 size is compared after reading, the writer
                        // has to carry the pixel data itself.
                        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:pic")), image);
                        c.insertText(QStringLiteral("picture: "));
                        QTextImageFormat format;
                        format.setName(QStringLiteral("mem:pic"));
                        c.insertImage(format);
                      }}),
    [](const ::testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tomel::richtext
