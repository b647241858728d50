#include "richtext/print.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "richtext/rich_edit.h"

namespace tomel::richtext {
namespace {

// What a finished PDF print job tells about itself.
struct PdfJob {
  int pages = 0;
  QString title;
};

PdfJob ReadPdf(const QString& path) {
  QFile file(path);
  PdfJob job;
  if (!file.open(QIODevice::ReadOnly)) return job;
  const QByteArray pdf = file.readAll();
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
  job.pages = int(QString::fromLatin1(pdf).count(page));
  // The title is a literal string, UTF-16 big-endian after a byte-order mark.
  const qsizetype at = pdf.indexOf("/Title (");
  if (at >= 0) {
    QByteArray raw;
    for (qsizetype i = at + 8; i < pdf.size() && pdf[i] != ')'; ++i) {
      if (pdf[i] == '\\') ++i;
      raw += pdf[i];
    }
    if (raw.startsWith("\xfe\xff")) {
      for (qsizetype i = 2; i + 1 < raw.size(); i += 2) {
        job.title += QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1])));
      }
    } else {
      job.title = QString::fromLatin1(raw);
    }
  }
  return job;
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // A PDF printer writing to a file of its own.
  std::unique_ptr<QPrinter> Printer(const QString& name) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setOutputFileName(dir_.filePath(name));
    return printer;
  }

  QTemporaryDir dir_;
};

TEST_F(PrintTest, PageRectangleLeavesAMarginOnEverySide) {
  const struct {
    qreal printerMarginMm;  // what the printer cannot print, on every side
    qreal expectedMm;       // the page rectangle's distance from each edge of the paper
  } cases[] = {{0, kPrintMarginMm}, {5, kPrintMarginMm}, {30, 30}};
  for (const auto& c : cases) {
    const auto printer = Printer(QStringLiteral("rect.pdf"));
    printer->setPageMargins(QMarginsF(c.printerMarginMm, c.printerMarginMm, c.printerMarginMm, c.printerMarginMm),
                            QPageLayout::Millimeter);
    const qreal perMm = printer->resolution() / 25.4;
    const QRectF printable = printer->pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    // The painter's origin is the printable area's corner.
    const QRect rect = PrintPageRect(*printer).translated(printable.topLeft().toPoint());
    SCOPED_TRACE(c.printerMarginMm);
    EXPECT_NEAR(rect.left() / perMm, c.expectedMm, 0.1);
    EXPECT_NEAR(rect.top() / perMm, c.expectedMm, 0.1);
    EXPECT_NEAR((paper.width() - rect.right() - 1) / perMm, c.expectedMm, 0.1);
    EXPECT_NEAR((paper.height() - rect.bottom() - 1) / perMm, c.expectedMm, 0.1);
  }
}

// The columns where ink starts on each line of text, top to bottom: lines
// are runs of rows that hold any pixel darker than mid-grey.
std::vector<int> LineStarts(const QImage& image) {
  std::vector<int> starts;
  bool inLine = false;
  for (int y = 0; y < image.height(); ++y) {
    int left = -1;
    for (int x = 0; x < image.width() && left < 0; ++x) {
      if (qGray(image.pixel(x, y)) < 128) left = x;
    }
    if (left >= 0 && !inLine) starts.push_back(left);
    if (left >= 0 && inLine) starts.back() = std::min(starts.back(), left);
    inLine = left >= 0;
  }
  return starts;
}

// Paper looks like the screen: an indent is the same part of an inch on both.
TEST_F(PrintTest, IndentsOnPaperMatchTheScreen) {
  TRichEdit box;
  box.resize(700, 300);
  box.LoadFromBytes("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Sans;}}\\fs24 "
                    "\\pard Mm\\par\\pard\\li1440 Mm\\par\\pard\\li720\\fi360 Mm\\par}");
  box.show();
  const QImage screen = box.viewport()->grab().toImage();
  const std::vector<int> onScreen = LineStarts(screen);
  ASSERT_EQ(onScreen.size(), 3u);

  const qreal paperDpi = 300;
  QImage paper(2480, 1000, QImage::Format_RGB32);
  paper.fill(Qt::white);
  paper.setDotsPerMeterX(qRound(paperDpi / 0.0254));
  paper.setDotsPerMeterY(qRound(paperDpi / 0.0254));
  const TPaperLayout layout(*box.document(), QSizeF(paper.width(), paper.height()), paperDpi);
  ASSERT_EQ(layout.PageCount(), 1);
  {
    QPainter painter(&paper);
    layout.DrawPage(painter, 0);
  }
  const std::vector<int> onPaper = LineStarts(paper);
  ASSERT_EQ(onPaper.size(), 3u);
  for (std::size_t line : {1u, 2u}) {
    const qreal screenInches = (onScreen[line] - onScreen[0]) / ScreenDpi();
    const qreal paperInches = (onPaper[line] - onPaper[0]) / paperDpi;
    EXPECT_NEAR(screenInches, line == 1 ? 1.0 : 0.75, 0.05) << line;
    EXPECT_NEAR(paperInches, screenInches, 0.02) << line;
  }
}

