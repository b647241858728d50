// EPUB files as books: chapters in reading order with their titles, the
// book's own texts, pictures from inside the container, links between
// documents, and a table of hostile containers.
#include "authoring/epub_import.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "authoring/chapter_sources.h"
#include "common/epub_maker.h"
#include "richtext/chapter_tools.h"
#include "richtext/rtf_reader.h"
#include "storage/book_store.h"

namespace tomel::authoring {
namespace {

using testing::TEpubBook;
using testing::TZipEntry;
using testing::Xhtml;

class EpubImportTest : public ::testing::Test {
 protected:
  // Builds a file path inside the fixture's temporary folder.
  std::string Path(const std::string& name) const { return QDir(folder_.path()).filePath(QString::fromStdString(name)).toStdString(); }

  // Writes the entries as a ZIP through testing::WriteZip. The path is returned even if writing
  // failed; only an expectation records the failure.
  std::string Write(const std::vector<TZipEntry>& entries, const std::string& name = "book.epub") {
    const std::string path = Path(name);
    EXPECT_TRUE(testing::WriteZip(path, entries));
    return path;
  }

  // Compares chapters by text alone, with runs of white space collapsed.
  static QString Text(const std::string& body) { return richtext::ChapterPlainText(body).simplified(); }

  // The hrefs of the links of a chapter body.
  static QStringList Links(const std::string& body) {
    QTextDocument doc;
    richtext::LoadDocument(doc, body, QTextCharFormat());
    QStringList links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QString href = it.fragment().charFormat().anchorHref();
        // Each href is listed once, in the order it first appears, so repeated links do not change
        // the list compared.
        if (!href.isEmpty() && !links.contains(href)) links << href;
      }
    }
    return links;
  }

  QTemporaryDir folder_;
};

