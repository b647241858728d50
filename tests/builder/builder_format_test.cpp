// The builder as authors type in it: formats set for what is typed next, the
// font commands, the list buttons, the menus' mnemonics, chapters too large
// to show and titles too long to store.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoStack>

#include <functional>
#include <map>

#include "builder/settings_dialog.h"
#include "builder_fixture.h"
#include "storage/book_model.h"

namespace tomel::builder::testing {
namespace {

// Each test builds on BuilderTest's window, scripted modal host and private folder; Type sends
// real key events to the text box so the builder's own shortcuts and key handling run, and Formats
// reads back the format each character ended up with.
class FormatTest : public BuilderTest {
 protected:
  // A new book's empty chapter holding `text`, the window active and the
  // text focused, as a person types in it.
  void Start(const QString& text) {
    // Start is called once per case in the table-driven tests, and each call begins a new book, so
    // no case inherits the text or formats of the one before.
    window_->NewBook();
    window_->activateWindow();
    // Qt matches window shortcuts such as Ctrl+B only while their window is active, so typing must
    // wait for activation; failing here stops the test rather than letting shortcuts silently do
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Text().setFocus();
    // An empty `text` inserts nothing and leaves the new chapter empty.
    if (!text.isEmpty()) Text().insertPlainText(text);
  }

  // Types `script`: "^B" is Ctrl+B (any letter), "\r" Enter, anything else
  // is typed.
  void Type(const QString& script) {
    for (qsizetype i = 0; i < script.size(); ++i) {
      // "^" followed by a character becomes Ctrl plus that key; a lone "^" at the very end falls
      // through to the last branch and is typed as itself.
      if (script[i] == u'^' && i + 1 < script.size()) {
        // Qt::Key_A to Key_Z are consecutive, so "^B" gives Key_A + 1 = Key_B; scripts must use
        // uppercase letters, because a lowercase one lands past the letter keys.
        const auto key = static_cast<Qt::Key>(Qt::Key_A + (script[i + 1].unicode() - u'A'));
        QTest::keyClick(&Text(), key, Qt::ControlModifier);
        // Skips the letter the shortcut consumed.
        ++i;
      } else if (script[i] == u'\r') {
        QTest::keyClick(&Text(), Qt::Key_Return);
      } else {
        // One character per keyClicks call, so each is a separate key event, as a person would
        // send.
        QTest::keyClicks(&Text(), QString(script[i]));
      }
    }
  }

