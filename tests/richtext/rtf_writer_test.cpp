/*
 * Checks WriteRtf and WriteRtfRange by building small QTextDocuments, writing them and matching
 * substrings of the RTF, mostly of the body that Body cuts off after the colour table. Every
 * document comes from NewDocument, so font 0 is courier new and each run opens with \plain\f0\fs20
 * unless the test sets another font or size. Two parameterised suites cover text escaping and the
 * control words of character formats. Single tests cover the header tables, paragraph formats in
 * twips, hyperlink fields, tables written as flat rows, PNG pictures, list markers, ranges and
 * brace balance.
 */
#include "richtext/rtf_writer.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>

#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "richtext/rtf_reader.h"

namespace tomel::richtext {
namespace {

using ::testing::HasSubstr;

// The caller owns the returned document, and the tests hold it in a unique_ptr. The 10-point
// default font is why the expected runs read \fs20, which is 20 half-points.
QTextDocument* NewDocument() {
  auto* doc = new QTextDocument;
  doc->setDefaultFont(QFont(QStringLiteral("courier new"), 10));
  return doc;
}

// The RTF of a document holding one run of `text` in `format`.
std::string RunRtf(const QString& text, const QTextCharFormat& format = {}) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  // A cursor on a new document sits at position 0 of its only block, so `text` becomes the single
  // run that is written.
  QTextCursor(doc.get()).insertText(text, format);
  return WriteRtf(*doc);
}

// Everything after the colour table: the body.
std::string Body(const std::string& rtf) {
  // The colour-table line ends with a newline, so the body starts on the next line. When no colour
  // table is found, the whole RTF is returned; if no newline follows it, npos + 1 wraps to 0 and
  // substr also yields everything.
  const size_t at = rtf.find("{\\colortbl");
  return at == std::string::npos ? rtf : rtf.substr(rtf.find('\n', at) + 1);
}

// One escaping case: `name` names the test instance, `text` is the UTF-16 input and `rtf` is a
// substring the body must contain.
struct EscapeCase {
  const char* name;
  const char16_t* text;
  const char* rtf;
};

// Lets gtest print a failing parameter by its name instead of by its raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class RtfWriterEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RtfWriterEscapeTest, WritesTextAsAscii) {
  const std::string rtf = RunRtf(QString::fromUtf16(GetParam().text));
  EXPECT_THAT(Body(rtf), HasSubstr(GetParam().rtf));
}

