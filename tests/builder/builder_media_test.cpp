// Pictures and links in the builder: photos fitted to the text and kept as
// JPEG, resized afterwards; pictures outside an imported file's folder;
// links edited, removed, and leading to other chapters.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUndoStack>

#include "builder_fixture.h"
#include "richtext/chapter_links.h"
#include "richtext/picture_bytes.h"
#include "viewer/view_form.h"

namespace tomel::builder::testing {
namespace {

// The first picture of the chapter shown: its format, and a caret just before it.
QTextImageFormat FirstPicture(richtext::TRichEdit& text) {
  for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (!it.fragment().charFormat().isImageFormat()) continue;
      QTextCursor caret(text.document());
      caret.setPosition(it.fragment().position());
      text.setTextCursor(caret);
      return it.fragment().charFormat().toImageFormat();
    }
  }
  return {};
}

std::string Photo(const TempFolder& folder, const std::string& name, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  }
  const std::string path = folder.Path(name);
  EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG", 80));
  return path;
}

class MediaTest : public BuilderTest {
 protected:
  // A book 500 pixels wide of one rich chapter, with the caret in it.
  std::string RichBook() {
    BookSpec book;
    book.width = 500;
    book.chapters = {{"Photos", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28 Before.\\par}"}, {"Second", "{\\rtf1\\ansi Two.\\par}"},
                     {"Third", "{\\rtf1\\ansi Three.\\par}"}};
    const std::string path = OpenBook(book);
    Text().moveCursor(QTextCursor::End);
    return path;
  }
};

TEST_F(MediaTest, APhotoIsFittedToTheTextAndStaysAJpegThroughSaveAndReopen) {
  const std::string path = RichBook();
  const int textWidth = window_->TextWidth();
  ASSERT_GT(textWidth, 300);
  ASSERT_LT(textWidth, 500);
  const std::string photo = Photo(folder_, "photo.jpg", 1200, 800);
  ASSERT_TRUE(window_->InsertPictureFile(QString::fromStdString(photo)));
  QTextImageFormat format = FirstPicture(Text());
  EXPECT_DOUBLE_EQ(format.width(), textWidth);
  EXPECT_NEAR(format.height(), textWidth * 800.0 / 1200.0, 1.0);
  EXPECT_EQ(format.property(richtext::kPictureBytesProperty).toByteArray().toStdString(), ReadFile(photo));
  // What is typed after a picture is in the text's format; a picture after
  // the photo is a picture of its own kind.
  Text().moveCursor(QTextCursor::End);
  Text().insertPlainText(QStringLiteral("x"));
  EXPECT_EQ(Text().textCursor().charFormat().fontPointSize(), 14);
  QImage drawing(20, 10, QImage::Format_RGB32);
  drawing.fill(Qt::black);
  ASSERT_TRUE(drawing.save(QString::fromStdString(folder_.Path("drawing.png"))));
  Text().moveCursor(QTextCursor::End);
  Text().textCursor().deletePreviousChar();
  ASSERT_TRUE(window_->InsertPictureFile(QString::fromStdString(folder_.Path("drawing.png"))));

  ASSERT_TRUE(window_->Save());
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  const std::string& body = saved.Book.Body(0);
  EXPECT_NE(body.find("\\jpegblip\\picw1200\\pich800"), std::string::npos);
  EXPECT_NE(body.find("\\pngblip\\picw20\\pich10"), std::string::npos);
  EXPECT_EQ(body.find("\\jpegblip\\picw20"), std::string::npos);
  // The photo's own bytes, not a larger encoding of its pixels.
  EXPECT_LT(body.size(), ReadFile(photo).size() * 2 + 4000);

  // Reopened and edited, the photo keeps its place and stays a JPEG.
  ASSERT_TRUE(window_->Open(path));
  format = FirstPicture(Text());
  EXPECT_NEAR(format.width(), textWidth, 1.0);
  EXPECT_NEAR(format.height(), textWidth * 800.0 / 1200.0, 1.0);
  TypeAtEnd(QStringLiteral(" After."));
  ASSERT_TRUE(window_->Save());
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_NE(saved.Book.Body(0).find("\\jpegblip\\picw1200\\pich800"), std::string::npos);
}

