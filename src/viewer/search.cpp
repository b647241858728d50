// TTomel's find command: the find dialog, and the search through the chapters
// carried out on this viewer.
#include "richtext/rich_edit.h"
#include "search/chapter_search.h"
#include "search/find_dialog.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

// The viewer as the search sees it.
class ViewerTarget final : public search::TSearchTarget {
 public:
  // Holds a reference to the viewer, so it lives only within the TTomel call that creates it. Each
  // override forwards to the viewer.
  explicit ViewerTarget(TTomel& viewer) : viewer_(viewer) {}

  int ChapterCount() const override { return viewer_.Book.Count; }
  int CurrentChapter() const override { return viewer_.CurrentChapter(); }
  std::string ChapterTitle(int index) const override { return viewer_.Book.Titles[index]; }
  const std::string& ChapterBody(int index) const override { return viewer_.Book.Body(index); }
  richtext::TRichEdit& VisibleBox() override { return *viewer_.TextEdit(); }
  void GoToChapter(int index) override { viewer_.GoToChapter(index); }
  // The search's StoreEdits request is answered by committing the current chapter.
  void StoreEdits() override { viewer_.CommitChapter(); }
  bool IsBusy() const override { return viewer_.IsBusy(); }
  void SetBusy(bool on) override { viewer_.SetBusy(on); }
  void ProcessPending() override { viewer_.ProcessPending(); }
  // This is the same Cancelled flag that Print clears and checks, so one cancel request reaches
  // whichever long task is running.
  bool Cancelled() const override { return viewer_.Cancelled; }
  void ClearCancelled() override { viewer_.Cancelled = false; }

 private:
  TTomel& viewer_;
};

}  // namespace

// Searching needs a shown chapter and, in read-only mode, the book's permission.
bool TTomel::CanFind() const { return HasCurrentChapter() && (!ReadOnlyMode() || Book.Info.AllowFind); }

void TTomel::Find() {
  try {
    // Any exception stops here, and the command then does nothing.
    if (CanFind()) FindDialog().Show();
  } catch (...) {
  }
}

void TTomel::FindNext() {
  try {
    ViewerTarget target(*this);
    search::FindNext(target, FindDialog());
  } catch (...) {
  }
}

void TTomel::FindAgain(bool backward) {
  try {
    if (!CanFind() || IsBusy()) return;
    // With no text to search for, the dialog is shown instead.
    if (FindDialog().GetText().isEmpty()) return Find();
    // The text is remembered before the search runs, so a repeated search uses what is searched
    // now.
    FindDialog().RememberText();
    ViewerTarget target(*this);
    search::FindNext(target, FindDialog(), backward);
  } catch (...) {
  }
}

void TTomel::FindAll() {
  try {
    if (!CanFind()) return;
    ViewerTarget target(*this);
    search::FindAll(target, FindDialog());
  } catch (...) {
  }
}

void TTomel::ShowFound(int chapter, int position, int length) {
  try {
    if (!CanFind()) return;
    ViewerTarget target(*this);
    // Shows one earlier result at its chapter, position and length, through the same target.
    search::ShowResult(target, FindDialog(), chapter, position, length);
  } catch (...) {
  }
}

int TTomel::SearchOtherChapters(int start) {
  try {
    ViewerTarget target(*this);
    return search::SearchOtherChapters(target, FindDialog(), start);
  } catch (...) {
    // -1 is returned when the search throws.
    return -1;
  }
}

}  // namespace tomel
