// Recovery copies: kept while a book has changes, gone on save or discard,
// and offered at the next start after the builder was killed.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>

#include <cstdio>
#include <cstdlib>

#include "builder_fixture.h"
#include "support/text_codec.h"

namespace tomel::builder::testing {
namespace {

constexpr char kChildBook[] = "TOMEL_RECOVERY_CHILD_BOOK";
constexpr char kChildFolder[] = "TOMEL_RECOVERY_CHILD_FOLDER";
constexpr char kKept[] = "copy kept";

class RecoveryTest : public BuilderTest {
 protected:
  RecoveryTest() {
    recoveryMilliseconds_ = 20;
    MakeWindow();
  }

  bool CopyKept() { return QTest::qWaitFor([this] { return QFile::exists(window_->Recovery().BookFile()); }, 5000); }
  bool CopyGone() { return QTest::qWaitFor([this] { return !QFile::exists(window_->Recovery().BookFile()); }, 5000); }
};

// The builder a test kills: it opens the book, types, and once the copy is
// kept says so and waits for its end. Run only as the child of the test below.
TEST_F(RecoveryTest, DISABLED_ChildTypesAndWaitsToBeKilled) {
  const char* book = std::getenv(kChildBook);
  ASSERT_NE(book, nullptr);
  recoveryFolder_ = qEnvironmentVariable(kChildFolder);
  MakeWindow();
  ASSERT_TRUE(window_->Open(book));
  TypeAtEnd(QStringLiteral(" Words never saved."));
  ASSERT_TRUE(CopyKept());
  std::printf("%s\n", kKept);
  std::fflush(stdout);
  QTest::qWait(60000);
}

TEST_F(RecoveryTest, AKilledBuildersWorkIsOfferedAndTheBookFileIsUntouched) {
  const std::string path = folder_.Write("Weather", ThreeChapters().Bytes());
  const std::string before = ReadFile(path);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildBook), QString::fromStdString(path));
  environment.insert(QString::fromLatin1(kChildFolder), RecoveryFolder());
  // The child runs its one test whatever shard of the tests this one is.
  environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=RecoveryTest.DISABLED_ChildTypesAndWaitsToBeKilled"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray said;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    child.waitForReadyRead(50);
    said += child.readAllStandardOutput();
    return said.contains(kKept) || child.state() == QProcess::NotRunning;
  }, 60000));
  ASSERT_TRUE(said.contains(kKept)) << said.toStdString() << child.readAllStandardError().toStdString();
  child.kill();  // SIGKILL: nothing of the builder runs after it
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(ReadFile(path), before);

  // The next start: the offer, which Not Now keeps for later.
  MakeWindow();
  QString left;
  {
    const std::vector<TRecoveryOrphan> orphans = TRecovery::Orphans(RecoveryFolder());
    ASSERT_EQ(orphans.size(), 1u);
    left = orphans.front().book;
  }
  modal_.dialogScripts.push_back(Press("Later"));
  EXPECT_FALSE(window_->OfferRecovery());
  ASSERT_EQ(modal_.dialogTitles.size(), 1u);
  EXPECT_TRUE(QFile::exists(left));

  modal_.dialogScripts.push_back(Press("Recover"));
  ASSERT_TRUE(window_->OfferRecovery());
  EXPECT_EQ(window_->BookPath(), path);
  EXPECT_FALSE(window_->Document().Saved());
  EXPECT_FALSE(Viewer().Saved());
  ASSERT_EQ(Viewer().Book.Count, 3);
  EXPECT_EQ(Viewer().Book.Titles[0], "Rain");
  EXPECT_TRUE(Text().toPlainText().contains(QStringLiteral("Words never saved."))) << Text().toPlainText().toStdString();
  // The author's file is written by Save alone; the old copy became this session's.
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_FALSE(QFile::exists(left));
  EXPECT_TRUE(QFile::exists(window_->Recovery().BookFile()));
  EXPECT_TRUE(TRecovery::Orphans(RecoveryFolder()).empty());
  // Killed again, the book would come back to its own file.
  EXPECT_NE(ReadFile(PathBytes(window_->Recovery().BookFile().chopped(5) + QStringLiteral(".json"))).find(path),
            std::string::npos);

  ASSERT_TRUE(window_->Save());
  EXPECT_FALSE(QFile::exists(window_->Recovery().BookFile()));
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_NE(saved.Book.Body(0).find("Words never saved."), std::string::npos);
}

