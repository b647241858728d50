// Reading aloud against a speech engine that only records what it is told,
// in the reader's own pane, and the reader's command without the plugin.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTest>
#include <QTextEdit>

#include "app/form1.h"
#include "common/book_fixture.h"
#include "common/scripted_modal.h"
#include "richtext/rich_edit.h"
#include "speech/read_aloud.h"
#include "search/find_dialog.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

using speech::NextSentence;
using speech::TReadAloud;
using testing::BookSpec;
using testing::TempFolder;

TEST(ReadAloud, SentencesEndWhereAVoiceWouldPause) {
  const QChar paragraph = QChar::ParagraphSeparator;
  const QChar line = QChar::LineSeparator;
  const struct {
    QString text;
    int from;
    QString sentence;  // what is read from `from` on
  } cases[] = {
      {"One. Two.", 0, "One."},
      {"One. Two.", 4, "Two."},
      {"  \"Stop!\" she said. Then", 0, "\"Stop!\""},
      {"Wait... and see.", 0, "Wait..."},
      {"3.5 litres. Next", 0, "3.5 litres."},
      {QString("Heading") + paragraph + "Body.", 0, "Heading"},
      {QString("a line") + line + "goes on." + line + line + "New", 0, QString("a line") + line + "goes on."},
      {QString("verse") + line + line + "next", 0, "verse"},
      {"No end at all", 0, "No end at all"},
      {"Who? Me.", 0, "Who?"},
      {QString(paragraph) + paragraph + "  ", 0, ""},
  };
  for (const auto& c : cases) {
    const auto [first, last] = NextSentence(c.text, c.from);
    EXPECT_EQ(c.text.mid(first, last - first), c.sentence) << c.text.toStdString();
  }
  // A run-on text is read in parts of about 400 characters, cut at a blank.
  const QString long_ = QString("word ").repeated(300);
  const auto [first, last] = NextSentence(long_, 0);
  EXPECT_GE(last - first, 400);
  EXPECT_LE(last - first, 405);
  EXPECT_TRUE(long_[last].isSpace());
}

// Records what it is told to say; the test says when it has been spoken.
class FakeEngine final : public speech::TSpeechEngine {
 public:
  explicit FakeEngine(std::vector<QString>& said, std::vector<std::string>& calls) : said_(said), calls_(calls) {}
  void Say(const QString& text) override { said_.push_back(text); }
  void Pause() override { calls_.push_back("pause"); }
  void Resume() override { calls_.push_back("resume"); }
  void Stop() override { calls_.push_back("stop"); }

 private:
  std::vector<QString>& said_;
  std::vector<std::string>& calls_;
};

// The reader's pane and chapters, as the main window gives them.
class ViewerHost final : public speech::TReadAloudHost {
 public:
  explicit ViewerHost(TTomel& viewer) : viewer_(viewer) {}
  QTextEdit* Pane() override { return viewer_.TextEdit(); }
  bool NextChapter() override {
    if (!viewer_.CanGoNext()) return false;
    viewer_.GoNext();
    return true;
  }

 private:
  TTomel& viewer_;
};

class ReadAloudTest : public ::testing::Test {
 protected:
  ReadAloudTest() : scope_(modal_), host_(viewer_) {
    viewer_.SetReadOnlyMode(true);
    viewer_.ViewForm()->show();
    BookSpec book;
    book.info.AllowCopy = false;  // reading is not copying
    book.chapters = {{"One", "First sentence. Second one!\r\nA new line."},
                     {"Two", "{\\rtf1\\ansi Rich {\\b text}. The end.\\par}"}};
    EXPECT_TRUE(viewer_.LoadFromFile(folder_.Write("book", book.Bytes())));
    auto engine = std::make_unique<FakeEngine>(said_, calls_);
    engine_ = engine.get();
    reading_ = speech::MakeReadAloud(host_, std::move(engine));
  }

  // The engine has spoken what it was given.
  void Spoken() { engine_->Spoken(); }
  QString Highlighted() const {
    const auto selections = viewer_.TextEdit()->extraSelections();
    return selections.isEmpty() ? QString() : selections.front().cursor.selectedText();
  }

  TempFolder folder_;
  TScriptedModal modal_;
  ScopedModal scope_;
  TTomel viewer_;
  ViewerHost host_;
  std::vector<QString> said_;
  std::vector<std::string> calls_;
  FakeEngine* engine_ = nullptr;
  std::unique_ptr<TReadAloud> reading_;
};

