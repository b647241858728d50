// Paragraph styles through the writer and the reader, from the importers and
// from word processors' style sheets; tables as wide as the page.
#include "richtext/paragraph_styles.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/chapter_tools.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace tomel::richtext {
namespace {

using Style = TParagraphStyle;

// The default character format passed to every LoadDocument call in this file.
QTextCharFormat Default() {
  QTextCharFormat format;
  format.setFont(QFont(QStringLiteral("courier new"), 10));
  return format;
}

// Each paragraph's text and style, as "text:style".
std::vector<std::string> Styles(const QTextDocument& document) {
  std::vector<std::string> out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.text().isEmpty()) continue;
    // The style is printed as its integer value. Going by the steps below, 0 is body, 1 to 3 are
    // headings, 4 is quote and 5 is code.
    out.push_back(block.text().toStdString() + ":" + std::to_string(int(ParagraphStyleOf(block.blockFormat()))));
  }
  return out;
}

// The character format of the paragraph's first fragment, used as the look of its start.
QTextCharFormat FirstFormat(const QTextBlock& block) { return block.begin().fragment().charFormat(); }

QTextBlock BlockAt(const QTextDocument& document, int index) { return document.findBlockByNumber(index); }

TEST(ParagraphStyles, RoundTripThroughTheWriterAndTheReader) {
  QTextDocument document;
  // Five paragraphs at indices 0..4: Title, Body bold end, Quoted, code() and Back.
  LoadDocument(document, "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 Title\\par Body {\\b bold} end\\par "
                         "Quoted\\par code()\\par Back}", Default());
  const QFont body(QStringLiteral("Times New Roman"), 12);
  const struct {
    int block;
    Style style;
  } steps[] = {{0, Style::kHeading1}, {2, Style::kQuote}, {3, Style::kCode}, {4, Style::kHeading2}};
  for (const auto& step : steps) {
    QTextCursor cursor(BlockAt(document, step.block));
    ApplyParagraphStyle(cursor, step.style, body);
  }
  // A heading made body text again: body text like the paragraphs around it.
  QTextCursor back(BlockAt(document, 4));
  // Block 4 went from heading 2 back to body, which checks that every trace of the heading look is
  // removed.
  ApplyParagraphStyle(back, Style::kBody, body);

  const std::string rtf = WriteRtf(document);
  // A styled document gets a style sheet that lists heading 1 under \s1.
  EXPECT_NE(rtf.find("{\\stylesheet{"), std::string::npos);
  EXPECT_NE(rtf.find("\\s1"), std::string::npos);
  EXPECT_NE(rtf.find(" heading 1;}"), std::string::npos);
  QTextDocument read;
  LoadDocument(read, rtf, Default());
  // Reading back restores each style by its number, including 0 for the paragraph returned to
  // body.
  EXPECT_EQ(Styles(read), (std::vector<std::string>{"Title:1", "Body bold end:0", "Quoted:4", "code():5", "Back:0"}));

  // The reader shows each as it looked.
  const QTextCharFormat title = FirstFormat(BlockAt(read, 0));
  EXPECT_TRUE(title.font().bold());
  // Heading 1 reads back bold at 20 points, with space above and heading level 1.
  EXPECT_EQ(title.fontPointSize(), 20);
  EXPECT_GT(BlockAt(read, 0).blockFormat().topMargin(), 0);
  EXPECT_EQ(BlockAt(read, 0).blockFormat().headingLevel(), 1);
  EXPECT_FALSE(FirstFormat(BlockAt(read, 1)).font().bold());
  QTextCursor bold(BlockAt(read, 1));
  bold.setPosition(BlockAt(read, 1).position() + 6);
  EXPECT_TRUE(bold.charFormat().font().bold()) << "the body's own bold word stays";
  EXPECT_TRUE(FirstFormat(BlockAt(read, 2)).font().italic());
  // A quote reads back italic and indented by 36.
  EXPECT_EQ(qRound(BlockAt(read, 2).blockFormat().leftMargin()), 36);
  EXPECT_EQ(FirstFormat(BlockAt(read, 3)).fontFamilies().toStringList().value(0), QStringLiteral("courier new"));
  const QTextCharFormat again = FirstFormat(BlockAt(read, 4));
  EXPECT_FALSE(again.font().bold());
  // The former heading now matches body text: not bold, 12 points like the body, and no top
  // margin.
  EXPECT_EQ(again.fontPointSize(), 12);
  EXPECT_EQ(BlockAt(read, 4).blockFormat().topMargin(), 0);
}

TEST(ParagraphStyles, AChapterOfBodyTextHasNoStyleSheet) {
  QTextDocument document;
  LoadDocument(document, "{\\rtf1 One\\par Two}", Default());
  // With only body paragraphs, the writer adds no style sheet.
  EXPECT_EQ(WriteRtf(document).find("stylesheet"), std::string::npos);
}

