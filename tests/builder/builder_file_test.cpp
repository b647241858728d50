// The builder's files: new books, opening and saving byte for byte, manifests
// and folders, the settings dialog, and the questions about unsaved changes.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <filesystem>

#include "authoring/manifest.h"
#include "authoring/runtime_writer.h"
#include "builder/settings_dialog.h"
#include "richtext/chapter_tools.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "builder_fixture.h"
#include "storage/file_read.h"
#include "viewer/colors.h"
#include "viewer/view_form.h"

namespace tomel::builder::testing {
namespace {

namespace fs = std::filesystem;

std::string KnownStream(const char* name) { return ReadFile(std::string(TOMEL_TEST_DATA) + "/known/" + name); }

// The sample book as tomel-build makes it, behind a reader image of its own.
std::string SampleBookBytes() {
  TBookStore store;
  EXPECT_TRUE(authoring::LoadManifest(TOMEL_SAMPLE_BOOK, store).Ok());
  store.TemplateData = "A READER OF ITS OWN";
  store.TemplateData.resize(static_cast<std::size_t>(BookOffset), '\0');
  std::string bytes;
  EXPECT_TRUE(store.SaveToData(0, bytes));
  return bytes;
}

TEST_F(BuilderTest, ANewBookHasOneEmptyChapterAndSavesBehindTheReader) {
  EXPECT_EQ(Viewer().Book.Count, 1);
  EXPECT_TRUE(Viewer().Saved());
  EXPECT_EQ(window_->windowTitle(), "Untitled - Chapter 1 - Tomel Builder");
  EXPECT_TRUE(window_->BookPath().empty());

  TypeAtEnd("Once upon a time.");
  EXPECT_EQ(window_->windowTitle(), "*Untitled - Chapter 1 - Tomel Builder");
  // A book without a file asks where to save it.
  const std::string path = folder_.Path("Fairy Tale");
  modal_.saveAnswers.push_back(QString::fromStdString(path));
  ASSERT_TRUE(window_->Save());
  ASSERT_EQ(modal_.saveRequests.size(), 1u);
  EXPECT_EQ(modal_.saveRequests[0].fileName, "Untitled");
  EXPECT_EQ(window_->windowTitle(), "Fairy Tale - Chapter 1 - Tomel Builder");
  EXPECT_EQ(window_->BookPath(), path);

  const std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), static_cast<std::size_t>(BookOffset));
  EXPECT_EQ(bytes.substr(0, 12), "READER-IMAGE");
  EXPECT_EQ(bytes.find_first_not_of('\0', 12), static_cast<std::size_t>(BookOffset));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "a book is a program";
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_EQ(saved.Book.Count, 1);
  EXPECT_NE(saved.Book.Body(0).find("Once upon a time."), std::string::npos);
  EXPECT_EQ(saved.WindowWidth, kNewBookWidth);
  EXPECT_EQ(saved.WindowHeight, kNewBookHeight);

  // A second save writes the same file without asking.
  TypeAtEnd(" The end.");
  ASSERT_TRUE(window_->Save());
  EXPECT_EQ(modal_.saveRequests.size(), 1u);
}

