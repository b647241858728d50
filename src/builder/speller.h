// TSpeller: one language's Hunspell dictionary and the author's own words.
//
// Hunspell is loaded on first use (libhunspell-1.7.so.0, through QLibrary),
// so the builder starts, and does everything else, on a machine without it.
// Dictionaries are a language's pair of files, "en_US.aff" and "en_US.dic",
// looked for in the folders of $DICPATH and then /usr/share/hunspell (tests
// name their own folders). The author's own words are one list for every
// language, a word a line in UTF-8, at $XDG_DATA_HOME/tomel/personal-words.txt
// (~/.local/share when XDG_DATA_HOME is not set).
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tomel::builder {

class TSpeller {
 public:
  TSpeller();
  ~TSpeller();
  TSpeller(const TSpeller&) = delete;
  TSpeller& operator=(const TSpeller&) = delete;

  // The folders dictionaries are looked for in, by default.
  static QStringList DefaultFolders();
  // The personal word list's file, by default.
  static QString DefaultPersonalList();
  // The languages with a dictionary in the folders ("en_US", ...), sorted.
  static QStringList Languages(const QStringList& folders);
  // The dictionary's name for `language`: the same name ("en_US"; "en-US"
  // means the same), else the first of the language's dictionaries ("en" or
  // "en_NZ" find "en_US" when that is the only English one). Empty when there
  // is none.
  static QString DictionaryFor(const QString& language, const QStringList& folders);

  // Loads the dictionary for `language` and the personal list. False when
  // Hunspell or the dictionary is missing or cannot be read; Problem() says
  // which. A speller that is not loaded finds every word correct.
  bool Load(const QString& language, const QStringList& folders, const QString& personalList);
  bool Loaded() const;
  const QString& Language() const { return language_; }
  const QString& Problem() const { return problem_; }

  // Whether Hunspell itself can be loaded on this machine.
  static bool LibraryPresent();

  bool Correct(const QString& word);
  // The dictionary's suggestions for a misspelt word, at most `most`.
  QStringList Suggestions(const QString& word, int most = 8);
  // Adds the word to the personal list (its file too) and accepts it from now
  // on. False, with Problem() set, when the list cannot be written; the word
  // is still accepted for this session.
  bool Add(const QString& word);

 private:
  struct Dictionary;

  // The word as the dictionary spells it: typographic apostrophes as plain ones.
  static QString Normal(const QString& word);

  std::unique_ptr<Dictionary> dictionary_;
  QString language_;
  QString problem_;
  QString personalList_;
  QSet<QString> personal_;
  QHash<QString, bool> known_;  // words already looked up
};

}  // namespace tomel::builder
