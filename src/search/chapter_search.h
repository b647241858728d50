// Finding the find dialog's phrase through a book's chapters.
//
// FindNext looks from the end of the selection in the visible text box (from
// the start of the chapter when nothing is selected) to the end of the
// chapter shown; when that fails, through the following chapters to the last
// one and then from the first chapter up to and including the chapter where
// it began. A hit in another chapter switches the viewer to that chapter, and
// the search goes on there in the visible box from its start, so the hit is
// selected and scrolled into view, and the dialog moves off it when it covers
// it (TFindDlg::KeepClearOf). The part of the starting chapter before the
// start position is never reported: the search never wraps around within one
// chapter.
//
// Other chapters are searched in their plain text (PlainText of the stored
// body), which is the text the box would hold, so a hit found there is at the
// same position in the box; both go through FindPhrase, so they agree on every
// hit. The phrase and options are read from the dialog again at every chapter.
//
// While other chapters are scanned the dialog's status line reads
// Searching i of n "title", and the window system runs once per chapter, so
// Cancel or Esc in the dialog is seen before the next chapter.
#pragma once

#include <QString>

#include <string>

namespace tomel::richtext {
class TRichEdit;
}

namespace tomel::search {

class TFindDlg;

// What the search needs from the viewer that shows the book.
class TSearchTarget {
 public:
  virtual ~TSearchTarget() = default;

  virtual int ChapterCount() const = 0;
  // The chapter shown in the visible box.
  virtual int CurrentChapter() const = 0;
  virtual std::string ChapterTitle(int index) const = 0;
  // The stored body, RTF or plain lines.
  virtual const std::string& ChapterBody(int index) const = 0;
  // The box that shows the current chapter; it gets the hit.
  virtual richtext::TRichEdit& VisibleBox() = 0;
  // Shows a chapter, with nothing selected.
  virtual void GoToChapter(int index) = 0;
  // Puts edits of the chapter shown into its stored body.
  virtual void StoreEdits() {}

  // The busy state of long operations; a search starts only when not busy.
  virtual bool IsBusy() const = 0;
  virtual void SetBusy(bool on) = 0;
  // Lets the window system handle what is pending, then pauses briefly.
  virtual void ProcessPending() = 0;
  // The cancel request that the dialog's Cancel sets.
  virtual bool Cancelled() const = 0;
  virtual void ClearCancelled() = 0;
};

// One Find Next: finds and selects the dialog's next match, or tells the user
// "No further matches found" (or "Task cancelled" after a cancel request).
// Does nothing while the target is busy, so pressing Find Next again during
// a scan does not start a second one inside it.
//
// Backward, everything runs the other way: from the start of the selection
// (the end of the chapter when nothing is selected) back to the chapter's
// start for its last match, then through the chapters before it, then from
// the last chapter down to the one where it began; a chapter switched to is
// searched from its end.
void FindNext(TSearchTarget& target, TFindDlg& dialog, bool backward = false);

// Scans the chapters after `start`, then those from the first one up to
// `start`, for the dialog's phrase; the index of the first chapter holding
// it, or -1 (also when cancelled or when the phrase was emptied). Backward:
// the chapters before `start`, then from the last one down to `start`.
int SearchOtherChapters(TSearchTarget& target, TFindDlg& dialog, int start, bool backward = false);

// Find All: lists every match of the dialog's phrase through the chapters,
// from the first, in the dialog's list (TFindDlg::AddResult), each with its
// chapter's title and a line of text around it, the list filling as the
// chapters are scanned (the status line says "Working"). The phrase and options are those when it starts. It
// ends at the last chapter, at the list's capacity, or on a cancel request
// ("Task cancelled"); "No further matches found" when there is none. Does
// nothing while the target is busy. The rows find exactly what Find Next
// finds, in the same order.
void FindAll(TSearchTarget& target, TFindDlg& dialog);

// The row of Find All for a match at `position` (of `length`) in a chapter's
// plain text: "Title: ...the line around the match...", on one line.
QString ResultText(const QString& title, const QString& text, int position, int length);

// Selects a match that Find All listed: shows its chapter and selects it.
void ShowResult(TSearchTarget& target, TFindDlg& dialog, int chapter, int position, int length);

// Selects the match at `position` in `box`, scrolls it into view and moves
// the dialog off it.
void ShowMatch(richtext::TRichEdit& box, TFindDlg& dialog, int position, int length);

// The position of the first match in a stored chapter body, by the rule of
// the rich-text box; -1 when there is none.
int FindInChapter(const std::string& body, const QString& phrase, int options);

}  // namespace tomel::search
