// Editing in the builder: the text and its formatting, chapters added,
// imported, dropped, dragged and converted, find and replace, and the keys.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QTest>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include "builder/replace_dialog.h"
#include "builder_fixture.h"
#include "richtext/chapter_text.h"
#include "richtext/chapter_tools.h"
#include "richtext/rtf_reader.h"
#include "richtext/text_find.h"

namespace tomel::builder::testing {
namespace {

// The chapter body as the reader's text pane loads it.
void LoadBody(QTextDocument& document, const std::string& body) {
  richtext::LoadChapterDocument(document, body, richtext::ContentCharFormat());
}

// Saving after an edit changes the edited chapter and nothing else: the file
// is the original book with that chapter's new body.
TEST_F(BuilderTest, AnEditChangesThatChapterOnly) {
  // ThreeChapters leaves chapter 1 as RTF that reads "Bold text" and chapter 2 as plain text, as
  // the checks at the end of this test show.
  const BookSpec book = ThreeChapters();
  const std::string path = OpenBook(book);
  // Chapter 2 is edited first and chapter 1 second, and each round saves, so in the second round
  // the file already carries chapter 2's edit.
  for (const int chapter : {2, 1}) {
    SCOPED_TRACE(chapter);
    Viewer().GoToChapter(chapter);
    TypeAtEnd(" Again.");
    EXPECT_TRUE(Viewer().ChapterModified());
    ASSERT_TRUE(window_->Save());
    TBookStore saved;
    ASSERT_TRUE(ReadBook(path, saved));
    BookSpec expected = book;
    // Every body is copied from the saved file, so the whole-file comparison below can only differ
    // in bytes outside the chapter bodies.
    for (int i = 0; i < 3; ++i) expected.chapters[static_cast<std::size_t>(i)].body = saved.Book.Body(i);
    for (int i = 0; i < 3; ++i) {
      // Chapter 2 is skipped as well because it stays edited from the first round: with chapter 2
      // this checks chapters 0 and 1, and with chapter 1 it checks only chapter 0.
      if (i != chapter && i != 2) {
        EXPECT_EQ(saved.Book.Body(i), book.chapters[static_cast<std::size_t>(i)].body);
      }
    }
    EXPECT_TRUE(ReadFile(path) == BehindOurReader(expected.Bytes())) << "more than the chapter's record changed";
  }
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  // A plain chapter stays plain, with its own line ends; a rich one stays RTF.
  EXPECT_EQ(saved.Book.Body(2), "The sun came out. Again.");
  EXPECT_TRUE(saved.Book.Body(1).starts_with("{\\rtf"));
  QTextDocument rich;
  // The rich body is read back through the same loader the reader uses, to check the appended
  // words.
  LoadBody(rich, saved.Book.Body(1));
  EXPECT_EQ(rich.toPlainText(), "Bold text Again.");
}

// A chapter longer than the text box holds shows a message; nothing typed
// there ever replaces the chapter.
TEST_F(BuilderTest, AChapterTooLargeForTheBoxIsNeverReplaced) {
  BookSpec book;
  // The second chapter's 300 characters are more than the 100 allowed below, so only that chapter
  // goes read-only.
  book.chapters = {{"Small", "small"}, {"Large", std::string(300, 'x')}};
  const std::string path = OpenBook(book);
  // The limit is set before chapter 1 is loaded, so the editor finds that chapter over the limit
  // when it opens it.
  Text().SetMaxLength(100);
  Viewer().GoToChapter(1);
  EXPECT_TRUE(Text().isReadOnly());
  QTest::keyClicks(&Text(), "typed");
  // Both key clicks and TypeAtEnd are tried, and neither may mark the chapter modified.
  TypeAtEnd("inserted");
  EXPECT_FALSE(Viewer().ChapterModified());
  Viewer().GoToChapter(0);
  EXPECT_FALSE(Text().isReadOnly());
  ASSERT_TRUE(window_->SaveTo(folder_.Path("Copy")));
  // The copy matches the opened file byte for byte, so the oversized chapter was written back
  // unchanged.
  EXPECT_TRUE(ReadFile(folder_.Path("Copy")) == BehindOurReader(ReadFile(path)));
}

TEST_F(BuilderTest, PlainChaptersKeepTheirLineEndsAndTurnRichOnRequest) {
  BookSpec book;
  // One chapter uses LF line ends and the other CRLF.
  book.chapters = {{"Unix", "one\ntwo"}, {"Dos", "one\r\ntwo"}};
  const std::string path = OpenBook(book);
  for (const int chapter : {0, 1}) {
    Viewer().GoToChapter(chapter);
    EXPECT_FALSE(window_->Action("Bold")->isEnabled()) << "plain text has no formatting";
    // The typed "\n" takes each chapter's own line end: the CRLF chapter ends in
    // "\r\ntwo\r\nthree".
    TypeAtEnd("\nthree");
  }
  // CommitChapter moves the editor's text into Book, so Body reads the edited text.
  Viewer().CommitChapter();
  EXPECT_EQ(Viewer().Book.Body(0), "one\ntwo\nthree");
  EXPECT_EQ(Viewer().Book.Body(1), "one\r\ntwo\r\nthree");

  // Rich text, then plain again (after saying yes to losing the formatting).
  ASSERT_TRUE(window_->SetRichText(true));
  EXPECT_TRUE(Viewer().Book.Body(1).starts_with("{\\rtf"));
  EXPECT_TRUE(window_->Action("Bold")->isEnabled());
  EXPECT_TRUE(window_->Action("RichText")->isChecked());
  Text().selectAll();
  window_->SetBold(true);
  // Dialog scripts are used in queue order: this Cancel answers the warning about losing
  // formatting, so rich text stays on.
  modal_.dialogScripts.push_back(Press("Cancel"));
  EXPECT_FALSE(window_->SetRichText(false));
  EXPECT_TRUE(window_->Action("RichText")->isChecked());
  modal_.dialogScripts.push_back(Press("Yes"));
  ASSERT_TRUE(window_->SetRichText(false));
  // After Yes, the bold is dropped and the plain body returns with its CRLF line ends intact.
  EXPECT_EQ(Viewer().Book.Body(1), "one\r\ntwo\r\nthree");
  EXPECT_FALSE(window_->Action("RichText")->isChecked());
}

TEST_F(BuilderTest, FormattingIsStoredAsRtfTheReaderShows) {
  OpenBook(ThreeChapters());
  // The Bold action is disabled on a plain chapter, so the chapter has to be made rich before it
  // can be formatted.
  ASSERT_TRUE(window_->SetRichText(true));  // the first chapter is plain
  TTomel& v = Viewer();
  richtext::TRichEdit& edit = Text();
  // Offsets 0 to 2 select "It", the fragment checked below.
  edit.Select(0, 2);  // "It"
  window_->SetBold(true);
  window_->SetItalic(true);
  window_->SetUnderline(true);
  window_->SetFontFamily("Liberation Serif");
  window_->SetFontSize(18);
  edit.moveCursor(QTextCursor::End);
  // The list, the link, the alignment and the picture all go into the last paragraph, so their
  // checks only look at lastBlock.
  window_->ToggleList(true);
  edit.moveCursor(QTextCursor::End);
  window_->InsertLinkTo("example.com/page", "the page");
  window_->SetAlignment(Qt::AlignHCenter);
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const std::string png = folder_.Path("red.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  ASSERT_TRUE(window_->InsertPictureFile(QString::fromStdString(png)));
  v.CommitChapter();

  const std::string body = v.Book.Body(0);
  QTextDocument document;
  LoadBody(document, body);
  const QTextBlock first = document.begin();
  const QTextCharFormat it = first.begin().fragment().charFormat();
  EXPECT_EQ(first.begin().fragment().text(), "It");
  EXPECT_TRUE(it.font().bold());
  EXPECT_TRUE(it.fontItalic());
  EXPECT_TRUE(it.fontUnderline());
  EXPECT_EQ(it.fontPointSize(), 18);
  EXPECT_TRUE(it.fontFamilies().toStringList().contains("Liberation Serif"));
  const QTextBlock last = document.lastBlock();
  // In the saved RTF the bullet is stored as literal U+2022 text, not as a list the reader would
  // have to number.
  EXPECT_TRUE(last.text().startsWith(QChar(0x2022))) << "lists are stored with their bullets: " << last.text().toStdString();
  // The horizontal mask drops any vertical alignment bits before the comparison.
  EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  bool link = false;
  bool image = false;
  // The link and the picture can sit in any fragment of the block, so every fragment is scanned
  // and the results are ORed together.
  for (auto fragment = last.begin(); !fragment.atEnd(); ++fragment) {
    const QTextCharFormat format = fragment.fragment().charFormat();
    link = link || (format.anchorHref() == "https://example.com/page" && fragment.fragment().text() == "the page");
    image = image || format.isImageFormat();
  }
  EXPECT_TRUE(link);
  EXPECT_TRUE(image);
  // The picture is embedded in the body as a \pict group.
  EXPECT_NE(body.find("\\pict"), std::string::npos);

  // The list again: the paragraph leaves it.
  window_->ToggleList(true);
  EXPECT_EQ(edit.textCursor().currentList(), nullptr);
}

// What a chapter holds beyond its formats survives an edit: bookmarks the
// links jump to, lists that stay lists, ruled tables.
TEST_F(BuilderTest, AnEditKeepsBookmarksListsAndRules) {
  BookSpec book = ThreeChapters();
  // The body holds a hyperlink to bookmark "spot", two Symbol-font bullet items, one numbered
  // item, a one-cell table row with a single top border, and the bookmark itself.
  book.chapters[1].body =
      "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f3\\fcharset2 Symbol;}}"
      "{\\field{\\*\\fldinst{HYPERLINK \"#spot\"}}{\\fldrslt go}}\\par "
      "{\\listtext\\f3 \\u61623\\'b7\\tab}\\li720\\fi-360 Bread\\par"
      "{\\listtext\\f3 \\u61623\\'b7\\tab}Milk\\par\\pard "
      "{\\listtext 1.\\tab}\\li720\\fi-360 First\\par\\pard "
      "\\trowd\\clbrdrt\\brdrs\\cellx2000\\pard\\intbl cell\\cell\\row\\pard "
      "{\\*\\bkmkstart spot}Bookmarked spot{\\*\\bkmkend spot}}";
  OpenBook(book);
  TTomel& v = Viewer();
  v.GoToChapter(1);
  richtext::TRichEdit& edit = Text();
  // The block is found by the character offset of "Milk" in the document's raw text.
  const QTextBlock milk = edit.document()->findBlock(int(edit.document()->toRawText().indexOf("Milk")));
  ASSERT_NE(milk.textList(), nullptr);
  EXPECT_EQ(milk.text(), "Milk");
  // Listtext bullets in the Symbol font come back as an editable disc list, not as literal text.
  EXPECT_EQ(milk.textList()->format().style(), QTextListFormat::ListDisc);
  // Enter at the end of a numbered item makes the next item, numbered on.
  QTextCursor first(edit.document()->findBlock(int(edit.document()->toRawText().indexOf("First"))));
  first.movePosition(QTextCursor::EndOfBlock);
  edit.setTextCursor(first);
  QTest::keyClick(&edit, Qt::Key_Return);
  edit.insertPlainText("Second");
  const QTextBlock second = edit.textCursor().block();
  ASSERT_NE(second.textList(), nullptr);
  // The new item follows the list's numbering: after "1." comes "2.".
  EXPECT_EQ(second.textList()->itemText(second), "2.");
  TypeAtEnd("!");
  v.CommitChapter();

  const std::string body = v.Book.Body(1);
  // The bookmark and the cell's top rule have to survive the editor's rewrite of the RTF.
  EXPECT_NE(body.find("{\\*\\bkmkstart spot}"), std::string::npos) << body;
  EXPECT_NE(body.find("\\clbrdrt\\brdrs"), std::string::npos) << body;
  QTextDocument shown;
  LoadBody(shown, body);
  // Read back by the reader, list items show their marker and a tab as plain text.
  EXPECT_TRUE(shown.toRawText().contains(QString::fromUtf16(u"\u2022\tMilk"))) << "the reader shows the bullet";
  EXPECT_TRUE(shown.toRawText().contains(QStringLiteral("2.\tSecond")));

  // The saved chapter opens again with its lists editable and its bookmark found.
  v.GoToChapter(0);
  v.GoToChapter(1);
  EXPECT_TRUE(v.ScrollToBookmark("spot"));
  EXPECT_TRUE(edit.textCursor().block().text().startsWith("Bookmarked spot"));
}

// A drag in the list moves the chapter in the book that is saved.
TEST_F(BuilderTest, DraggingAChapterReordersTheBook) {
  const std::string path = OpenBook(ThreeChapters());
  QListWidget* list = Viewer().ChapterList();
  // Destination 3 equals the row count, so row 0 moves to the end: the titles go from Rain, "",
  // Sun to "", Sun, Rain.
  list->model()->moveRow({}, 0, {}, 3);  // what dropping the first row below the last does
  // The leading "*" in the title marks unsaved changes.
  EXPECT_TRUE(window_->windowTitle().startsWith("*"));
  ASSERT_TRUE(window_->Save());
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_EQ(saved.Book.Titles[0], "");
  EXPECT_EQ(saved.Book.Titles[1], "Sun");
  EXPECT_EQ(saved.Book.Titles[2], "Rain");
  EXPECT_EQ(saved.Book.Body(2), "It rained.\nAll day.");

  // The menu's moves and deletion.
  Viewer().GoToChapter(2);
  // Moving Rain up by two from index 2 puts it back first, and the selection follows it.
  ASSERT_TRUE(window_->MoveChapterBy(-2));
  EXPECT_EQ(Viewer().Book.Titles[0], "Rain");
  EXPECT_EQ(Viewer().CurrentChapter(), 0);
  // A chapter already at index 0 cannot move up, and the MoveUp action is disabled to match.
  EXPECT_FALSE(window_->MoveChapterBy(-1));
  EXPECT_FALSE(window_->Action("MoveUp")->isEnabled());
  // This Yes answers the confirmation shown by DeleteChapter.
  modal_.dialogScripts.push_back(Press("Yes"));
  ASSERT_TRUE(window_->DeleteChapter());
  EXPECT_EQ(Viewer().Book.Count, 2);
  EXPECT_EQ(Viewer().CurrentChapter(), 0);
  // After the delete, the chapter that slides into index 0 is shown: the rich "Bold text" one.
  EXPECT_EQ(Text().toPlainText(), "Bold text");
}

// The bar under the chapter list sets the book's list height, an unsaved change.
TEST_F(BuilderTest, DraggingTheSplitterSetsTheListHeight) {
  const std::string path = OpenBook(ThreeChapters());
  QSplitter* splitter = Viewer().ListSplitter();
  // setSizes does not emit splitterMoved, so the signal is emitted by hand to reach the handler a
  // user's drag would reach.
  splitter->setSizes({150, splitter->height() - 150});
  emit splitter->splitterMoved(150, 1);
  // The stored height is the list panel's real height after layout, not the 150 that was asked
  // for.
  EXPECT_EQ(Viewer().Book.Info.ListHeight, Viewer().ListPanel()->height());
  EXPECT_FALSE(Viewer().Saved());
  ASSERT_TRUE(window_->Save());
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_EQ(saved.Book.Info.ListHeight, Viewer().ListPanel()->height());
  // Being different from the default shows the saved value came from the drag.
  EXPECT_NE(saved.Book.Info.ListHeight, DefaultListHeight);
}

TEST_F(BuilderTest, ChaptersAreAddedRenamedAndColoured) {
  OpenBook(ThreeChapters());
  Viewer().GoToChapter(0);
  // Colours are stored as numbers; blue is set on chapter 0 so the copy to the new chapter can be
  // seen.
  Viewer().Book.TitleColors[0] = 0x0000FF;
  // The new chapter goes right after the current one, at index 1, and becomes current.
  ASSERT_TRUE(window_->AddChapter());
  EXPECT_EQ(Viewer().Book.Count, 4);
  EXPECT_EQ(Viewer().CurrentChapter(), 1);
  EXPECT_EQ(Viewer().Book.Titles[1], "Chapter 2");
  EXPECT_EQ(Viewer().Book.TitleColors[1], 0x0000FFu) << "a new chapter looks like the one before";
  EXPECT_TRUE(richtext::IsRtf(Viewer().Book.Body(1)));
  EXPECT_TRUE(window_->Action("Bold")->isEnabled());

  // The bytes C3 A9 are UTF-8 for é, so the title is "Café".
  modal_.dialogScripts.push_back(TScriptedModal::TypeAndAccept(QString::fromUtf8("Caf\xC3\xA9")));
  ASSERT_TRUE(window_->RenameChapter());
  EXPECT_EQ(Viewer().Book.Titles[1], "Caf\xC3\xA9");
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("*My Book - Caf\xC3\xA9 - Tomel Builder"));

  // Colours from the colour dialog; the page shows its new colour at once.
  const auto choose = [](QColor color) {
    return [color](QDialog& dialog) {
      dynamic_cast<QColorDialog&>(dialog).setCurrentColor(color);
      return static_cast<int>(QDialog::Accepted);
    };
  };
  modal_.dialogScripts.push_back(choose(QColor(0x10, 0x20, 0x30)));
  ASSERT_TRUE(window_->ChooseTitleColor());
  // Colours are stored as 0xBBGGRR: red 0x10, green 0x20, blue 0x30 becomes 0x302010.
  EXPECT_EQ(Viewer().Book.TitleColors[1], 0x302010u);
  modal_.dialogScripts.push_back(choose(QColor(0xFF, 0xEE, 0xDD)));
  ASSERT_TRUE(window_->ChoosePageColor());
  EXPECT_EQ(Viewer().Book.PageColors[1], 0xDDEEFFu);
  EXPECT_EQ(Text().BackgroundColor(), QColor(0xFF, 0xEE, 0xDD));
  // A rejected dialog makes ChoosePageColor return false.
  modal_.dialogScripts.push_back(TScriptedModal::Reject());
  EXPECT_FALSE(window_->ChoosePageColor());

  // The book holds at most 4000 chapters.
  Viewer().Book.Count = MaxChapters;
  Viewer().RebuildList();
  // Messages are cleared so that the one counted below comes from the refused add.
  modal_.messages.clear();
  EXPECT_FALSE(window_->AddChapter());
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains("Capacity reached"));
}

TEST_F(BuilderTest, FilesOfEachKindBecomeChapters) {
  OpenBook(ThreeChapters());
  const struct {
    const char* file;
    std::string content;
    const char* words;  // what the reader shows of it
    bool storedAsItIs;
    const char* title;  // the document's own, else the file's name
  } kinds[] = {
      {"letter.rtf", "{\\rtf1\\ansi Dear {\\b reader}\\par}", "Dear reader", true, "letter"},
      {"notes.txt", "Plain\r\nlines", "Plain\nlines", false, "notes"},
      {"story.md", "# Storm\n\nThe *wind* rose.\n", "Storm\nThe wind rose.", false, "Storm"},
      {"page.html", "<h1>Calm</h1><p>The <b>sea</b> lay still.</p>", "Calm\nThe sea lay still.", false, "Calm"},
  };
  QStringList files;
  for (const auto& kind : kinds) files << QString::fromStdString(folder_.Write(kind.file, kind.content));
  // A PDF is not an importable kind, so it is refused and reported.
  files << QString::fromStdString(folder_.Write("scan.pdf", "%PDF-1.4"));
  Viewer().GoToChapter(0);
  // Four of the five files import and the PDF gives the one message checked below.
  EXPECT_EQ(window_->ImportFiles(files), 4);
  ASSERT_EQ(Viewer().Book.Count, 7);
  for (int i = 0; i < 4; ++i) {
    const auto& kind = kinds[i];
    SCOPED_TRACE(kind.file);
    // Imports go in after the current chapter 0, in file order, at indexes 1 to 4.
    const std::string& body = Viewer().Book.Body(1 + i);
    EXPECT_EQ(Viewer().Book.Titles[1 + i], kind.title);
    // Only the RTF file is stored byte for byte; text, Markdown and HTML are converted to RTF.
    EXPECT_EQ(body == kind.content, kind.storedAsItIs);
    EXPECT_TRUE(kind.storedAsItIs || richtext::IsRtf(body)) << "converted to RTF";
    EXPECT_EQ(richtext::ChapterPlainText(body).trimmed().toStdString(), kind.words);
  }
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains("scan.pdf"));

