// The reader's commands: clipboard, word wrap, printing, Send To and the
// hand-over to the builder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "common/book_fixture.h"
#include "richtext/rich_edit.h"
#include "storage/messages.h"
#include "support/desktop_entry.h"
#include "common/scripted_modal.h"
#include "support/paths.h"
#include "support/services.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

namespace fs = std::filesystem;
using testing::BookSpec;
using testing::TempFolder;
using testing::ThreeChapters;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : scope_(modal_) {
    viewer_.SetReadOnlyMode(true);
    viewer_.ViewForm()->show();
  }

  bool Load(const BookSpec& book, const std::string& name = "My.Story") {
    path_ = folder_.Write(name, book.Bytes());
    ::chmod(path_.c_str(), 0755);
    return viewer_.LoadFromFile(path_);
  }

  static BookSpec WithCopy(bool allowed) {
    BookSpec book = ThreeChapters();
    book.info.AllowCopy = allowed;
    return book;
  }

  richtext::TRichEdit& Text() { return *viewer_.TextEdit(); }

  TempFolder folder_;
  TScriptedModal modal_;
  ScopedModal scope_;
  TTomel viewer_;
  std::string path_;
};

// --- Clipboard ---

TEST_F(CommandsTest, CopyPermissionsByMode) {
  const struct {
    bool readerMode;
    bool allowCopy;
    int selected;
    bool canCopy;
    bool canCopyAll;
  } cases[] = {
      {true, true, 4, true, true},
      {true, true, 0, false, true},
      {true, false, 4, false, false},
      {true, false, 0, false, false},
      {false, false, 4, true, true},  // editing mode lifts the permission
      {false, false, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "reader " << c.readerMode << " allow " << c.allowCopy << " sel " << c.selected);
    viewer_.SetReadOnlyMode(true);
    ASSERT_TRUE(Load(WithCopy(c.allowCopy)));
    viewer_.SetReadOnlyMode(c.readerMode);
    Text().Select(3, c.selected);
    EXPECT_EQ(viewer_.CanCopy(), c.canCopy);
    EXPECT_EQ(viewer_.CanCopyAll(), c.canCopyAll);
    EXPECT_EQ(viewer_.Copy(), c.canCopy);
    EXPECT_EQ(viewer_.CopyAll(), c.canCopyAll);
    if (!c.canCopyAll) {
      EXPECT_EQ(viewer_.StatusText, msg::kUnexpectedError);
    }
  }
}

TEST_F(CommandsTest, NoChapterNoCopy) {
  BookSpec empty;
  ASSERT_TRUE(Load(empty));
  EXPECT_FALSE(viewer_.CanCopy());
  EXPECT_FALSE(viewer_.CanCopyAll());
  EXPECT_FALSE(viewer_.CopyAll());
  EXPECT_EQ(viewer_.StatusText, msg::kUnexpectedError);
}

TEST_F(CommandsTest, CopyGivesRichAndPlainText) {
  ASSERT_TRUE(Load(WithCopy(true)));
  viewer_.GoToChapter(1);  // "Bold text", the first word bold
  Text().Select(0, 4);
  ASSERT_TRUE(viewer_.Copy());
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "Bold");
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->html().contains("Bold"));
  const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
  EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains("\\b")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains("Bold"));
}

TEST_F(CommandsTest, CopyAllKeepsTheSelection) {
  ASSERT_TRUE(Load(WithCopy(true)));
  for (auto [start, length] : {std::pair{3, 4}, std::pair{5, 0}, std::pair{0, 0}}) {
    Text().Select(start, length);
    ASSERT_TRUE(viewer_.CopyAll());
    EXPECT_EQ(QApplication::clipboard()->text(), "It rained.\nAll day.");
    EXPECT_EQ(Text().SelStart(), start);
    EXPECT_EQ(Text().SelLength(), length);
  }
}

