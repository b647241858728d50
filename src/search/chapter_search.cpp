/*
 * Runs the find dialog's searches over a book's chapters through the TSearchTarget interface.
 * FindNext first searches the visible box from the selection. When that fails, it calls
 * SearchOtherChapters, which scans stored bodies with FindInChapter, switches chapter and searches
 * the box again. FindAll scans every stored body and fills the dialog's list, and ShowResult later
 * selects a chosen row. FindNext and FindAll hold the target busy for their whole run through
 * BusyScope and read the cancel flag that ProcessPending lets the dialog set.
 */
#include "search/chapter_search.h"

#include <QRect>
#include <QTextCursor>

#include <algorithm>

#include "richtext/chapter_text.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "richtext/text_find.h"
#include "search/find_dialog.h"
#include "storage/messages.h"
#include "support/general.h"
#include "support/language.h"
#include "support/services.h"
#include "support/text_codec.h"

namespace tomel::search {
namespace {

// Restores the target's idle state however the search ends.
class BusyScope {
 public:
  // Marks the target busy for as long as the scope lives; FindNext and FindAll check IsBusy before
  // making one, so a second scan cannot start inside the first.
  explicit BusyScope(TSearchTarget& target) : target_(target) { target_.SetBusy(true); }
  // A destructor must not throw, so a failure to clear the busy state is swallowed.
  ~BusyScope() {
    try {
      target_.SetBusy(false);
    } catch (...) {
    }
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TSearchTarget& target_;
};

// The status line while chapter `index` is scanned: Searching 3 of 12 "Title".
QString ProgressText(const QString& searching, const QString& of, int index, int count, const std::string& title) {
  // For index 2, count 12 and title Intro this gives: Searching 3 of 12 "Intro", the index shown
  // one-based.
  return searching + QLatin1Char(' ') + QString::number(index + 1) + QLatin1Char(' ') + of + QLatin1Char(' ') +
         QString::number(count) + QStringLiteral(" \"") + DecodeTextCapped(title, kMaxShownChars) + QLatin1Char('"');
}

// The last match lying wholly before `end` in `text`, or -1.
int LastMatch(const QString& text, const QString& phrase, int end, int options) {
  int last = -1;
  // Stops once the span left before end is shorter than the phrase, since no match could fit in
  // it.
  for (int from = 0; end - from >= phrase.size();) {
    const int at = richtext::FindPhrase(text, phrase, from, end - from, options);
    if (at < 0) break;
    last = at;
    // Advancing by one finds overlapping matches: for "aaaa", phrase "aa" and end 4 the hits are
    // 0, 1, 2 and the result is 2.
    from = at + 1;
  }
  return last;
}

// Where the selected hit lies on the screen.
QRect HitArea(const richtext::TRichEdit& box) {
  QTextCursor at = box.textCursor();
  const int end = at.selectionEnd();
  at.setPosition(at.selectionStart());
  // The union of the cursor rectangles at the selection's start and end covers the hit, also when
  // it wraps onto a second line.
  QRect area = box.cursorRect(at);
  at.setPosition(end);
  area |= box.cursorRect(at);
  // Mapped to global coordinates because KeepClearOf compares it with the dialog's frame on the
  // screen.
  return QRect(box.viewport()->mapToGlobal(area.topLeft()), area.size());
}

// Characters of a Find All row before and after the match.
constexpr int kContextBefore = 40;
constexpr int kContextAfter = 80;

bool EndsLine(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
         c == QChar::LineSeparator;
}

}  // namespace

void ShowMatch(richtext::TRichEdit& box, TFindDlg& dialog, int position, int length) {
  box.Select(position, length);
  box.ensureCursorVisible();
  dialog.KeepClearOf(HitArea(box));
}

int FindInChapter(const std::string& body, const QString& phrase, int options) {
  // A chapter too large for the text box is never shown, so nothing in it can be found.
  if (phrase.isEmpty() || !richtext::ChapterFits(body, richtext::TRichEdit::kDefaultMaxLength)) return -1;
  return richtext::FindPhrase(richtext::PlainText(body), phrase, 0, -1, options);
}

int SearchOtherChapters(TSearchTarget& target, TFindDlg& dialog, int start, bool backward) {
  int result = -1;
  try {
    const int count = target.ChapterCount();
    const QString searching = TranslateQ("Searching");
    const QString of = TranslateQ("of");
    // The chapters after the start, then from the first one up to the start
    // itself, which is scanned last and as a whole. Without a starting
    // chapter (-1) every chapter is scanned once, from the first (from the
    // last, backward).
    const int origin = start >= 0 ? start : backward ? count : -1;
    for (int step = 1; step <= count && result < 0; ++step) {
      // Wraps the index into 0..count-1: with count 5 and origin 3, backward step 1 gives 2 and
      // step 4 gives (-1 % 5 + 5) % 5 = 4; with no start, forward origin -1 makes step 1 give 0.
      // With count 0 the loop never runs, so there is no division by zero.
      const int i = backward ? ((origin - step) % count + count) % count : (origin + step) % count;
      dialog.SetStatus(ProgressText(searching, of, i, count, target.ChapterTitle(i)));
      // Lets the dialog's Cancel or an edited phrase take effect before each chapter is scanned.
      target.ProcessPending();
      const QString phrase = dialog.GetText();
      if (target.Cancelled() || phrase.isEmpty()) break;
      if (FindInChapter(target.ChapterBody(i), phrase, dialog.GetOptions()) >= 0) result = i;
    }
  } catch (...) {
    // Any failure reports no chapter found, like a cancel.
    result = -1;
  }
  try {
    dialog.SetStatus(QString());
  } catch (...) {
  }
  return result;
}

void FindNext(TSearchTarget& target, TFindDlg& dialog, bool backward) {
  if (target.IsBusy()) return;
  {
    const BusyScope busy(target);
    try {
      target.ClearCancelled();
      dialog.SetStatus(TranslateQ("Working"));
      for (;;) {
        richtext::TRichEdit& box = target.VisibleBox();
        const QString phrase = dialog.GetText();
        int at = -1;
        if (!backward) {
          // Searching from the selection's end skips the hit already selected; after GoToChapter
          // nothing is selected, so the new chapter is searched from 0.
          const int start = box.SelLength() > 0 ? box.SelStart() + box.SelLength() : 0;
          at = box.FindText(phrase, start, box.TextLength() - start, dialog.GetOptions());
        } else {
          // Backward, the last match before the selection's start; with nothing selected, before
          // the end of the text.
          at = LastMatch(box.Text(), phrase, box.SelLength() > 0 ? box.SelStart() : box.TextLength(),
                         dialog.GetOptions());
        }
        if (at >= 0) {
          dialog.SetStatus(QString());
          ShowMatch(box, dialog, at, int(phrase.size()));
          break;
        }
        const int current = target.CurrentChapter();
        const int found = SearchOtherChapters(target, dialog, current, backward);
        // Finding only the starting chapter again means the rest of it, before the start position,
        // held the match; it counts as no further match.
        if (found < 0 || found == current) {
          if (!target.Cancelled()) {
            dialog.ShowNoMatch();
          } else if (TGeneral* general = GetGeneral()) {
            general->ShowError(msg::kTaskCancelled);
          }
          // Clears the selection so that the next Find Next starts over from the chapter's start
          // (or end, backward).
          box.SetSelLength(0);
          break;
        }
        // The loop then searches the new chapter's box, which agrees with the stored plain text,
        // so it normally ends on the next pass.
        target.GoToChapter(found);
      }
    } catch (...) {
    }
    try {
      dialog.SetStatus(QString());
    } catch (...) {
    }
  }
}

QString ResultText(const QString& title, const QString& text, int position, int length) {
  const int size = int(text.size());
  position = std::clamp(position, 0, size);
  const int end = std::clamp(position + length, position, size);
  int from = position;
  while (from > 0 && position - from < kContextBefore && !EndsLine(text[from - 1])) --from;
  int to = end;
  while (to < size && to - end < kContextAfter && !EndsLine(text[to])) ++to;
  // Tabs and runs of spaces become one space each.
  QString line = text.mid(from, to - from).simplified();
  // An ellipsis marks a cut that is not at a line end: with position 100, length 5 and 500
  // characters on one line, the row takes 60..185 with an ellipsis at both ends.
  if (from > 0 && !EndsLine(text[from - 1])) line.prepend(QChar(0x2026));
  if (to < size && !EndsLine(text[to])) line.append(QChar(0x2026));
  return title + QStringLiteral(": ") + line;
}

void FindAll(TSearchTarget& target, TFindDlg& dialog) {
  if (target.IsBusy()) return;
  {
    const BusyScope busy(target);
    try {
      target.ClearCancelled();
      // Stores unsaved edits first, so the scan of stored bodies sees the text shown.
      target.StoreEdits();
      dialog.ClearResults();
      const QString phrase = dialog.GetText();
      const int options = dialog.GetOptions();
      const int count = target.ChapterCount();
      const QString chapter = TranslateQ("Chapter");
      // The list filling shows the progress.
      dialog.SetStatus(TranslateQ("Working"));
      bool full = false;
      for (int i = 0; i < count && !full && !phrase.isEmpty(); ++i) {
        target.ProcessPending();
        if (target.Cancelled()) break;
        const std::string& body = target.ChapterBody(i);
        // Like FindInChapter, chapters too big for the box are skipped, since they cannot be
        // shown.
        if (!richtext::ChapterFits(body, richtext::TRichEdit::kDefaultMaxLength)) continue;
        const QString text = richtext::PlainText(body);
        QString title = DecodeTextCapped(target.ChapterTitle(i), kMaxShownChars);
        // An untitled chapter is listed as Chapter followed by its one-based number.
        if (title.isEmpty()) title = chapter + QLatin1Char(' ') + QString::number(i + 1);
        for (int from = 0;;) {
          const int at = richtext::FindPhrase(text, phrase, from, -1, options);
          if (at < 0) break;
          // AddResult returns false at the list's capacity; the scan then ends for every chapter.
          if (!dialog.AddResult(ResultText(title, text, at, int(phrase.size())), i, at, int(phrase.size()))) {
            full = true;
            break;
          }
          // The next search starts after the match, so matches listed never overlap.
          from = at + int(phrase.size());
        }
      }
      dialog.SetStatus(QString());
      // A cancel is reported even if some rows were listed; "no matches" only when there was no
      // cancel and the list is empty.
      if (target.Cancelled()) {
        if (TGeneral* general = GetGeneral()) general->ShowError(msg::kTaskCancelled);
      } else if (dialog.ResultCount() == 0) {
        dialog.ShowNoMatch();
      }
    } catch (...) {
    }
    try {
      dialog.SetStatus(QString());
    } catch (...) {
    }
  }
}

void ShowResult(TSearchTarget& target, TFindDlg& dialog, int chapter, int position, int length) {
  try {
    // Ignores rows while a search runs and rows whose chapter no longer exists.
    if (target.IsBusy() || chapter < 0 || chapter >= target.ChapterCount()) return;
    target.GoToChapter(chapter);
    // Selects only if the switch took place, so a position is never applied to another chapter's
    // text.
    if (target.CurrentChapter() == chapter) ShowMatch(target.VisibleBox(), dialog, position, length);
  } catch (...) {
  }
}

}  // namespace tomel::search
