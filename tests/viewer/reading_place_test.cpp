/*
 * Tests that the reader keeps each book's reading place and bookmarks between runs in a state
 * folder, and that the keeping stays within bounds. Each ReaderRun builds, shows and closes a
 * TForm1 as the program does. A second run over the same folder shows whether the chapter, top
 * position and bookmarks came back. The state is looked up by BookIdentity of the loaded book: a
 * copy with the same bytes shares it, while changed text or an added chapter does not. Further
 * tests feed ParseState odd text, check that TStateStore reads only regular files and writes them
 * private, drive the bookmarks menu, and check the place text in the list's tooltip.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/form1.h"
#include "common/book_fixture.h"
#include "common/scripted_modal.h"
#include "richtext/rich_edit.h"
#include "support/input_dialog.h"
#include "support/modal.h"
#include "viewer/reading_state.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using testing::BookSpec;
using testing::TempFolder;

// A book of chapters long enough to scroll.
BookSpec LongBook(int chapters = 4, const std::string& word = "word") {
  BookSpec book;
  for (int i = 0; i < chapters; ++i) {
    std::string body;
    for (int line = 0; line < 300; ++line) body += "Line " + std::to_string(line) + " of " + word + "\n";
    book.chapters.push_back({"Part " + std::to_string(i + 1), body});
  }
  return book;
}

// One run of the reader on `path`, keeping its state in `stateFolder`, shown
// as the program shows it; closing it ends the run.
struct ReaderRun {
  // Declared before scope so that scope can take it. The form is declared last, so it is destroyed
  // first, while the scripted modal is still in place.
  TScriptedModal modal;
  ScopedModal scope{modal};
  // Receives endProcess's status, so closing the form records the end of the run instead of ending
  // the test process.
  std::optional<int> ended;
  std::unique_ptr<TForm1> form;

  // When a password is given, the first dialog the form opens is scripted to have it typed and
  // accepted.
  ReaderRun(const std::string& path, const std::string& stateFolder, const std::string& password = {}) {
    if (!password.empty()) modal.dialogScripts.push_back(TScriptedModal::TypeAndAccept(QString::fromStdString(password)));
    TForm1Options options;
    options.bookPath = path;
    options.stateFolder = stateFolder;
    // Captures this, so the ReaderRun must outlive the form; it does, because the form is its own
    // member.
    options.endProcess = [this](int status) { ended = status; };
    form = std::make_unique<TForm1>(options);
    form->show();
    QApplication::processEvents();  // the kept place is scrolled to once laid out
  }
  TTomel& Viewer() const { return *form->Viewer(); }
  // Closes the window as the user does; the run ends.
  void Close() {
    form->close();
    // A close by the user must end the run with status 0.
    EXPECT_EQ(ended, 0);
  }
};

// Returns 0 when the folder is missing or is not a directory; the error_code keeps the check from
// throwing. Otherwise it counts entries of every kind.
std::size_t FilesIn(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReadingPlace, RoundTripAcrossRuns) {
  enum class Second { SameBook, CopiedBook, ChangedText, MoreChapters };
  const struct Case {
    const char* name;
    Second second;
    bool stateWritable;
    bool placeKept;  // the second run opens at the first run's place, with its bookmark
  } cases[] = {
      {"same book", Second::SameBook, true, true},
      {"copied book", Second::CopiedBook, true, true},
      {"changed text", Second::ChangedText, true, false},
      {"chapter added", Second::MoreChapters, true, false},
      {"unwritable state", Second::SameBook, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string bookBytes = LongBook().Bytes();
    const std::string book = folder.Write("book", bookBytes);
    // A state folder that cannot be made: its parent is a file.
    const std::string blocker = folder.Write("blocker", "not a folder");
    // With the parent path being a file, no folder can be made under it, so this case expects no
    // state file at all.
    const std::string state = c.stateWritable ? folder.Path("state/tomel/") : blocker + "/tomel/";

    int position = 0;
    {
      ReaderRun first(book, state);
      ASSERT_TRUE(first.form->Started());
      EXPECT_EQ(first.Viewer().CurrentChapter(), 0);
      first.Viewer().GoToChapter(2);
      first.Viewer().TextEdit()->Select(3002, 4);
      EXPECT_TRUE(first.Viewer().AddBookmark());
      first.Viewer().ScrollToPosition(2000);
      position = first.Viewer().TopPosition();
      EXPECT_GT(position, 1900);
      EXPECT_LE(position, 2000);
      first.Close();
    }
    // A writable folder ends up with exactly one state file for the book.
    EXPECT_EQ(FilesIn(state), c.stateWritable ? 1u : 0u);

    // SameBook reopens the same path, and CopiedBook the same bytes under a new name. The other
    // two cases overwrite the book at its path, with different words or a fifth chapter.
    std::string second = book;
    if (c.second == Second::CopiedBook) second = folder.Write("copy of the book", bookBytes);
    if (c.second == Second::ChangedText) second = folder.Write("book", LongBook(4, "words").Bytes());
    if (c.second == Second::MoreChapters) second = folder.Write("book", LongBook(5).Bytes());
    ReaderRun again(second, state);
    if (c.placeKept) {
      EXPECT_EQ(again.Viewer().CurrentChapter(), 2);
      EXPECT_EQ(again.Viewer().TopPosition(), position);
      ASSERT_EQ(again.Viewer().Bookmarks().size(), 1u);
      const TBookmark& mark = again.Viewer().Bookmarks()[0];
      EXPECT_EQ(mark.chapter, 2);
      EXPECT_EQ(mark.position, 3002);
      EXPECT_EQ(mark.name.substr(0, 3), "ine");  // the words at the place
      again.Viewer().GoToChapter(0);
      // Leaving for chapter 0 first proves that GoToBookmark moves both the chapter and the caret.
      EXPECT_TRUE(again.Viewer().GoToBookmark(0));
      EXPECT_EQ(again.Viewer().CurrentChapter(), 2);
      EXPECT_EQ(again.Viewer().TextEdit()->textCursor().position(), 3002);
    } else {
      EXPECT_EQ(again.Viewer().CurrentChapter(), 0);
      EXPECT_EQ(again.Viewer().TopPosition(), 0);
      EXPECT_TRUE(again.Viewer().Bookmarks().empty());
    }
    again.Close();
    // Nothing was ever written into the book.
    if (c.second == Second::SameBook) {
      std::ifstream in(book, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bookBytes);
    }
  }
}

TEST(ReadingPlace, ABookLeftAtItsStartLeavesNothing) {
  TempFolder folder;
  const std::string book = folder.Write("book", LongBook().Bytes());
  ReaderRun run(book, folder.Path("state/"));
  EXPECT_EQ(run.Viewer().TopPosition(), 0);
  run.Close();
  // Nothing is kept when nothing was changed; FilesIn also gives 0 if the folder was never made.
  EXPECT_EQ(FilesIn(folder.Path("state/")), 0u);
}

TEST(ReadingPlace, NeverWritesThroughALinkOrIntoTheBook) {
  TempFolder folder;
  const std::string bytes = LongBook().Bytes();
  const std::string book = folder.Write("book", bytes);
  const std::string state = folder.Path("state/");
  std::filesystem::create_directories(state);
  {
    // An empty state folder lets this run learn the book's identity without keeping anything.
    ReaderRun probe(book, "");
    ASSERT_TRUE(probe.form->Started());
    const std::string identity = BookIdentity(probe.Viewer().Book);
    // The link carries the name the state file would have and points at the book itself.
    std::filesystem::create_symlink(book, state + identity + ".state");
    probe.Viewer().GoToChapter(1);
    probe.Close();
  }
  ReaderRun run(book, state);
  // Moving to chapter 1 gives the run a place worth keeping, so closing it tries to write.
  run.Viewer().GoToChapter(1);
  run.Close();
  std::ifstream in(book, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST(ReadingPlace, StateFilesAreReadAsStrangersInput) {
  const std::string header = "tomel reading state 1\n";
  const std::string longName(500, 'n');
  const struct Case {
    const char* name;
    std::string text;
    bool parsed;
    TReadingState expected;
  } cases[] = {
      {"empty", "", false, {}},
      {"another file", "chapters 3\nplace 1 2\n", false, {}},
      {"whole", header + "chapters 12\nplace 3 1234\nbookmark 3 1234 the words\nbookmark 0 0 \n", true,
       {12, 3, 1234, {{3, 1234, "the words"}, {0, 0, ""}}}},
      {"numbers too large are clamped", header + "chapters 99999999999999999999\nplace 5000 999999999\n", true,
       {MaxChapters, MaxChapters - 1, kMaxPlacePosition, {}}},
      {"negative and broken numbers are skipped",
       header + "place -1 5\nbookmark 1 -2 x\nbookmark 1x 2 y\nbookmark 2\nplace 1 2 3\nbookmark 7 8 ok\n", true,
       {0, 1, 2, {{7, 8, "ok"}}}},
      {"unknown lines and carriage returns", header + "colour dark\nplace 1 2\r\nbookmark 1 2 a\tb\r\n", true,
       {0, -1, 0, {{1, 2, "a b "}}}},
      {"a long name is cut", header + "bookmark 0 0 " + longName + "\n", true,
       {0, -1, 0, {{0, 0, std::string(kMaxBookmarkNameBytes, 'n')}}}},
      {"too large", header + std::string(kMaxStateBytes, '#'), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReadingState state;
    EXPECT_EQ(ParseState(c.text, state), c.parsed);
    EXPECT_EQ(state, c.expected);
    if (c.parsed) {
      TReadingState again;
      // Writing the parsed state with StateText and parsing it again must give the same state.
      ASSERT_TRUE(ParseState(StateText(state), again));
      EXPECT_EQ(again, state);
    }
  }
  // At most so many bookmarks are taken.
  std::string many = header;
  for (std::size_t i = 0; i < kMaxBookmarks + 5; ++i) many += "bookmark 0 " + std::to_string(i) + " b\n";
  TReadingState state;
  ASSERT_TRUE(ParseState(many, state));
  // Five bookmark lines past the limit are dropped rather than failing the parse.
  EXPECT_EQ(state.bookmarks.size(), kMaxBookmarks);
  // A name is never cut inside a character.
  EXPECT_EQ(CleanBookmarkName(std::string(kMaxBookmarkNameBytes - 1, 'a') + "\xc3\xa9"),
            std::string(kMaxBookmarkNameBytes - 1, 'a'));
}

TEST(ReadingPlace, OnlyARegularStateFileIsRead) {
  TempFolder folder;
  const std::string state = folder.Path("state/");
  std::filesystem::create_directories(state);
  const TStateStore store(state);
  const std::string fifo = store.FileFor("fifo");
  // A FIFO, a directory and a missing path each make Load return false.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(store.FileFor("folder"));
  TReadingState read;
  EXPECT_FALSE(store.Load("fifo", read));  // returns at once: a pipe is never opened for reading
  EXPECT_FALSE(store.Load("folder", read));
  EXPECT_FALSE(store.Load("missing", read));
  const TReadingState kept{3, 1, 2, {{0, 1, "b"}}};
  // The third argument is the book's path, which Save compares against the state file.
  EXPECT_TRUE(store.Save("book", kept, folder.Path("book")));
  EXPECT_TRUE(store.Load("book", read));
  EXPECT_EQ(read, kept);
  struct stat st {};
  ASSERT_EQ(::stat(store.FileFor("book").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);  // private to the user
  // The book itself is never the state file.
  EXPECT_FALSE(store.Save("book", kept, store.FileFor("book")));
}

TEST(ReadingPlace, BookmarksMenuGoesToRenamesAndDeletes) {
  TempFolder folder;
  BookSpec longBook = LongBook();
  const std::string book = folder.Write("book", longBook.Bytes());
  const std::string state = folder.Path("state/");
  ReaderRun run(book, state);
  TTomel& viewer = run.Viewer();
  run.form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(run.form.get()));
  for (int chapter : {1, 3}) {
    viewer.GoToChapter(chapter);
    viewer.ScrollToPosition(100 * chapter);
    // Bookmarks are added in chapters 1 and 3, which the menu shows as Part 2 and Part 4.
    QTest::keyClick(viewer.TextEdit(), Qt::Key_D, Qt::ControlModifier);  // Ctrl+D marks the place
  }
  ASSERT_EQ(viewer.Bookmarks().size(), 2u);
  EXPECT_EQ(viewer.Bookmarks()[1].chapter, 3);

  // The menu lists them; choosing one goes there and makes it the current one.
  QMenu& menu = *run.form->BookmarksMenu1;
  // Emitting aboutToShow makes the menu rebuild its entries. Checked entries are marked with "* "
  // so the current bookmark shows in the text.
  const auto items = [&menu] {
    emit menu.aboutToShow();
    QStringList texts;
    for (QAction* action : menu.actions()) texts << (action->isChecked() ? "* " : "") + action->text();
    return texts;
  };
  const auto item = [&menu](int index) { return menu.actions().at(index); };
  QStringList texts = items();
  ASSERT_EQ(texts.size(), 5);
  EXPECT_TRUE(texts[0].startsWith("Part 2 \u2014 ")) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith("* Part 4 \u2014 ")) << texts[1].toStdString();  // the one just added
  EXPECT_EQ(texts.mid(3), QStringList({"&Rename Bookmark...", "&Delete Bookmark"}));
  viewer.GoToChapter(0);
  item(0)->trigger();
  EXPECT_EQ(viewer.CurrentChapter(), 1);
  EXPECT_EQ(viewer.TextEdit()->textCursor().position(), viewer.Bookmarks()[0].position);
  EXPECT_EQ(viewer.CurrentBookmark(), 0);

  // Rename the current one, then delete the other.
  items();
  // The typed tab is expected to become a space. In the menu, & is shown doubled, because a single
  // & marks a mnemonic in Qt action text.
  run.modal.dialogScripts.push_back(TScriptedModal::TypeAndAccept("My place\there & there"));
  item(3)->trigger();
  EXPECT_EQ(items()[0], "* Part 2 \u2014 My place here && there");
  // Makes the second bookmark current, so that Delete, at index 4, removes it and leaves the
  // renamed one.
  item(1)->trigger();
  items();
  item(4)->trigger();
  ASSERT_EQ(viewer.Bookmarks().size(), 1u);
  EXPECT_EQ(viewer.Bookmarks()[0].name, "My place here & there");
  texts = items();
  ASSERT_EQ(texts.size(), 4);
  // Rename and Delete are disabled while there is no current bookmark.
  EXPECT_FALSE(item(2)->isEnabled());  // no current bookmark after a delete
  EXPECT_FALSE(item(3)->isEnabled());
  viewer.DeleteBookmark(0);
  EXPECT_EQ(items().first(), "No bookmarks");
  EXPECT_FALSE(item(0)->isEnabled());
  viewer.AddBookmark();
  // Kept at once, not only when the window closes.
  TReadingState kept;
  // Loads straight from the store while the window is still open, showing that AddBookmark wrote
  // at once.
  ASSERT_TRUE(TStateStore(state).Load(BookIdentity(viewer.Book), kept));
  EXPECT_EQ(kept.bookmarks, viewer.Bookmarks());
  run.Close();
}

TEST(ReadingPlace, ABookWithAPasswordKeepsNoWordsOfItsText) {
  TempFolder folder;
  BookSpec locked = LongBook();
  locked.password = "secret";
  const std::string book = folder.Write("book", locked.Bytes());
  ReaderRun run(book, folder.Path("state/"), "secret");
  ASSERT_TRUE(run.form->Started());
  run.Viewer().GoToChapter(1);
  ASSERT_TRUE(run.Viewer().AddBookmark());
  // With a password, the name is a numbered default instead of words taken from the place.
  EXPECT_EQ(run.Viewer().Bookmarks()[0].name, "Bookmark 1");
}

TEST(ReadingPlace, TheListTellsWhereTheReaderIs) {
  TempFolder folder;
  ReaderRun run(folder.Write("book", LongBook(3).Bytes()), "");
  TTomel& viewer = run.Viewer();
  viewer.GoToChapter(1);
  EXPECT_TRUE(viewer.ChapterList()->toolTip().startsWith("Chapter 2 of 3, ")) << viewer.ChapterList()->toolTip().toStdString();
  QScrollBar* bar = viewer.TextEdit()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  EXPECT_EQ(viewer.ChapterList()->toolTip(), "Chapter 2 of 3, 100% read");
  EXPECT_EQ(viewer.ListLabel()->toolTip(), viewer.ChapterList()->toolTip());
  bar->setValue(0);
  // At the top of the chapter, the visible page already counts as read. With integer division, a
  // page step of 300 and a maximum of 2700 give 300 * 100 / 3000, that is 10%.
  const int shown = (bar->pageStep() * 100) / (bar->maximum() + bar->pageStep());
  EXPECT_EQ(viewer.PlaceText(), QString("Chapter 2 of 3, %1% read").arg(shown));
}

}  // namespace
}  // namespace tomel