TEST_F(CommandsTest, ForbiddenCopyLetsNothingOut) {
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    ASSERT_TRUE(Load(WithCopy(allowed)));
    Text().setFocus();
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keyClick(&Text(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Text().SelLength() > 0, allowed);
    QTest::keyClick(&Text(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text() == "before", !allowed);

    // Every other way the text box copies: the user's clipboard keeps what
    // it holds when the book forbids copying.
    const struct {
      const char* what;
      std::function<void()> copy;
    } ways[] = {
        {"Ctrl+Insert", [&] { QTest::keyClick(&Text(), Qt::Key_Insert, Qt::ControlModifier); }},
        {"the box's own context menu", [&] {
           QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), Text().viewport()->mapToGlobal(QPoint(5, 5)));
           QApplication::sendEvent(Text().viewport(), &menu);
           if (QWidget* popup = QApplication::activePopupWidget()) {
             // Its Copy, as a user would pick it.
             for (QAction* action : popup->actions()) {
               if (action->objectName() == "edit-copy") action->trigger();
             }
             popup->close();
           }
         }},
    };
    for (const auto& way : ways) {
      SCOPED_TRACE(way.what);
      QApplication::clipboard()->setText(QStringLiteral("before"));
      Text().Select(0, 6);
      way.copy();
      EXPECT_EQ(QApplication::clipboard()->text(), allowed ? "It rai" : "before");
    }
  }
  // Editing mode copies whatever the book says; the keys still follow it.
  viewer_.SetReadOnlyMode(false);
  Text().Select(0, 2);
  EXPECT_TRUE(viewer_.Copy());
  EXPECT_EQ(QApplication::clipboard()->text(), "It");
}

