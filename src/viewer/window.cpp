// TTomel and its window: the book's settings on the window, and what the user
// does there.
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>

#include "richtext/chapter_text.h"
#include "richtext/rich_edit.h"
#include "support/open_document.h"
#include "viewer/colors.h"
#include "viewer/links.h"
#include "viewer/tomel.h"
#include "viewer/view_form.h"

namespace tomel {
namespace {

// ApplySettings raises the book's list height to at least this many pixels before the window sees
// it, because the window takes the value as it is.
constexpr int kMinListHeight = 10;

}  // namespace

// Routes each of the window's signals to its handler. Step, options, chapter, splitter and link
// signals go through ControlClick with the control that stands for them, so clicks and keys share
// one dispatch. It uses textEdit_, so it must run after the window is built.
void TTomel::ConnectWindow() {
  TViewForm* form = viewForm_.get();
  // The step keys reach here while the disabled buttons would not.
  connect(form, &TViewForm::PreviousWanted, this, [this] {
    if (!IsBusy()) ControlClick(ToolButton(TViewForm::PreviousButton));
  });
  connect(form, &TViewForm::NextWanted, this, [this] {
    if (!IsBusy()) ControlClick(ToolButton(TViewForm::NextButton));
  });
  // No busy check here: ShowOptionsMenu checks IsBusy itself.
  connect(form, &TViewForm::OptionsWanted, this, [this] { ControlClick(ToolButton(TViewForm::OptionsButton)); });
  connect(form, &TViewForm::ChapterChosen, this, [this] { ControlClick(ChapterList()); });
  // The signal's height is ignored; ControlClick reads the list panel's current height instead.
  connect(form, &TViewForm::ListHeightChanged, this, [this] { ControlClick(ListSplitter()); });
  connect(form, &TViewForm::LinkActivated, this, [this](int which) {
    ControlClick(which == TViewForm::LeftLink ? LeftLinkLabel() : RightLinkLabel());
  });
  connect(form, &TViewForm::AnchorActivated, this, [this](const QString& href) { FollowLink(href); });
  connect(form, &TViewForm::TextChanged, this, [this] { TextChange(); });
  connect(form, &TViewForm::ChapterDragged, this, [this](int from, int to) { ChapterDragged(from, to); });
  connect(form, &TViewForm::ContextMenuWanted, this, [this](const QPoint& at) { ShowTextMenu(at); });
  // How far through the chapter the reader is follows the scrolling.
  QScrollBar* bar = textEdit_->verticalScrollBar();
  // One handler serves both signals, so the place tip follows scrolling and also a change in the
  // text's length.
  const auto tip = [this] { UpdatePlaceTip(); };
  connect(bar, &QScrollBar::valueChanged, this, tip);
  connect(bar, &QScrollBar::rangeChanged, this, tip);
  // Keys typed in the text pass to TextKeyDown first; `key` is a reference, so TextKeyDown can
  // change it.
  textEdit_->SetKeyFilter([this](richtext::TRichEdit&, int& key, Qt::KeyboardModifiers modifiers) {
    TextKeyDown(key, modifiers);
  });
}

// Only the window itself and the text panel are handled; any other sender does nothing, and
// exceptions are swallowed.
void TTomel::DoResize(QObject* sender) {
  try {
    if (sender == viewForm_.get()) {
      viewForm_->LayOut();
    } else if (sender == TextPanel()) {
      textEdit_->viewport()->update();
    }
  } catch (...) {
  }
}

bool TTomel::ApplySettings() {
  bool changed = false;
  try {
    TTomelInfo& info = Book.Info;
    // Example: a stored ListHeight of 4 becomes 10 and counts as a change, even when the window
    // reports none.
    if (info.ListHeight < kMinListHeight) {
      info.ListHeight = kMinListHeight;
      changed = true;
    }
    // The window's call stands first in the `||` so it always runs; `changed || …` would skip it
    // once changed is true.
    changed = viewForm_->ApplySettings(info, CopyPermitted()) || changed;
    // Rebuilds the list only when its row count no longer matches the book's chapter count.
    if (ChapterList()->count() != Book.Count) RebuildList();
    UpdateButtons();
    return changed;
  } catch (...) {
    return false;
  }
}

void TTomel::SetLook(TLook look) {
  try {
    look_ = look;
    // The look's colours depend on whether the desktop is dark, and the settings are applied again
    // so the new colours show.
    viewForm_->SetLook(TLookColors(look, DesktopIsDark()));
    viewForm_->ApplySettings(Book.Info, CopyPermitted());
    ChapterList()->viewport()->update();
    ReloadChapter();
  } catch (...) {
  }
}

void TTomel::DesktopPaletteChanged() {
  // Only the Desktop and Author looks are rebuilt when the desktop palette changes.
  if (look_ == TLook::Desktop || look_ == TLook::Author) SetLook(look_);
}

void TTomel::SetTextWidthLimited(bool limited) {
  textWidthLimited_ = limited;
  // About seventy characters of the text's own font, as large as it is shown.
  const QFontMetrics metrics(richtext::ContentFont());
  // Example: an average character width of 8 at zoom 150 gives 70*8*150/100 = 840 pixels.
  // Multiplying before dividing keeps integer precision.
  viewForm_->SetMaxTextWidth(limited ? 70 * metrics.averageCharWidth() * textEdit_->Zoom() / 100 : 0);
}

void TTomel::ReloadChapter() {
  // A modified chapter is not reloaded, so its unsaved edits stay.
  if (!IsValidChapter(CurrentChapter()) || chapterModified_) return;
  const int value = textEdit_->verticalScrollBar()->value();
  const int start = textEdit_->SelStart();
  const int length = textEdit_->SelLength();
  LoadChapterText(CurrentChapter());
  textEdit_->Select(start, length);
  // The scroll position is restored last, so the view ends where it was.
  textEdit_->verticalScrollBar()->setValue(value);
}

void TTomel::UpdateView() {
  DoResize(viewForm_.get());
  UpdateButtons();
  viewForm_->UpdateChapterNames();  // a title may have changed
  ChapterList()->viewport()->update();
  TitleChanged();
}

TColorRef TTomel::TextColorFor(TColorRef color, int threshold) { return tomel::TextColorFor(color, threshold); }

// Matches the sender against each control in turn; an unknown sender does nothing.
void TTomel::ControlClick(QObject* sender) {
  try {
    if (sender == ToolButton(TViewForm::PreviousButton)) {
      GoPrevious();
    } else if (sender == ToolButton(TViewForm::NextButton)) {
      GoNext();
    } else if (sender == ToolButton(TViewForm::OptionsButton)) {
      ShowOptionsMenu();
    } else if (sender == ListSplitter()) {
      Book.Info.ListHeight = ListPanel()->height();
      // The new height is always stored, but only in editing mode does it mark the book unsaved.
      if (!ReadOnlyMode()) SetSaved(false);  // the author set the book's list height
    } else if (sender == ChapterList()) {
      GoToChapter(ChapterList()->currentRow());
    } else if (sender == LeftLinkLabel() || sender == RightLinkLabel()) {
      OpenLink(sender == LeftLinkLabel() ? TViewForm::LeftLink : TViewForm::RightLink);
    }
  } catch (...) {
  }
}

void TTomel::OpenLink(int which) {
  if (IsBusy()) return;
  SetBusy(true);
  try {
    // The book's own address, not the label's text, which may be cut short.
    const std::string& link = which == TViewForm::LeftLink ? Book.Info.Link : Book.Info.Link2;
    if (!link.empty()) OpenDocument(LinkAddress(link));
  } catch (...) {
  }
  // Runs after the catch, so the busy state is left even when opening fails.
  SetBusy(false);
}

void TTomel::ShowOptionsMenu() {
  if (optionsMenu_ && !IsBusy()) optionsMenu_->popup(viewForm_->OptionsMenuPosition());
}

void TTomel::ShowTextMenu(const QPoint& globalPos) {
  if (textPopupMenu_ && !IsBusy()) textPopupMenu_->popup(globalPos);
}

void TTomel::ChapterDragged(int from, int to) {
  // An owner callback, when set, takes over the move; otherwise the chapter is moved here.
  if (OnChapterDragged) {
    OnChapterDragged(*this, from, to);
  } else {
    MoveChapter(from, to);
  }
}

}  // namespace tomel
