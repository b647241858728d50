#include "richtext/chapter_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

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
  EXPECT_EQ(text, QStringLiteral("First line\nsecond line\nthird"));
  // A position found in the reader's text is the same index here.
  const int at = FindPhrase(PlainText(body), QStringLiteral("third"), 0, -1, 0);
  EXPECT_EQ(text.mid(at, 5), QStringLiteral("third"));
}

TEST(ChapterToolsTest, PreviewPaintsTextOnThePageColour) {
  const QColor page(255, 255, 200);
  const QImage short_ = RenderChapterPreview("Hello, reader.", 300, page);
  ASSERT_FALSE(short_.isNull());
  EXPECT_EQ(short_.width(), 300);
  EXPECT_EQ(short_.pixelColor(299, short_.height() - 1), page);
  int ink = 0;
  for (int y = 0; y < short_.height(); ++y) {
    for (int x = 0; x < short_.width(); ++x) ink += short_.pixelColor(x, y) != page;
  }
  EXPECT_GT(ink, 20);

  // Word wrap: the same text in a narrower pane is taller.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word ";
  EXPECT_GT(RenderChapterPreview(text, 200, page).height(), RenderChapterPreview(text, 800, page).height());
  EXPECT_TRUE(RenderChapterPreview("x", 0, page).isNull());
}

TEST(ChapterToolsTest, PreviewOfAnEmptyChapterIsBlank) {
  const QImage image = RenderChapterPreview("", 50, Qt::white);
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.height(), 1);
  EXPECT_EQ(image.pixelColor(25, image.height() / 2), QColor(Qt::white));
}

TEST(ChapterToolsTest, ConvertsMarkdown) {
  const std::string rtf = ConvertToRtf("# Title\n\nSome **strong** and `code`.\n\n- one\n- two\n", SourceKind::Markdown);
  ASSERT_TRUE(IsRtf(rtf));
  EXPECT_THAT(rtf, HasSubstr("Times New Roman;"));
  EXPECT_THAT(rtf, HasSubstr("\\b Title}"));
  EXPECT_THAT(rtf, HasSubstr("\\fs48"));  // the heading is twice the body size
  EXPECT_THAT(rtf, HasSubstr("\\b strong}"));
  EXPECT_THAT(rtf, HasSubstr("courier new;"));
  EXPECT_THAT(rtf, HasSubstr("\\u8226\\'95\\tab }{\\plain\\f0\\fs24 one}"));
  EXPECT_THAT(rtf, Not(HasSubstr("**")));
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
  TPictureFence fence;
  fence.folder = dir.path().toStdString();
  std::vector<std::string> refused;
  fence.refused = [&](const QString& address, const char* why) {
    refused.push_back(QFileInfo(address).fileName().toStdString() + " " + why);
  };
  const std::string rtf = ConvertToRtf(html, SourceKind::Html, dir.filePath(QStringLiteral("page.html")), fence);
  EXPECT_THAT(rtf, HasSubstr("Caf\\u233\\'e9"));
  EXPECT_THAT(rtf, HasSubstr("HYPERLINK \"http://example.com\""));
  EXPECT_THAT(rtf, HasSubstr("\\i more}"));
  EXPECT_THAT(rtf, HasSubstr("\\trowd"));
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
  EXPECT_THAT(rtf, HasSubstr("{\\plain\\f0\\fs20\\cf1 one \\{two\\}}\\par"));
  EXPECT_THAT(rtf, HasSubstr("\\\\three"));
}

TEST(ChapterToolsTest, BuildStoresRtfAndTextAsTheyAre) {
  EXPECT_EQ(ChapterBodyFromSource("plain", SourceKind::Text), "plain");
  EXPECT_EQ(ChapterBodyFromSource("{\\rtf1 x}", SourceKind::Rtf), "{\\rtf1 x}");
  EXPECT_TRUE(IsRtf(ChapterBodyFromSource("*x*", SourceKind::Markdown)));
  EXPECT_TRUE(IsRtf(ChapterBodyFromSource("<b>x</b>", SourceKind::Html)));
  EXPECT_EQ(ConvertToRtf("{\\rtf1 x}", SourceKind::Rtf), "{\\rtf1 x}");
}

}  // namespace
}  // namespace tomel::richtext