TEST_F(MediaTest, PicturesKeepTheirKindAndAtMostTheirOwnSize) {
  RichBook();
  const int textWidth = window_->TextWidth();
  struct Case {
    const char* file;
    const char* kind;
    int width, height;
    double shownWidth;
    bool bytesKept;
  } cases[] = {
      // Narrower than the text: its own size.
      {"small.png", "PNG", 120, 90, 120, false},
      {"small.jpg", "JPEG", 120, 90, 120, true},
      // Wider than a book ever needs: fewer pixels, still a JPEG.
      {"huge.jpg", "JPEG", 2600, 1300, double(textWidth), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Text().clear();
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const std::string file = folder_.Path(c.file);
    ASSERT_TRUE(image.save(QString::fromStdString(file), c.kind));
    ASSERT_TRUE(window_->InsertPictureFile(QString::fromStdString(file)));
    const QTextImageFormat format = FirstPicture(Text());
    EXPECT_NEAR(format.width(), c.shownWidth, 0.5);
    EXPECT_NEAR(format.height(), c.shownWidth * c.height / c.width, 1.0);
    const QByteArray bytes = format.property(richtext::kPictureBytesProperty).toByteArray();
    EXPECT_EQ(richtext::IsJpeg(bytes), std::string(c.kind) == "JPEG");
    EXPECT_EQ(bytes.toStdString() == ReadFile(file), c.bytesKept);
    if (!c.bytesKept && richtext::IsJpeg(bytes)) {
      EXPECT_EQ(QImage::fromData(bytes).size(), QSize(2000, 1000));
    }
  }
}

TEST_F(MediaTest, PicturePropertiesResizeWithTheProportionsKeptAsOneStep) {
  const std::string path = RichBook();
  QImage image(400, 100, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const std::string file = folder_.Path("wide.png");
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  ASSERT_TRUE(window_->InsertPictureFile(QString::fromStdString(file)));
  FirstPicture(Text());
  window_->Document().History().clear();

  // Half the text's width, asked for in percent.
  modal_.dialogScripts.push_back([](QDialog& dialog) {
    dialog.findChild<QComboBox*>(QStringLiteral("Unit"))->setCurrentIndex(1);
    dialog.findChild<QSpinBox*>(QStringLiteral("Width"))->setValue(50);
    dialog.accept();
    return dialog.result();
  });
  ASSERT_TRUE(window_->EditPicture());
  const int half = (window_->TextWidth() + 1) / 2;
  QTextImageFormat format = FirstPicture(Text());
  EXPECT_NEAR(format.width(), half, 1.0);
  EXPECT_NEAR(format.height(), format.width() / 4, 1.0);
  // In pixels, and again its own size.
  modal_.dialogScripts.push_back([](QDialog& dialog) {
    dialog.findChild<QSpinBox*>(QStringLiteral("Width"))->setValue(200);
    dialog.accept();
    return dialog.result();
  });
  ASSERT_TRUE(window_->EditPicture());
  format = FirstPicture(Text());
  EXPECT_EQ(format.width(), 200);
  EXPECT_EQ(format.height(), 50);
  EXPECT_TRUE(window_->Actions().pictureProperties->isEnabled());

  QUndoStack& history = window_->Document().History();
  EXPECT_EQ(history.count(), 2);
  history.undo();
  EXPECT_NEAR(FirstPicture(Text()).width(), half, 1.0);
  history.redo();
  ASSERT_TRUE(window_->Save());
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_NE(saved.Book.Body(0).find("\\picwgoal3000\\pichgoal750"), std::string::npos);

  // No picture at the caret: nothing to resize.
  Text().moveCursor(QTextCursor::Start);
  EXPECT_FALSE(window_->Actions().pictureProperties->isEnabled());
  EXPECT_FALSE(window_->ResizePicture(100));
}

TEST_F(MediaTest, PicturesOutsideAnImportedFilesFolderAreListedAndTakenInOnRequest) {
  const std::string root = folder_.Path("site");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/text")));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/images")));
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(root + "/images/map.png")));
  const std::string markdown = root + "/text/one.md";
  std::ofstream(markdown) << "# One\n\n![map](../images/map.png)\n";
  const std::string html = root + "/text/two.html";
  std::ofstream(html) << "<h1>Two</h1><p><img src=\"../images/map.png\"> and <img src=\"../images/gone.png\"></p>";

  for (const char* answer : {"LeaveOut", "TakeIn"}) {
    SCOPED_TRACE(answer);
    MakeWindow();
    QString told;
    modal_.dialogScripts.push_back([&told, answer](QDialog& dialog) {
      told = static_cast<QMessageBox&>(dialog).informativeText();
      return Press(answer)(dialog);
    });
    ASSERT_EQ(window_->ImportFiles({QString::fromStdString(markdown), QString::fromStdString(html)}), 2);
    // One question naming the picture once; a missing picture is no offer.
    EXPECT_TRUE(modal_.dialogScripts.empty());
    EXPECT_EQ(told.count(QStringLiteral("map.png")), 1) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("gone.png")));
    const bool taken = std::string(answer) == "TakeIn";
    for (const int chapter : {1, 2}) {
      const std::string& body = Viewer().Book.Body(chapter);
      // Taken in: the picture itself; left out: a grey box in its place.
      EXPECT_NE(body.find("\\pngblip"), std::string::npos);
      EXPECT_EQ(body.find("\\picw30\\pich20") != std::string::npos, taken)
          << chapter;
    }
  }
}

