/*
 * Marks misspelt words in a rich text box with red wavy underlines, kept as the box's extra
 * selections, and puts suggestions into its context menu. Edits, caret moves and scrolls restart a
 * short single-shot timer. When it fires, CheckNow loads the dictionary through Ready, splits the
 * paragraphs near the viewport into words with Words, asks TSpeller about each word and rebuilds
 * the extra selections; other selections, which lack kSpellingMark, are kept. Watch records in
 * typedTo_ where the last edit ended, so the word under the caret there is skipped until the caret
 * moves. marked_ and its destroyed connection take the underlines away before their document is
 * gone.
 */
#include "builder/spelling.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "richtext/paragraph_styles.h"
#include "richtext/rich_edit.h"
#include "support/language.h"

namespace tomel::builder {
namespace {

// Characters before and after the part on screen that are checked too, so
// that a small scroll shows its words marked already.
constexpr int kCheckMargin = 3000;
// The most words one check marks (a screen holds far fewer).
constexpr int kMaxMarks = 2000;
constexpr int kCheckDelay = 150;  // milliseconds after the last keystroke
constexpr int kMostSuggestions = 6;
// The format property that tells this check's underlines from other extra
// selections (a find's highlight).
constexpr int kSpellingMark = QTextFormat::UserProperty + 0x5350;

// %1 takes TSpeller::Problem(); the pattern is translated first and the reason filled in
// afterwards.
constexpr const char* kNotChecked = "Spelling is not checked: %1.";

// The words of `text` as ranges: runs of letters (with the apostrophes and
// dots inside them), without those holding a digit and those in capitals only
// (names of things: "EPUB", "HTML").
std::vector<std::pair<int, int>> Words(const QString& text) {
  // Each candidate is the stretch between two word boundaries, spaces included, so runs without
  // letters drop out. Example: "Go EPUB x2" gives "Go" [0,2), kept because it has a lower-case
  // letter; "EPUB", dropped because it has none and is longer than one; and "x2", dropped for its
  // digit.
  std::vector<std::pair<int, int>> words;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  int previous = 0;
  for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
    const int end = static_cast<int>(next);
    bool letter = false;
    bool digit = false;
    bool lower = false;
    for (int k = previous; k < end; ++k) {
      const QChar c = text[k];
      letter = letter || c.isLetter();
      digit = digit || c.isDigit();
      lower = lower || c.isLower();
    }
    // A single capital such as "I" is kept by the length-one case, though it has no lower-case
    // letter.
    if (letter && !digit && (lower || end - previous == 1)) words.emplace_back(previous, end);
    previous = end;
  }
  return words;
}

// A cursor's char format is the one of the character before it, so start + 1 reads the word's
// first character.
bool InLink(QTextDocument& document, int start) {
  QTextCursor cursor(&document);
  cursor.setPosition(start + 1);
  return !cursor.charFormat().anchorHref().isEmpty();
}

bool IsCode(const QTextBlock& block) {
  return richtext::ParagraphStyleOf(block.blockFormat()) == richtext::TParagraphStyle::kCode;
}

}  // namespace

// An empty folder list or list path takes TSpeller's defaults.
TSpellCheck::TSpellCheck(richtext::TRichEdit& edit, QStringList folders, QString personalList)
    : edit_(edit),
      folders_(folders.isEmpty() ? TSpeller::DefaultFolders() : std::move(folders)),
      personalList_(personalList.isEmpty() ? TSpeller::DefaultPersonalList() : std::move(personalList)) {
  // Schedule restarts this single-shot timer, so a burst of keystrokes leads to one check,
  // kCheckDelay after the last of them.
  timer_.setSingleShot(true);
  timer_.setInterval(kCheckDelay);
  connect(&timer_, &QTimer::timeout, this, [this] { CheckNow(); });
  // LeftDocument runs first because the box may now show another document whose underlines must
  // not linger.
  connect(&edit_, &QTextEdit::textChanged, this, [this] {
    LeftDocument();
    Schedule();
  });
  // Only a caret that was at the end of a fresh edit (typedTo_ >= 0) triggers a check when it
  // moves; other moves change nothing to check.
  connect(&edit_, &QTextEdit::cursorPositionChanged, this, [this] {
    LeftDocument();
    // The caret left the word typed: it is checked too.
    if (edit_.textCursor().position() != typedTo_ && typedTo_ >= 0) {
      typedTo_ = -1;
      Schedule();
    }
  });
  // Scrolling brings text outside the last checked range into view.
  connect(edit_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Schedule(); });
  connect(edit_.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Schedule(); });
}

// The connections go first, then this check's underlines are taken out of the box, leaving any
// other extra selections.
TSpellCheck::~TSpellCheck() {
  disconnect(changes_);
  disconnect(markedGone_);
  Clear();
}

