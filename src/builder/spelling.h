// TSpellCheck: spelling checked as the author types.
//
// Misspelt words in the part of the chapter on screen get a red wavy
// underline: an extra selection of the text box, so nothing of the chapter
// changes and nothing becomes a step of the history. The check runs a moment
// after typing, scrolling or a change of chapter stops, over what is shown
// and a little around it, so a chapter of any length costs the same. The word
// being typed is left alone until the caret leaves it; paragraphs in the Code
// style, links and words with digits are not checked.
//
// The dictionary is loaded the first time a chapter is checked in a language
// (TSpeller); when the language has none, Notice says so once and nothing is
// checked in it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <utility>
#include <vector>

#include "builder/speller.h"

class QMenu;
class QAction;
class QTextDocument;

namespace tomel::richtext {
class TRichEdit;
}

namespace tomel::builder {

class TSpellCheck : public QObject {
  Q_OBJECT

 public:
  // `folders` and `personalList` as TSpeller takes them; empty: its defaults.
  TSpellCheck(richtext::TRichEdit& edit, QStringList folders = {}, QString personalList = {});
  ~TSpellCheck() override;

  // The language checked ("en_US"); its dictionary loads when first needed.
  void SetLanguage(const QString& language);
  const QString& Language() const { return language_; }
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }

  // Checks again in a moment, or at once.
  void Schedule();
  void CheckNow();

  // The words underlined now, as ranges of document positions [start, end).
  std::vector<std::pair<int, int>> Marked() const;
  // The misspelt word at or just before `position`, and its range; empty
  // when the word there is spelt right (or nothing is checked).
  QString MisspeltWordAt(int position, int& start, int& end);

  // Puts, at the top of the menu, the suggestions for the misspelt word at the
  // caret and "Add to Dictionary"; the ones put there before go.
  void FillMenu(QMenu& menu);

  TSpeller& Speller() { return speller_; }
  const QStringList& Folders() const { return folders_; }

 signals:
  // What the author should know, once: no dictionary for the language, or
  // the personal list that could not be written.
  void Notice(const QString& text);

 private:
  // Loads the dictionary for the language unless that was tried already.
  bool Ready();
  void Watch(QTextDocument* document);
  void Clear();
  // Another document is shown: the underlines of the last one go at once.
  void LeftDocument();
  // The word at [start, end) as `replacement`, when it is still `word`.
  void Replace(int start, int end, const QString& word, const QString& replacement);

  richtext::TRichEdit& edit_;
  QStringList folders_;
  QString personalList_;
  TSpeller speller_;
  QString language_;
  QString tried_;  // the language a load was tried for
  QSet<QString> told_;  // languages whose missing dictionary was told
  bool enabled_ = true;
  QTimer timer_;
  QPointer<QTextDocument> watched_;
  QMetaObject::Connection changes_;
  // The document the underlines are in: they go while it still exists (the
  // box keeps them, and would reach into a document gone).
  QTextDocument* marked_ = nullptr;
  QMetaObject::Connection markedGone_;
  // The caret is where the last change of the text ended: the author is
  // typing the word there.
  int typedTo_ = -1;
  std::vector<QAction*> menuActions_;
};

}  // namespace tomel::builder