INSTANTIATE_TEST_SUITE_P(
    Text, RtfWriterEscapeTest,
    ::testing::Values(EscapeCase{"Specials", u"a\\b{c}", "a\\\\b\\{c\\}"},
                      EscapeCase{"Latin1WithCodePageFallback", u"\u00e9t\u00e9", "\\u233\\'e9t\\u233\\'e9"},
                      EscapeCase{"Cp1252OnlyCharacter", u"5\u20ac", "5\\u8364\\'80"},
                      EscapeCase{"NoCodePageByte", u"\u6f22", "\\u28450?"},
                      EscapeCase{"HighCodeUnitIsNegative", u"\ufffd", "\\u-3?"},
                      EscapeCase{"SurrogatePair", u"\U0001F600", "\\u-10179?\\u-8704?"},
                      EscapeCase{"Tab", u"a\tb", "a\\tab b"},
                      EscapeCase{"LineBreak", u"a\u2028b", "a\\line b"},
                      EscapeCase{"NoBreakSpace", u"a\u00a0b", "a\\~b"},
                      EscapeCase{"DigitsAfterUnicode", u"\u00e91", "\\u233\\'e91"}),
    [](const ::testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

// The run's Arial comes after the default font in the font table, so the run uses \f1. The colour
// table opens with an empty entry before the first ';', so the first real colour is \cf1.
TEST(RtfWriterTest, HeaderDeclaresCodePageFontsAndColours) {
  QTextCharFormat format;
  format.setFontFamilies({QStringLiteral("Arial")});
  format.setForeground(QColor(10, 20, 30));
  const std::string rtf = RunRtf(QStringLiteral("x"), format);
  // rfind from position 0 can only match at offset 0, so this is a starts-with check.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1", 0), 0u);
  EXPECT_THAT(rtf, HasSubstr("{\\fonttbl{\\f0\\fnil\\fcharset0 courier new;}{\\f1\\fnil\\fcharset0 Arial;}}"));
  EXPECT_THAT(rtf, HasSubstr("{\\colortbl;\\red10\\green20\\blue30;}"));
  EXPECT_THAT(rtf, HasSubstr("{\\plain\\f1\\fs20\\cf1 x}"));
  for (char c : rtf) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
}

// One character-format case: `set` changes a default QTextCharFormat, and `words` must end the
// control words of the written run.
struct FormatCase {
  const char* name;
  std::function<void(QTextCharFormat&)> set;
  const char* words;  // control words of the run after \plain\f0\fs20
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class RtfWriterFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RtfWriterFormatTest, WritesCharacterFormat) {
  QTextCharFormat format;
  GetParam().set(format);
  // Appending " x}" pins `words` to the end of the run's control words, right before the
  // delimiting space and the text.
  EXPECT_THAT(Body(RunRtf(QStringLiteral("x"), format)), HasSubstr(std::string(GetParam().words) + " x}"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RtfWriterFormatTest,
    ::testing::Values(
        FormatCase{"Plain", [](QTextCharFormat&) {}, "{\\plain\\f0\\fs20"},
        FormatCase{"Bold", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }, "\\fs20\\b"},
        FormatCase{"Italic", [](QTextCharFormat& f) { f.setFontItalic(true); }, "\\fs20\\i"},
        FormatCase{"Underline", [](QTextCharFormat& f) { f.setFontUnderline(true); }, "\\fs20\\ul"},
        FormatCase{"DottedUnderline", [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::DotLine); },
                   "\\fs20\\uld"},
        FormatCase{"WaveUnderline", [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::WaveUnderline); },
                   "\\fs20\\ulwave"},
        FormatCase{"Strike", [](QTextCharFormat& f) { f.setFontStrikeOut(true); }, "\\fs20\\strike"},
        FormatCase{"HalfPoints", [](QTextCharFormat& f) { f.setFontPointSize(10.5); }, "\\fs21"},
        FormatCase{"PixelSize", [](QTextCharFormat& f) { f.setFont(QFont()); f.setProperty(QTextFormat::FontPixelSize, 16); },
                   "\\fs24"},
        FormatCase{"Superscript",
                   [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); }, "\\super"},
        FormatCase{"Subscript", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); },
                   "\\sub"},
        FormatCase{"Raised", [](QTextCharFormat& f) { f.setBaselineOffset(50); }, "\\up10"},
        FormatCase{"Lowered", [](QTextCharFormat& f) { f.setBaselineOffset(-25); }, "\\dn5"},
        FormatCase{"Capitals", [](QTextCharFormat& f) { f.setFontCapitalization(QFont::AllUppercase); }, "\\caps"},
        FormatCase{"Highlight", [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); }, "\\highlight1"},
        FormatCase{"Colour", [](QTextCharFormat& f) { f.setForeground(QColor(255, 0, 0)); }, "\\cf1"}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// The same red appears on two runs that differ in italics, yet the table holds only one colour and
// both runs use \cf1. The uncoloured run between them adds no entry.
TEST(RtfWriterTest, SharesColourTableEntries) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  QTextCharFormat red;
  red.setForeground(Qt::red);
  cursor.insertText(QStringLiteral("a"), red);
  cursor.insertText(QStringLiteral("b"), QTextCharFormat());
  red.setFontItalic(true);
  cursor.insertText(QStringLiteral("c"), red);
  const std::string rtf = WriteRtf(*doc);
  EXPECT_THAT(rtf, HasSubstr("{\\colortbl;\\red255\\green0\\blue0;}"));
  EXPECT_THAT(rtf, HasSubstr("\\cf1 a}"));
  EXPECT_THAT(rtf, HasSubstr("\\i\\cf1 c}"));
}