// The print dialog's page range and copies, where the printer (a PDF file)
// makes no copies itself.
TEST_F(PrintTest, PageRangeAndCopies) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  QTextBlockFormat newPage;
  newPage.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  for (int i = 1; i <= 4; ++i) {
    if (i > 1) cursor.insertBlock(newPage);
    cursor.insertText(QStringLiteral("page %1").arg(i));
  }
  const struct {
    int first, last;  // 0: all pages
    int copies;
    bool collate;
    int pagesBefore;  // of the run, in jobs before this one
    int pages;
  } cases[] = {
      {0, 0, 1, false, 0, 4}, {2, 3, 1, false, 0, 2}, {3, 9, 1, false, 0, 2}, {0, 0, 2, false, 0, 8},
      {0, 0, 3, true, 0, 12}, {4, 4, 2, true, 0, 2}, {5, 6, 1, false, 3, 2}, {1, 3, 1, false, 3, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString name = QStringLiteral("range%1.pdf").arg(++n);
    const auto printer = Printer(name);
    if (c.first > 0) {
      printer->setPrintRange(QPrinter::PageRange);
      printer->setFromTo(c.first, c.last);
    }
    printer->setCopyCount(c.copies);
    printer->setCollateCopies(c.collate);
    ASSERT_FALSE(printer->supportsMultipleCopies());
    TPrintJob job(*printer, QStringLiteral("Range"), c.pagesBefore);
    ASSERT_TRUE(job.Add(doc));
    ASSERT_TRUE(job.End());
    EXPECT_EQ(job.PagesOfTheRun(), c.pagesBefore + 4);
    // A job none of whose pages is asked for writes nothing.
    EXPECT_EQ(ReadPdf(dir_.filePath(name)).pages, c.pages) << n;
  }
}

TEST_F(PrintTest, ShortTextIsOnePageWithTheTitle) {
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("A few words."));
  const auto printer = Printer(QStringLiteral("short.pdf"));
  ASSERT_TRUE(PrintDocument(doc, *printer, QStringLiteral("Chapter One")));
  const PdfJob job = ReadPdf(dir_.filePath(QStringLiteral("short.pdf")));
  EXPECT_EQ(job.pages, 1);
  EXPECT_EQ(job.title, QStringLiteral("Chapter One"));
}

TEST_F(PrintTest, LongTextRunsOntoNewPages) {
  QTextDocument doc;
  doc.setDefaultFont(QFont(QStringLiteral("courier new"), 10));
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << QStringLiteral("line %1").arg(i);
  doc.setPlainText(lines.join(u'\n'));
  const auto printer = Printer(QStringLiteral("long.pdf"));
  ASSERT_TRUE(PrintDocument(doc, *printer, QStringLiteral("Long")));
  // About 60 lines of 10 points fit an A4 page: at least four pages, and no
  // page left empty (each holds a full page of lines but the last).
  const int pages = ReadPdf(dir_.filePath(QStringLiteral("long.pdf"))).pages;
  EXPECT_GE(pages, 4);
  EXPECT_LE(pages, 7);
  // Printing lays out a copy: the document keeps its own layout.
  EXPECT_EQ(doc.pageSize().height(), -1);
}

TEST_F(PrintTest, ThreeChaptersAreThreeJobs) {
  struct Chapter {
    QString title;
    std::string body;
    int pages;
  };
  const std::vector<Chapter> chapters = {
      {QStringLiteral("The Start"), "Once upon a time.", 1},
      {QStringLiteral("Middle \u00e9t\u00e9"), std::string(20000, 'x'), 0},
      {QStringLiteral("The End"), "The end.\r\n", 1},
  };
  TRichEdit box;
  box.SetPageRect(QRect());
  for (size_t i = 0; i < chapters.size(); ++i) {
    box.LoadFromBytes(chapters[i].body);
    const QString name = QStringLiteral("job%1.pdf").arg(i);
    const auto printer = Printer(name);
    ASSERT_TRUE(box.Print(*printer, chapters[i].title));
    const PdfJob job = ReadPdf(dir_.filePath(name));
    EXPECT_EQ(job.title, chapters[i].title);
    if (chapters[i].pages > 0) {
      EXPECT_EQ(job.pages, chapters[i].pages) << i;
    } else {
      EXPECT_GT(job.pages, 1) << i;  // one long wrapped paragraph
    }
  }
}

TEST_F(PrintTest, BoxLaysOutInItsPageRectangle) {
  std::string body;
  for (int i = 0; i < 200; ++i) body += "line\r\n";
  TRichEdit box;
  box.LoadFromBytes(body);
  const auto full = Printer(QStringLiteral("full.pdf"));
  ASSERT_TRUE(box.Print(*full, QStringLiteral("Full")));
  const auto half = Printer(QStringLiteral("half.pdf"));
  const QRect rect = PrintPageRect(*half);
  box.SetPageRect(QRect(rect.left(), 0, rect.width(), rect.height() / 2));
  ASSERT_TRUE(box.Print(*half, QStringLiteral("Half")));
  const int fullPages = ReadPdf(dir_.filePath(QStringLiteral("full.pdf"))).pages;
  const int halfPages = ReadPdf(dir_.filePath(QStringLiteral("half.pdf"))).pages;
  EXPECT_GE(fullPages, 2);
  EXPECT_GE(halfPages, 2 * fullPages - 1);
}

TEST_F(PrintTest, PageBreaksStartNewPages) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText(QStringLiteral("one"));
  QTextBlockFormat format;
  format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.insertBlock(format);
  cursor.insertText(QStringLiteral("two"));
  cursor.insertBlock(format);
  cursor.insertText(QStringLiteral("three"));
  const auto printer = Printer(QStringLiteral("breaks.pdf"));
  ASSERT_TRUE(PrintDocument(doc, *printer, QStringLiteral("Breaks")));
  EXPECT_EQ(ReadPdf(dir_.filePath(QStringLiteral("breaks.pdf"))).pages, 3);
}

TEST_F(PrintTest, EmptyDocumentPrintsOneBlankPage) {
  QTextDocument doc;
  const auto printer = Printer(QStringLiteral("empty.pdf"));
  ASSERT_TRUE(PrintDocument(doc, *printer, QString()));
  EXPECT_EQ(ReadPdf(dir_.filePath(QStringLiteral("empty.pdf"))).pages, 1);
}

}  // namespace
}  // namespace tomel::richtext
