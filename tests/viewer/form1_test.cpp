/*
 * Tests the reader's main window as the program starts it on a book file. Each test writes a book
 * into a TempFolder and builds a TForm1 through Started, which answers dialogs with a scripted
 * modal and records the process end in run.ended instead of exiting. The tests then check the
 * popup menu's visibility, order and states, the window title as chapters change, the icon, and
 * how start-up fails on a bad file or a failed self-check. run.ended stays empty while the reader
 * runs and holds the exit status once the form asks to end.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QWindow>

#include <optional>

#include "app/form1.h"
#include "common/book_fixture.h"
#include "storage/file_handle.h"
#include "form_fixture.h"
#include "common/scripted_modal.h"
#include "search/find_dialog.h"
#include "support/modal.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using testing::BookSpec;
using testing::Started;
using testing::TempFolder;
using testing::ThreeChapters;

// Each of the first four cases turns at most one permission off and the last turns all three off,
// so every item is checked against the one flag it follows.
TEST(Form1, MenuFollowsThePermissions) {
  const struct {
    bool copy, print, find;
  } cases[] = {{true, true, true}, {false, true, true}, {true, false, true}, {true, true, false}, {false, false, false}};
  TempFolder folder;
  for (const auto& c : cases) {
    BookSpec book = ThreeChapters();
    book.info.AllowCopy = c.copy;
    book.info.AllowPrint = c.print;
    book.info.AllowFind = c.find;
    Started run(folder.Write("book", book.Bytes()));
    // An ASSERT failure here ends the whole test, not just this case, before the form is used.
    ASSERT_TRUE(run.form->Started());
    ASSERT_FALSE(run.ended);
    TForm1& f = *run.form;
    // Copy and Copy All follow AllowCopy, Find follows AllowFind, and the three print entries
    // follow AllowPrint.
    EXPECT_EQ(f.Copy1->isVisible(), c.copy);
    EXPECT_EQ(f.CopyAll1->isVisible(), c.copy);
    EXPECT_EQ(f.Find1->isVisible(), c.find);
    EXPECT_EQ(f.N1->isVisible(), c.print);
    EXPECT_EQ(f.PrintChapter1->isVisible(), c.print);
    EXPECT_EQ(f.PrintAllChapters1->isVisible(), c.print);
    // These entries depend on no permission and stay visible in every case; the object name in the
    // message tells which one failed.
    for (QAction* always : {f.Edit1, f.WordWrap1, f.N3, f.SendToStartButton1, f.SendToDesktop1, f.N2,
                            f.VisitVorakEnterprises1}) {
      EXPECT_TRUE(always->isVisible()) << always->objectName().toStdString();
    }
    // The Options button opens the same menu.
    EXPECT_EQ(run.form->Viewer()->OptionsMenu(), f.PopupMenu1);
    // Tool button 2 is the Options button, shown whatever the book forbids.
    EXPECT_FALSE(run.form->Viewer()->ToolButton(2)->isHidden());
  }
}

// Object names fix the order of all the popup's entries, and the captions fix where each
// accelerator sits.
TEST(Form1, MenuItemsInOrder) {
  TempFolder folder;
  Started run(folder.Write("book", ThreeChapters().Bytes()));
  QStringList names;
  QStringList captions;
  for (QAction* action : run.form->PopupMenu1->actions()) {
    names << action->objectName();
    captions << action->text();
  }
  // The book's commands, then the reader's own.
  EXPECT_EQ(names, QStringList({"Copy1", "CopyAll1", "Edit1", "Find1", "WordWrap1", "N1", "PrintChapter1",
                                "PrintAllChapters1", "N3", "SendToStartButton1", "SendToDesktop1", "N2",
                                "VisitVorakEnterprises1", "N4", "AddBookmark1", "Bookmarks1", "View1", "ReadAloud1",
                                "PauseReading1", "StopReading1"}));
  // The ampersand marks the accelerator, here on the o rather than the first letter.
  EXPECT_EQ(captions[1], "C&opy All");
  // Translated, so the accelerator moves to the first V.
  EXPECT_EQ(captions[12], "&Visit Vorak Enterprises");
}

// The book starts with WordWrap off, so one toggle can be seen to change both the book's info and
// the menu's check mark.
TEST(Form1, PopupStatesAndWordWrap) {
  TempFolder folder;
  BookSpec book = ThreeChapters();
  book.info.WordWrap = false;
  Started run(folder.Write("book", book.Bytes()));
  TForm1& f = *run.form;
  TTomel& viewer = *f.Viewer();
  // States are read only after PopupMenu1Popup; it is called again after the toggle before the
  // check mark is read.
  f.PopupMenu1Popup();
  EXPECT_FALSE(f.Copy1->isEnabled());  // nothing selected
  EXPECT_TRUE(f.CopyAll1->isEnabled());
  EXPECT_FALSE(f.Edit1->isEnabled());  // no builder installed
  EXPECT_FALSE(f.WordWrap1->isChecked());
  // Flips the book's WordWrap from false to true.
  f.WordWrap1Click();
  EXPECT_TRUE(viewer.Book.Info.WordWrap);
  f.PopupMenu1Popup();
  EXPECT_TRUE(f.WordWrap1->isChecked());
  // Reader mode shows no unsaved mark after the change.
  EXPECT_EQ(f.windowTitle(), "book - Rain");
}

// The title is the file name without its extension, ' - ', then the current chapter's title:
// 'My.Story' gives 'My', and the middle chapter's empty title leaves 'My - '.
TEST(Form1, TitleFollowsTheChapter) {
  TempFolder folder;
  Started run(folder.Write("My.Story", ThreeChapters().Bytes()));
  EXPECT_EQ(run.form->windowTitle(), "My - Rain");
  run.form->Viewer()->GoNext();
  EXPECT_EQ(run.form->windowTitle(), "My - ");
  run.form->Viewer()->GoNext();
  EXPECT_EQ(run.form->windowTitle(), "My - Sun");
}

// The program's file may be removed or renamed over as soon as it has
// started: the book is read from the file the process runs (here a
// descriptor held open, as the running program is), and still titled by the
// name it was started by.
TEST(Form1, ABookRemovedAfterItsStartStillOpens) {
  TempFolder folder;
  const std::string path = folder.Write("Gone.book", ThreeChapters().Bytes());
  // The open descriptor keeps the file's bytes readable after its name is unlinked.
  const TFileHandle running(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(running.IsOpen());
  ASSERT_EQ(::unlink(path.c_str()), 0);
  // A different file now has the name, so reading by path would find no book.
  folder.Write("Gone.book", "another file now has the name");
  // path gives the name for the title; the /proc/self/fd link gives the bytes, read through the
  // descriptor still open.
  Started run(path, {}, "/proc/self/fd/" + std::to_string(running.Get()));
  EXPECT_FALSE(run.ended.has_value()) << "the book did not open";
  EXPECT_EQ(run.form->windowTitle(), "Gone - Rain");
  // Three chapters prove the original bytes were read, not the replacement text.
  EXPECT_EQ(run.form->Viewer()->Book.Count, 3);
}

// The title as the window system gets it: file name and chapter title decoded
// each on its own, "[*]" shown as written, a long title cut short.
TEST(Form1, TitlesShowExactlyTheirText) {
  // 5000 characters, far past the cut: the expected title keeps 1024 of them after 'long - '.
  const std::string longTitle(5000, 'L');
  const struct {
    std::string file;
    std::string chapter;
    QString shown;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e.book", "Caf\xE9", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e - Caf\xC3\xA9")},
      {"plain", "Gr\xC3\xBC\xC3\x9F" "e", QString::fromUtf8("plain - Gr\xC3\xBC\xC3\x9F" "e")},
      {"[*] notes", "a [*] b", "[*] notes - a [*] b"},
      {"x[*][*]y", "", "x[*][*]y - "},
      {"long", longTitle, "long - " + QString(1024, 'L')},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    // Tags each failure with its file name, since all cases share one loop.
    SCOPED_TRACE(c.file);
    BookSpec book;
    book.chapters = {{c.chapter, "text"}};
    Started run(folder.Write(c.file, book.Bytes()));
    ASSERT_TRUE(run.form->Started());
    // windowHandle() exists only once the window is created, so the form is shown before the title
    // is read.
    run.form->show();
    ASSERT_NE(run.form->windowHandle(), nullptr);
    // Qt treats '[*]' in a window title as the modified placeholder; the expected text keeps every
    // '[*]' literally.
    EXPECT_EQ(run.form->windowHandle()->title(), c.shown);
  }
}

TEST(Form1, TheWindowHasTheBookIcon) {
  TempFolder folder;
  Started run(folder.Write("book", ThreeChapters().Bytes()));
  run.form->show();
  const QIcon icon = run.form->windowIcon();
  ASSERT_FALSE(icon.isNull());
  // The icon must offer a 32x32 size, not merely be non-null.
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  // The find dialog's own window carries an icon too.
  EXPECT_FALSE(run.form->Viewer()->FindDialog().Form()->windowIcon().isNull());
}

// Two failures: 1000 'x' bytes holding no book, and a path that does not exist; each must show
// exactly one message, captioned 'Error', with its own text.
TEST(Form1, AFileWithoutABookShowsOneErrorAndEnds) {
  TempFolder folder;
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {folder.Write("bare", std::string(1000, 'x')), "Unknown format"},
      {folder.Path("missing"), "File not found"},
  };
  for (const auto& c : cases) {
    Started run(c.path);
    EXPECT_FALSE(run.form->Started());
    ASSERT_TRUE(run.ended);
    // A failed start ends with a nonzero status, never shows the form and creates no viewer.
    EXPECT_NE(*run.ended, 0);
    ASSERT_EQ(run.modal.messages.size(), 1u) << c.message;
    EXPECT_EQ(run.modal.messages[0].text, c.message);
    EXPECT_EQ(run.modal.messages[0].caption, "Error");
    EXPECT_FALSE(run.form->isVisible());
    EXPECT_EQ(run.form->Viewer(), nullptr);
  }
}

TEST(Form1, AFailedSelfCheckComesFirst) {
  TempFolder folder;
  // The self-check returns false; its message is the only one, so the book never loads.
  Started run(folder.Write("book", ThreeChapters().Bytes()), [] { return false; });
  ASSERT_TRUE(run.ended);
  EXPECT_NE(*run.ended, 0);
  ASSERT_EQ(run.modal.messages.size(), 1u);
  EXPECT_EQ(run.modal.messages[0].text, "This program file has been altered");
  EXPECT_EQ(run.form->Viewer(), nullptr);
}

// Closing a shown form asks the process to end with status 0.
TEST(Form1, ClosingEndsTheProcess) {
  TempFolder folder;
  Started run(folder.Write("book", ThreeChapters().Bytes()));
  run.form->show();
  run.form->close();
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(*run.ended, 0);
  EXPECT_FALSE(run.form->isVisible());
}

}  // namespace
}  // namespace tomel
