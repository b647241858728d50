/*
 * Exercises the chapter helpers. ChapterPlainText and RenderChapterPreview show a stored chapter
 * body. ConvertToRtf and ChapterBodyFromSource turn Markdown, HTML, plain text or RTF into the RTF
 * that chapters store. Most tests convert a source, then either search the RTF for fragments or
 * load it into a QTextDocument with LoadDocument and inspect blocks, fragments and formats.
 * Picture files named in HTML are read only when a TPictureFence is passed, and its refused
 * callback reports each file that could not be used.
 */
#include "richtext/chapter_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "richtext/rtf_reader.h"
#include "richtext/text_find.h"

namespace tomel::richtext {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ChapterToolsTest, PlainTextKeepsOneCharacterPerPosition) {
  const std::string body = "First line\r\nsecond line\rthird";
  const QString text = ChapterPlainText(body);
  // CR LF and a lone CR each become one newline, so each position matches PlainText's index, which
  // the next check relies on.
  EXPECT_EQ(text, QStringLiteral("First line\nsecond line\nthird"));
  // A position found in the reader's text is the same index here.
  const int at = FindPhrase(PlainText(body), QStringLiteral("third"), 0, -1, 0);
  EXPECT_EQ(text.mid(at, 5), QStringLiteral("third"));
}

TEST(ChapterToolsTest, PreviewPaintsTextOnThePageColour) {
  const QColor page(255, 255, 200);
  // The preview is as wide as asked and has the page colour as its background, checked at the
  // bottom-right corner.
  const QImage short_ = RenderChapterPreview("Hello, reader.", 300, page);
  ASSERT_FALSE(short_.isNull());
  EXPECT_EQ(short_.width(), 300);
  EXPECT_EQ(short_.pixelColor(299, short_.height() - 1), page);
  // Counts the pixels that differ from the page colour; more than 20 means some text was drawn.
  int ink = 0;
  for (int y = 0; y < short_.height(); ++y) {
    for (int x = 0; x < short_.width(); ++x) ink += short_.pixelColor(x, y) != page;
  }
  EXPECT_GT(ink, 20);

  // Word wrap: the same text in a narrower pane is taller.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word ";
  EXPECT_GT(RenderChapterPreview(text, 200, page).height(), RenderChapterPreview(text, 800, page).height());
  // A zero width gives a null image.
  EXPECT_TRUE(RenderChapterPreview("x", 0, page).isNull());
}

TEST(ChapterToolsTest, PreviewOfAnEmptyChapterIsBlank) {
  // An empty body still yields an image at least one pixel high, filled with the page colour.
  const QImage image = RenderChapterPreview("", 50, Qt::white);
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.height(), 1);
  EXPECT_EQ(image.pixelColor(25, image.height() / 2), QColor(Qt::white));
}

TEST(ChapterToolsTest, ConvertsMarkdown) {
  const std::string rtf = ConvertToRtf("# Title\n\nSome **strong** and `code`.\n\n- one\n- two\n", SourceKind::Markdown);
  ASSERT_TRUE(IsRtf(rtf));
  // The font table declares the body font and a monospace font for the inline code.
  EXPECT_THAT(rtf, HasSubstr("Times New Roman;"));
  EXPECT_THAT(rtf, HasSubstr("\\b Title}"));
  EXPECT_THAT(rtf, HasSubstr("\\fs48"));  // the heading is twice the body size
  EXPECT_THAT(rtf, HasSubstr("\\b strong}"));
  EXPECT_THAT(rtf, HasSubstr("courier new;"));
  // Each list item becomes a bullet written as Unicode with an ANSI fallback, then a tab, then the
  // item text in font f0 at size 24.
  EXPECT_THAT(rtf, HasSubstr("\\u8226\\'95\\tab }{\\plain\\f0\\fs24 one}"));
  // No Markdown emphasis markers survive as literal text.
  EXPECT_THAT(rtf, Not(HasSubstr("**")));
}

// Anchors of imported files become bookmarks a link to "#name" finds: the
// named text, whole, with the bookmark on its first character.
struct AnchorCase {
  const char* name;
  SourceKind kind;
  const char* source;
  const char* anchor;
  const char* named;  // the text the bookmark stands on, up to the paragraph's end
};

class AnchorTest : public ::testing::TestWithParam<AnchorCase> {};

// Each case checks two things. The RTF must hold a bkmkstart destination with the anchor's name.
// After LoadDocument, a fragment must carry that name as an anchor, with the text from there to
// the block end equal to named.
TEST_P(AnchorTest, BecomesABookmark) {
  const AnchorCase& c = GetParam();
  const std::string rtf = ConvertToRtf(c.source, c.kind);
  EXPECT_THAT(rtf, HasSubstr(std::string("{\\*\\bkmkstart ") + c.anchor + "}"));
  QTextDocument doc;
  LoadDocument(doc, rtf, QTextCharFormat());
  QString at;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      // If several fragments carry the name, the last one wins; at takes the block text from that
      // fragment's offset within its block.
      if (it.fragment().charFormat().anchorNames().contains(QString::fromUtf8(c.anchor))) {
        at = block.text().mid(it.fragment().position() - block.position());
      }
    }
  }
  EXPECT_EQ(at, QString::fromUtf8(c.named)) << rtf;
  // No RTF braces leak into the visible text, such as those of the Markdown {#target} attribute.
  EXPECT_FALSE(doc.toRawText().contains(u'{')) << rtf;
}