// Pixel lengths become twips at 15 a pixel: 20 and 10 give \li300 and \ri150, -8 gives \fi-120,
// and 4 and 6 give \sb60 and \sa90. A height of 150 % is \sl360\slmult1, which is 1.5 times 240.
// The tabs at 40 and 100 px (600 and 1500 twips) are written 180 twips further on, which is \li300
// plus \fi-120.
TEST(RtfWriterTest, WritesParagraphsWithTheirFormats) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  cursor.insertText(QStringLiteral("one"));
  QTextBlockFormat format;
  format.setAlignment(Qt::AlignHCenter);
  format.setLeftMargin(20);
  format.setRightMargin(10);
  format.setTextIndent(-8);
  format.setTopMargin(4);
  format.setBottomMargin(6);
  format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  format.setTabPositions({QTextOption::Tab(40, QTextOption::LeftTab), QTextOption::Tab(100, QTextOption::RightTab)});
  cursor.insertBlock(format);
  cursor.insertText(QStringLiteral("two"));
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  // Break-before on the third block makes the second paragraph end with \page instead of \par.
  right.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.insertBlock(right);
  cursor.insertText(QStringLiteral("three"));
  QTextBlockFormat justify;
  justify.setAlignment(Qt::AlignJustify);
  cursor.insertBlock(justify);

  const std::string body = Body(WriteRtf(*doc));
  // Each paragraph states \pard, its format and then \plain\f0\fs20 before its runs. The empty
  // last block is ended by the document's closing brace rather than by \par.
  EXPECT_EQ(body,
            "\\pard\\plain\\f0\\fs20 {\\plain\\f0\\fs20 one}\\par\n"
            "\\pard\\qc\\li300\\ri150\\fi-120\\sb60\\sa90\\sl360\\slmult1\\tx780\\tqr\\tx1680\\plain\\f0\\fs20 "
            "{\\plain\\f0\\fs20 two}\\page\n"
            "\\pard\\qr\\plain\\f0\\fs20 {\\plain\\f0\\fs20 three}\\par\n"
            "\\pard\\qj\\plain\\f0\\fs20 }\n");
}

// Adjacent runs with the same href share one HYPERLINK field, whose result holds both runs with
// their own formats; the plain "." closes the field. The quote in the href is written as %22, so
// it cannot end the quoted argument.
TEST(RtfWriterTest, WritesLinksAsHyperlinkFields) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  QTextCharFormat link;
  link.setAnchor(true);
  link.setAnchorHref(QStringLiteral("http://example.com/a\"b"));
  cursor.insertText(QStringLiteral("see "));
  cursor.insertText(QStringLiteral("this "), link);
  link.setFontWeight(QFont::Bold);
  cursor.insertText(QStringLiteral("page"), link);
  cursor.insertText(QStringLiteral("."), QTextCharFormat());
  EXPECT_THAT(Body(WriteRtf(*doc)),
              HasSubstr("{\\field{\\*\\fldinst{HYPERLINK \"http://example.com/a%22b\"}}{\\fldrslt "
                        "{\\plain\\f0\\fs20 this }{\\plain\\f0\\fs20\\b page}}}{\\plain\\f0\\fs20 .}"));
}

TEST(RtfWriterTest, WritesTablesAsRows) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  QTextTableFormat format;
  format.setBorder(0);
  format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(),
                                    QTextLength(QTextLength::PercentageLength, 25)});
  QTextTable* table = cursor.insertTable(2, 3, format);
  table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("a"));
  table->cellAt(1, 2).firstCursorPosition().insertText(QStringLiteral("f"));
  table->mergeCells(0, 1, 1, 2);  // b+c in the first row
  // The merged b+c cell ends at the row's last edge, so the first row has two \cellx words and one
  // empty cell.
  const std::string body = Body(WriteRtf(*doc));
  // 100 px = 1500 twips; 25 % of 9360 = 2340; the middle column takes the rest.
  EXPECT_THAT(body, HasSubstr("\\trowd\\trgaph108\\cellx1500\\cellx9360\n"
                              "\\pard\\intbl\\plain\\f0\\fs20 {\\plain\\f0\\fs20 a}\\cell\n"
                              "\\pard\\intbl\\plain\\f0\\fs20 \\cell\n\\row\n"));
  // The second row keeps all three columns; 7020 is 1500 plus the 5520 that is left of 9360 after
  // 1500 and 2340.
  EXPECT_THAT(body, HasSubstr("\\trowd\\trgaph108\\cellx1500\\cellx7020\\cellx9360\n"));
  EXPECT_THAT(body, HasSubstr("{\\plain\\f0\\fs20 f}\\cell\n\\row\n"));
  // The paragraph before the table is ended; the one after follows the last row.
  EXPECT_EQ(body.rfind("\\pard\\plain\\f0\\fs20 \\par\n\\trowd", 0), 0u);
  EXPECT_THAT(body, HasSubstr("\\row\n\\pard\\plain\\f0\\fs20 }"));
}