TEST_F(ReadAloudTest, ReadsSentenceBySentenceIntoTheNextChapterAndStopsAtTheEnd) {
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  reading_->Start();
  EXPECT_EQ(reading_->State(), TReadAloud::Speaking);
  EXPECT_EQ(said_, std::vector<QString>({"First sentence."}));
  EXPECT_EQ(Highlighted(), QStringLiteral("First sentence."));
  Spoken();
  Spoken();
  EXPECT_EQ(said_.back(), QStringLiteral("A new line."));
  EXPECT_EQ(viewer_.CurrentChapter(), 0);
  Spoken();  // on into the next chapter
  EXPECT_EQ(viewer_.CurrentChapter(), 1);
  EXPECT_EQ(said_.back(), QStringLiteral("Rich text."));
  EXPECT_EQ(Highlighted(), QStringLiteral("Rich text."));
  Spoken();
  EXPECT_EQ(said_.back(), QStringLiteral("The end."));
  Spoken();  // the book's end
  EXPECT_EQ(reading_->State(), TReadAloud::Stopped);
  EXPECT_EQ(said_.size(), 5u);
  EXPECT_TRUE(Highlighted().isEmpty());
  EXPECT_EQ(viewer_.CurrentChapter(), 1);
  // Nothing went to the clipboard of a book that forbids copying.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(ReadAloudTest, StartsAtTheSelectionAndPausesResumesAndStops) {
  viewer_.TextEdit()->Select(16, 5);  // "Second"
  reading_->Start();
  EXPECT_EQ(said_, std::vector<QString>({"Second one!"}));
  reading_->Pause();
  EXPECT_EQ(reading_->State(), TReadAloud::Paused);
  reading_->Resume();
  EXPECT_EQ(reading_->State(), TReadAloud::Speaking);
  reading_->Stop();
  EXPECT_EQ(reading_->State(), TReadAloud::Stopped);
  EXPECT_EQ(calls_, std::vector<std::string>({"pause", "resume", "stop"}));
  EXPECT_TRUE(Highlighted().isEmpty());
  Spoken();  // late news from the engine changes nothing
  EXPECT_EQ(said_.size(), 1u);
  // Again from where the caret was left: at the start of what was read last.
  reading_->Start();
  EXPECT_EQ(said_.back(), QStringLiteral("Second one!"));
}

TEST_F(ReadAloudTest, AnEngineThatCannotSpeakEndsTheReading) {
  reading_->Start();
  engine_->Failed();
  EXPECT_EQ(reading_->State(), TReadAloud::Stopped);
  EXPECT_TRUE(Highlighted().isEmpty());
  EXPECT_EQ(said_.size(), 1u);
}

TEST_F(ReadAloudTest, AChapterChosenWhileReadingIsReadFromItsStart) {
  reading_->Start();
  viewer_.GoToChapter(1);
  Spoken();
  EXPECT_EQ(said_.back(), QStringLiteral("Rich text."));
}

// Without the plugin the command names the package that brings it; with the
// plugin but no engine that speaks, the engines. Either way nothing reads, and
// Stop opens nothing. Qt's plugin folders are an empty one here, so that a
// machine with the plugin installed finds none.
TEST(ReadAloudCommand, SaysWhatToInstall) {
  static int opened = 0;
  const struct {
    const char* what;
    speech::TPluginEntry plugin;
    int opens;
    bool namesPlugin;
  } kCases[] = {
      {"no plugin", nullptr, 0, true},
      {"no engine", [](speech::TReadAloudHost*) -> TReadAloud* { ++opened; return nullptr; }, 1, false},
  };
  TempFolder folder;
  struct RestoredPluginFolders {
    QStringList folders = QCoreApplication::libraryPaths();
    ~RestoredPluginFolders() { QCoreApplication::setLibraryPaths(folders); }
  } restored;
  QCoreApplication::setLibraryPaths({QString::fromStdString(folder.Path("plugins"))});
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    TScriptedModal modal;
    ScopedModal scope(modal);
    TForm1Options options;
    options.bookPath = folder.Write("book", testing::ThreeChapters().Bytes());
    options.settingsFile = folder.Path("reader.ini");
    options.endProcess = [](int) {};
    options.openReadAloud = test.plugin;
    opened = 0;
    TForm1 form(options);
    form.PopupMenu1Popup();
    EXPECT_TRUE(form.ReadAloud1->isEnabled());
    EXPECT_FALSE(form.PauseReading1->isEnabled());
    form.ReadAloudClick(0);
    ASSERT_EQ(modal.messages.size(), 1u);
    EXPECT_TRUE(modal.messages[0].text.contains(QStringLiteral("qt6-speech-flite-plugin")));
    EXPECT_EQ(modal.messages[0].text.contains(QStringLiteral("tomel-speech")), test.namesPlugin);
    EXPECT_EQ(form.Reading(), nullptr);
    form.ReadAloudClick(2);  // nothing to stop, and nothing opened for it
    EXPECT_EQ(opened, test.opens);
    EXPECT_EQ(modal.messages.size(), 1u);
  }
}

// Esc closes the find dialog and the keyboard is the book's again, with or
// without a window manager to hand it back.
TEST(FindDialogFocus, EscGivesTheKeyboardBackToTheBook) {
  TempFolder folder;
  TScriptedModal modal;
  ScopedModal scope(modal);
  TForm1Options options;
  options.bookPath = folder.Write("book", testing::ThreeChapters().Bytes());
  options.settingsFile = folder.Path("reader.ini");
  options.endProcess = [](int) {};
  TForm1 form(options);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Find1Click();
  QDialog* dialog = form.Viewer()->FindDialog().Form();
  ASSERT_TRUE(dialog->isVisible());
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), form.Viewer()->TextEdit());
}

}  // namespace
}  // namespace tomel