// Opened and saved without a change, a book is the same file: it keeps the
// reader image it came with, and its window size is the book's, not the size
// of the builder's window.
TEST_F(BuilderTest, OpeningAndSavingUnchangedGivesTheSameBytes) {
  BookSpec protectedBook = ThreeChapters();
  protectedBook.password = "open sesame";
  BookSpec editOnly = ThreeChapters();
  editOnly.password = "open sesame";
  editOnly.info.EditPasswordOnly = true;
  const std::string zeros(static_cast<std::size_t>(BookOffset), '\0');
  const struct {
    const char* name;
    std::string bytes;
    const char* password;  // typed when asked; null: no question
  } cases[] = {
      {"sample", SampleBookBytes(), nullptr},
      {"three chapters", ThreeChapters().Bytes(), nullptr},
      {"password", protectedBook.Bytes(), "open sesame"},
      {"password for editing only", editOnly.Bytes(), "open sesame"},
      {"known answer", zeros + KnownStream("book.stream"), nullptr},
      {"known answer with password", zeros + KnownStream("book-with-password.stream"), "open sesame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.Write(c.name, c.bytes);
    modal_.dialogTitles.clear();
    if (c.password) modal_.dialogScripts.push_back(TScriptedModal::TypeAndAccept(QString::fromLatin1(c.password)));
    ASSERT_TRUE(window_->Open(path));
    EXPECT_EQ(modal_.dialogTitles.size(), c.password ? 1u : 0u) << "editing always asks for the password";
    EXPECT_TRUE(Viewer().Saved());
    // Looking around changes nothing.
    Viewer().GoToChapter(Viewer().Book.Count - 1);
    Viewer().GoToChapter(0);
    window_->resize(window_->width() + 37, window_->height() + 11);
    const std::string copy = folder_.Path(std::string(c.name) + " copy");
    ASSERT_TRUE(window_->SaveTo(copy));
    EXPECT_TRUE(ReadFile(copy) == BehindOurReader(c.bytes)) << "the saved book differs";
    // Saving over itself as well, and again from the saved book.
    ASSERT_TRUE(window_->SaveTo(path));
    EXPECT_TRUE(ReadFile(path) == BehindOurReader(c.bytes));
    if (c.password) modal_.dialogScripts.push_back(TScriptedModal::TypeAndAccept(QString::fromLatin1(c.password)));
    ASSERT_TRUE(window_->Open(copy));
    ASSERT_TRUE(window_->SaveTo(path));
    EXPECT_TRUE(ReadFile(path) == ReadFile(copy));
  }
}

TEST_F(BuilderTest, AFileThatIsNoBookIsRefusedAndTheBookStays) {
  const std::string path = OpenBook(ThreeChapters());
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"notes.txt.book", "just some text", "Unknown format"},
      {"short", std::string(1000, 'x'), "Unknown format"},
  };
  for (const auto& c : cases) {
    modal_.messages.clear();
    EXPECT_FALSE(window_->Open(folder_.Write(c.name, c.bytes)));
    ASSERT_EQ(modal_.messages.size(), 1u) << c.name;
    EXPECT_TRUE(modal_.messages[0].text.contains(QString::fromLatin1(c.reason))) << c.name;
    EXPECT_EQ(window_->BookPath(), path);
    EXPECT_EQ(Viewer().Book.Count, 3);
  }
  // A wrong password: the book shown stays.
  BookSpec locked = ThreeChapters();
  locked.password = "right";
  modal_.messages.clear();
  modal_.dialogScripts.push_back(TScriptedModal::TypeAndAccept("wrong"));
  EXPECT_FALSE(window_->Open(folder_.Write("locked", locked.Bytes())));
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains("Access Denied"));
  EXPECT_EQ(window_->BookPath(), path);
}