// Each case's name field becomes the test instance's name.
INSTANTIATE_TEST_SUITE_P(
    Imports, AnchorTest,
    ::testing::Values(
        AnchorCase{"HtmlName", SourceKind::Html, "<p>Before <a name=\"t3\"></a>Heading three</p>", "t3", "Heading three"},
        AnchorCase{"HtmlId", SourceKind::Html, "<p>x</p><h2 id=\"t4\">Title four</h2>", "t4", "Title four"},
        AnchorCase{"MarkdownHeading", SourceKind::Markdown, "Go [there](#target).\n\n## The target {#target}\n\nText.\n",
                   "target", "The target"}),
    [](const ::testing::TestParamInfo<AnchorCase>& p) { return std::string(p.param.name); });

TEST(ChapterToolsTest, MarkdownFootnotesBecomeNotesAfterTheBody) {
  // Footnotes are numbered by first reference, not by the order of their definitions. [^a] is 1
  // and [^b] is 2 even though [^b] is defined first, and the repeated [^a] reuses 1.
  const std::string rtf = ConvertToRtf(
      "Text[^a] and more[^b], again[^a].\n\n[^b]: Second *note*.\n\n[^a]: First note.\n\nLast line.\n",
      SourceKind::Markdown);
  QTextDocument doc;
  LoadDocument(doc, rtf, QTextCharFormat());
  // The notes follow the whole body, after Last line, each written as its number, a space and its
  // text.
  EXPECT_EQ(doc.toPlainText(), "Text1 and more2, again1.\nLast line.\n1 First note.\n2 Second note.") << rtf;
  QTextCursor mark(&doc);
  mark.setPosition(5);  // after "Text1"
  EXPECT_EQ(mark.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
  // charFormat reads the character before the cursor, so +1 gives the note number 2 at the start
  // of the last block.
  mark.setPosition(doc.lastBlock().position() + 1);
  EXPECT_EQ(mark.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
  // +10 reads index 9 of "2 Second note.", which falls inside the italic word note.
  mark.setPosition(doc.lastBlock().position() + 10);
  EXPECT_TRUE(mark.charFormat().fontItalic());
}

TEST(ChapterToolsTest, ConvertsHtmlWithLinksTablesAndLocalPictures) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("pic.png"))));
  const std::string html =
      "<html><body><h1>Caf\xc3\xa9</h1><p>A <a href=\"http://example.com\">link</a> and <i>more</i>.</p>"
      "<table><tr><td>a</td><td>b</td></tr></table><img src=\"pic.png\"><img src=\"missing.png\"></body></html>";
  // The fence limits picture reading to the temporary folder, and refused collects each refused
  // file's name and reason.
  TPictureFence fence;
  fence.folder = dir.path().toStdString();
  std::vector<std::string> refused;
  fence.refused = [&](const QString& address, const char* why) {
    refused.push_back(QFileInfo(address).fileName().toStdString() + " " + why);
  };
  // The fourth argument is the HTML file's path, which resolves relative sources such as pic.png
  // inside dir.
  const std::string rtf = ConvertToRtf(html, SourceKind::Html, dir.filePath(QStringLiteral("page.html")), fence);
  EXPECT_THAT(rtf, HasSubstr("Caf\\u233\\'e9"));
  EXPECT_THAT(rtf, HasSubstr("HYPERLINK \"http://example.com\""));
  EXPECT_THAT(rtf, HasSubstr("\\i more}"));
  EXPECT_THAT(rtf, HasSubstr("\\trowd"));
  // The readable picture is embedded as PNG at its own 4x3 size. The missing one gets a 24x24
  // placeholder and exactly one refusal.
  EXPECT_THAT(rtf, HasSubstr("{\\pict\\pngblip\\picw4\\pich3"));
  EXPECT_THAT(rtf, HasSubstr("{\\pict\\pngblip\\picw24\\pich24"));  // the missing one's placeholder
  EXPECT_EQ(refused, std::vector<std::string>{"missing.png cannot be read"});

  // Without a fence no picture file is read at all.
  const std::string unfenced = ConvertToRtf(html, SourceKind::Html, dir.filePath(QStringLiteral("page.html")));
  EXPECT_THAT(unfenced, Not(HasSubstr("\\picw4")));
}

TEST(ChapterToolsTest, ConvertsTextAsPlainLinesInTheContentFont) {
  const std::string rtf = ConvertToRtf("one {two}\r\n\\three", SourceKind::Text);
  EXPECT_THAT(rtf, HasSubstr("courier new;"));
  // Plain text becomes one RTF group per line in f0 at size 20 with colour 1, with braces and
  // backslashes escaped.
  EXPECT_THAT(rtf, HasSubstr("{\\plain\\f0\\fs20\\cf1 one \\{two\\}}\\par"));
  EXPECT_THAT(rtf, HasSubstr("\\\\three"));
}

TEST(ChapterToolsTest, BuildStoresRtfAndTextAsTheyAre) {
  // Text and RTF sources are stored unchanged and Markdown and HTML become RTF; ConvertToRtf also
  // passes RTF through as it is.
  EXPECT_EQ(ChapterBodyFromSource("plain", SourceKind::Text), "plain");
  EXPECT_EQ(ChapterBodyFromSource("{\\rtf1 x}", SourceKind::Rtf), "{\\rtf1 x}");
  EXPECT_TRUE(IsRtf(ChapterBodyFromSource("*x*", SourceKind::Markdown)));
  EXPECT_TRUE(IsRtf(ChapterBodyFromSource("<b>x</b>", SourceKind::Html)));
  EXPECT_EQ(ConvertToRtf("{\\rtf1 x}", SourceKind::Rtf), "{\\rtf1 x}");
}

}  // namespace
}  // namespace tomel::richtext