// A 2-pixel border becomes a single 30-twip rule on all four sides of the cell, written top, left,
// bottom and right before the cell's edge.
TEST(RtfWriterTest, RuledTablesRuleEveryCell) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  QTextTableFormat format;
  format.setBorder(2);
  format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100)});
  cursor.insertTable(1, 1, format);
  EXPECT_THAT(Body(WriteRtf(*doc)),
              HasSubstr("\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw30\\clbrdrl\\brdrs\\brdrw30"
                        "\\clbrdrb\\brdrs\\brdrw30\\clbrdrr\\brdrs\\brdrw30\\cellx1500\n"));
}

// The covered cell in the second row is still written as an empty \pard\intbl\cell with its own
// \cellx, so both rows have two cells. The nested table adds no rows: its cells become paragraphs
// in the outer cell.
TEST(RtfWriterTest, RowSpansAndNestedTablesKeepEveryRowWhole) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  QTextTableFormat unruled;
  unruled.setBorder(0);
  QTextTable* table = cursor.insertTable(2, 2, unruled);
  table->mergeCells(0, 0, 2, 1);  // the first column spans both rows
  table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("tall"));
  QTextCursor inner = table->cellAt(0, 1).firstCursorPosition();
  QTextTable* nested = inner.insertTable(1, 2);
  nested->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("n1"));
  nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("n2"));
  const std::string body = Body(WriteRtf(*doc));
  // Counts overlapping hits by restarting one past each hit. The newline in "\cell\n" keeps \cellx
  // out of that count.
  const auto count = [&body](const std::string& word) {
    size_t n = 0;
    for (size_t at = body.find(word); at != std::string::npos; at = body.find(word, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\\row"), 2u);
  EXPECT_EQ(count("\\cell\n"), 4u);  // two cells in each row, the nested table flattened
  EXPECT_EQ(count("\\cellx"), 4u);
  EXPECT_THAT(body, HasSubstr("{\\plain\\f0\\fs20 n1}\\par\n"));
  EXPECT_THAT(body, HasSubstr("{\\plain\\f0\\fs20 n2}"));
  // With no column widths set, the row width is written as 5000 with \trftsWidth2, and the two
  // columns split 9360 evenly at 4680.
  EXPECT_THAT(body, HasSubstr("\\row\n\\trowd\\trgaph108\\trftsWidth2\\trwWidth5000\\cellx4680\\cellx9360\n\\pard\\intbl\\cell\n"));
}

// Position 5 falls after "lead ". characterCount() includes the final separator, so minus 4 stops
// three characters before the end of "trailer". The range is therefore "in" through "trai", and
// both table cells inside it are kept.
TEST(RtfWriterTest, RangeAcrossATableKeepsTheCells) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  cursor.insertText(QStringLiteral("lead in"));
  QTextTable* table = cursor.insertTable(1, 2);
  table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("left"));
  table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("right"));
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("trailer"));
  const std::string body = Body(WriteRtfRange(*doc, 5, doc->characterCount() - 4));
  EXPECT_THAT(body, HasSubstr("{\\plain\\f0\\fs20 in}\\par\n\\trowd"));
  EXPECT_THAT(body, HasSubstr("left}\\cell"));
  EXPECT_THAT(body, HasSubstr("right}\\cell"));
  EXPECT_THAT(body, HasSubstr("{\\plain\\f0\\fs20 trai}"));
  EXPECT_EQ(body.find("lead"), std::string::npos);
}

// The picture is written as the hex of a PNG of its 6 x 4 pixels. Width 12 is 180 twips, and the
// height keeps the proportions: 12 * 4 / 6 = 8 px, or 120 twips. The hex up to the group's closing
// brace is joined and decoded to compare the size and one pixel.
TEST(RtfWriterTest, WritesImagesAsPng) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(QColor(0, 128, 255));
  doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:pic")), image);
  QTextImageFormat format;
  format.setName(QStringLiteral("mem:pic"));
  format.setWidth(12);
  QTextCursor(doc.get()).insertImage(format);
  const std::string body = Body(WriteRtf(*doc));
  const std::string head = "{\\pict\\pngblip\\picw6\\pich4\\picwgoal180\\pichgoal120\n";
  const size_t at = body.find(head);
  ASSERT_NE(at, std::string::npos) << body;
  const size_t end = body.find('}', at);
  QByteArray hex = QByteArray::fromStdString(body.substr(at + head.size(), end - at - head.size()));
  hex.replace('\n', "");
  const QImage back = QImage::fromData(QByteArray::fromHex(hex), "PNG");
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.size(), image.size());
  EXPECT_EQ(back.pixelColor(2, 2), QColor(0, 128, 255));
}