// A book that forbids copying can still be selected in, by mouse and keyboard.
TEST_F(CommandsTest, ForbiddenCopyStillSelects) {
  ASSERT_TRUE(Load(WithCopy(false)));
  QWidget* page = Text().viewport();
  const QPoint first = Text().cursorRect(QTextCursor(Text().document())).center();
  QTextCursor third(Text().document());
  third.setPosition(7);
  const QPoint later = Text().cursorRect(third).center();
  QTest::mousePress(page, Qt::LeftButton, {}, first);
  QTest::mouseMove(page, later);
  QTest::mouseRelease(page, Qt::LeftButton, {}, later);
  EXPECT_EQ(Text().SelStart(), 0);
  EXPECT_EQ(Text().SelLength(), 7);
  QTest::mouseDClick(page, Qt::LeftButton, {}, later);
  EXPECT_EQ(Text().SelText(), "rained");
  Text().setFocus();
  Text().SetSelStart(0);
  QTest::keyClick(&Text(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&Text(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Text().SelText(), "It");
  QTest::keyClick(&Text(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text().SelLength(), Text().TextLength());
  QTest::keyClick(&Text(), Qt::Key_Right);
  EXPECT_EQ(Text().SelLength(), 0);
}

TEST_F(CommandsTest, KeyFilter) {
  const struct {
    bool allowCopy;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool swallowed;
  } cases[] = {
      {false, Qt::Key_A, Qt::ControlModifier, true},
      {false, Qt::Key_C, Qt::ControlModifier, true},
      {false, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true},
      {false, Qt::Key_C, Qt::NoModifier, false},
      {false, Qt::Key_V, Qt::ControlModifier, false},
      {true, Qt::Key_A, Qt::ControlModifier, false},
      {true, Qt::Key_C, Qt::ControlModifier, false},
  };
  for (const auto& c : cases) {
    viewer_.Book.Info.AllowCopy = c.allowCopy;
    int key = c.key;
    viewer_.TextKeyDown(key, c.modifiers);
    EXPECT_EQ(key, c.swallowed ? 0 : c.key) << c.allowCopy << " " << c.key;
  }
}

// --- Word wrap ---

TEST_F(CommandsTest, WordWrapFollowsTheBook) {
  BookSpec book;
  std::string line;
  for (int i = 0; i < 60; ++i) line += "word" + std::to_string(i) + " ";
  book.chapters = {{"Long", line}};
  ASSERT_TRUE(Load(book));
  const auto linesOfFirstParagraph = [this] {
    QApplication::processEvents();
    Text().document()->documentLayout();  // lays out on demand
    const QTextBlock block = Text().document()->firstBlock();
    return block.layout() ? block.layout()->lineCount() : 0;
  };
  ASSERT_TRUE(viewer_.Book.Info.WordWrap);
  const int wrapped = linesOfFirstParagraph();
  EXPECT_GT(wrapped, 1);
  viewer_.Book.Info.WordWrap = false;
  viewer_.Refresh();
  EXPECT_FALSE(Text().WordWrap());
  EXPECT_EQ(linesOfFirstParagraph(), 1);
  viewer_.Book.Info.WordWrap = true;
  viewer_.Refresh();
  EXPECT_TRUE(Text().WordWrap());
  EXPECT_EQ(linesOfFirstParagraph(), wrapped);
}

// --- Printing ---

// The print dialog's answer: print to a PDF file; the viewer must be busy by then.
TScriptedModal::PrinterScript PrintTo(const std::string& file, TTomel& viewer, bool* busy = nullptr) {
  return [file, &viewer, busy](QPrinter& printer) {
    if (busy) *busy = viewer.IsBusy();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    return true;
  };
}

// The document title a PDF file carries, as Qt writes it: "/Title (" then, for
// a title that is not empty, a byte order mark and the UTF-16 of the title, ")".
bool PdfHasTitle(const std::string& pdf, const std::string& title) {
  std::string written = "/Title (";
  if (!title.empty()) written += "\xFE\xFF";
  for (char c : title) {
    written += '\0';
    written += c;
  }
  return pdf.find(written + ")") != std::string::npos;
}

// The number of pages of a PDF file.
int PdfPages(const std::string& pdf) {
  int pages = 0;
  for (std::size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; at += 11) {
    pages += pdf.compare(at, 12, "/Type /Pages") != 0;
  }
  return pages;
}

// Into a file, all chapters make one document, each chapter from a new page:
// the file the dialog named (and asked about when it existed) is the one
// written, and files beside it are left alone.
TEST_F(CommandsTest, PrintAllIntoAFileWritesTheChosenFileOnly) {
  ASSERT_TRUE(Load(ThreeChapters()));
  for (const char* existing : {"out.pdf", "out-1.pdf", "out-2.pdf", "out-3.pdf"}) {
    std::ofstream(folder_.Path(existing)) << "keep";
  }
  bool busy = false;
  modal_.printerScripts.push_back(PrintTo(folder_.Path("out.pdf"), viewer_, &busy));
  ASSERT_TRUE(viewer_.Print(true)) << viewer_.StatusText;
  EXPECT_TRUE(busy);
  EXPECT_FALSE(viewer_.IsBusy());
  const std::string pdf = ReadFile(folder_.Path("out.pdf"));
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_EQ(PdfPages(pdf), 3);
  EXPECT_TRUE(PdfHasTitle(pdf, "My"));  // the book, by its file name
  for (const char* other : {"out-1.pdf", "out-2.pdf", "out-3.pdf"}) {
    EXPECT_EQ(ReadFile(folder_.Path(other)), "keep") << other;
  }
  EXPECT_EQ(viewer_.CurrentChapter(), 2);
  EXPECT_EQ(viewer_.ChapterList()->currentRow(), 2);
}

// A page range counts the pages of the whole run, across chapters.
TEST_F(CommandsTest, PageRangeRunsAcrossChapters) {
  ASSERT_TRUE(Load(ThreeChapters()));
  modal_.printerScripts.push_back([&](QPrinter& printer) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    return PrintTo(folder_.Path("range.pdf"), viewer_)(printer);
  });
  ASSERT_TRUE(viewer_.Print(true)) << viewer_.StatusText;
  EXPECT_EQ(PdfPages(ReadFile(folder_.Path("range.pdf"))), 2);
}

TEST_F(CommandsTest, PrintChapterPrintsTheCurrentOne) {
  ASSERT_TRUE(Load(ThreeChapters()));
  viewer_.GoToChapter(2);
  modal_.printerScripts.push_back(PrintTo(folder_.Path("one.pdf"), viewer_));
  ASSERT_TRUE(viewer_.Print(false));
  const std::string pdf = ReadFile(folder_.Path("one.pdf"));
  EXPECT_TRUE(PdfHasTitle(pdf, "Sun"));
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_EQ(viewer_.CurrentChapter(), 2);
  // The page leaves a margin on every side.
  EXPECT_GT(Text().PageRect().left(), 0);
  EXPECT_GT(Text().PageRect().top(), 0);
}

TEST_F(CommandsTest, CancelledDialogPrintsNothing) {
  ASSERT_TRUE(Load(ThreeChapters()));
  EXPECT_TRUE(viewer_.Print(true));  // no answer scripted: the user cancels
  EXPECT_EQ(modal_.printRequests, 1);
  EXPECT_TRUE(modal_.messages.empty());
  EXPECT_EQ(viewer_.CurrentChapter(), 0);
  EXPECT_FALSE(viewer_.IsBusy());
}

TEST_F(CommandsTest, CancelStopsBetweenChaptersButAStaleOneDoesNot) {
  ASSERT_TRUE(Load(ThreeChapters()));
  // Left over from a find dialog closed earlier: the print still does every chapter.
  viewer_.Cancel();
  modal_.printerScripts.push_back(PrintTo(folder_.Path("all.pdf"), viewer_));
  ASSERT_TRUE(viewer_.Print(true));
  EXPECT_EQ(PdfPages(ReadFile(folder_.Path("all.pdf"))), 3);

  // Asked while the first chapter prints: that one completes, no other starts,
  // and the file holds what was printed.
  modal_.printerScripts.push_back([&](QPrinter& printer) {
    QTimer::singleShot(0, &viewer_, [&] { viewer_.Cancel(); });
    return PrintTo(folder_.Path("cut.pdf"), viewer_)(printer);
  });
  EXPECT_FALSE(viewer_.Print(true));
  EXPECT_EQ(viewer_.StatusText, msg::kTaskCancelled);
  EXPECT_EQ(PdfPages(ReadFile(folder_.Path("cut.pdf"))), 1);
  EXPECT_EQ(viewer_.CurrentChapter(), 0);
  EXPECT_FALSE(viewer_.IsBusy());
}

TEST_F(CommandsTest, NothingToPrint) {
  BookSpec forbidden = ThreeChapters();
  forbidden.info.AllowPrint = false;
  BookSpec empty;
  for (const BookSpec& book : {forbidden, empty}) {
    ASSERT_TRUE(Load(book));
    EXPECT_FALSE(viewer_.CanPrint());
    EXPECT_FALSE(viewer_.Print(true));
    EXPECT_EQ(viewer_.StatusText, msg::kUnexpectedError);
  }
  EXPECT_EQ(modal_.printRequests, 0);
  viewer_.SetReadOnlyMode(false);  // editing mode prints what the book forbids
  ASSERT_TRUE(Load(forbidden));
  EXPECT_TRUE(viewer_.CanPrint());
}

// --- Send To ---

// What stands at a path, to tell whether it was touched: the kind of file, and
// for a regular file its size and first bytes (never more: it may be huge).
std::string Fingerprint(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (!S_ISREG(st.st_mode)) return "kind " + std::to_string(st.st_mode & S_IFMT);
  std::ifstream in(path, std::ios::binary);
  std::string head(65536, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return std::to_string(st.st_size) + ":" + head;
}

// The names in a folder.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(CommandsTest, SendToTargets) {
  const std::string other = BookSpec().Bytes();  // another book, no chapters
  constexpr std::uintmax_t kHuge = std::uintmax_t(8) << 30;  // sparse: takes no disk
  const struct {
    const char* what;
    std::string chosen;  // relative to the folder; empty cancels
    std::function<void(const std::string& folder)> before;
    bool result;
    std::string message;
    bool copied;  // the target holds the running book afterwards
  } cases[] = {
      {"cancel", "", nullptr, true, "", false},
      {"new file", "Copy", nullptr, true, "", true},
      // The folders of a typed name are not made.
      {"missing folder", "new/inner/Copy", nullptr, false, std::string(msg::kSendToFailed), false},
      {"another book", "Other",
       [&](const std::string& f) { std::ofstream(f + "Other", std::ios::binary) << other; }, true, "", true},
      {"not a book", "Program",
       [](const std::string& f) { std::ofstream(f + "Program") << "#!/bin/sh\n"; }, false,
       std::string(msg::kProgramExists), false},
      // Only the start of a file decides: a file of gigabytes is not read whole.
      {"a huge file", "Huge",
       [&](const std::string& f) {
         std::ofstream(f + "Huge") << "#!/bin/sh\n";
         fs::resize_file(f + "Huge", kHuge);
       },
       false, std::string(msg::kProgramExists), false},
      {"a huge book", "Big",
       [&](const std::string& f) {
         std::ofstream(f + "Big", std::ios::binary) << other;
         fs::resize_file(f + "Big", kHuge);
       },
       true, "", true},
      // Opens, but reading fails; taking away read permission would not stop root.
      {"cannot be read", "Busy",
       [](const std::string& f) { fs::create_symlink("/proc/self/mem", f + "Busy"); }, false,
       std::string(msg::kFileInUse), false},
      // Anything but a regular file is refused at once, never opened or read.
      {"a named pipe", "Pipe", [](const std::string& f) { ::mkfifo((f + "Pipe").c_str(), 0644); }, false,
       std::string(msg::kSendToFailed), false},
      {"a device that never ends", "Zero",
       [](const std::string& f) { fs::create_symlink("/dev/zero", f + "Zero"); }, false,
       std::string(msg::kSendToFailed), false},
      {"a device that takes anything", "Null",
       [](const std::string& f) { fs::create_symlink("/dev/null", f + "Null"); }, false,
       std::string(msg::kSendToFailed), false},
      {"a folder", "Folder", [](const std::string& f) { fs::create_directory(f + "Folder"); }, false,
       std::string(msg::kSendToFailed), false},
      {"itself", "My.Story", nullptr, false, std::string(msg::kSendToFailed), true},
      {"itself by another spelling", "./sub/../My.Story",
       [](const std::string& f) { fs::create_directory(f + "sub"); }, false, std::string(msg::kSendToFailed), true},
      {"itself through a link", "Link",
       [](const std::string& f) { fs::create_symlink(f + "My.Story", f + "Link"); }, false,
       std::string(msg::kSendToFailed), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder place;
    const std::string folder = place.Path("");
    path_ = place.Write("My.Story", ThreeChapters().Bytes());
    ::chmod(path_.c_str(), 0751);
    ASSERT_TRUE(viewer_.LoadFromFile(path_));
    const std::string original = ReadFile(path_);
    if (c.before) c.before(folder);
    const std::string target = folder + c.chosen;
    const std::string old = Fingerprint(target);
    const std::set<std::string> before = Listing(folder);
    modal_.saveRequests.clear();
    modal_.saveAnswers.push_back(c.chosen.empty() ? QString() : QString::fromStdString(target));

    EXPECT_EQ(viewer_.SendTo(folder), c.result);
    if (!c.result) {
      EXPECT_EQ(viewer_.StatusText, c.message);
    }
    EXPECT_FALSE(viewer_.IsBusy());
    ASSERT_EQ(modal_.saveRequests.size(), 1u);
    const SaveRequest& asked = modal_.saveRequests.front();
    EXPECT_EQ(asked.folder.toStdString(), folder);
    EXPECT_EQ(asked.fileName.toStdString(), folder + "My.Story");
    EXPECT_TRUE(asked.confirmOverwrite);
    EXPECT_TRUE(asked.existingFolderOnly);
    EXPECT_TRUE(asked.defaultSuffix.isEmpty());
    EXPECT_FALSE(asked.filter.contains(".exe"));

    // The running book never changes; the target holds it exactly, or is untouched.
    EXPECT_EQ(ReadFile(path_), original);
    EXPECT_EQ(ModeOf(path_), 0751u);
    if (c.chosen.empty()) continue;
    if (c.copied) {
      EXPECT_EQ(ReadFile(target), original);
      EXPECT_EQ(ModeOf(target), 0751u);
    } else {
      EXPECT_EQ(Fingerprint(target), old);
    }
    // Nothing else appears: no temporary copy, no folder of a typed name.
    std::set<std::string> expected = before;
    if (c.copied && c.result) expected.insert(c.chosen.substr(0, c.chosen.find('/')));
    EXPECT_EQ(Listing(folder), expected);
  }
}

// A book name of 255 bytes, the most a file name may have, can be sent: the
// copy is written under a short temporary name beside it.
TEST_F(CommandsTest, SendToTheLongestName) {
  for (const std::size_t length : {249u, 250u, 255u}) {
    SCOPED_TRACE(length);
    TempFolder place;
    const std::string name(length, 'b');
    path_ = place.Write(name, ThreeChapters().Bytes());
    ASSERT_TRUE(viewer_.LoadFromFile(path_));
    const std::string target = place.Path("copies/") + name;
    fs::create_directory(place.Path("copies"));
    modal_.saveAnswers.push_back(QString::fromStdString(target));
    ASSERT_TRUE(viewer_.SendTo(place.Path(""))) << viewer_.StatusText;
    EXPECT_EQ(ReadFile(target), ReadFile(path_));
    // Sent again over itself: the older copy is a book, so it is replaced.
    modal_.saveAnswers.push_back(QString::fromStdString(target));
    ASSERT_TRUE(viewer_.SendTo(place.Path(""))) << viewer_.StatusText;
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(place.Path("copies"))) ++files;
    EXPECT_EQ(files, 1);
  }
}

TEST_F(CommandsTest, SendToNeedsReaderMode) {
  ASSERT_TRUE(Load(ThreeChapters()));
  viewer_.SetReadOnlyMode(false);
  EXPECT_FALSE(viewer_.SendTo(folder_.Path("")));
  EXPECT_EQ(viewer_.StatusText, msg::kUnexpectedError);
  EXPECT_TRUE(modal_.saveRequests.empty());
}

TEST_F(CommandsTest, SendToTheMenuAddsADesktopEntry) {
  const std::string name = "Tom's \"best\" $book 100%";
  ASSERT_TRUE(Load(ThreeChapters(), name));
  TPaths& paths = *GetPaths();
  const std::string applications = paths.ProgramsFolder();
  const std::string tomels = paths.MakerStartMenuFolder("Tomels");
  EXPECT_EQ(tomels, applications + "Vorak Enterprises/Tomels/");
  modal_.saveAnswers.push_back(QString::fromStdString(tomels + name));
  ASSERT_TRUE(viewer_.SendTo(tomels)) << viewer_.StatusText;
  EXPECT_EQ(ReadFile(tomels + name), ReadFile(path_));

  const std::string entryFile = EntryFileFor(applications, tomels + name);
  const std::string entry = ReadFile(entryFile);
  ASSERT_FALSE(entry.empty()) << entryFile;
  EXPECT_EQ(entry, ApplicationEntry(name, tomels + name));
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(QStringLiteral("desktop-file-validate"), {QString::fromStdString(entryFile)});
  ASSERT_TRUE(validate.waitForStarted()) << "desktop-file-validate is missing: scripts/bootstrap installs it";
  ASSERT_TRUE(validate.waitForFinished());
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

  // Sending it again replaces the book and its one entry.
  modal_.saveAnswers.push_back(QString::fromStdString(tomels + name));
  ASSERT_TRUE(viewer_.SendTo(tomels)) << viewer_.StatusText;
  int entries = 0;
  for (const auto& file : fs::directory_iterator(applications)) entries += file.path().extension() == ".desktop";
  EXPECT_EQ(entries, 1);

  // The desktop gets the book alone.
  const std::string desktop = folder_.Path("Desktop/");
  modal_.saveAnswers.push_back(QString::fromStdString(desktop + name));
  ASSERT_TRUE(viewer_.SendTo(desktop)) << viewer_.StatusText;
  EXPECT_EQ(ReadFile(desktop + name), ReadFile(path_));
  entries = 0;
  for (const auto& file : fs::directory_iterator(applications)) entries += file.path().extension() == ".desktop";
  EXPECT_EQ(entries, 1);
  fs::remove(entryFile);

  // The copy is made but its entry cannot be written (a folder holds its
  // place): the result says so, and the copy stays.
  const std::string second = tomels + "Second";
  fs::create_directories(EntryFileFor(applications, second));
  modal_.saveAnswers.push_back(QString::fromStdString(second));
  EXPECT_FALSE(viewer_.SendTo(tomels));
  EXPECT_EQ(viewer_.StatusText, msg::kSentWithoutMenuEntry);
  EXPECT_EQ(ReadFile(second), ReadFile(path_));
  fs::remove(EntryFileFor(applications, second));
}

// --- Hand-over to the builder ---

TEST_F(CommandsTest, EditStartsTheBuilderAndCloses) {
  const std::string name = "Tom's \"best\" $book `x`";
  ASSERT_TRUE(Load(ThreeChapters(), name));
  const std::string builder = viewer_.BuilderPath();
  EXPECT_EQ(builder, GetPaths()->ProgramsFolder() + "Vorak Enterprises/Accessories/tomel-builder");
  int closes = 0;
  viewer_.OnCloseRequest = [&](TTomel&) { ++closes; };

  // A stand-in builder that writes down where it runs and what it was given.
  const std::string report = folder_.Path("builder-report");
  std::ofstream(builder) << "#!/bin/sh\n{ pwd -P; echo \"$#\"; printf '%s\\n' \"$1\"; } > '" << report << "'\n";
  ::chmod(builder.c_str(), 0755);
  EXPECT_TRUE(viewer_.CanEdit());
  EXPECT_TRUE(viewer_.Edit());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(viewer_.IsBusy());
  QElapsedTimer waited;
  waited.start();
  std::string written;
  while ((written = ReadFile(report), std::count(written.begin(), written.end(), '\n') < 3)) {
    ASSERT_LT(waited.elapsed(), 20000) << "the builder did not run";
    QThread::msleep(20);
  }
  EXPECT_EQ(written, fs::canonical(FolderOf(builder)).string() + "\n1\n" + path_ + "\n");

  // The owner may free the viewer inside its close request, as the program does.
  auto owned = std::make_unique<TTomel>();
  ASSERT_TRUE(owned->LoadFromFile(path_));
  owned->OnCloseRequest = [&](TTomel&) { owned.reset(); };
  owned->Edit();
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // No owner to close the reader, or editing mode: no hand-over.
  viewer_.OnCloseRequest = nullptr;
  EXPECT_FALSE(viewer_.CanEdit());
  viewer_.OnCloseRequest = [&](TTomel&) { ++closes; };
  viewer_.SetReadOnlyMode(false);
  EXPECT_FALSE(viewer_.CanEdit());
  fs::remove(builder);
}

TEST_F(CommandsTest, NoBuilderToStartKeepsTheReaderOpen) {
  ASSERT_TRUE(Load(ThreeChapters()));
  const std::string builder = viewer_.BuilderPath();
  int closes = 0;
  viewer_.OnCloseRequest = [&](TTomel&) { ++closes; };
  const struct {
    const char* what;
    std::function<void()> make;
    bool offered;
    std::string_view message;
  } cases[] = {
      {"missing", [] {}, false, msg::kUnexpectedError},
      {"not executable", [&] { std::ofstream(builder) << "#!/bin/sh\n"; }, false, msg::kUnexpectedError},
      {"a folder", [&] { fs::create_directory(builder); }, false, msg::kUnexpectedError},
      {"a named pipe", [&] { ::mkfifo(builder.c_str(), 0755); }, false, msg::kUnexpectedError},
      // Executable, but no program the system can start.
      {"cannot start",
       [&] {
         std::ofstream(builder) << std::string(64, '\x7f');
         ::chmod(builder.c_str(), 0755);
       },
       true, msg::kTaskFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(builder);
    c.make();
    EXPECT_EQ(viewer_.CanEdit(), c.offered);
    EXPECT_FALSE(viewer_.Edit());
    EXPECT_EQ(viewer_.StatusText, c.message);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(viewer_.IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  fs::remove_all(builder);
}

// The builder is the user's own when one is in the user's folder, else the
// first executable of its name in an absolute folder of the search path.
TEST_F(CommandsTest, BuilderIsLookedForInTheUsersFolderThenOnThePath) {
  const std::string own = GetPaths()->ProgramsFolder() + "Vorak Enterprises/Accessories/tomel-builder";
  const std::string bin = folder_.Path("bin");
  const std::string plain = folder_.Path("plain");
  fs::create_directories(bin);
  fs::create_directories(plain);
  const std::string installed = bin + "/tomel-builder";
  const auto program = [](const std::string& path, unsigned mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  };
  program(installed, 0755);
  program(plain + "/tomel-builder", 0644);
  const QByteArray savedPath = qgetenv("PATH");
  const struct {
    std::string path;  // $PATH
    unsigned ownMode;  // 0: none in the user's folder
    std::string found;
  } cases[] = {
      {plain, 0, own},                      // not executable
      {plain + ":" + bin, 0, installed},    // the first executable one
      {"bin:" + plain, 0, own},             // relative folders are never searched
      {bin, 0755, own},                     // the user's own comes first
      {bin, 0644, installed},               // ... when it is a program
      {"", 0, own},
  };
  const fs::path cwd = fs::current_path();
  fs::current_path(folder_.Path(""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    qputenv("PATH", QByteArray::fromStdString(c.path));
    fs::remove(own);
    if (c.ownMode != 0) program(own, c.ownMode);
    EXPECT_EQ(viewer_.BuilderPath(), c.found);
  }
  fs::current_path(cwd);
  qputenv("PATH", savedPath);
  fs::remove(own);
}

}  // namespace
}  // namespace tomel