  // Dropped on the list, a file becomes the chapter at the row it lands on.
  QListWidget* list = Viewer().ChapterList();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(files[1])});
  const QPoint row2 = list->visualItemRect(list->item(2)).center();
  QDragEnterEvent enter(row2, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  // The drop is only delivered if the drag-enter was accepted first.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(row2, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  // notes.txt dropped on row 2 is inserted at that row and becomes current.
  ASSERT_EQ(Viewer().Book.Count, 8);
  EXPECT_EQ(Viewer().Book.Titles[2], "notes");
  EXPECT_EQ(Viewer().CurrentChapter(), 2);
}

TEST_F(BuilderTest, FindAndReplaceGoThroughTheBook) {
  BookSpec book;
  // B has "cat" inside a bold group and inside "concat"; C has two lines with CRLF line ends.
  book.chapters = {{"A", "a cat sat"}, {"B", "{\\rtf1\\ansi no {\\b cat} here, concat}"}, {"C", "cat\r\ncat"}};
  OpenBook(book);
  TReplaceDialog& dialog = window_->ReplaceDialog();
  dialog.SetPhrase("cat");
  dialog.SetReplacement("dog");
  dialog.SetOptions(richtext::FindWholeWord);

  // Find Next steps through the chapters and round to the start.
  const int expected[][2] = {{0, 2}, {1, 3}, {2, 0}, {2, 4}, {0, 2}};
  for (const auto& hit : expected) {
    ASSERT_TRUE(window_->FindNextMatch());
    EXPECT_EQ(Viewer().CurrentChapter(), hit[0]);
    EXPECT_EQ(Text().SelStart(), hit[1]);
    EXPECT_EQ(Text().SelText(), "cat");
  }
  // Replace changes the match selected and goes on to the next.
  ASSERT_TRUE(window_->ReplaceMatch());
  EXPECT_EQ(Viewer().Book.Body(0), "a dog sat");
  EXPECT_EQ(Viewer().CurrentChapter(), 1);
  EXPECT_EQ(Text().SelStart(), 3);

  // Replace All does the rest, keeping each chapter's kind.
  EXPECT_EQ(window_->ReplaceAll(), 3);
  EXPECT_EQ(dialog.Status(), "Replaced: 3");
  Viewer().CommitChapter();
  // C stays plain and keeps its CRLF line ends.
  EXPECT_EQ(Viewer().Book.Body(2), "dog\r\ndog");
  EXPECT_EQ(richtext::ChapterPlainText(Viewer().Book.Body(1)).trimmed(), "no dog here, concat");
  // With every match replaced there is nothing left to find, and the status says so.
  EXPECT_FALSE(window_->FindNextMatch());
  EXPECT_EQ(dialog.Status(), "No further matches found");
  EXPECT_FALSE(Viewer().Saved());
}