// The size a picture is shown at: as given, or with one side given, the other
// in the picture's proportions (6 x 4 pixels here; a pixel is 15 twips).
TEST(RtfWriterTest, APictureGivenOneSideKeepsItsProportions) {
  // For {0, 8} the width is 8 * 6 / 4 = 12 px. {12, 2} sets both sides, so the proportions are not
  // kept. {0, 0} uses the image's own 6 x 4 pixels.
  const struct {
    qreal width;
    qreal height;
    const char* goal;
  } cases[] = {
      {0, 0, "\\picwgoal90\\pichgoal60"},
      {12, 0, "\\picwgoal180\\pichgoal120"},
      {0, 8, "\\picwgoal180\\pichgoal120"},
      {12, 2, "\\picwgoal180\\pichgoal30"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<QTextDocument> doc(NewDocument());
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:pic")), image);
    QTextImageFormat format;
    format.setName(QStringLiteral("mem:pic"));
    if (c.width > 0) format.setWidth(c.width);
    if (c.height > 0) format.setHeight(c.height);
    QTextCursor(doc.get()).insertImage(format);
    EXPECT_THAT(Body(WriteRtf(*doc)), HasSubstr(c.goal)) << c.width << " x " << c.height;
  }
}

TEST(RtfWriterTest, WritesListItemsWithTheirMarkers) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  cursor.insertList(QTextListFormat::ListDisc);
  cursor.insertText(QStringLiteral("dot"));
  cursor.insertList(QTextListFormat::ListDecimal);
  cursor.insertText(QStringLiteral("first"));
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("second"));
  const std::string body = Body(WriteRtf(*doc));
  EXPECT_THAT(body, HasSubstr("{\\listtext\\plain\\f0\\fs20 \\u8226\\'95\\tab }{\\plain\\f0\\fs20 dot}"));
  EXPECT_THAT(body, HasSubstr("1.\\tab }{\\plain\\f0\\fs20 first}"));
  EXPECT_THAT(body, HasSubstr("2.\\tab }{\\plain\\f0\\fs20 second}"));
}

// The ends may come in either order. In "before bold after", 5..12 covers "e " (5-6), "bold"
// (7-10) and " " (11). Runs cut at the ends keep their formats, and the last run shows the
// delimiting space ahead of its own space.
TEST(RtfWriterTest, RangeHoldsOnlyTheSelection) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  cursor.insertText(QStringLiteral("before "));
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(QStringLiteral("bold"), bold);
  cursor.insertText(QStringLiteral(" after"), QTextCharFormat());
  const std::string body = Body(WriteRtfRange(*doc, 12, 5));  // reversed ends: "e bold "
  EXPECT_THAT(body, HasSubstr("{\\plain\\f0\\fs20 e }{\\plain\\f0\\fs20\\b bold}{\\plain\\f0\\fs20  }"));
  EXPECT_EQ(body.find("before"), std::string::npos);
  EXPECT_EQ(body.find("after"), std::string::npos);
}

// The text holds literal braces and backslashes, and a table adds more groups. The scan skips the
// character after each backslash, so escaped symbols are not counted. The depth must never go
// negative and may reach zero only at the last brace, after which only newlines may follow.
TEST(RtfWriterTest, GroupsAreBalanced) {
  std::unique_ptr<QTextDocument> doc(NewDocument());
  QTextCursor cursor(doc.get());
  cursor.insertText(QStringLiteral("{a} \\ }{"));
  cursor.insertTable(1, 2);
  const std::string rtf = WriteRtf(*doc);
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}') --depth;
    ASSERT_GE(depth, 0) << i;
    if (depth == 0) {
      EXPECT_EQ(rtf.find_first_not_of("\n", i + 1), std::string::npos);
    }
  }
  EXPECT_EQ(depth, 0);
}

}  // namespace
}  // namespace tomel::richtext