TEST_F(BuilderTest, ManifestsAndFoldersOpenAndExportAsTomelBuildWritesThem) {
  // The sample book's folder opens; it has no book file until saved.
  ASSERT_TRUE(window_->Open(fs::path(TOMEL_SAMPLE_BOOK).parent_path().string()));
  EXPECT_TRUE(window_->BookPath().empty());
  EXPECT_EQ(Viewer().Book.Count, 4);
  EXPECT_TRUE(window_->windowTitle().startsWith("sample-book - Welcome aboard")) << window_->windowTitle().toStdString();
  TBookStore sample;
  ASSERT_TRUE(authoring::LoadManifest(TOMEL_SAMPLE_BOOK, sample).Ok());
  EXPECT_EQ(Viewer().BookWindowWidth(), sample.WindowWidth);

  // Exported, the folder is what tomel-build reads back to the same book.
  const std::string folder = folder_.Path("exported");
  fs::create_directories(folder);
  ASSERT_TRUE(window_->ExportTo(folder));
  TBookStore exported;
  ASSERT_TRUE(authoring::LoadManifest(folder + "/book.json", exported).Ok());
  ASSERT_EQ(exported.Book.Count, sample.Book.Count);
  for (int i = 0; i < sample.Book.Count; ++i) {
    EXPECT_EQ(exported.Book.Titles[i], sample.Book.Titles[i]);
    EXPECT_EQ(exported.Book.Body(i), sample.Book.Body(i));
    EXPECT_EQ(exported.Book.TitleColors[i], sample.Book.TitleColors[i]);
  }
  EXPECT_TRUE(exported.Book.Info == sample.Book.Info);
  EXPECT_EQ(exported.WindowWidth, sample.WindowWidth);
  // The book is whole again in the window after lending it to the writer.
  EXPECT_EQ(Viewer().Book.Count, 4);
  EXPECT_EQ(Viewer().Book.Titles[0], sample.Book.Titles[0]);

  // Saving asks for a name, beside the manifest.
  modal_.saveAnswers.push_back(QString::fromStdString(folder_.Path("Sample")));
  ASSERT_TRUE(window_->Save());
  ASSERT_EQ(modal_.saveRequests.size(), 1u);
  EXPECT_EQ(modal_.saveRequests[0].fileName, "sample-book");
  TBookStore saved;
  ASSERT_TRUE(ReadBook(folder_.Path("Sample"), saved));
  EXPECT_EQ(saved.Book.Body(3), sample.Book.Body(3));

  // A manifest that names a missing chapter file says so.
  const std::string broken = folder_.Path("broken");
  fs::create_directories(broken);
  folder_.Write("broken/book.json", R"({"chapters": [{"title": "Gone", "file": "gone.txt"}]})");
  modal_.messages.clear();
  EXPECT_FALSE(window_->Open(broken));
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains("gone.txt")) << modal_.messages[0].text.toStdString();
}

// File > Export as EPUB writes what tomel-build exports; an EPUB opens as a
// new book of its chapters and texts, named after it, not yet saved.
TEST_F(BuilderTest, EpubOutAndBackIn) {
  ASSERT_TRUE(window_->Open(fs::path(TOMEL_SAMPLE_BOOK).parent_path().string()));
  const std::string epub = folder_.Path("Sample.epub");
  modal_.saveAnswers.push_back(QString::fromStdString(epub));
  ASSERT_TRUE(window_->ExportEpub());
  ASSERT_EQ(modal_.saveRequests.size(), 1u);
  EXPECT_EQ(modal_.saveRequests[0].fileName, "sample-book.epub");
  EXPECT_EQ(Viewer().Book.Count, 4);  // the book is the window's again

  TBookStore sample;
  ASSERT_TRUE(authoring::LoadManifest(TOMEL_SAMPLE_BOOK, sample).Ok());
  ASSERT_TRUE(window_->Open(epub));
  EXPECT_TRUE(window_->BookPath().empty());
  ASSERT_EQ(Viewer().Book.Count, 4);
  EXPECT_EQ(Viewer().Book.Titles[0], sample.Book.Titles[0]);
  EXPECT_EQ(Viewer().Book.Titles[2], sample.Book.Titles[2]);
  EXPECT_EQ(Viewer().Book.Info.Meta.Title, "sample-book");
  EXPECT_TRUE(window_->windowTitle().startsWith("Sample - Welcome aboard")) << window_->windowTitle().toStdString();

  // A damaged EPUB is refused and the book shown stays.
  modal_.messages.clear();
  EXPECT_FALSE(window_->Open(folder_.Write("broken.epub", "PK\x03\x04 not really")));
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains("ZIP")) << modal_.messages[0].text.toStdString();
  EXPECT_EQ(Viewer().Book.Count, 4);
}

