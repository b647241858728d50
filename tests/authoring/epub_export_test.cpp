// Books as EPUB files: the round trip book -> EPUB -> book, a stable
// identifier, and epubcheck's verdict on every kind of chapter.
#include "authoring/epub_export.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "authoring/chapter_sources.h"
#include "authoring/manifest.h"
#include "authoring/zip_archive.h"
#include "common/epub_maker.h"
#include "common/sanitizers.h"
#include "richtext/chapter_links.h"
#include "richtext/chapter_tools.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "storage/book_store.h"

namespace tomel::authoring {
namespace {

// A book with something of everything a chapter holds.
void FillBook(TBookStore& store) {
  // Clearing first means the book starts with no chapters or texts left from an earlier use of the
  // store.
  store.Clear();
  TBookMeta& meta = store.Book.Info.Meta;
  // The title, author and description mix multi-byte UTF-8 with '&', '<' and '>', so the round
  // trip checks both the encoding and the XML escaping of the book's own texts.
  meta.Title = "Everything \xE2\x80\x94 \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8";
  meta.Author = "A. Writer & B. Writer";
  meta.Language = "en-GB";
  meta.Description = "A book <with> markup-like & text.";

  QTextDocument rich;
  QTextCursor cursor(&rich);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setForeground(QColor(200, 0, 0));
  cursor.insertText(QStringLiteral("Plain then "));
  cursor.insertText(QStringLiteral("bold red"), bold);
  cursor.insertText(QStringLiteral(" and a "), QTextCharFormat());
  QTextCharFormat link;
  link.setAnchor(true);
  // This link is built by ChapterLinkTarget from chapter index 1 and that chapter's title; after
  // the round trip it is expected to lead to index 1.
  link.setAnchorHref(ChapterLinkTarget(1, "\xD7\xA9\xD7\xA0\xD7\x99\xD7\x99\xD7\x9D"));
  cursor.insertText(QStringLiteral("link to two"), link);
  cursor.insertText(QStringLiteral(" "), QTextCharFormat());
  QTextCharFormat dead;
  dead.setAnchor(true);
  // A bare numbered chapter link; after export and import, LinkedChapter is expected to give 3 for
  // it, the last of the four chapters.
  dead.setAnchorHref(QStringLiteral("chapter:4"));
  cursor.insertText(QStringLiteral("by number"), dead);
  cursor.insertText(QStringLiteral(" "), QTextCharFormat());
  QTextCharFormat web;
  web.setAnchor(true);
  // The space and the '&' in this address must survive export as an href. The link is not a
  // chapter link because it lacks the "chapter:" prefix.
  web.setAnchorHref(QStringLiteral("https://example.org/a b?x=1&y=2"));
  cursor.insertText(QStringLiteral("web"), web);
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("Line one"), QTextCharFormat());
  // A line separator breaks the line inside one paragraph, unlike insertBlock, which starts a new
  // one.
  cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("line two"));
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  // insertList turns the current block into the first item, and the insertBlock below adds the
  // second item to the same list.
  cursor.insertList(bullets);
  cursor.insertText(QStringLiteral("first item"));
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("second item"));
  // A block with a default format ends the list, so the table that follows is not part of it.
  cursor.insertBlock(QTextBlockFormat());
  QTextTableFormat ruled;
  ruled.setBorder(1);
  QTextTable* table = cursor.insertTable(2, 2, ruled);
  table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("a1"));
  table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("b2"));
  // The cell texts went through cursors of their own, so the main cursor is moved past the table
  // before more content is added.
  cursor.movePosition(QTextCursor::End);
  const QImage picture = [] {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 255));
    return image;
  }();
  // The image is a document resource named "pic", and the image format below refers to it by that
  // name. The round trip expects it back as PNG data (\pngblip) in chapter 0.
  rich.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic")), picture);
  QTextImageFormat image;
  image.setName(QStringLiteral("pic"));
  cursor.insertBlock();
  cursor.insertImage(image);

  QTextDocument second;
  QTextCursor two(&second);
  QTextBlockFormat right;
  right.setLayoutDirection(Qt::RightToLeft);
  two.setBlockFormat(right);
  two.insertText(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"));
  two.insertBlock();
  QTextCharFormat spot;
  spot.setAnchor(true);
  // Named anchor "spot" in chapter 1, which the "#spot" href right after it points to. The round
  // trip checks that the RTF keeps a HYPERLINK "#spot" field.
  spot.setAnchorNames({QStringLiteral("spot")});
  two.insertText(QStringLiteral("The spot"), spot);
  QTextCharFormat back;
  back.setAnchor(true);
  back.setAnchorHref(QStringLiteral("#spot"));
  two.insertText(QStringLiteral(" back here"), back);

  // The count is set first; bodies and titles are then filled for indices 0 to 3.
  store.Book.Count = 4;
  store.Book.Titles[0] = "Everything";
  store.Book.Body(0) = richtext::WriteRtf(rich);
  store.Book.Titles[1] = "\xD7\xA9\xD7\xA0\xD7\x99\xD7\x99\xD7\x9D";  // right-to-left title
  store.Book.Body(1) = richtext::WriteRtf(second);
  store.Book.Titles[2] = "\xE7\xAC\xAC\xE4\xB8\x89\xE7\xAB\xA0 <&>";
  // Chapter 2 is plain text, not RTF: a CRLF, XML-special characters and a \x01 control byte. The
  // round trip expects the export to drop that byte.
  store.Book.Body(2) = "Plain text chapter\r\nwith two lines & <angle> brackets\x01";
  store.Book.Titles[3] = "Empty";
  // An empty body checks that a chapter with no content is kept through export and import.
  store.Book.Body(3) = "";
  for (int i = 0; i < 4; ++i) {
    // Colours vary by index so that no two chapters match; the round trip does not compare them.
    store.Book.TitleColors[i] = static_cast<TColorRef>(0x000080 + i);
    store.Book.PageColors[i] = static_cast<TColorRef>(0xF0FFF0 - i);
  }
}

