// Word-processor files through LibreOffice: a DOCX and an ODT that
// LibreOffice makes here from a flat ODT, each one chapter or one chapter per
// Heading 1. Skipped where LibreOffice is not installed.
#include "authoring/word_processor.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "authoring/chapter_sources.h"
#include "common/sanitizers.h"
#include "richtext/chapter_tools.h"

namespace tomel::authoring {
namespace {

constexpr const char* kManuscript = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:p>Before any heading.</text:p>
<text:h text:outline-level="1">Part One</text:h>
<text:p>The first part.</text:p>
<text:h text:outline-level="2">A section</text:h>
<text:p>Still the first part.</text:p>
<text:h text:outline-level="1">Part Two</text:h>
<text:p>The second part.</text:p>
</office:text></office:body></office:document>
)";

class WordProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindLibreOffice().empty()) {
      GTEST_SKIP() << "LibreOffice is not installed (Debian package libreoffice-writer-nogui)";
    }
    // LibreOffice is another program: what runs of ours (starting it, reading
    // its RTF) the other tests run under the sanitizers, in far less time.
    if (tomel::testing::kAddressSanitizer) GTEST_SKIP() << "LibreOffice's conversions run in the optimised build's tests";
  }
  std::string Path(const std::string& name) const {
    return QDir(folder_.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  // The manuscript as LibreOffice saves it in `format` ("docx", "odt").
  std::string Made(const std::string& format) {
    const std::string flat = Path("manuscript.fodt");
    std::ofstream(flat) << kManuscript;
    QTemporaryDir profile;
    QProcess office;
    office.start(QString::fromStdString(FindLibreOffice()),
                 {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                  QStringLiteral("--convert-to"), QString::fromStdString(format), QStringLiteral("--outdir"),
                  QString::fromStdString(Path(format)), QString::fromStdString(flat)});
    EXPECT_TRUE(office.waitForFinished(180000));
    return Path(format + "/manuscript." + format);
  }
  QTemporaryDir folder_;
};

QString ConvertedText(const std::string& body) { return richtext::ChapterPlainText(body).simplified(); }

// Each LibreOffice run takes seconds: the DOCX comes in whole, the ODT split
// at its Heading 1s.
TEST_F(WordProcessorTest, OneChapterOrOnePerHeading) {
  {
    SCOPED_TRACE("docx");
    std::vector<TImportedChapter> whole;
    const TResult one = ImportChapters(Made("docx"), {}, whole);
    ASSERT_TRUE(one.Ok()) << one.Line();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].title, "Part One");  // its first heading
    EXPECT_TRUE(whole[0].body.starts_with("{\\rtf"));
    EXPECT_EQ(ConvertedText(whole[0].body).toStdString(),
              "Before any heading. Part One The first part. A section Still the first part. Part Two The second part.");
  }
  {
    SCOPED_TRACE("odt");
    TImportOptions split;
    split.splitHeadings = true;
    std::vector<TImportedChapter> parts;
    const TResult many = ImportChapters(Made("odt"), split, parts);
    ASSERT_TRUE(many.Ok()) << many.Line();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].title, "manuscript 1");  // the text before the first heading
    EXPECT_EQ(parts[1].title, "Part One");
    EXPECT_EQ(parts[2].title, "Part Two");
    EXPECT_EQ(ConvertedText(parts[0].body).toStdString(), "Before any heading.");
    EXPECT_EQ(ConvertedText(parts[1].body).toStdString(), "Part One The first part. A section Still the first part.");
    EXPECT_EQ(ConvertedText(parts[2].body).toStdString(), "Part Two The second part.");
  }
}

// Without LibreOffice the message names the package that brings it.
TEST(WordProcessor, WithoutLibreOfficeTheMessageNamesThePackage) {
  QTemporaryDir folder;
  const std::string file = QDir(folder.path()).filePath(QStringLiteral("story.odt")).toStdString();
  std::ofstream(file) << "PK";
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", folder.path().toLocal8Bit());
  std::vector<TImportedChapter> chapters;
  const TResult result = ImportChapters(file, {}, chapters);
  qputenv("PATH", path);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.Subject(), file);
  EXPECT_EQ(result.Detail(), kNoLibreOffice);
  EXPECT_NE(result.Detail().find("libreoffice-writer-nogui"), std::string::npos);
  EXPECT_TRUE(chapters.empty());
}

}  // namespace
}  // namespace tomel::authoring