// What the authoring core reports reaches the author: a failure as a message
// naming the file and, on a line of its own, what is wrong with it; warnings
// (which tomel-build prints on standard error) behind the status bar's button.
TEST_F(BuilderTest, AuthoringFailuresAndWarningsAreShown) {
  fs::create_directories(folder_.Path("bad"));
  fs::create_directories(folder_.Path("warned"));
  folder_.Write("bad/book.json", R"({"chapters": [{"file": "a.txt", "titleColour": "#000000"}]})");
  folder_.Write("bad/a.txt", "text");
  modal_.messages.clear();
  EXPECT_FALSE(window_->Open(folder_.Path("bad")));
  ASSERT_EQ(modal_.messages.size(), 1u);
  const QStringList lines = modal_.messages[0].text.split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QString::fromStdString(folder_.Path("bad/book.json")))) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("chapters[0].titleColour: unknown field; the nearest known one is \"titleColor\"")))
      << lines.join('|').toStdString();

  auto* warnings = window_->findChild<QToolButton*>(QStringLiteral("WarningsButton"));
  ASSERT_NE(warnings, nullptr);
  EXPECT_FALSE(warnings->isVisible());
  folder_.Write("warned/book.json", R"({"listHeight": 5, "link": "ftp://example.org/", "chapters": [{"file": "a.txt"}]})");
  folder_.Write("warned/a.txt", "text");
  ASSERT_TRUE(window_->Open(folder_.Path("warned")));
  EXPECT_TRUE(warnings->isVisible());
  EXPECT_EQ(warnings->text(), QStringLiteral("Warnings: 2"));
  modal_.messages.clear();
  warnings->click();
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains(QStringLiteral("listHeight"))) << modal_.messages[0].text.toStdString();
  EXPECT_TRUE(modal_.messages[0].text.contains(QStringLiteral("link:"))) << modal_.messages[0].text.toStdString();
}