// The keys of desktop editors reach their commands, also while the text has
// the focus and its own bindings would take them.
// The alignment buttons follow the caret, one of them pressed at a time.
TEST_F(BuilderTest, OneAlignmentIsCheckedWhereTheCaretIs) {
  OpenBook(ThreeChapters());
  ASSERT_TRUE(window_->SetRichText(true));
  QTextCursor cursor(Text().document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  // A centred paragraph added after the existing text gives the caret two different alignments to
  // move between.
  cursor.insertBlock(centred);
  cursor.insertText("centred");
  const auto checked = [this] {
    QStringList names;
    for (const char* name : {"AlignLeft", "AlignCenter", "AlignRight", "AlignJustify"}) {
      if (window_->Action(name)->isChecked()) names << name;
    }
    return names;
  };
  // Two rounds check that the checked action follows the caret in both directions, not just on the
  // first move.
  for (int round = 0; round < 2; ++round) {
    Text().moveCursor(QTextCursor::Start);
    EXPECT_EQ(checked(), QStringList{"AlignLeft"});
    Text().moveCursor(QTextCursor::End);
    EXPECT_EQ(checked(), QStringList{"AlignCenter"});
  }
}

TEST_F(BuilderTest, ShortcutsReachTheirCommands) {
  const std::string path = OpenBook(ThreeChapters());
  ASSERT_TRUE(window_->SetRichText(true));
  window_->activateWindow();
  // Shortcuts only fire in the active window, so this waits until the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Text().setFocus();
  Text().Select(0, 2);
  QTest::keyClick(&Text(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(Text().textCursor().charFormat().font().bold());
  QTest::keyClick(&Text(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(Text().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  modal_.dialogTitles.clear();
  // Ctrl+K opens the link dialog; the scripted modal records its title.
  QTest::keyClick(&Text(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(modal_.dialogTitles, std::vector<QString>{"Insert Link"});
  QTest::keyClick(&Text(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(window_->ReplaceDialog().isVisible());
  // The replace dialog took the focus, so the window is activated again and the text refocused
  // before more keys are sent.
  window_->ReplaceDialog().hide();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Text().setFocus();
  // The book's copy setting binds its readers, not its author.
  Viewer().Book.Info.AllowCopy = false;
  QTest::keyClick(&Text(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Text().SelLength(), Text().TextLength());
  Viewer().Book.Info.AllowCopy = true;
  QTest::keyClick(&Text(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(Viewer().Saved());
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  // The bold from Ctrl+B reaches the saved file as a \b control word.
  EXPECT_NE(saved.Book.Body(0).find("\\b"), std::string::npos);
  const struct {
    const char* action;
    QKeySequence key;
  } keys[] = {
      {"New", Qt::CTRL | Qt::Key_N},       {"Open", Qt::CTRL | Qt::Key_O},        {"Save", Qt::CTRL | Qt::Key_S},
      {"SaveAs", Qt::CTRL | Qt::SHIFT | Qt::Key_S}, {"Quit", Qt::CTRL | Qt::Key_Q}, {"Bold", Qt::CTRL | Qt::Key_B},
      {"Italic", Qt::CTRL | Qt::Key_I},    {"Underline", Qt::CTRL | Qt::Key_U},   {"Undo", Qt::CTRL | Qt::Key_Z},
      {"Redo", Qt::CTRL | Qt::Key_Y},      {"Find", Qt::CTRL | Qt::Key_F},        {"Replace", Qt::CTRL | Qt::Key_H},
  };
  // Each action's shortcut list must include the key, whatever other bindings it has.
  for (const auto& key : keys) EXPECT_TRUE(window_->Action(key.action)->shortcuts().contains(key.key)) << key.action;
}

}  // namespace
}  // namespace tomel::builder::testing