TEST_F(EpubImportTest, Epub3ChaptersTitlesTextsPicturesAndLinks) {
  TEpubBook book;
  // The entity is expected to come back decoded, as "The & Book".
  book.title = "The &amp; Book";
  book.creators = {"First Author", "Second Author"};
  book.language = "de";
  // The description is escaped HTML, and the import is expected to reduce it to the plain text "A
  // short book.".
  book.description = "&lt;p&gt;A &lt;b&gt;short&lt;/b&gt; book.&lt;/p&gt;";
  book.documents = {
      {"text/one.xhtml",
       Xhtml("Book", "<h1>Heading One</h1><p class=\"loud\">Loud words.</p><p><img src=\"../img/red.png\"/></p>"
                     "<p><a href=\"two.xhtml#spot\">to two</a> <a href=\"http://example.com/\">web</a></p>")},
      {"text/notes.xhtml", Xhtml("Notes title", "<p>Notes at the back.</p>"), false},
      {"text/two.xhtml", Xhtml("Book", "<h2>Second heading</h2><p id=\"spot\">Two.</p><p><a href=\"one.xhtml\">back</a>"
                                       "<img src=\"../../../../etc/hostname\"/><img src=\"http://example.com/x.png\"/>"
                                       "<img src=\"../../top.png\"/></p>")},
      {"text/three.xhtml", Xhtml("", "<p>No heading here.</p>")},
      {"text/four.xhtml", Xhtml("Own title", "<p>Only a title.</p>")},
  };
  // A stylesheet link is added to the head of document one. Its rule makes ".loud" bold and red,
  // and the test expects that look in the imported RTF.
  book.documents[0].xhtml.insert(book.documents[0].xhtml.find("</head>"),
                                 "<link rel=\"stylesheet\" type=\"text/css\" href=\"../style/book.css\"/>");
  // Navigation titles name chapters: one.xhtml becomes "Opening" and two.xhtml#spot becomes
  // "Second".
  book.navigation = {{"text/one.xhtml", "Opening"}, {"text/two.xhtml#spot", "Second"}};
  book.extraManifest =
      "<item id=\"css\" href=\"style/book.css\" media-type=\"text/css\"/>"
      "<item id=\"red\" href=\"img/red.png\" media-type=\"image/png\"/>"
      "<item id=\"cover\" href=\"img/cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>";
  // top.png sits at the container root, outside OEBPS, and is expected to load without a warning.
  book.extraEntries = {{"OEBPS/style/book.css", ".loud { font-weight: bold; color: #ff0000; }"},
                       {"OEBPS/img/red.png", testing::PngBytes(8, 4, qRgb(255, 0, 0))},
                       {"OEBPS/img/cover.png", testing::PngBytes(30, 40, qRgb(0, 0, 255))},
                       {"top.png", testing::PngBytes(2, 2, qRgb(0, 255, 0))}};
  const std::string path = Write(book.Entries());

  TBookStore store;
  const TResult result = LoadSourceBook(path, {}, store);
  ASSERT_TRUE(result.Ok()) << result.Line();
  const TTomelItems& b = store.Book;
  // The cover first (no document shows it), then the linear documents, then the others.
  ASSERT_EQ(b.Count, 6);
  // three.xhtml has neither an entry in the navigation nor a title, so it is named after its
  // position: index 3 gives "Chapter 4". four.xhtml keeps its own <title>.
  const std::vector<std::string> titles = {"Cover", "Opening", "Second", "Chapter 4", "Own title", "Notes title"};
  for (int i = 0; i < b.Count; ++i) EXPECT_EQ(b.Titles[i], titles[static_cast<std::size_t>(i)]) << i;
  // Imported source books get kSourceBookWidth as their window width.
  EXPECT_EQ(store.WindowWidth, kSourceBookWidth);
  EXPECT_EQ(b.Info.Meta.Title, "The & Book");
  EXPECT_EQ(b.Info.Meta.Author, "First Author & Second Author");
  EXPECT_EQ(b.Info.Meta.Language, "de");
  EXPECT_EQ(b.Info.Meta.Description, "A short book.");

  // U+FFFC is the object replacement character standing where the image is.
  EXPECT_EQ(Text(b.Body(1)), QStringLiteral("Heading One Loud words. \uFFFC to two web"));
  EXPECT_EQ(Text(b.Body(5)), QStringLiteral("Notes at the back."));
  // The style sheet's bold and colour reach the text; the picture is the container's.
  EXPECT_NE(b.Body(1).find("\\b"), std::string::npos);
  EXPECT_NE(b.Body(1).find("\\red255\\green0\\blue0"), std::string::npos);
  EXPECT_NE(b.Body(1).find("\\pngblip"), std::string::npos);
  EXPECT_NE(b.Body(0).find("\\pngblip"), std::string::npos);
  // Links between documents lead to chapters; others stay as they are.
  EXPECT_EQ(Links(b.Body(1)), (QStringList{"chapter:3#Second", "http://example.com/"}));
  EXPECT_EQ(Links(b.Body(2)), (QStringList{"chapter:2#Opening"}));
  // A picture anywhere in the container comes in, one from outside it (or
  // not there at all) is a placeholder, each with a warning.
  const std::string warnings = [&] {
    std::string all;
    for (const std::string& w : result.Warnings()) all += w + "\n";
    return all;
  }();
  // The climbing path is reduced to etc/hostname, which is not in the container, so a placeholder
  // and a warning take its place.
  EXPECT_NE(warnings.find("the picture etc/hostname is not in the book"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("top.png"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("http://example.com/x.png is not inside the book"), std::string::npos) << warnings;
}

// An SVG picture is drawn where Qt's SVG support is installed (else a
// placeholder names the package), and never when it would draw from files
// outside the book.
TEST_F(EpubImportTest, SvgPicturesAreDrawnOnlyFromInsideTheBook) {
  // True only where a Qt image plugin for SVG is present; without one, every case expects the
  // placeholder warning naming the package.
  const bool qtSvg = QImageReader::supportedImageFormats().contains("svg");
  const std::string outside = Path("outside.png");
  // A real file outside the book, so an SVG that points at it by absolute path would have
  // something to draw if the import allowed it.
  ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(outside)));
  const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  const struct {
    const char* name;
    std::string svg;
    const char* warning;  // where Qt's SVG support is installed; null: drawn
  } cases[] = {
      {"plain", open + " width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\" fill=\"red\"/></svg>", nullptr},
      {"own gradient",
       open + " width=\"9\" height=\"9\"><defs><linearGradient id=\"g\"/></defs><rect width=\"9\" height=\"9\" "
              "style=\"fill: url(#g)\"/></svg>",
       nullptr},
      {"huge", open + " width=\"400000\" height=\"200000\"><rect width=\"9\" height=\"9\"/></svg>", nullptr},
      {"file outside",
       open + " width=\"9\" height=\"9\"><image width=\"4\" height=\"4\" xlink:href=\"" + outside + "\"/></svg>",
       "draws from files outside the book"},
      {"relative file", open + "><image width=\"4\" height=\"4\" href=\"../../x.png\"/></svg>",
       "draws from files outside the book"},
      {"too many elements", [&] {
         // The root plus 10000 rect elements makes 10001 elements, one over the limit named in the
         // expected warning.
         std::string svg = open + " width=\"9\" height=\"9\">";
         for (int i = 0; i < 10000; ++i) svg += "<rect width=\"9\" height=\"9\"/>";
         return svg + "</svg>";
       }(), "more than 10000 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEpubBook book;
    book.documents = {{"one.xhtml", Xhtml("One", "<p>Before <img src=\"pic.svg\"/> after</p>")}};
    book.extraManifest = "<item id=\"pic\" href=\"pic.svg\" media-type=\"image/svg+xml\"/>";
    book.extraEntries = {{"OEBPS/pic.svg", c.svg}};
    TBookStore store;
    const TResult result = LoadSourceBook(Write(book.Entries()), {}, store);
    ASSERT_TRUE(result.Ok()) << result.Line();
    std::string warnings;
    for (const std::string& w : result.Warnings()) warnings += w + "\n";
    // A placeholder is a picture too: one stands in exactly where a warning says so.
    EXPECT_NE(store.Book.Body(0).find("\\pngblip"), std::string::npos);
    // Without Qt's SVG support, every case warns with the package name instead of its own message.
    const char* warning = !qtSvg ? "libqt6svg6" : c.warning;
    if (warning) {
      EXPECT_NE(warnings.find(warning), std::string::npos) << warnings;
    } else {
      // A drawn picture must come with no warnings at all.
      EXPECT_EQ(warnings, "");
    }
  }
}

// Text that names no face of its own starts from the face of the book it
// goes into, "Times New Roman" 12 points in a book that chose none.
TEST_F(EpubImportTest, TextWithoutAFaceComesInTheBooksFace) {
  TEpubBook book;
  book.documents = {{"text/one.xhtml", Xhtml("One", "<p>Plain words.</p>")}};
  const std::string path = Write(book.Entries());
  const struct {
    TBookFace face;
    const char* family;
    const char* size;
  } cases[] = {
      {{}, "Times New Roman;", "\\fs24"},
      {{"DejaVu Serif", 14}, "DejaVu Serif;", "\\fs28"},
      {{"", 9}, "Times New Roman;", "\\fs18"},
  };
  for (const auto& c : cases) {
    TImportOptions options;
    options.face = c.face;
    TBookStore store;
    const TResult result = LoadSourceBook(path, options, store);
    ASSERT_TRUE(result.Ok()) << result.Line();
    const std::string& body = store.Book.Body(0);
    // The family is searched with its trailing semicolon, as it appears in an RTF font table
    // entry.
    EXPECT_NE(body.find(c.family), std::string::npos) << c.family << "\n" << body;
    EXPECT_NE(body.find(c.size), std::string::npos) << c.size << "\n" << body;
  }
}

TEST_F(EpubImportTest, Epub2WithAnNcxOnlyAndACoverItShowsItself) {
  TEpubBook book;
  // Version 2 books are given navigation through an NCX only.
  book.version = 2;
  book.title = "\xD7\xA1\xD7\xA4\xD7\xA8";  // right to left
  book.language = "he";
  book.documents = {{"cover.xhtml", Xhtml("Cover", "<div><img src=\"cover.jpg\" alt=\"\"/></div>")},
                    {"c1.xhtml", Xhtml("x", "<p>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</p>")},
                    {"c2.xhtml", Xhtml("x", "<h1>Unused heading</h1><p>Second.</p>")}};
  book.navigation = {{"c1.xhtml", "\xD7\x90\xD7\x97\xD7\x93"}, {"c2.xhtml", "Two from NCX"}};
  // EPUB 2 declares its cover with a meta element that names the manifest id "cov".
  book.extraMetadata = "<meta name=\"cover\" content=\"cov\"/>";
  book.extraManifest = "<item id=\"cov\" href=\"cover.jpg\" media-type=\"image/jpeg\"/>";
  book.extraEntries = {{"OEBPS/cover.jpg", testing::PngBytes(10, 10, qRgb(1, 2, 3))}};
  TBookStore store;
  const TResult result = LoadSourceBook(Write(book.Entries()), {}, store);
  ASSERT_TRUE(result.Ok()) << result.Line();
  // cover.xhtml shows the cover picture itself, so no extra "Cover" chapter is added, unlike the
  // EPUB 3 test with its unshown cover.
  ASSERT_EQ(store.Book.Count, 3);
  EXPECT_EQ(store.Book.Titles[0], "Cover");  // its own <title>: the NCX does not name it
  EXPECT_EQ(store.Book.Titles[1], "\xD7\x90\xD7\x97\xD7\x93");
  // The NCX title is used, not the document's <h1>.
  EXPECT_EQ(store.Book.Titles[2], "Two from NCX");
  EXPECT_EQ(Text(store.Book.Body(1)), QStringLiteral("\u05E9\u05DC\u05D5\u05DD"));
  EXPECT_EQ(store.Book.Info.Meta.Title, book.title);
  EXPECT_EQ(store.Book.Info.Meta.Language, "he");
}

// Every hostile container ends in a clear failure or in a book, never in a
// crash, a hang or a file written anywhere.
TEST_F(EpubImportTest, HostileContainers) {
  const auto plain = [](std::vector<testing::TEpubDocument> documents) {
    TEpubBook book;
    book.documents = std::move(documents);
    return book;
  };
  const auto entriesOf = [](const TEpubBook& book) { return book.Entries(); };
  // Replaces the bytes of every entry with that name; the other entries stay unchanged.
  const auto replaced = [](std::vector<TZipEntry> entries, const std::string& name, std::string bytes) {
    for (TZipEntry& entry : entries) {
      if (entry.name == name) entry.bytes = std::move(bytes);
    }
    return entries;
  };
  const std::vector<testing::TEpubDocument> one = {{"a.xhtml", Xhtml("A", "<p>Fine.</p>")}};

  std::vector<testing::TEpubDocument> many;
  for (int i = 0; i < 10000; ++i) many.push_back({"d" + std::to_string(i) + ".xhtml", Xhtml("", "<p>x</p>")});
  TEpubBook manyBook = plain({});
  manyBook.documents = many;
  std::vector<TZipEntry> manyEntries = manyBook.Entries();
  // The first three entries end with the package document, which is index 2, as the noPackage case
  // below shows by erasing it.
  manyEntries.resize(3);  // the package document alone is enough to refuse it

  TEpubBook escaping = plain({{"../escape.xhtml", Xhtml("", "<p>x</p>")}, {"/etc/abs.xhtml", Xhtml("", "<p>y</p>")}});
  std::vector<TZipEntry> escapingEntries = escaping.Entries();
  // Entries are also stored under the escaping names themselves. They are still refused, and the
  // case ends with no document in the reading order.
  escapingEntries.push_back({"../escape.xhtml", Xhtml("", "<p>x</p>")});
  escapingEntries.push_back({"/etc/abs.xhtml", Xhtml("", "<p>y</p>")});

  TEpubBook huge = plain({{"big.xhtml", ""}});
  std::vector<TZipEntry> hugeEntries = huge.Entries();
  // pop_back drops the empty big.xhtml entry; the 100 MB case adds its own under that name.
  hugeEntries.pop_back();

  // One picture that inflates to 16 MiB of zeros, shown 70 times over: past
  // the budget of the whole container.
  TEpubBook bomb = plain({});
  // 70 documents show the picture, and 70 x 16 MiB = 1120 MiB, past the 1024 MiB limit.
  for (int i = 0; i < 70; ++i) bomb.documents.push_back({"p" + std::to_string(i) + ".xhtml", Xhtml("", "<img src=\"zero.png\"/>")});

  TEpubBook circular = plain(one);
  // container.xml names itself as the package, so the parsed "package" has no manifest.
  std::vector<TZipEntry> circularEntries = replaced(
      circular.Entries(), "META-INF/container.xml",
      "<container><rootfiles><rootfile full-path=\"META-INF/container.xml\"/></rootfiles></container>");

  TEpubBook selfSpine = plain({});
  selfSpine.extraManifest = "<item id=\"self\" href=\"content.opf\" media-type=\"application/xhtml+xml\"/>";
  std::vector<TZipEntry> selfEntries = replaced(selfSpine.Entries(), "OEBPS/content.opf",
                                                [&] {
                                                  std::string opf = selfSpine.Package();
                                                  // The spine's first item is the package document
                                                  // itself; the case still expects a book with one
                                                  // chapter.
                                                  opf.replace(opf.find("<spine>"), 7, "<spine><itemref idref=\"self\"/>");
                                                  return opf;
                                                }());

  TEpubBook nowhere = plain(one);
  std::vector<TZipEntry> nowhereEntries = replaced(nowhere.Entries(), "OEBPS/content.opf", [&] {
    std::string opf = nowhere.Package();
    // The ten characters idref="d0" are swapped for an id the manifest lacks, which leaves the
    // spine empty of documents.
    opf.replace(opf.find("idref=\"d0\""), 10, "idref=\"missing\"");
    return opf;
  }());
  TEpubBook partlyNowhere = plain(one);
  std::vector<TZipEntry> partlyEntries = partlyNowhere.Entries();
  partlyEntries = replaced(partlyEntries, "OEBPS/content.opf", [&] {
    std::string opf = partlyNowhere.Package();
    // A dangling itemref is added after a valid one; the valid one still makes one chapter.
    opf.replace(opf.find("</spine>"), 8, "<itemref idref=\"gone\"/></spine>");
    return opf;
  }());

  struct Case {
    const char* what;
    std::vector<TZipEntry> entries;
    const char* failure;  // part of the failure; null: a book
    int chapters = 0;
  };
  std::vector<Case> cases;
  // An empty entry list makes the loop write a text file that is not a ZIP.
  cases.push_back({"not a ZIP file", {}, "is not a ZIP file"});
  cases.push_back({"no container.xml", {{"mimetype", "application/epub+zip"}}, "has no META-INF/container.xml"});
  cases.push_back({"malformed container.xml", replaced(entriesOf(plain(one)), "META-INF/container.xml", "<container><rootfiles>"),
                   "META-INF/container.xml is not well-formed XML"});
  std::vector<TZipEntry> noPackage = entriesOf(plain(one));
  noPackage.erase(noPackage.begin() + 2);
  cases.push_back({"a package document that is missing", noPackage, "OEBPS/content.opf is not in the book"});
  cases.push_back({"malformed package document",
                   replaced(entriesOf(plain(one)), "OEBPS/content.opf", "<package><metadata><dc:title>x</metadata>"),
                   "OEBPS/content.opf is not well-formed XML"});
  cases.push_back({"no manifest", replaced(entriesOf(plain(one)), "OEBPS/content.opf", "<package><spine><itemref idref=\"a\"/></spine></package>"),
                   "has no manifest"});
  cases.push_back({"the container names itself as the package", circularEntries, "has no manifest"});
  cases.push_back({"the spine names the package document", selfEntries, nullptr, 1});
  cases.push_back({"the spine points nowhere", nowhereEntries, "has no document in its reading order"});
  cases.push_back({"one spine item points nowhere", partlyEntries, nullptr, 1});
  // The package alone lists 10000 documents, over the 4000 limit, so the import refuses the book
  // without reading the documents.
  cases.push_back({"10 000 spine items", manyEntries, "documents in its reading order; a book holds at most 4000"});
  cases.push_back({"../ and absolute names", escapingEntries, "has no document in its reading order"});
  cases.push_back({"a document of 100 MB", [&] {
                     std::vector<TZipEntry> e = hugeEntries;
                     // 100 << 20 bytes is 100 MiB, over the 32 MiB per-document limit.
                     e.push_back({"OEBPS/big.xhtml", std::string(100 << 20, ' ')});
                     return e;
                   }(), "OEBPS/big.xhtml is larger than 32 MiB"});
  cases.push_back({"a zip bomb", [&] {
                     std::vector<TZipEntry> e = bomb.Entries();
                     e.push_back({"OEBPS/zero.png", std::string(16 << 20, '\0')});
                     return e;
                   }(), "inflates to more than 1024 MiB"});
  // Badly nested tags, a stray close and an unknown entity still give one chapter instead of a
  // failure.
  cases.push_back({"malformed XHTML", entriesOf(plain({{"a.xhtml", "<html><body><p>Unclosed <b>bold <i>and</p></span>&bogus;"}})), nullptr, 1});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.entries.empty() ? [&] {
      std::ofstream(Path("empty.epub")) << "not a zip";
      return Path("empty.epub");
    }() : Write(c.entries);
    TBookStore store;
    const TResult result = LoadSourceBook(path, {}, store);
    if (c.failure) {
      EXPECT_FALSE(result.Ok());
      EXPECT_NE(result.Detail().find(c.failure), std::string::npos) << result.Line();
    } else {
      EXPECT_TRUE(result.Ok()) << result.Line();
      EXPECT_EQ(store.Book.Count, c.chapters);
    }
    // Nothing was written beside the book.
    EXPECT_LE(QDir(folder_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
  }
}

// What a container claims of an entry's size is not believed.
TEST_F(EpubImportTest, ClaimedSizesAreNotBelieved) {
  TEpubBook book;
  book.documents = {{"a.xhtml", Xhtml("A", "<p>Claimed.</p>")}};
  const std::string path = Write(book.Entries());
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Every size field of every header says 4 GiB - 1 (local headers at 22,
  // central directory entries at 24).
  const auto patch = [&](const std::string& signature, std::size_t at) {
    // Each search resumes four bytes past the last match, so each header with the signature is
    // patched once.
    for (std::size_t p = bytes.find(signature); p != std::string::npos; p = bytes.find(signature, p + 4)) {
      for (std::size_t k = 0; k < 4; ++k) bytes[p + at + k] = '\xFF';
    }
  };
  // ZIP local file header signature; the 4 bytes at offset 22 are set to 0xFF.
  patch(std::string("PK\x03\x04", 4), 22);
  // ZIP central directory header signature; the 4 bytes at offset 24 are set to 0xFF.
  patch(std::string("PK\x01\x02", 4), 24);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  TBookStore store;
  const TResult result = LoadSourceBook(path, {}, store);
  // Either a failure that gives a reason or a book of at most one chapter passes.
  if (!result.Ok()) {
    EXPECT_FALSE(result.Detail().empty());
  } else {
    EXPECT_LE(store.Book.Count, 1);
  }
}

}  // namespace
}  // namespace tomel::authoring