// Every setting set in the dialog shows on the book at once, is stored by
// Save, and comes back the same; a cancelled dialog leaves the book as it was.
TEST_F(BuilderTest, SettingsDialogRoundTrip) {
  const std::string path = OpenBook(ThreeChapters());
  bool shownLive = false;
  modal_.dialogScripts.push_back([&](QDialog& dialog) {
    auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
    settings.WidthBox()->setValue(700);
    settings.HeightBox()->setValue(520);
    settings.ListHeightBox()->setValue(140);
    settings.SetWindowColor(0x204080);
    settings.SetListColor(0xE0FFE0);
    settings.WordWrapBox()->setChecked(false);
    settings.NumberChaptersBox()->setChecked(true);
    settings.LinkBox()->setText("https://example.org/book");
    settings.Link2Box()->setText("mailto:me@example.org");
    settings.TitleBox()->setText(QString::fromUtf8("  Le Livre \xE2\x80\x94 \xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 "));
    settings.AuthorBox()->setText(QStringLiteral("A. Writer"));
    settings.LanguageBox()->setText(QStringLiteral("fr-CA"));
    settings.DescriptionBox()->setPlainText(QStringLiteral("Two lines\nof description."));
    settings.AllowCopyBox()->setChecked(false);
    settings.AllowPrintBox()->setChecked(false);
    settings.AllowFindBox()->setChecked(true);
    settings.PasswordBox()->setText(QString::fromUtf8("s\xC3\xA9same"));
    EXPECT_FALSE(settings.OkButton()->isEnabled()) << "the passwords differ";
    const QLabel* differ = settings.findChild<QLabel*>(QStringLiteral("PasswordsDiffer"));
    EXPECT_TRUE(differ && !differ->isHidden() && differ->text() == "The two passwords differ.")
        << "said under the fields";
    settings.RepeatBox()->setText(QString::fromUtf8("s\xC3\xA9same"));
    EXPECT_TRUE(settings.OkButton()->isEnabled());
    EXPECT_TRUE(differ && differ->isHidden());
    settings.EditPasswordOnlyBox()->setChecked(true);
    EXPECT_TRUE(settings.PortableBox()->isEnabled());
    EXPECT_FALSE(settings.PortableBox()->isChecked());
    // Applied live: the book's window shows the new size and colours.
    const TViewForm* view = Viewer().ViewForm();
    shownLive = view->size() == QSize(700, 520) &&
                FromQColor(view->palette().color(QPalette::Window)) == 0x204080u &&
                Viewer().LeftLinkLabel()->text().endsWith("example.org/book");
    return static_cast<int>(QDialog::Accepted);
  });
  ASSERT_TRUE(window_->EditSettings());
  EXPECT_TRUE(shownLive);
  EXPECT_FALSE(Viewer().Saved());
  ASSERT_TRUE(window_->Save());

  PasswordAnswer answer("s\xC3\xA9same");
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved, &answer)) << saved.StatusText;
  const TTomelInfo& info = saved.Book.Info;
  EXPECT_EQ(saved.WindowWidth, 700);
  EXPECT_EQ(saved.WindowHeight, 520);
  EXPECT_EQ(info.ListHeight, 140);
  EXPECT_EQ(info.WindowColor, 0x204080u);
  EXPECT_EQ(info.ListColor, 0xE0FFE0u);
  EXPECT_FALSE(info.WordWrap);
  EXPECT_TRUE(info.NumberChapters);
  EXPECT_EQ(info.Link, "https://example.org/book");
  EXPECT_EQ(info.Link2, "mailto:me@example.org");
  EXPECT_EQ(info.Meta.Title, "Le Livre \xE2\x80\x94 \xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0");
  EXPECT_EQ(info.Meta.Author, "A. Writer");
  EXPECT_EQ(info.Meta.Language, "fr-CA");
  EXPECT_EQ(info.Meta.Description, "Two lines\nof description.");
  EXPECT_FALSE(info.AllowCopy);
  EXPECT_FALSE(info.AllowPrint);
  EXPECT_TRUE(info.AllowFind);
  EXPECT_TRUE(info.EditPasswordOnly);
  EXPECT_EQ(saved.Password, "s\xC3\xA9same");
  // Password for editing only: a reader opens the book without it.
  TBookStore reader;
  reader.ReadOnlyMode = true;
  ASSERT_TRUE(reader.LoadFromFile(path)) << reader.StatusText;

  // Changed and cancelled: shown while the dialog is open, then taken back.
  const std::string before = ReadFile(path);
  modal_.dialogScripts.push_back([&](QDialog& dialog) {
    auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
    settings.SetWindowColor(0x0000FF);
    settings.WidthBox()->setValue(300);
    EXPECT_EQ(Viewer().Book.Info.WindowColor, 0x0000FFu);
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_FALSE(window_->EditSettings());
  EXPECT_TRUE(Viewer().Saved());
  EXPECT_EQ(Viewer().Book.Info.WindowColor, 0x204080u);
  EXPECT_EQ(Viewer().ViewForm()->width(), 700);
  ASSERT_TRUE(window_->Save());
  EXPECT_TRUE(ReadFile(path) == before);
}

// The face the first character of a chapter body is set in.
QFont FirstCharacterFont(const std::string& body) {
  richtext::TRichEdit box;
  EXPECT_TRUE(box.LoadFromBytes(body));
  QTextCursor cursor(box.document());
  cursor.movePosition(QTextCursor::NextCharacter);
  return cursor.charFormat().font();
}

// A dialog script that chooses the face in Book Settings: the first family
// the list offers other than the one shown, at `points`; it tells which.
TScriptedModal::DialogScript ChooseFace(int points, QString& chosen) {
  return [points, &chosen](QDialog& dialog) {
    auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
    QFontComboBox* face = settings.FaceBox();
    const QString shown = face->currentFont().family();
    for (int i = 0; i < face->count() && chosen.isEmpty(); ++i) {
      if (face->itemText(i) != shown) chosen = face->itemText(i);
    }
    face->setCurrentFont(QFont(chosen));
    settings.FaceSizeBox()->setValue(points);
    return static_cast<int>(QDialog::Accepted);
  };
}

// The book's face, chosen in Book Settings, is where its new text starts: a
// new chapter and imported text that names no face of its own. It is saved
// with the book, undone like any setting, and leaves the chapters written.
TEST_F(BuilderTest, TheBooksFaceIsWhereNewTextStarts) {
  const std::string path = OpenBook(ThreeChapters());
  QString family;
  modal_.dialogScripts.push_back(ChooseFace(15, family));
  ASSERT_TRUE(window_->EditSettings());
  ASSERT_FALSE(family.isEmpty());
  EXPECT_EQ(Viewer().Book.Info.Face, (TBookFace{family.toStdString(), 15}));
  EXPECT_FALSE(Viewer().Saved());
  const BookSpec opened = ThreeChapters();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Viewer().Book.Body(i), opened.chapters[static_cast<std::size_t>(i)].body);

  // A new chapter types in it.
  Viewer().GoToChapter(2);
  ASSERT_TRUE(window_->AddChapter());
  EXPECT_EQ(Text().currentCharFormat().font().family(), family);
  EXPECT_EQ(Text().currentCharFormat().font().pointSize(), 15);
  TypeAtEnd(QStringLiteral("Fresh words."));
  Viewer().CommitChapter();
  EXPECT_EQ(FirstCharacterFont(Viewer().Book.Body(3)).family(), family);

  // Imported text that names no face comes in it; a face of its own stays.
  const struct {
    const char* file;
    std::string content;
    const char* family;  // null: the book's
  } files[] = {
      {"notes.txt", "Plain words\r\nin lines", nullptr},
      {"story.md", "Words with *emphasis*.\n", nullptr},
      {"page.html", "<p>Words of a page.</p>", nullptr},
      {"styled.html", "<p style=\"font-family: 'Liberation Sans'\">Set words.</p>", "Liberation Sans"},
  };
  QStringList paths;
  for (const auto& file : files) paths << QString::fromStdString(folder_.Write(file.file, file.content));
  Viewer().GoToChapter(3);
  ASSERT_EQ(window_->ImportFiles(paths), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(files[i].file);
    const std::string& body = Viewer().Book.Body(4 + i);
    ASSERT_TRUE(richtext::IsRtf(body));
    const QFont font = FirstCharacterFont(body);
    EXPECT_EQ(font.family(), files[i].family ? QString::fromLatin1(files[i].family) : family);
    EXPECT_EQ(font.pointSize(), 15);
  }
  EXPECT_EQ(richtext::ChapterPlainText(Viewer().Book.Body(4)).trimmed(), QStringLiteral("Plain words\nin lines"));

  // Saved and opened again, the book has it, and Book Settings shows it.
  ASSERT_TRUE(window_->Save());
  MakeWindow();
  ASSERT_TRUE(window_->Open(path));
  EXPECT_EQ(Viewer().Book.Info.Face, (TBookFace{family.toStdString(), 15}));
  modal_.dialogScripts.push_back([&](QDialog& dialog) {
    auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
    EXPECT_EQ(settings.FaceBox()->currentFont().family(), family);
    EXPECT_EQ(settings.FaceSizeBox()->value(), 15);
    return static_cast<int>(QDialog::Accepted);
  });
  EXPECT_FALSE(window_->EditSettings()) << "nothing changed";
  EXPECT_TRUE(Viewer().Saved());

  // Another face is one step: undone, the book has the one it was saved with.
  QString other;
  modal_.dialogScripts.push_back(ChooseFace(9, other));
  ASSERT_TRUE(window_->EditSettings());
  EXPECT_EQ(Viewer().Book.Info.Face.Points, 9);
  EXPECT_FALSE(Viewer().Saved());
  window_->Actions().undo->trigger();
  EXPECT_EQ(Viewer().Book.Info.Face, (TBookFace{family.toStdString(), 15}));
  EXPECT_TRUE(Viewer().Saved());
  window_->Actions().redo->trigger();
  EXPECT_EQ(Viewer().Book.Info.Face, (TBookFace{other.toStdString(), 9}));
}