// The underlines hold cursors into marked_, so they are cleared at once instead of at the next
// check, and its destroyed connection is cut.
void TSpellCheck::LeftDocument() {
  if (marked_ && edit_.document() != marked_) {
    Clear();
    disconnect(markedGone_);
    marked_ = nullptr;
    Schedule();
  }
}

// Setting the same language again does not trigger a check.
void TSpellCheck::SetLanguage(const QString& language) {
  if (language == language_) return;
  language_ = language;
  Schedule();
}

// When disabling, Clear removes the marks at once; Schedule then does nothing because enabled_ is
// false.
void TSpellCheck::SetEnabled(bool on) {
  enabled_ = on;
  if (!on) Clear();
  Schedule();
}

void TSpellCheck::Schedule() {
  if (enabled_) timer_.start();
}

// tried_ remembers only the last language, so en_US, then de_DE, then en_US again tries to load
// en_US twice; told_ still keeps its Notice to one per language.
bool TSpellCheck::Ready() {
  if (language_.isEmpty()) return false;
  if (tried_ != language_) {
    tried_ = language_;
    if (!speller_.Load(language_, folders_, personalList_) && !told_.contains(language_)) {
      told_.insert(language_);
      emit Notice(TranslateQ(kNotChecked).arg(speller_.Problem()));
    }
  }
  return speller_.Loaded();
}

// typedTo_ is reset because positions in another document mean nothing. Only changes whose removed
// and added counts differ set it: typing one letter at 10 gives 11, while a format-only change
// (removed equals added) leaves it.
void TSpellCheck::Watch(QTextDocument* document) {
  if (document == watched_) return;
  disconnect(changes_);
  watched_ = document;
  typedTo_ = -1;
  if (document) {
    changes_ = connect(document, &QTextDocument::contentsChange, this,
                       [this](int position, int removed, int added) {
                         if (removed != added) typedTo_ = position + added;
                       });
  }
}

// When there is nothing to take out, setExtraSelections is not called.
void TSpellCheck::Clear() {
  QList<QTextEdit::ExtraSelection> others = edit_.extraSelections();
  const auto mine = [](const QTextEdit::ExtraSelection& s) { return s.format.boolProperty(kSpellingMark); };
  if (std::none_of(others.begin(), others.end(), mine)) return;
  others.removeIf(mine);
  edit_.setExtraSelections(others);
}

void TSpellCheck::CheckNow() {
  timer_.stop();
  QTextDocument* document = edit_.document();
  Watch(document);
  if (!enabled_ || !document || !Ready()) {
    Clear();
    return;
  }
  // Example: a viewport showing positions 5000 to 7000 gives from 2000 and to 10000, clamped to
  // last, the position before the document's final paragraph separator.
  const QRect page = edit_.viewport()->rect();
  const int last = document->characterCount() - 1;
  const int from = std::max(0, edit_.cursorForPosition(page.topLeft()).position() - kCheckMargin);
  const int to = std::min(last, edit_.cursorForPosition(page.bottomRight()).position() + kCheckMargin);
  const QTextCursor caret = edit_.textCursor();
  // Typing means a bare caret standing where the last edit ended.
  const bool typing = !caret.hasSelection() && caret.position() == typedTo_;

  QTextCharFormat underline;
  underline.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  underline.setUnderlineColor(Qt::red);
  underline.setProperty(kSpellingMark, true);
  // Underlines from the last check are dropped and rebuilt; a find's highlights stay.
  QList<QTextEdit::ExtraSelection> selections = edit_.extraSelections();
  selections.removeIf([](const QTextEdit::ExtraSelection& s) { return s.format.boolProperty(kSpellingMark); });
  int marks = 0;
  // Blocks from the one holding `from` until one starts past `to`, stopping early at kMaxMarks.
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to && marks < kMaxMarks;
       block = block.next()) {
    if (IsCode(block)) continue;
    const QString text = block.text();
    const int base = block.position();
    // The part of a long paragraph near the screen, from a space to a space.
    int begin = std::clamp(from - base, 0, static_cast<int>(text.size()));
    int finish = std::clamp(to - base, 0, static_cast<int>(text.size()));
    while (begin > 0 && !text[begin - 1].isSpace()) --begin;
    while (finish < text.size() && !text[finish].isSpace()) ++finish;
    // start and end are relative to the widened slice; base + begin turns them into document
    // positions.
    for (const auto& [start, end] : Words(text.mid(begin, finish - begin))) {
      const int at = base + begin + start;
      const int past = base + begin + end;
      // The caret at either edge of the word counts as inside it, so the word just typed stays
      // unmarked.
      if (typing && at <= caret.position() && caret.position() <= past) continue;
      if (speller_.Correct(text.mid(begin + start, end - start)) || InLink(*document, at)) continue;
      QTextEdit::ExtraSelection selection;
      selection.cursor = QTextCursor(document);
      selection.cursor.setPosition(at);
      selection.cursor.setPosition(past, QTextCursor::KeepAnchor);
      selection.format = underline;
      selections.append(selection);
      if (++marks >= kMaxMarks) break;
    }
  }
  // The destroyed connection is made once per document and clears the underlines before the box is
  // left holding cursors into it.
  if (marked_ != document) {
    disconnect(markedGone_);
    marked_ = document;
    markedGone_ = connect(document, &QObject::destroyed, this, [this] {
      Clear();
      marked_ = nullptr;
    });
  }
  edit_.setExtraSelections(selections);
}

