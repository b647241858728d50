// Spelling as authors type, on a small dictionary the test writes: words
// underlined, suggestions and the personal list from the text's menu, the
// language kept per book, and a language without a dictionary.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QUndoStack>

#include "builder/speller.h"
#include "builder/spelling.h"
#include "builder_fixture.h"
#include "richtext/paragraph_styles.h"

namespace tomel::builder::testing {
namespace {

// A dictionary of a few words for the language "en_TS", and the plural -s.
constexpr const char* kAffix =
    "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n\nSFX S Y 1\nSFX S 0 s .\n";
// The first line is the count of entries that follow, eight here; "/S" lets a word take the suffix
// rule above, so "lighthouse/S" also accepts "lighthouses" and "rock/S" accepts "rocks".
constexpr const char* kWords = "8\nthe\nlighthouse/S\nkeeper/S\nstood\non\nrock/S\nit\ndon't\n";

// Tests that start with this are skipped, rather than failed, when TSpeller::LibraryPresent
// reports false.
#define SKIP_WITHOUT_HUNSPELL()                                                                   \
  if (!TSpeller::LibraryPresent()) GTEST_SKIP() << "Hunspell is not installed (libhunspell-1.7-0)"

// Writes a dictionary for "en_TS" into the test's own folder and builds the window pointed at it,
// so tests run against these eight words rather than any installed dictionary.
class SpellingTest : public BuilderTest {
 protected:
  // The two dictionary files are written before the window is built, so they already exist when
  // the window is given the folder.
  SpellingTest() {
    dictionaries_ = QString::fromStdString(folder_.Path("dictionaries"));
    QDir().mkpath(dictionaries_);
    folder_.Write("dictionaries/en_TS.aff", kAffix);
    folder_.Write("dictionaries/en_TS.dic", kWords);
    // Only the path is taken here; the Add tests expect the file to hold "Tomel\n" once a word is
    // added.
    personal_ = QString::fromStdString(folder_.Path("data/tomel/personal-words.txt"));
    MakeSpellingWindow();
  }

  // Also called mid-test to stand for a restart: the same settings file and folders are handed to
  // a fresh window.
  void MakeSpellingWindow() {
    // The old window is destroyed before the new one is made, so the two never exist at the same
    // time with the same settings file.
    window_.reset();
    TBuilderOptions options;
    options.readerProgram = reader_;
    options.settingsFile = QString::fromStdString(folder_.Path("builder.ini"));
    options.dictionaryFolders = {dictionaries_};
    options.personalWordList = personal_;
    window_ = std::make_unique<TBuilderWindow>(options);
    window_->show();
    // Every window starts on the test dictionary, whatever the desktop's language.
    window_->SetBookLanguage("en_TS");
  }

  // The words underlined, in order.
  QStringList Marked() {
    // Checked on demand, so the ranges read next match the text as it stands.
    window_->Spelling().CheckNow();
    QStringList words;
    // Raw text keeps one character per document position, so the ranges from Marked() index
    // straight into it.
    const QString text = Text().document()->toRawText();
    // Each range is start and end with the end excluded: in "The keeper stood on teh rock " the
    // pair 20, 23 gives mid(20, 3), "teh".
    for (const auto& [start, end] : window_->Spelling().Marked()) words << text.mid(start, end - start);
    return words;
  }

  QMenu& TextMenu() { return *window_->findChild<QMenu*>("TextMenu"); }
  // The text menu as it opens with the caret at `position`.
  QMenu& MenuAt(int position) {
    QTextCursor cursor(Text().document());
    cursor.setPosition(position);
    Text().setTextCursor(cursor);
    // Emitting aboutToShow fills the menu for the word at the caret without popping it up.
    emit TextMenu().aboutToShow();
    return TextMenu();
  }
  // Finds an action by object name and, if text is given, by its label too; nullptr lets a test
  // assert that an entry is absent.
  QAction* Named(QMenu& menu, const char* name, const QString& text = {}) {
    for (QAction* action : menu.actions()) {
      if (action->objectName() == QLatin1String(name) && (text.isEmpty() || action->text() == text)) return action;
    }
    return nullptr;
  }

