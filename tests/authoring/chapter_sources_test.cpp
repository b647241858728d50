// The kinds of chapter file, and importing one: the registry that the
// manifest, tomel-build's convert and the builder's Import all read.
#include "authoring/chapter_sources.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "richtext/rtf_reader.h"
#include "storage/book_model.h"

namespace tomel::authoring {
namespace {

// Case is ignored (.RTF, .ODT) and only the last extension counts: archive.rtf.gz has no kind, and
// a bare name like html with no dot is not HTML.
TEST(ChapterSources, KindFollowsTheExtension) {
  const struct {
    const char* path;
    const char* kind;  // null: no chapter kind
  } cases[] = {
      {"a/b.RTF", "RTF"},       {"notes.md", "Markdown"}, {"notes.Markdown", "Markdown"},
      {"page.htm", "HTML"},     {"page.HTML", "HTML"},    {"chapter.txt", "Text"},
      {"chapter.text", "Text"}, {"html", nullptr},        {"book.json", nullptr},
      {"story.docx", "Word processor"}, {"story.ODT", "Word processor"}, {"book.epub", "EPUB"},
      {"story.pages", nullptr}, {"archive.rtf.gz", nullptr},
  };
  for (const auto& c : cases) {
    const TSourceKind* kind = SourceKindOf(c.path);
    if (c.kind == nullptr) {
      EXPECT_EQ(kind, nullptr) << c.path;
      // A path with no kind is also never taken as a chapter file name.
      EXPECT_FALSE(IsChapterFileName(c.path)) << c.path;
    } else {
      ASSERT_NE(kind, nullptr) << c.path;
      EXPECT_EQ(kind->name, c.kind) << c.path;
    }
  }
}

TEST(ChapterSources, TheFileDialogOffersEveryKind) {
  const std::string filter = ChapterFileFilter();
  for (const TSourceKind& kind : SourceKinds()) {
    for (const std::string_view extension : kind.extensions) {
      // Every extension of every kind must appear as *.ext in the dialog's filter.
      EXPECT_NE(filter.find("*." + std::string(extension)), std::string::npos) << extension;
    }
  }
  EXPECT_TRUE(filter.starts_with("Chapter files (*.")) << filter;
}

class ImportTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    // Names may hold folders, such as book/pictures.md, so the parent path is created before
    // writing.
    const std::string path = QDir(folder_.path()).filePath(QString::fromStdString(name)).toStdString();
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  QTemporaryDir folder_;
};

TEST_F(ImportTest, OneChapterAFileTitledByItsName) {
  std::vector<TImportedChapter> chapters;
  // The title is the file name without its extension.
  const TResult result = ImportChapters(Write("The Harbour.md", "Some *text*.\n"), {}, chapters);
  ASSERT_TRUE(result.Ok()) << result.Line();
  ASSERT_EQ(chapters.size(), 1u);
  EXPECT_EQ(chapters[0].title, "The Harbour");
  // Markdown comes back converted to RTF, while the plain text below is kept as given, line ending
  // included.
  EXPECT_TRUE(richtext::IsRtf(chapters[0].body));
  const TResult text = ImportChapters(Write("plain.txt", "as it is\r\n"), {}, chapters);
  ASSERT_TRUE(text.Ok()) << text.Line();
  ASSERT_EQ(chapters.size(), 2u) << "appended to what was there";
  EXPECT_EQ(chapters[1].body, "as it is\r\n");
}

// A chapter is titled as its document titles itself: the HTML <title>, else
// the first heading of Markdown or HTML, else the file's name.
TEST_F(ImportTest, ChaptersAreTitledByTheDocumentsOwnTitle) {
  const struct {
    const char* file;
    std::string source;
    const char* title;
  } cases[] = {
      {"a.md", "# The Harbour\n\nText.", "The Harbour"},
      {"b.md", "Intro line.\n\n## Second *Level* ##\n\n# Later", "Second Level"},
      {"c.md", "The Lighthouse\n==============\n\nText.", "The Lighthouse"},
      {"d.md", "```\n# not a heading\n```\n\nUnderlined\n---\n", "Underlined"},
      {"e.md", "#hashtag, no heading\n\nText.", "e"},
      {"f.html", "<html><head><title>  Night &amp;\n Day </title></head><body><h1>Heading</h1></body></html>",
       "Night & Day"},
      {"g.htm", "<body><p>Intro</p><H2 class=x>The <i>Second</i></H2><h1>Third</h1></body>", "The Second"},
      {"h.html", "<html><head><title> </title></head><body><h3>Used</h3></body></html>", "Used"},
      {"i.html", "<p>No heading at all</p>", "i"},
      {"Plain Name.txt", "# not Markdown here", "Plain Name"},
      {"j.md", "# " + std::string(5000, 'x'), nullptr},  // cut to what a book stores
  };
  for (const auto& c : cases) {
    std::vector<TImportedChapter> chapters;
    const TResult result = ImportChapters(Write(c.file, c.source), {}, chapters);
    ASSERT_TRUE(result.Ok()) << c.file << ": " << result.Line();
    ASSERT_EQ(chapters.size(), 1u) << c.file;
    // A null title marks the case where only the cut length is known.
    if (c.title) {
      EXPECT_EQ(chapters[0].title, c.title) << c.file;
    } else {
      // A heading of 5000 bytes is cut to MaxLabelBytes bytes.
      EXPECT_EQ(chapters[0].title, std::string(MaxLabelBytes, 'x')) << c.file;
    }
  }
}

// Imported from outside, a file named as text that holds something else is
// refused; text in UTF-8 or a single-byte code page is taken, byte for byte.
TEST_F(ImportTest, TextThatIsNotTextIsRefused) {
  const struct {
    const char* what;
    std::string bytes;
    bool text;
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve\r\n", true},
      {"Windows-1252", "caf\xE9 \x93quoted\x94\tand\x85\n", true},
      {"ASCII with a form feed", "page\fbreak", true},
      {"a NUL byte", std::string("text\0more", 9), false},
      {"a PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), false},
      {"control codes, not UTF-8", "\xFF\xFE\x01\x02\x03garbage", false},
      {"Windows-1251, in bytes Windows-1252 leaves undefined", "\xCF\xF0\xE8\x81\x8D\x8F\x90 \xEC\xE8\xF0\r\n", true},
      {"a DOS end-of-file mark", "old text\r\n\x1A", true},
      {"control codes in UTF-8 that is not", "caf\xE9\x04\x05", false},
  };
  for (const auto& c : cases) {
    std::vector<TImportedChapter> chapters;
    const std::string path = Write("chapter.txt", c.bytes);
    TImportOptions options;
    // textOnly turns on the check for bytes that are not text. Without it the same file is taken
    // as it is, as the second import shows.
    options.textOnly = true;
    const TResult result = ImportChapters(path, options, chapters);
    EXPECT_EQ(result.Ok(), c.text) << c.what << ": " << result.Line();
    if (c.text) {
      ASSERT_EQ(chapters.size(), 1u) << c.what;
      EXPECT_EQ(chapters[0].body, c.bytes) << c.what << ": taken byte for byte";
    } else {
      // A refusal names the file's path as its subject.
      EXPECT_EQ(result.Subject(), path) << c.what;
      EXPECT_EQ(result.Detail(), "is not a text file") << c.what;
      EXPECT_TRUE(chapters.empty()) << c.what;
      // A book's own folder carries a plain chapter's bytes whatever they are.
      ASSERT_TRUE(ImportChapters(path, {}, chapters).Ok()) << c.what;
      EXPECT_EQ(chapters.back().body, c.bytes) << c.what;
    }
  }
}

TEST_F(ImportTest, FailuresNameTheFileAndAddNothing) {
  // A folder whose name ends in .md, so it has a chapter kind and must still be refused for not
  // being a file.
  QDir(folder_.path()).mkpath(QStringLiteral("folder.md"));
  const struct {
    const char* what;
    std::string path;
    std::size_t limit;
    const char* detail;
  } cases[] = {
      {"another kind", Write("story.pages", "PK"), kMaxInputBytes, kChapterKinds},
      {"missing", QDir(folder_.path()).filePath(QStringLiteral("gone.txt")).toStdString(), kMaxInputBytes,
       "file not found"},
      {"a folder", QDir(folder_.path()).filePath(QStringLiteral("folder.md")).toStdString(), kMaxInputBytes,
       "is a folder, not a file"},
      {"too large", Write("big.txt", std::string(3 << 20, 'x')), std::size_t{2} << 20, "is larger than 2 MiB"},
  };
  for (const auto& c : cases) {
    std::vector<TImportedChapter> chapters;
    TImportOptions options;
    // The limit comes from each case, and only the too-large case lowers it.
    options.limit = c.limit;
    const TResult result = ImportChapters(c.path, options, chapters);
    EXPECT_FALSE(result.Ok()) << c.what;
    EXPECT_EQ(result.Subject(), c.path) << c.what;
    EXPECT_EQ(result.Detail(), c.detail) << c.what;
    EXPECT_TRUE(chapters.empty()) << c.what;
  }
}

TEST_F(ImportTest, PicturesOutsideTheFolderAreWarnedAboutNotTaken) {
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("book")));
  ASSERT_TRUE(picture.save(QDir(folder_.path()).filePath(QStringLiteral("outside.png"))));
  ASSERT_TRUE(picture.save(QDir(folder_.path()).filePath(QStringLiteral("book/inside.png"))));
  // One picture lies beside the chapter, the other one level up, outside the chapter's folder.
  const std::string chapter = Write("book/pictures.md", "![in](inside.png)\n\n![out](../outside.png)\n");
  std::vector<TImportedChapter> chapters;
  const TResult result = ImportChapters(chapter, {}, chapters);
  ASSERT_TRUE(result.Ok()) << result.Line();
  // Exactly one warning, naming the outside picture and not the inside one.
  ASSERT_EQ(result.Warnings().size(), 1u);
  EXPECT_NE(result.Warnings()[0].find("outside.png"), std::string::npos) << result.Warnings()[0];
  EXPECT_EQ(result.Warnings()[0].find("inside.png"), std::string::npos) << result.Warnings()[0];
  EXPECT_NE(result.Warnings()[0].find(richtext::kPictureOutside), std::string::npos) << result.Warnings()[0];
}

TEST(Result, KeepsWarningsThroughAFailure) {
  TResult result;
  result.Warn("first");
  TResult step = TResult::Failure("book.json", "chapters: missing");
  step.Warn("second");
  // Merging takes the step's failure and appends its warnings after those already held.
  result.Merge(step);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.Line(), "book.json: chapters: missing");
  EXPECT_EQ(result.Warnings(), (std::vector<std::string>{"first", "second"}));
  // With an empty subject the line is the detail alone, with no leading separator.
  EXPECT_EQ(TResult::Failure("", "no reader program found").Line(), "no reader program found");
}

}  // namespace
}  // namespace tomel::authoring