// Sorted by start, since the box keeps its selections in the order they were added.
std::vector<std::pair<int, int>> TSpellCheck::Marked() const {
  std::vector<std::pair<int, int>> marked;
  for (const QTextEdit::ExtraSelection& s : edit_.extraSelections()) {
    if (s.format.boolProperty(kSpellingMark)) marked.emplace_back(s.cursor.selectionStart(), s.cursor.selectionEnd());
  }
  std::sort(marked.begin(), marked.end());
  return marked;
}

// The whole paragraph is searched, not only the part near the screen. offset equal to a word's end
// still matches, so a caret just after a word finds it. start and end are written only when a word
// is returned.
QString TSpellCheck::MisspeltWordAt(int position, int& start, int& end) {
  QTextDocument* document = edit_.document();
  if (!enabled_ || !document || !Ready()) return {};
  const QTextBlock block = document->findBlock(position);
  if (!block.isValid() || IsCode(block)) return {};
  const QString text = block.text();
  const int offset = position - block.position();
  for (const auto& [from, to] : Words(text)) {
    if (from > offset || offset > to) continue;
    const QString word = text.mid(from, to - from);
    if (speller_.Correct(word) || InLink(*document, block.position() + from)) return {};
    start = block.position() + from;
    end = block.position() + to;
    return word;
  }
  return {};
}

// The actions of the last call are taken out and deleted later, so each time the menu is filled
// only one set remains.
void TSpellCheck::FillMenu(QMenu& menu) {
  for (QAction* action : menuActions_) {
    menu.removeAction(action);
    action->deleteLater();
  }
  menuActions_.clear();
  const QTextCursor caret = edit_.textCursor();
  int start = 0;
  int end = 0;
  const QString word = MisspeltWordAt(caret.selectionStart(), start, end);
  // A selection reaching past the word's end gets no spelling entries.
  if (word.isEmpty() || (caret.hasSelection() && caret.selectionEnd() > end)) return;
  // With an empty menu, first is null and insertAction appends.
  QAction* first = menu.actions().value(0);
  const auto add = [&](QAction* action) {
    menu.insertAction(first, action);
    menuActions_.push_back(action);
  };
  const QStringList suggestions = speller_.Suggestions(word, kMostSuggestions);
  for (const QString& suggestion : suggestions) {
    auto* action = new QAction(suggestion, &menu);
    action->setObjectName(QStringLiteral("SpellingSuggestion"));
    QFont font = action->font();
    font.setBold(true);
    action->setFont(font);
    // start, end and word are captured so Replace can tell whether the text still matches.
    connect(action, &QAction::triggered, this,
            [this, start, end, word, suggestion] { Replace(start, end, word, suggestion); });
    add(action);
  }
  if (suggestions.isEmpty()) {
    auto* none = new QAction(TranslateQ("No Suggestions"), &menu);
    none->setEnabled(false);
    add(none);
  }
  auto* keep = new QAction(TranslateQ("Add to Dictionary"), &menu);
  keep->setObjectName(QStringLiteral("AddToDictionary"));
  // A failed Add still accepts the word for the session; CheckNow removes its underline at once.
  connect(keep, &QAction::triggered, this, [this, word] {
    if (!speller_.Add(word)) emit Notice(speller_.Problem());
    CheckNow();
  });
  add(keep);
  auto* separator = new QAction(&menu);
  separator->setSeparator(true);
  add(separator);
}

void TSpellCheck::Replace(int start, int end, const QString& word, const QString& replacement) {
  QTextDocument* document = edit_.document();
  // A range reaching past the document's last position means the text shrank since the menu was
  // filled.
  if (!document || end > document->characterCount() - 1) return;
  QTextCursor cursor(document);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  if (cursor.selectedText() != word) return;  // the text changed since
  cursor.insertText(replacement);
  // After insertText the cursor sits at the end of the replacement, and the caret goes there.
  edit_.setTextCursor(cursor);
  CheckNow();
}

}  // namespace tomel::builder

// The meta-object code, compiled with the headers this file has read already.
#include "moc_spelling.cpp"
