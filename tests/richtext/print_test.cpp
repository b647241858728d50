#include "richtext/print.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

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

TEST_F(PrintTest, PageRectangleLeavesALeftMarginOnly) {
  const auto printer = Printer(QStringLiteral("rect.pdf"));
  const QRect rect = PrintPageRect(*printer);
  EXPECT_EQ(rect.left(), 170);
  EXPECT_EQ(rect.top(), 0);
  EXPECT_EQ(rect.right() + 1, printer->width());
  EXPECT_EQ(rect.bottom() + 1, printer->height());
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