TEST(ParagraphStyles, SourcesGiveTheirHeadingsQuotationsAndCode) {
  // Every source must give the same six styles. D is body in all three, including RTF, where its
  // style, Caption, is unknown.
  const std::vector<std::string> expected = {"A:1", "B:2", "C:3", "D:0", "E:4", "F:5"};
  const struct {
    const char* what;
    SourceKind kind;
    const char* source;
  } cases[] = {
      {"HTML", SourceKind::Html,
       "<h1>A</h1><h2>B</h2><h3>C</h3><p>D</p><blockquote>E</blockquote><pre>F</pre>"},
      {"Markdown", SourceKind::Markdown, "# A\n\n## B\n\n### C\n\nD\n\n> E\n\n```\nF\n```\n"},
      // A word processor's style sheet, by its styles' names; a character
      // style and a style the chapter does not know are passed over.
      {"RTF", SourceKind::Rtf,
       "{\\rtf1{\\stylesheet{\\ql\\f0 Normal;}{\\s1\\b\\fs32 heading 1;}{\\s2\\sbasedon0 Heading 2;}"
       "{\\*\\cs10 \\additive Default Paragraph Font;}{\\s3 heading 3;}{\\s15 Quotations;}{\\s20 HTML Preformatted;}"
       "{\\s30 Caption;}}"
       "\\pard\\s1 A\\par\\pard\\s2 B\\par\\pard\\s3 C\\par\\pard\\s30 D\\par\\pard\\s15 E\\par\\pard\\s20 F\\par}"},
  };
  // ChapterBodyFromSource converts HTML and Markdown and stores RTF unchanged, so every case
  // reaches the same reader.
  for (const auto& c : cases) {
    QTextDocument read;
    LoadDocument(read, ChapterBodyFromSource(c.source, c.kind), Default());
    EXPECT_EQ(Styles(read), expected) << c.what;
  }
}

TEST(ParagraphStyles, AStyleNumberWithoutAStyleSheetIsBodyText) {
  QTextDocument read;
  // Without a style sheet, style numbers 1 and 4 are not taken as a heading or a quote.
  LoadDocument(read, "{\\rtf1\\pard\\s1 A\\par\\pard\\s4 B}", Default());
  EXPECT_EQ(Styles(read), (std::vector<std::string>{"A:0", "B:0"}));
}

TEST(ParagraphStyles, BrokenStyleSheetsKeepTheText) {
  const struct {
    const char* rtf;
    const char* text;
  } cases[] = {
      // Left open, the style sheet holds the rest, as an open font table does.
      {"{\\rtf1{\\stylesheet{\\s1 heading 1;}\\pard\\s1 A\\par B}", ""},
      {"{\\rtf1{\\stylesheet{\\s1 heading 1;}{\\stylesheet{\\s2 Quote;}}}\\pard\\s1 A\\par\\s2 B}", "A\nB"},
      {"{\\rtf1{\\stylesheet{\\s-5 heading 1;}{\\s99999999999 heading 2;}}\\s-5 A\\par\\s1073741824 B}", "A\nB"},
      {"{\\rtf1{\\stylesheet{\\s1 \\u8364? heading 1;}}\\pard\\s1 A}", "A"},
      {"{\\rtf1{\\stylesheet{\\s1 heading 1", ""},
  };
  // Each broken sheet must leave exactly the listed text. An unclosed sheet swallows everything
  // after it. A nested sheet, negative or oversized numbers and non-ASCII names still leave A and
  // B.
  for (const auto& c : cases) {
    QTextDocument read;
    LoadDocument(read, c.rtf, Default());
    EXPECT_EQ(read.toPlainText().toStdString(), c.text) << c.rtf;
  }
}

TEST(RtfTableWidth, ATableAsWideAsThePageStaysSo) {
  // Runs once with a border and once without; the percentage width must survive either way.
  for (const bool ruled : {true, false}) {
    QTextDocument document;
    QTextTableFormat format;
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setBorder(ruled ? 1 : 0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QTextCursor(&document).insertTable(2, 3, format);
    const std::string rtf = WriteRtf(document);
    // The writer marks a full-width table with width type 2, a percentage, and width 5000, counted
    // in fiftieths of a percent.
    EXPECT_NE(rtf.find("\\trftsWidth2\\trwWidth5000"), std::string::npos);
    QTextDocument read;
    LoadDocument(read, rtf, Default());
    QTextTable* table = QTextCursor(read.begin()).currentTable();
    // The table may begin at the first or the second block, so both are tried.
    if (!table) table = QTextCursor(read.begin().next()).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(table->format().width().type(), QTextLength::PercentageLength);
    EXPECT_EQ(qRound(table->format().width().rawValue()), 100);
    EXPECT_EQ(table->format().border() > 0, ruled);
    const QList<QTextLength> columns = table->format().columnWidthConstraints();
    ASSERT_EQ(columns.size(), 3);
    // Each of the three columns comes back at about a third of the width.
    for (const QTextLength& column : columns) EXPECT_NEAR(column.rawValue(), 100.0 / 3, 0.5);
  }
  // An HTML table sets no widths: it fills the page; one of fixed columns keeps them.
  for (const bool fixed : {false, true}) {
    QTextDocument document;
    QTextTableFormat format;
    if (fixed) format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 96)});
    QTextCursor(&document).insertTable(1, 1, format);
    // Only a table with no column width constraints is written as a full-page percentage table.
    EXPECT_EQ(WriteRtf(document).find("\\trftsWidth2") == std::string::npos, fixed);
  }
}

}  // namespace
}  // namespace tomel::richtext