TEST_F(RecoveryTest, ACopyIsKeptOnlyWhileTheBookHasChanges) {
  OpenBook(ThreeChapters());
  // No change, no copy.
  QTest::qWait(100);
  EXPECT_FALSE(QFile::exists(window_->Recovery().BookFile()));

  TypeAtEnd(QStringLiteral("x"));
  ASSERT_TRUE(CopyKept());
  // Undone back to the file: nothing to recover.
  window_->Document().History().undo();
  EXPECT_TRUE(CopyGone());

  TypeAtEnd(QStringLiteral("y"));
  ASSERT_TRUE(CopyKept());
  // A running builder's copy is its own: no other start offers it.
  EXPECT_TRUE(TRecovery::Orphans(RecoveryFolder()).empty());
  ASSERT_TRUE(window_->Save());
  EXPECT_FALSE(QFile::exists(window_->Recovery().BookFile()));

  // Discarding the changes (closing, another book) removes the copy.
  TypeAtEnd(QStringLiteral("z"));
  ASSERT_TRUE(CopyKept());
  modal_.dialogScripts.push_back(Press("Discard"));
  EXPECT_TRUE(window_->close());
  EXPECT_FALSE(QFile::exists(window_->Recovery().BookFile()));
}

TEST_F(RecoveryTest, ACopyThatCannotBeWrittenIsSaidAndTheBookStillSaves) {
  // The folder cannot be made: a file stands at its name.
  recoveryFolder_ = QString::fromStdString(folder_.Write("not a folder", "x"));
  MakeWindow();
  const std::string path = OpenBook(ThreeChapters());
  TypeAtEnd(QStringLiteral(" kept"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->Recovery().Failure().empty(); }, 5000));
  EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith(QStringLiteral("Cannot keep a recovery copy")))
      << window_->statusBar()->currentMessage().toStdString();
  ASSERT_TRUE(window_->Save());
  TBookStore saved;
  ASSERT_TRUE(ReadBook(path, saved));
  EXPECT_NE(saved.Book.Body(0).find("kept"), std::string::npos);
}

TEST_F(RecoveryTest, ANewBookNeverSavedIsRecoveredUntitledAndCanBeDiscarded) {
  TypeAtEnd(QStringLiteral("First lines"));
  ASSERT_TRUE(CopyKept());
  const QString copy = window_->Recovery().BookFile();
  // As if killed: the copy and its lock stay behind, the lock's process gone.
  const QString kept = RecoveryFolder() + QStringLiteral("/gone.book");
  ASSERT_TRUE(QFile::copy(copy, kept));
  ASSERT_TRUE(QFile::copy(copy.chopped(5) + QStringLiteral(".json"), RecoveryFolder() + QStringLiteral("/gone.json")));
  MakeWindow();
  EXPECT_FALSE(QFile::exists(copy));

  modal_.dialogScripts.push_back(Press("Recover"));
  ASSERT_TRUE(window_->OfferRecovery());
  EXPECT_TRUE(window_->BookPath().empty());
  EXPECT_TRUE(Text().toPlainText().contains(QStringLiteral("First lines")));
  EXPECT_FALSE(window_->Document().Saved());

  // Recovered and then discarded: nothing is offered again.
  ASSERT_TRUE(QFile::copy(window_->Recovery().BookFile(), kept));
  modal_.dialogScripts.push_back(Press("Discard"));
  EXPECT_FALSE(window_->OfferRecovery());
  EXPECT_FALSE(QFile::exists(kept));
  EXPECT_TRUE(TRecovery::Orphans(RecoveryFolder()).empty());
}

}  // namespace
}  // namespace tomel::builder::testing