TEST_F(MediaTest, PhotosOfImportedFilesStayJpeg) {
  const std::string photo = Photo(folder_, "harbour.jpg", 300, 200);
  const std::string markdown = folder_.Write("harbour.md", "# Harbour\n\n![boats](harbour.jpg)\n");
  const std::string html = folder_.Write("quay.html", "<h1>Quay</h1><p><img src=\"harbour.jpg\" width=\"150\"></p>");
  ASSERT_EQ(window_->ImportFiles({QString::fromStdString(markdown), QString::fromStdString(html)}), 2);
  for (const int chapter : {1, 2}) {
    const std::string& body = Viewer().Book.Body(chapter);
    EXPECT_NE(body.find("\\jpegblip\\picw300\\pich200"), std::string::npos) << chapter;
    EXPECT_EQ(body.find("\\pngblip"), std::string::npos) << chapter;
  }
  EXPECT_NE(Viewer().Book.Body(2).find("\\picwgoal2250\\pichgoal1500"), std::string::npos);
}

TEST(ChapterLinks, LeadToTheChapterOfTheirTitleElseOfTheirNumber) {
  TTomelItems book;
  book.Count = 3;
  book.Titles[0] = "Rain";
  book.Titles[1] = "Sun & \"Wind\" #2";
  book.Titles[2] = "Rain";
  EXPECT_EQ(ChapterLinkTarget(1, book.Titles[1]), QStringLiteral("chapter:2#Sun%20%26%20%22Wind%22%20%232"));
  const struct {
    const char* href;
    int chapter;
  } cases[] = {
      {"chapter:2#Sun%20%26%20%22Wind%22%20%232", 1},
      {"chapter:1#Sun%20%26%20%22Wind%22%20%232", 1},  // moved: the title holds
      {"chapter:3#Rain", 0},                         // the first of that title
      {"chapter:3#Renamed", 2},                      // renamed in place: the number holds
      {"CHAPTER:3", 2},
      {"chapter:4#Gone", -1},
      {"chapter:0", -1},
      {"chapter:x#", -1},
      {"#Rain", -1},
      {"https://example.com/#Rain", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkedChapter(book, QString::fromLatin1(c.href)), c.chapter) << c.href;
}

// What is typed at a link's end follows the link, as in word processors:
// after inserting it, after editing it, after coming back to its end.
TEST_F(MediaTest, TextTypedAtALinksEndIsNotPartOfIt) {
  RichBook();
  const auto typedIsLink = [this](const char* typed) {
    QTest::keyClicks(&Text(), QString::fromLatin1(typed));
    QTextCursor last(Text().document());
    last.setPosition(Text().textCursor().position());  // the format of the character before
    return last.charFormat().isAnchor();
  };
  window_->InsertLinkTo(QStringLiteral("example.com"), QStringLiteral("the web"));
  EXPECT_FALSE(typedIsLink("a")) << "just inserted";
  Text().moveCursor(QTextCursor::Left);
  Text().moveCursor(QTextCursor::Left);
  EXPECT_TRUE(typedIsLink("b")) << "inside the link";
  Text().moveCursor(QTextCursor::Right);
  EXPECT_FALSE(typedIsLink("c")) << "back at the link's end";
  Text().moveCursor(QTextCursor::Left);
  Text().moveCursor(QTextCursor::Left);
  ASSERT_TRUE(window_->SetLinkUnderCursor(QStringLiteral("example.org"), QStringLiteral("the site")));
  EXPECT_FALSE(typedIsLink("d")) << "edited";
  EXPECT_TRUE(Text().toPlainText().endsWith(QStringLiteral("Before.the sitedca"))) << Text().toPlainText().toStdString();
}

TEST_F(MediaTest, LinksAreEditedRemovedAndLeadToChaptersInTheReader) {
  const std::string path = RichBook();
  // A link to the third chapter, through the dialog.
  modal_.dialogScripts.push_back([](QDialog& dialog) {
    dialog.findChild<QComboBox*>(QStringLiteral("Target"))->setCurrentIndex(3);
    dialog.findChild<QLineEdit*>(QStringLiteral("Text"))->setText(QStringLiteral("see three"));
    dialog.accept();
    return dialog.result();
  });
  ASSERT_TRUE(window_->InsertLink());
  TypeAtEnd(QStringLiteral(" and "));
  window_->InsertLinkTo(QStringLiteral("example.com"), QStringLiteral("the web"));
  EXPECT_TRUE(Text().toPlainText().endsWith(QStringLiteral("Before.see three and the web")));

  // The caret in the web link: the dialog edits it, and Remove Link unlinks it.
  QTextCursor caret(Text().document());
  caret.setPosition(static_cast<int>(Text().toPlainText().size()) - 3);
  Text().setTextCursor(caret);
  EXPECT_TRUE(window_->LinkUnderCursor());
  EXPECT_TRUE(window_->Actions().removeLink->isEnabled());
  EXPECT_TRUE(window_->Actions().insertLink->text().startsWith(QStringLiteral("Edit")));
  QString shownAddress;
  modal_.dialogScripts.push_back([&shownAddress](QDialog& dialog) {
    shownAddress = dialog.findChild<QLineEdit*>(QStringLiteral("Address"))->text();
    dialog.findChild<QLineEdit*>(QStringLiteral("Address"))->setText(QStringLiteral("https://example.org/"));
    dialog.accept();
    return dialog.result();
  });
  ASSERT_TRUE(window_->InsertLink());
  EXPECT_EQ(shownAddress, QStringLiteral("https://example.com"));
  EXPECT_TRUE(Text().toPlainText().endsWith(QStringLiteral("and the web")));
  const std::string edited = Text().SaveToBytes();
  EXPECT_NE(edited.find("HYPERLINK \"https://example.org/\""), std::string::npos);
  EXPECT_EQ(edited.find("example.com"), std::string::npos);
  ASSERT_TRUE(window_->RemoveLink());
  EXPECT_FALSE(window_->LinkUnderCursor());
  EXPECT_EQ(Text().SaveToBytes().find("example.org"), std::string::npos);
  EXPECT_TRUE(Text().toPlainText().endsWith(QStringLiteral("and the web")));
  window_->Document().History().undo();
  EXPECT_NE(Text().SaveToBytes().find("example.org"), std::string::npos);
  ASSERT_TRUE(window_->RemoveLink());

  // A click in the builder puts the caret in a link rather than follow it.
  emit Viewer().ViewForm()->AnchorActivated(window_->ChapterLink(2));
  EXPECT_EQ(Viewer().CurrentChapter(), 0);

  // The chapter moves; the saved book's reader still follows the link to it.
  ASSERT_TRUE(window_->Document().MoveChapter(2, 1));
  ASSERT_TRUE(window_->Save());
  TTomel reader;
  ASSERT_TRUE(reader.LoadFromFile(path));
  reader.ShowChapter(0);
  const std::string body = reader.Book.Body(0);
  const std::size_t at = body.find("HYPERLINK \"chapter:");
  ASSERT_NE(at, std::string::npos) << body;
  const std::size_t from = at + 11;
  const QString href = QString::fromLatin1(body.substr(from, body.find('"', from) - from));
  // As a click on the link does.
  emit reader.ViewForm()->AnchorActivated(href);
  EXPECT_EQ(reader.CurrentChapter(), 1);
  EXPECT_EQ(reader.Book.Titles[1], "Third");
}

}  // namespace
}  // namespace tomel::builder::testing