// A book without a face keeps having none until one is chosen: the default
// is shown, and a face named by a stranger's book that this desktop lacks
// stays the book's while the author leaves it.
TEST_F(BuilderTest, AFaceNotChosenOrNotInstalledStaysAsTheBookHasIt) {
  const struct {
    const char* what;
    TBookFace face;
  } cases[] = {
      {"none chosen", {}},
      {"a face this desktop lacks", {"Nowhere Installed \xE2\x80\x94 Serif", 11}},
      {"a size alone", {"", 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeWindow();
    BookSpec book = ThreeChapters();
    book.info.Face = c.face;
    const std::string path = OpenBook(book, c.what);
    modal_.dialogScripts.push_back([&](QDialog& dialog) {
      auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
      EXPECT_FALSE(settings.FaceBox()->currentFont().family().isEmpty());
      EXPECT_EQ(settings.FaceSizeBox()->value(), c.face.Points ? c.face.Points : 12);
      return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_FALSE(window_->EditSettings());
    EXPECT_EQ(Viewer().Book.Info.Face, c.face);
    const std::string before = ReadFile(path);
    ASSERT_TRUE(window_->Save());
    EXPECT_TRUE(ReadFile(path) == BehindOurReader(before)) << "saved as it was";
  }
}

// A book that carries the Qt runtime keeps it: saved unchanged it is the same
// file, saved after an edit the runtime follows the new record stream; the
// settings dialog takes it off.
// A book file may come from a stranger: whatever reader and runtime it
// carries, damaged or altered, the builder saves it behind this machine's
// reader and, while it is portable, with this machine's runtime.
TEST_F(BuilderTest, APortableBookIsSavedWithThisMachinesReaderAndRuntime) {
  const auto runtimeOf = [](const std::string& library) {
    std::string book(static_cast<std::size_t>(BookOffset) + 1, '\0');
    EXPECT_TRUE(
        authoring::AppendRuntime(book, {{TRuntimeKind::Library, "lib/libstand-in.so.1", library, false}}, "6.4.2", "2.36")
            .Ok());
    return authoring::CarriedRuntime(book);
  };
  runtime_ = runtimeOf("this machine's library");
  ASSERT_FALSE(runtime_.empty());
  MakeWindow();
  const std::string ours = ThreeChapters().Bytes().substr(static_cast<std::size_t>(BookOffset));

  std::string honest = ThreeChapters().Bytes();
  std::string unused = runtime_;
  ASSERT_TRUE(authoring::AttachRuntime(honest, unused).Ok());
  std::string altered = honest;
  altered.replace(0, 8, "ALTERED!");
  std::string damaged = ThreeChapters().Bytes();
  std::string stranger = runtimeOf("a stranger's library");
  ASSERT_TRUE(authoring::AttachRuntime(damaged, stranger).Ok());
  damaged[static_cast<std::size_t>(BookOffset) + ours.size() + 20] ^= 0x55;  // inside the library's stream
  std::string foreign = ThreeChapters().Bytes();
  std::string theirs = runtimeOf("a stranger's other library");
  ASSERT_TRUE(authoring::AttachRuntime(foreign, theirs).Ok());
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"this machine's runtime", honest},
      {"an altered reader", altered},
      {"a damaged runtime", damaged},
      {"another machine's runtime", foreign},
  };
  std::string expected = BehindOurReader(ThreeChapters().Bytes());
  std::string runtime = runtime_;
  ASSERT_TRUE(authoring::AttachRuntime(expected, runtime).Ok());
  for (const auto& c : cases) {
    ASSERT_TRUE(window_->Open(folder_.Write("Portable", c.bytes))) << c.what;
    EXPECT_TRUE(window_->Portable()) << c.what;
    const std::string path = folder_.Path("Copy");
    ASSERT_TRUE(window_->SaveTo(path)) << c.what;
    EXPECT_TRUE(ReadFile(path) == expected) << c.what;
  }

  TypeAtEnd(" A longer chapter now.");
  const std::string path = folder_.Path("Copy");
  ASSERT_TRUE(window_->Save());
  const std::string saved = ReadFile(path);
  authoring::TRuntimeFacts facts;
  bool carried = false;
  ASSERT_TRUE(authoring::ReadRuntimeFacts(path, carried, facts).Ok());
  ASSERT_TRUE(carried);
  EXPECT_EQ(facts.files, 1u);
  const std::string moved = authoring::CarriedRuntime(saved);
  ASSERT_EQ(moved.size(), runtime_.size());
  EXPECT_TRUE(moved.substr(0, moved.size() - 72) == runtime_.substr(0, runtime_.size() - 72));
  TBookStore store;
  ASSERT_TRUE(ReadBook(path, store));
  EXPECT_NE(store.Book.Body(0).find("A longer chapter now."), std::string::npos);

  modal_.dialogScripts.push_back([](QDialog& dialog) {
    auto& settings = dynamic_cast<TBookSettingsDialog&>(dialog);
    EXPECT_TRUE(settings.PortableBox()->isChecked());
    settings.PortableBox()->setChecked(false);
    return static_cast<int>(QDialog::Accepted);
  });
  ASSERT_TRUE(window_->EditSettings());
  ASSERT_TRUE(window_->Save());
  EXPECT_TRUE(authoring::CarriedRuntime(ReadFile(path)).empty());
  EXPECT_TRUE(ReadFile(path) == saved.substr(0, saved.size() - moved.size()));
}

// What each command does with unsaved changes, for each answer.
TEST_F(BuilderTest, UnsavedChangesAreAskedAbout) {
  enum class Command { Close, New, Open };
  const struct {
    Command command;
    bool changed;
    const char* answer;  // the button pressed; null: the question is closed
    bool asked;
    bool goesOn;
    bool written;
  } cases[] = {
      {Command::Close, false, nullptr, false, true, false},
      {Command::Close, true, "Save", true, true, true},
      {Command::Close, true, "Discard", true, true, false},
      {Command::Close, true, "Cancel", true, false, false},
      {Command::Close, true, nullptr, true, false, false},
      {Command::New, false, nullptr, false, true, false},
      {Command::New, true, "Save", true, true, true},
      {Command::New, true, "Discard", true, true, false},
      {Command::New, true, "Cancel", true, false, false},
      {Command::Open, false, nullptr, false, true, false},
      {Command::Open, true, "Save", true, true, true},
      {Command::Open, true, "Discard", true, true, false},
      {Command::Open, true, "Cancel", true, false, false},
  };
  const std::string other = folder_.Write("Other Book", ThreeChapters().Bytes());
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << number);
    MakeWindow();
    const std::string path = OpenBook(ThreeChapters(), "Book " + std::to_string(++number));
    const std::string original = ReadFile(path);
    if (c.changed) TypeAtEnd(" changed");
    modal_.dialogTitles.clear();
    modal_.dialogScripts.clear();
    modal_.dialogScripts.push_back(c.answer ? Press(c.answer) : TScriptedModal::Reject());
    modal_.openAnswers.clear();
    modal_.openAnswers.push_back(QStringList{QString::fromStdString(other)});
    bool wentOn = false;
    switch (c.command) {
      case Command::Close:
        wentOn = window_->close();
        break;
      case Command::New:
        window_->NewCommand();
        wentOn = window_->BookPath().empty();
        break;
      case Command::Open:
        window_->OpenCommand();
        wentOn = window_->BookPath() == other;
        break;
    }
    EXPECT_EQ(!modal_.dialogTitles.empty(), c.asked);
    EXPECT_EQ(wentOn, c.goesOn);
    EXPECT_EQ(ReadFile(path) != original, c.written);
    if (!c.goesOn) {
      EXPECT_FALSE(Viewer().Saved()) << "the changes are still there";
    }
  }
}

TEST_F(BuilderTest, RecentFilesListTheBooksOpenedAndSaved) {
  const std::string first = OpenBook(ThreeChapters(), "First");
  const std::string second = OpenBook(ThreeChapters(), "Second");
  EXPECT_EQ(window_->RecentFiles().Files(), (QStringList{QString::fromStdString(second), QString::fromStdString(first)}));
  ASSERT_TRUE(window_->SaveTo(folder_.Path("Third")));
  fs::remove(second);
  EXPECT_EQ(window_->RecentFiles().Files(),
            (QStringList{QString::fromStdString(folder_.Path("Third")), QString::fromStdString(first)}));
  // Kept for the next run.
  MakeWindow();
  EXPECT_EQ(window_->RecentFiles().Files().size(), 2);
}

}  // namespace
}  // namespace tomel::builder::testing