class EpubExportTest : public ::testing::Test {
 protected:
  // Builds a file path inside the fixture's temporary folder, which QTemporaryDir removes when the
  // fixture ends.
  std::string Path(const std::string& name) const {
    return QDir(folder_.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  // Exports with a fixed UTC time instead of the current one and writes the bytes to the named
  // file. A failed export only records a failed expectation, and whatever bytes exist are still
  // written.
  std::string Export(const TBookStore& store, const std::string& name) {
    std::string bytes;
    const TResult result = WriteEpub(store, "book", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC), bytes);
    EXPECT_TRUE(result.Ok()) << result.Line();
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  QTemporaryDir folder_;
};

// Compares chapters by text alone. simplified() collapses runs of white space, so line-end and
// spacing differences between RTF and plain text do not count.
QString ExportedText(const std::string& body) { return richtext::ChapterPlainText(body).simplified(); }

TEST_F(EpubExportTest, RoundTripKeepsTitlesTextsLinksAndTexts) {
  TBookStore store;
  FillBook(store);
  const std::string path = Export(store, "everything.epub");
  TBookStore back;
  // The EPUB is read back through the same entry point as any source book, with default import
  // options.
  const TResult read = LoadSourceBook(path, {}, back);
  ASSERT_TRUE(read.Ok()) << read.Line();
  // Any import warning fails the round trip, and the first one is printed.
  EXPECT_TRUE(read.Warnings().empty()) << read.Warnings().front();
  ASSERT_EQ(back.Book.Count, store.Book.Count);
  for (int i = 0; i < store.Book.Count; ++i) {
    EXPECT_EQ(back.Book.Titles[i], store.Book.Titles[i]) << i;
    // The \x01 byte of chapter 2 is removed from the expected text because the export leaves it
    // out.
    EXPECT_EQ(ExportedText(back.Book.Body(i)), ExportedText(store.Book.Body(i)).remove(QChar(1))) << i;
  }
  // The metadata must compare equal, so the escaped title, author, description and language all
  // come back unchanged.
  EXPECT_EQ(back.Book.Info.Meta, store.Book.Info.Meta);
  // Links between chapters lead to the same chapters.
  QTextDocument first;
  richtext::LoadDocument(first, back.Book.Body(0), QTextCharFormat());
  std::vector<int> linked;
  for (QTextBlock block = first.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QString href = it.fragment().charFormat().anchorHref();
      // LinkedChapter maps each chapter link to an index in the reloaded book. The web link and
      // "#spot" fail the prefix test and are skipped.
      if (href.startsWith(QLatin1String("chapter:"))) linked.push_back(LinkedChapter(back.Book, href));
    }
  }
  // The links are in document order: the one made with ChapterLinkTarget(1, ...) leads to 1, and
  // "chapter:4" leads to 3.
  EXPECT_EQ(linked, (std::vector<int>{1, 3}));
  EXPECT_NE(back.Book.Body(0).find("\\pngblip"), std::string::npos);
  EXPECT_NE(back.Book.Body(1).find("HYPERLINK \"#spot\""), std::string::npos);
}

TEST_F(EpubExportTest, TheIdentifierFollowsTheBookNotTheExport) {
  TBookStore store;
  FillBook(store);
  // The identifier is computed from the store and the name alone, with no export time involved.
  const std::string id = EpubIdentifier(store, "book");
  // A UUID URN: "urn:uuid:" followed by the 36 characters of a hyphenated UUID.
  EXPECT_EQ(id.size(), std::string("urn:uuid:").size() + 36);
  EXPECT_EQ(id.substr(0, 9), "urn:uuid:");
  // Character 14 of a UUID is its version digit, and '5' marks a name-based UUID, which fits an
  // identifier derived from the book.
  EXPECT_EQ(id[9 + 14], '5');
  std::string first, again;
  ASSERT_TRUE(WriteEpub(store, "book", QDateTime::currentDateTimeUtc(), first).Ok());
  // A changed chapter body leaves the identifier as it was, but a changed author gives a new one.
  store.Book.Body(2) += " more";
  EXPECT_EQ(EpubIdentifier(store, "book"), id);
  store.Book.Info.Meta.Author = "Someone Else";
  EXPECT_NE(EpubIdentifier(store, "book"), id);
  ASSERT_TRUE(WriteEpub(store, "book", QDateTime::currentDateTimeUtc(), again).Ok());
  TZipArchive zip;
  std::string error, package;
  ASSERT_TRUE(zip.Open(first, error)) << error;
  // Reads at most 1 MiB of the package document of the first export.
  ASSERT_TRUE(zip.Read("EPUB/package.opf", 1 << 20, package, error)) << error;
  // The package carries the same identifier that EpubIdentifier returned, under the id "book-id".
  EXPECT_NE(package.find("<dc:identifier id=\"book-id\">" + id + "</dc:identifier>"), std::string::npos) << package;
  // Without a title: the name and the chapter titles.
  store.Book.Info.Meta = {};
  // With the metadata cleared, the name passed in still tells two books apart.
  EXPECT_NE(EpubIdentifier(store, "book"), EpubIdentifier(store, "other"));
  // A book with no chapters cannot be exported.
  store.Book.Count = 0;
  std::string none;
  EXPECT_FALSE(WriteEpub(store, "book", QDateTime::currentDateTimeUtc(), none).Ok());
}

// The body of the first chapter's XHTML when the book is exported.
std::string ExportedBody(const std::string& chapter) {
  TBookStore store;
  store.Clear();
  store.Book.Count = 1;
  store.Book.Body(0) = chapter;
  std::string epub, xhtml, error;
  EXPECT_TRUE(WriteEpub(store, "book", QDateTime::currentDateTimeUtc(), epub).Ok());
  TZipArchive zip;
  EXPECT_TRUE(zip.Open(epub, error)) << error;
  EXPECT_TRUE(zip.Read("EPUB/c0001.xhtml", 1 << 20, xhtml, error)) << error;
  // The body's content starts just past the first '">' and newline after "<body", so the opening
  // tag must end with an attribute. For example, "<body class=\"x\">\n<p>A</p>\n</body>" gives
  // "<p>A</p>".
  const std::size_t begin = xhtml.find("\">\n", xhtml.find("<body")) + 3;
  return xhtml.substr(begin, xhtml.find("\n</body>") - begin);
}

// A chapter's paragraphs and tables come out as a document holds them: an
// empty paragraph before a table that nothing precedes and after the last
// one, merged cells as spans, a paragraph's direction from its first letter
// with one, and every picture, even side by side in one format.
TEST_F(EpubExportTest, ChaptersKeepTheShapeOfTheirDocument) {
  // The first row holds cells A and B. In the second row both cells carry \clmrg, so they merge
  // into one cell, expected as colspan="2".
  const std::string row = "\\trowd\\cellx2000\\cellx4000\\intbl A\\cell\\intbl B\\cell\\row"
                          "\\trowd\\clmrg\\cellx2000\\clmrg\\cellx4000\\intbl\\cell\\intbl\\cell\\row";
  const std::string cell = "<td><p>A</p></td><td><p>B</p></td></tr><tr><td colspan=\"2\"><p></p></td>";
  // A 1x1 metafile with a goal size of 300 twips each way: 300 / 1440 inch at 96 pixels per inch
  // is 20, hence the 20x20 img expected below.
  const std::string box = "\\pict\\wmetafile8\\picw1\\pich1\\picwgoal300\\pichgoal300 0100";
  const std::string img = "<img src=\"images/p1.png\" alt=\"\" width=\"20\" height=\"20\"/>";
  struct Case {
    std::string rtf;
    std::string body;
  } cases[] = {
      {row, "<p></p><table><tr>" + cell + "</tr></table><p></p>"},
      {"\\pard Before\\par " + row, "<p>Before</p><table><tr>" + cell + "</tr></table><p></p>"},
      {row + "\\pard After\\par", "<p></p><table><tr>" + cell + "</tr></table><p>After</p>"},
      {"\\pard \\u1513?\\u1500? ab\\par\\pard 12 ab \\u1513?\\par", "<p dir=\"rtl\">\xD7\xA9\xD7\x9C ab</p><p>12 ab \xD7\xA9</p>"},
      {"\\pard {" + box + "}{" + box + "}\\par", "<p>" + img + img + "</p>"},
  };
  for (const Case& c : cases) {
    // Each case is wrapped in a minimal RTF header with a one-font table.
    std::string body = ExportedBody("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + c.rtf + "}");
    // The look of each run, the same throughout, is not what is compared.
    for (std::size_t at; (at = body.find("<span style=")) != std::string::npos;) body.erase(at, body.find('>', at) + 1 - at);
    for (std::size_t at; (at = body.find("</span>")) != std::string::npos;) body.erase(at, 7);
    EXPECT_EQ(body, c.body) << c.rtf;
  }
}

// A book larger than the pieces the export deflates at a time keeps every
// chapter, in its order.
TEST_F(EpubExportTest, ManyLargeChaptersComeOutWholeAndInOrder) {
  TBookStore store;
  store.Clear();
  // Each of the 40 chapters holds 6000 words of 6 or 7 characters, about 40 KB, so the book runs
  // well past a megabyte of text.
  store.Book.Count = 40;
  for (int i = 0; i < store.Book.Count; ++i) {
    store.Book.Body(i) = "Chapter marker " + std::to_string(i) + "\r\n";
    for (int k = 0; k < 6000; ++k) store.Book.Body(i) += "word" + std::to_string(i) + ' ';
  }
  std::string epub, error;
  ASSERT_TRUE(WriteEpub(store, "book", QDateTime::currentDateTimeUtc(), epub).Ok());
  TZipArchive zip;
  ASSERT_TRUE(zip.Open(epub, error)) << error;
  for (int i = 0; i < store.Book.Count; ++i) {
    std::string xhtml;
    // Chapter files are named from index plus one, padded to four digits: index 9 gives
    // EPUB/c0010.xhtml.
    const std::string name = QStringLiteral("EPUB/c%1.xhtml").arg(i + 1, 4, 10, QLatin1Char('0')).toStdString();
    ASSERT_TRUE(zip.Read(name, 1 << 20, xhtml, error)) << error;
    // The marker must be the whole text of its element, between '>' and '<', so the CRLF must have
    // ended the first paragraph.
    EXPECT_NE(xhtml.find(">Chapter marker " + std::to_string(i) + "<"), std::string::npos) << name;
    const std::string word = "word" + std::to_string(i) + ' ';
    int words = 0;
    // The trailing space in the search word keeps, for example, "word1 " from matching inside
    // "word12 ".
    for (std::size_t at = xhtml.find(word); at != std::string::npos; at = xhtml.find(word, at + 1)) ++words;
    EXPECT_EQ(words, 6000) << name;
  }
}

// epubcheck, where it is installed, finds neither errors nor warnings in any
// exported book.
TEST_F(EpubExportTest, EpubcheckFindsNothing) {
  // Debian's epubcheck is a jar that only binfmt support makes a program: run it with java.
  const QString jar = QStringLiteral("/usr/share/java/epubcheck.jar");
  const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
  QString program = QStandardPaths::findExecutable(QStringLiteral("epubcheck"));
  QStringList arguments;
  // Running the jar with java is preferred when both exist; otherwise an epubcheck program on the
  // PATH is used.
  if (!java.isEmpty() && QFileInfo::exists(jar)) {
    program = java;
    // A short run: the quick compiler alone and one collector thread do the
    // same check on half the processor time of the defaults.
    arguments = {QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:+UseSerialGC"), QStringLiteral("-jar"), jar};
  }
  if (program.isEmpty()) GTEST_SKIP() << "epubcheck is not installed (Debian package epubcheck)";
  // Another program reading the same bytes: the optimised build's tests check them.
  if (tomel::testing::kAddressSanitizer) GTEST_SKIP() << "epubcheck runs in the optimised build's tests";
  TBookStore everything;
  FillBook(everything);
  TBookStore sample;
  // LoadManifest loads the sample book from TOMEL_SAMPLE_BOOK, so the check also covers a real
  // book's manifest.
  ASSERT_TRUE(LoadManifest(TOMEL_SAMPLE_BOOK, sample).Ok());
  TBookStore bare;  // no texts of its own, one empty chapter without a title
  bare.Clear();
  bare.Book.Count = 1;
  for (const auto& [name, store] : {std::pair{"everything.epub", &everything}, std::pair{"sample.epub", &sample},
                                    std::pair{"bare.epub", &bare}}) {
    SCOPED_TRACE(name);
    const std::string path = Export(*store, name);
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // Output is merged, so ERROR and WARNING lines are found whichever channel they are printed
    // on.
    check.start(program, arguments + QStringList{QString::fromStdString(path)});
    // Waits up to 300000 ms, five minutes; a run that is still going then fails the test.
    ASSERT_TRUE(check.waitForFinished(300000));
    const QString said = QString::fromUtf8(check.readAll());
    // Both the exit code and the output text are checked, because either one alone could miss a
    // problem.
    EXPECT_EQ(check.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("ERROR"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("WARNING"))) << said.toStdString();
  }
}

}  // namespace
}  // namespace tomel::authoring