  QString dictionaries_;
  QString personal_;
};

TEST_F(SpellingTest, TheSpellerKnowsTheDictionaryAndThePersonalList) {
  SKIP_WITHOUT_HUNSPELL();
  // The folder holds one dictionary, so exactly one language is listed.
  EXPECT_EQ(TSpeller::Languages({dictionaries_}), QStringList{"en_TS"});
  // A hyphenated tag finds the underscore file, a bare language finds a dictionary of that
  // language, and a language with no file gives an empty name.
  EXPECT_EQ(TSpeller::DictionaryFor("en-TS", {dictionaries_}), "en_TS");
  EXPECT_EQ(TSpeller::DictionaryFor("en", {dictionaries_}), "en_TS");
  EXPECT_EQ(TSpeller::DictionaryFor("fr_FR", {dictionaries_}), "");

  TSpeller speller;
  ASSERT_TRUE(speller.Load("en_TS", {dictionaries_}, personal_)) << speller.Problem().toStdString();
  const struct {
    const char* word;
    bool correct;
  } words[] = {{"lighthouse", true}, {"lighthouses", true}, {"Lighthouse", true}, {"don't", true},
               {"don\u2019t", true},  {"lighthuose", false}, {"teh", false},       {"Tomel", false}};
  for (const auto& w : words) EXPECT_EQ(speller.Correct(QString::fromUtf8(w.word)), w.correct) << w.word;
  EXPECT_TRUE(speller.Suggestions("lighthuose").contains("lighthouse"));
  EXPECT_TRUE(speller.Suggestions(QString::fromUtf8("dont")).contains("don't"));

  // Adding writes the word to the personal list as one line.
  ASSERT_TRUE(speller.Add("Tomel")) << speller.Problem().toStdString();
  EXPECT_TRUE(speller.Correct("Tomel"));
  QFile list(personal_);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(), "Tomel\n");
  // A second speller loading from the same files shows the word was stored, not only held in
  // memory.
  TSpeller again;
  ASSERT_TRUE(again.Load("en_TS", {dictionaries_}, personal_));
  EXPECT_TRUE(again.Correct("Tomel")) << "the personal list is read back";

  TSpeller none;
  // With no fr_FR files the load fails and the problem names the language.
  EXPECT_FALSE(none.Load("fr_FR", {dictionaries_}, personal_));
  EXPECT_TRUE(none.Problem().contains("fr_FR"));
  EXPECT_TRUE(none.Correct("anything")) << "without a dictionary nothing is marked";
}

TEST_F(SpellingTest, MisspeltWordsAreUnderlinedOnceTheCaretLeavesThem) {
  SKIP_WITHOUT_HUNSPELL();
  Text().setFocus();
  // The trailing space takes the caret out of "teh", so it is underlined.
  QTest::keyClicks(&Text(), "The keeper stood on teh rock ");
  EXPECT_EQ(Marked(), QStringList{"teh"});
  QTest::keyClicks(&Text(), "lighthuose");
  EXPECT_EQ(Marked(), QStringList{"teh"}) << "the word being typed waits";
  QTest::keyClicks(&Text(), ".");
  EXPECT_EQ(Marked(), (QStringList{"teh", "lighthuose"}));

  // Code, links and words in capitals or with digits are not checked.
  QTest::keyClick(&Text(), Qt::Key_Return);
  // "EPUB" is in capitals, "r2d2" has digits, and "Shelfs" is not in the dictionary.
  QTest::keyClicks(&Text(), "EPUB r2d2 Shelfs ");
  window_->Actions().code->trigger();
  window_->InsertLinkTo("https://example.com/", "Wharf");
  // The line is now a code paragraph and "Wharf" is a link, so nothing new is underlined.
  EXPECT_EQ(Marked(), (QStringList{"teh", "lighthuose"}));
  window_->Actions().bodyText->trigger();
  // Back as body text, "Shelfs" is underlined; the link's "Wharf" still is not.
  EXPECT_EQ(Marked(), (QStringList{"teh", "lighthuose", "Shelfs"}));

  // Nothing of this is a change of the book.
  const int steps = window_->Document().History().count();
  Marked();
  EXPECT_EQ(window_->Document().History().count(), steps);

  window_->Actions().checkSpelling->trigger();
  EXPECT_TRUE(Marked().isEmpty()) << "checking can be turned off";
  window_->Actions().checkSpelling->trigger();
  EXPECT_EQ(Marked().size(), 3);

  // Another chapter, and another book: the underlines go with the chapter.
  ASSERT_TRUE(window_->AddChapter());
  EXPECT_TRUE(window_->Spelling().Marked().empty());
  Viewer().GoToChapter(0);
  EXPECT_EQ(Marked().size(), 3);
  window_->NewBook();
  EXPECT_TRUE(window_->Spelling().Marked().empty());
  QTest::keyClicks(&Text(), "teh ");
  EXPECT_EQ(Marked(), QStringList{"teh"});
}

TEST_F(SpellingTest, TheMenuSuggestsAndAddsToTheDictionary) {
  SKIP_WITHOUT_HUNSPELL();
  Text().setFocus();
  // "Tomel" is in neither the dictionary nor the personal list, so it is underlined with "teh".
  QTest::keyClicks(&Text(), "teh keeper Tomel rock ");
  ASSERT_EQ(Marked(), (QStringList{"teh", "Tomel"}));

  // Position 1 lies inside "teh".
  QMenu& menu = MenuAt(1);
  QAction* the = Named(menu, "SpellingSuggestion", "the");
  ASSERT_NE(the, nullptr);
  EXPECT_EQ(menu.actions().front()->objectName(), "SpellingSuggestion") << "suggestions come first";
  const int steps = window_->Document().History().count();
  the->trigger();
  EXPECT_TRUE(Text().document()->toRawText().startsWith("the keeper"));
  EXPECT_EQ(window_->Document().History().count(), steps + 1) << "one step to undo";
  EXPECT_EQ(Marked(), QStringList{"Tomel"});

  // A word spelt right has no suggestions, and the last ones are gone.
  EXPECT_EQ(Named(MenuAt(6), "SpellingSuggestion"), nullptr);
  // The menu is read as last filled, for "keeper", so it offers no Add entry either.
  EXPECT_EQ(Named(TextMenu(), "AddToDictionary"), nullptr);

  // Position 13 lies inside "Tomel" ("the keeper " runs to 10).
  QAction* add = Named(MenuAt(13), "AddToDictionary");
  ASSERT_NE(add, nullptr);
  add->trigger();
  EXPECT_TRUE(Marked().isEmpty());
  QFile list(personal_);
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(), "Tomel\n");
}