  // One letter a character: b bold, i italic, u underline, . none of them.
  QString Formats() { return Formats(*Text().document()); }
  // characterCount() counts the final paragraph separator as well, so `length` is the number of
  // real characters, block separators included: "one\n\ntwo" has 8 and gives 8 marks. Each
  // position's mark comes from the cursor's char format there, which Qt takes from the character
  // before the cursor, or from the character after it at the start of a non-empty block.
  static QString Formats(QTextDocument& document) {
    QString marks;
    QTextCursor cursor(&document);
    const int length = document.characterCount() - 1;
    for (int at = 1; at <= length; ++at) {
      cursor.setPosition(at);
      const QFont font = cursor.charFormat().font();
      // Bold is tested first, so a character both bold and italic reads as 'b'.
      marks += font.bold() ? u'b' : font.italic() ? u'i' : font.underline() ? u'u' : u'.';
    }
    return marks;
  }
};

TEST_F(FormatTest, TheFormatCommandsSetWhatIsTypedNextOrFormatTheSelection) {
  // Each case places the text and caret, types a script and gives the plain text and marks
  // expected. Traced for "inside a word": "word" with the caret at 2, then ^B, "XY", ^B, "z" gives
  // "woXYzrd" with marks "..bb...": with nothing selected, Ctrl+B changes only what is typed next,
  // never the word around the caret.
  const struct {
    const char* what;
    const char* text;  // there before, the caret at `caret`
    int caret;
    int selected;      // characters selected from the caret on
    const char* typed;
    const char* result;
    const char* formats;
  } cases[] = {
      {"bold on and off", "", 0, 0, "^Bstrong^B end", "strong end", "bbbbbb...."},
      {"two words bold", "", 0, 0, "^BThe Lighthouse^B", "The Lighthouse", "bbbbbbbbbbbbbb"},
      {"at a word's end", "word", 4, 0, "^BXY", "wordXY", "....bb"},
      {"inside a word", "word", 2, 0, "^BXY^Bz", "woXYzrd", "..bb..."},
      {"toggled twice, nothing typed", "word", 2, 0, "^B^Bz", "wozrd", "....."},
      {"a selection", "one two", 4, 3, "^B", "one two", "....bbb"},
      {"a selection, then typing", "one two", 0, 3, "^B", "one two", "bbb...."},
      {"italic", "", 0, 0, "^Ia^Ib", "ab", "i."},
      {"underline", "", 0, 0, "^Ua^Ub", "ab", "u."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(QString::fromUtf8(c.text));
    // Puts the caret at `caret` with `selected` characters after it selected; 0 means a bare
    // caret.
    Text().Select(c.caret, c.selected);
    Type(QString::fromUtf8(c.typed));
    EXPECT_EQ(Text().toPlainText(), QString::fromUtf8(c.result));
    EXPECT_EQ(Formats(), QString::fromUtf8(c.formats));
  }
  // The typed text keeps its format in the book.
  Start({});
  Type("^Bstrong^B end");
  // Body(0) is read back into a separate TRichEdit, so the check covers the bytes the book holds,
  // not what the window shows.
  Viewer().CommitChapter();
  richtext::TRichEdit stored;
  ASSERT_TRUE(stored.LoadFromBytes(Viewer().Book.Body(0)));
  EXPECT_EQ(Formats(*stored.document()), "bbbbbb....");
}

TEST_F(FormatTest, FontDialogAndSizeKeysSetTheFont) {
  Start("Size");
  Text().selectAll();
  const qreal before = Text().textCursor().charFormat().font().pointSizeF();
  EXPECT_EQ(before, 12) << "a new chapter is set as imported ones are";
  EXPECT_EQ(Text().textCursor().charFormat().font().family(), "Times New Roman");
  // Ctrl+] and Ctrl+[ step through standard sizes: 12 up to 14, then down to 12 and 11. The
  // SteppedFontSize checks show the range is clamped at 6 and 72 whatever the starting size.
  QTest::keyClick(&Text(), Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(Text().textCursor().charFormat().font().pointSizeF(), 14);
  QTest::keyClick(&Text(), Qt::Key_BracketLeft, Qt::ControlModifier);
  QTest::keyClick(&Text(), Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(Text().textCursor().charFormat().font().pointSizeF(), 11);
  EXPECT_EQ(SteppedFontSize(13, 1), 14);
  EXPECT_EQ(SteppedFontSize(13, -1), 12);
  EXPECT_EQ(SteppedFontSize(1, -1), 6) << "the smallest standard size";
  EXPECT_EQ(SteppedFontSize(500, 1), 72) << "the largest standard size";

  // The script sets the dialog's current font and accepts it; any dialog that is not a font dialog
  // is rejected, so an unexpected dialog makes the font checks fail.
  modal_.dialogScripts.push_back([](QDialog& dialog) {
    auto* fonts = qobject_cast<QFontDialog*>(&dialog);
    if (!fonts) return int{QDialog::Rejected};
    QFont chosen(QStringLiteral("Liberation Mono"), 20);
    chosen.setItalic(true);
    fonts->setCurrentFont(chosen);
    return int{QDialog::Accepted};
  });
  // Cleared so the title check sees only the dialogs this trigger opens.
  modal_.dialogTitles.clear();
  window_->Action("Font")->trigger();
  EXPECT_EQ(modal_.dialogTitles, std::vector<QString>{"Font"});
  const QFont font = Text().textCursor().charFormat().font();
  EXPECT_EQ(font.pointSizeF(), 20);
  EXPECT_TRUE(font.italic());
  EXPECT_EQ(Text().toPlainText(), "Size");
  // Kept, a family the dialog shows by the face standing in for it stays.
  Text().selectAll();
  window_->SetFontFamily(QStringLiteral("No Such Family Here"));
  // This script accepts without touching the dialog, so the family set just before must survive
  // even though it is not installed and the dialog shows some other face for it.
  modal_.dialogScripts.push_back([](QDialog&) { return int{QDialog::Accepted}; });
  window_->Action("Font")->trigger();
  EXPECT_EQ(Text().textCursor().charFormat().font().families(), QStringList{"No Such Family Here"});
  EXPECT_EQ(Text().textCursor().charFormat().font().pointSizeF(), 20);
  // Cancelled, nothing changes.
  window_->Action("Font")->trigger();
  EXPECT_EQ(Text().textCursor().charFormat().font().pointSizeF(), 20);
}

// Leaving a list (Enter on an empty item) releases its button.
TEST_F(FormatTest, TheListButtonsFollowTheCaret) {
  // Both list actions run the same sequence, each from a new book.
  for (const char* name : {"NumberedList", "BulletList"}) {
    SCOPED_TRACE(name);
    Start({});
    window_->Action(name)->trigger();
    EXPECT_TRUE(window_->Action(name)->isChecked());
    QTest::keyClicks(&Text(), "one");
    QTest::keyClick(&Text(), Qt::Key_Return);
    EXPECT_TRUE(window_->Action(name)->isChecked()) << "the next item";
    // The second Return falls on an empty item and ends the list; the action's checked state
    // follows the caret's block, not the last click on the button.
    QTest::keyClick(&Text(), Qt::Key_Return);
    EXPECT_FALSE(Text().textCursor().currentList());
    EXPECT_FALSE(window_->Action(name)->isChecked()) << "out of the list";
  }
}

// Enter in an empty paragraph, or typing after a table, goes on in the face
// the author wrote in, never the reader's plain one.
TEST_F(FormatTest, EmptyParagraphsKeepTheFaceTypedIn) {
  // Each case's steps capture `this` so they can type into the fixture's window; `text` and
  // `formats` describe the chapter after the steps.
  const struct {
    const char* what;
    std::function<void()> steps;
    const char* text;     // the chapter's text after the steps
    const char* formats;  // Formats() of the text
  } cases[] = {
      {"a blank line", [this] { Type("one\r\rtwo"); }, "one\n\ntwo", "........"},
      {"a blank line in bold", [this] { Type("^Bone\r\rtwo"); }, "one\n\ntwo", "bbbbbbbb"},
      {"out of a bulleted list",
       [this] {
         window_->Action("BulletList")->trigger();
         Type("item\r\rafter");
       },
       "item\nafter", ".........."},
      {"out of a numbered list, in italics",
       [this] {
         window_->Action("NumberedList")->trigger();
         Type("^Iitem\r\rafter");
       },
       "item\nafter", "iiiiiiiiii"},
      {"after a table",
       [this] {
         Type("x\r");
         ASSERT_TRUE(window_->InsertTableOf(1, 1, true));
         Type("cell");
         // Ctrl+End moves the caret past the table, so "after" is typed in the paragraph that
         // follows it rather than inside the cell.
         QTest::keyClick(&Text(), Qt::Key_End, Qt::ControlModifier);
         Type("after");
       },
       "x\n\ncell\nafter", "............."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start({});
    c.steps();
    EXPECT_EQ(Text().toPlainText(), QString::fromUtf8(c.text));
    EXPECT_EQ(Formats(), QString::fromUtf8(c.formats));
    EXPECT_FALSE(Text().textCursor().currentList());
    QTextCursor cursor(Text().document());
    // Every character of a non-empty block must be in the face a new chapter starts with, Times
    // New Roman at 12; positions in empty blocks are skipped, because there the cursor reports the
    // block's own format and no typed character.
    for (int at = 1; at < Text().document()->characterCount(); ++at) {
      cursor.setPosition(at);
      if (cursor.block().text().isEmpty()) continue;
      const QFont font = cursor.charFormat().font();
      // ASSERT stops the case at the first wrong position, which the message names.
      ASSERT_EQ(font.family(), "Times New Roman") << at;
      ASSERT_EQ(font.pointSizeF(), 12) << at;
    }
  }
}

TEST_F(FormatTest, InsertPictureStartsWhereTheLastPictureCameFrom) {
  Start({});
  modal_.openRequests.clear();
  // The scripted host picks no file, so InsertPicture reports false; only the folder the request
  // opened in is checked.
  EXPECT_FALSE(window_->InsertPicture());
  ASSERT_EQ(modal_.openRequests.size(), 1u);
  EXPECT_EQ(modal_.openRequests[0].folder, QDir::homePath());
  const QString pictures = QString::fromStdString(folder_.Path("pictures"));
  ASSERT_TRUE(QDir().mkpath(pictures));
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(pictures + QStringLiteral("/blue.png")));
  ASSERT_TRUE(window_->InsertPictureFile(pictures + QStringLiteral("/blue.png")));
  EXPECT_FALSE(window_->InsertPicture());
  ASSERT_EQ(modal_.openRequests.size(), 2u);
  // Compared as QDir values rather than as strings, so separators or a trailing slash cannot make
  // equal folders differ.
  EXPECT_EQ(QDir(modal_.openRequests[1].folder), QDir(pictures));
}

// The letter of `text` after its single "&"; null for none.
QChar Mnemonic(const QString& text) {
  // Stops one short of the end, so a trailing "&" has no letter and gives null; "&&" is an escaped
  // ampersand and is skipped with its partner. "Save && &Quit" gives 'q'.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    // Lowercased, so "&F" and "&f" count as the same letter.
    return text[i + 1].toLower();
  }
  return {};
}

TEST_F(FormatTest, EveryMenuHasUniqueMnemonics) {
  // The menu bar's own titles are checked as one more menu; more than six menus guards against a
  // search that found nothing.
  std::vector<QWidget*> menus{window_->menuBar()};
  for (QMenu* menu : window_->findChildren<QMenu*>()) menus.push_back(menu);
  ASSERT_GT(menus.size(), 6u);
  for (QWidget* menu : menus) {
    // A fresh map per menu: a letter need only be unique among the entries of one menu.
    std::map<QChar, QString> taken;
    for (const QAction* action : menu->actions()) {
      // Separators and textless actions have no letter to check; every action of the menu named
      // "RecentMenu" is skipped.
      if (action->isSeparator() || action->text().isEmpty() || menu->objectName() == u"RecentMenu") continue;
      const QChar key = Mnemonic(action->text());
      EXPECT_FALSE(key.isNull()) << action->text().toStdString() << " has no mnemonic";
      if (key.isNull()) continue;
      // emplace keeps the first text seen for a letter, so a clash message names both actions.
      const auto [at, added] = taken.emplace(key, action->text());
      EXPECT_TRUE(added) << menu->objectName().toStdString() << ": " << action->text().toStdString() << " and "
                         << at->second.toStdString() << " share " << QString(key).toStdString();
    }
  }
  QStringList titles;
  for (const QAction* action : window_->menuBar()->actions()) titles << action->text();
  // The Format menu's title must use 'o' as its letter.
  EXPECT_TRUE(titles.contains("F&ormat")) << titles.join(',').toStdString();
}

// Book Settings, with every row it can show, gives each label and button a
// letter of its own.
TEST(BookSettingsDialog, EveryControlHasItsOwnMnemonic) {
  TBookSettings settings;
  settings.width = 640;
  settings.height = 480;
  TBookSettingsDialog dialog(settings, true);
  dialog.OfferSpellingLanguages({QStringLiteral("en_US"), QStringLiteral("de_DE")}, QStringLiteral("en_US"));
  // Labels and buttons share one map, so a label's letter must also differ from every button's
  // letter.
  std::map<QChar, QString> taken;
  int labels = 0;
  // Only texts that have a letter are counted; more than 20 proves the search reached the dialog's
  // rows.
  const auto take = [&](const QString& text) {
    const QChar key = Mnemonic(text);
    if (key.isNull()) return;
    ++labels;
    const auto [at, added] = taken.emplace(key, text);
    EXPECT_TRUE(added) << text.toStdString() << " and " << at->second.toStdString() << " share "
                       << QString(key).toStdString();
  };
  for (const QLabel* label : dialog.findChildren<QLabel*>()) take(label->text());
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) take(button->text());
  EXPECT_GT(labels, 20);
}

// A dialog script that types `text` into the input dialog and accepts it.
TScriptedModal::DialogScript TypeTitle(const QString& text) { return TScriptedModal::TypeAndAccept(text); }

// ... and Import refuses, before adding anything, a file it could not show
// and one named as text that is not.
TEST_F(FormatTest, AChapterTooLargeToShowIsStillAChapter) {
  BookSpec book;
  // The middle chapter's 300 characters exceed the 100 the box is limited to just below, so it
  // cannot be shown for editing.
  book.chapters = {{"Small", "small"}, {"Large", std::string(300, 'x')}, {"Last", "last"}};
  OpenBook(book);
  Text().SetMaxLength(100);
  Viewer().GoToChapter(1);
  ASSERT_FALSE(Viewer().HasCurrentChapter()) << "the chapter is shown as a message";
  // These commands act on the chapter's place and title, not its text, so they stay enabled while
  // the chapter is shown only as a message.
  for (const char* name : {"RenameChapter", "TitleColor", "PageColor", "MoveUp", "MoveDown", "DeleteChapter"}) {
    EXPECT_TRUE(window_->Action(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(window_->Action("RichText")->isEnabled()) << "its text is not in the box to convert";

  modal_.dialogScripts.push_back(TypeTitle("Huge"));
  ASSERT_TRUE(window_->RenameChapter());
  EXPECT_EQ(Viewer().Book.Titles[1], "Huge");
  // Moving chapter 1 up puts "Huge" at index 0, and the current chapter follows it there.
  ASSERT_TRUE(window_->MoveChapterBy(-1));
  EXPECT_EQ(Viewer().Book.Titles[0], "Huge");
  EXPECT_EQ(Viewer().CurrentChapter(), 0);
  modal_.dialogScripts.push_back(Press("Yes"));
  ASSERT_TRUE(window_->DeleteChapter());
  ASSERT_EQ(Viewer().Book.Count, 2);
  EXPECT_EQ(Viewer().Book.Titles[0], "Small");
  // Three undos reverse the delete, the move and the rename in that order; the 300-character body
  // comes back whole even though it was never in the box.
  for (int step = 0; step < 3; ++step) window_->Document().History().undo();
  ASSERT_EQ(Viewer().Book.Count, 3);
  EXPECT_EQ(Viewer().Book.Titles[1], "Large");
  EXPECT_EQ(Viewer().Book.Body(1), std::string(300, 'x')) << "the chapter is whole again";

  // Import refuses a file it could not show, and says why, before adding it.
  const std::string large = folder_.Write("large.txt", std::string(300, 'y'));
  const std::string small = folder_.Write("small.txt", "fits");
  // Bytes with NULs among them, so the length is passed explicitly rather than stopping at the
  // first NUL.
  const std::string binary = folder_.Write("photo.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  modal_.messages.clear();
  // ImportFiles returns how many files it added: only small.txt, so 1, and the book goes from 3
  // chapters to 4; both refusals share a single message.
  EXPECT_EQ(window_->ImportFiles({QString::fromStdString(large), QString::fromStdString(small),
                                  QString::fromStdString(binary)}),
            1);
  EXPECT_EQ(Viewer().Book.Count, 4);
  ASSERT_EQ(modal_.messages.size(), 1u);
  const QString& said = modal_.messages[0].text;
  EXPECT_TRUE(said.contains("large.txt: is too large to edit")) << said.toStdString();
  EXPECT_TRUE(said.contains("photo.txt: is not a text file")) << said.toStdString();
}

TEST_F(FormatTest, ATitleLongerThanTheBookStoresIsAskedAgain) {
  OpenBook(ThreeChapters());
  const QString tooLong(5000, u'x');
  // U+00E9 takes two bytes in UTF-8, so MaxLabelBytes / 2 of them make a title exactly
  // MaxLabelBytes bytes long, and the stored title's size counts bytes, not characters.
  const QString longest = QString(MaxLabelBytes / 2, QChar(0xE9));  // two bytes each
  modal_.dialogScripts.push_back(TypeTitle(tooLong));
  // The second asking must show the rejected text again; the script replaces it with the longest
  // title that fits.
  modal_.dialogScripts.push_back([tooLong, longest](QDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>();
    EXPECT_EQ(edit->text(), tooLong) << "asked again with the text typed";
    edit->setText(longest);
    return int{QDialog::Accepted};
  });
  modal_.messages.clear();
  ASSERT_TRUE(window_->RenameChapter());
  ASSERT_EQ(modal_.messages.size(), 1u);
  EXPECT_TRUE(modal_.messages[0].text.contains("4096 bytes")) << modal_.messages[0].text.toStdString();
  EXPECT_EQ(Viewer().Book.Titles[0].size(), MaxLabelBytes);

  // One byte over, then cancelled: the title stays.
  modal_.dialogScripts.push_back(TypeTitle(longest + u'x'));
  modal_.messages.clear();
  EXPECT_FALSE(window_->RenameChapter());
  EXPECT_EQ(modal_.messages.size(), 1u);
  EXPECT_EQ(Viewer().Book.Titles[0].size(), MaxLabelBytes);
}

}  // namespace
}  // namespace tomel::builder::testing