TEST_F(SpellingTest, ALanguageWithoutADictionaryIsToldOnceAndNotChecked) {
  SKIP_WITHOUT_HUNSPELL();
  QSignalSpy notices(&window_->Spelling(), &TSpellCheck::Notice);
  window_->SetBookLanguage("fr_FR");
  Text().setFocus();
  QTest::keyClicks(&Text(), "teh mot ");
  // Checked twice below so the count shows the notice is not repeated.
  EXPECT_TRUE(Marked().isEmpty());
  EXPECT_TRUE(Marked().isEmpty());
  ASSERT_EQ(notices.count(), 1);
  EXPECT_TRUE(notices.front().front().toString().contains("fr_FR"));
  EXPECT_TRUE(window_->statusBar()->currentMessage().contains("fr_FR"));
  // Back on en_TS both words are underlined; "mot" is not among the eight.
  window_->SetBookLanguage("en_TS");
  EXPECT_EQ(Marked(), (QStringList{"teh", "mot"}));
}

TEST_F(SpellingTest, TheLanguageIsKeptPerBookAndChosenInBookSettings) {
  // Chosen in Book Settings for a new book, it goes with the book's file.
  modal_.dialogScripts.push_back([](QDialog& dialog) {
    auto* box = dialog.findChild<QComboBox*>("SpellingLanguage");
    EXPECT_NE(box, nullptr);
    if (box) {
      EXPECT_EQ(box->currentData().toString(), "en_TS");
      box->addItem("de_DE", "de_DE");
      box->setCurrentIndex(box->count() - 1);
    }
    dialog.accept();
    return int(QDialog::Accepted);
  });
  window_->EditSettings();
  EXPECT_EQ(window_->BookLanguage(), "de_DE");
  // The builder's choice uses an underscore, the book's own tag a hyphen.
  EXPECT_EQ(window_->CurrentSettings().info.Meta.Language, "de-DE");  // the book's own tag
  const std::string first = folder_.Path("First Book");
  // A new book has no file yet, so Save asks for the path answered here.
  modal_.saveAnswers.push_back(QString::fromStdString(first));
  ASSERT_TRUE(window_->Save());

  // Another book has its own; a new one starts in the desktop's language.
  window_->NewBook();
  window_->SetBookLanguage("fr_FR");
  window_->NewBook();
  // The fr_FR choice belonged to the discarded new book and is not carried into the next.
  EXPECT_NE(window_->BookLanguage(), "fr_FR");
  window_->SetBookLanguage("en_TS");
  const std::string second = folder_.Path("Second Book");
  ASSERT_TRUE(window_->SaveTo(second));

  // A fresh window reads the language back from each book's file.
  MakeSpellingWindow();
  ASSERT_TRUE(window_->Open(first));
  EXPECT_EQ(window_->BookLanguage(), "de_DE");
  // The speller takes the book's language even without a dictionary for it.
  EXPECT_EQ(window_->Spelling().Language(), "de_DE");
  ASSERT_TRUE(window_->Open(second));
  EXPECT_EQ(window_->BookLanguage(), "en_TS");
}

TEST_F(SpellingTest, TheBooksOwnLanguageTagChoosesTheDictionary) {
  // A tag without a region takes a dictionary of its language; the book's
  // tag wins over the builder's choice for the file.
  window_->SetBookLanguage("fr_FR");
  TBookSettings settings = window_->CurrentSettings();
  // A tag without a region maps to the one en dictionary, overriding the fr_FR chosen just before.
  settings.info.Meta.Language = "en";
  window_->ShowSettings(settings);
  EXPECT_EQ(window_->BookLanguage(), "en_TS");
  // With a region the tag maps to the underscore name, even with no pt_BR dictionary present.
  settings.info.Meta.Language = "pt-BR";
  window_->ShowSettings(settings);
  EXPECT_EQ(window_->BookLanguage(), "pt_BR");
}

}  // namespace
}  // namespace tomel::builder::testing
