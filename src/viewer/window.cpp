// TTomel and its window: the book's settings on the window, and what the user
// does there.
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>

#include "richtext/rich_edit.h"
#include "support/misc.h"
#include "support/open_document.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/colors.h"
#include "viewer/tomel.h"
#include "viewer/view_form.h"

namespace tomel {
namespace {

constexpr int kMinListHeight = 10;

}  // namespace

void TTomel::ConnectWindow() {
  TViewForm* form = viewForm_.get();
  connect(form, &TViewForm::PreviousWanted, this, [this] { ControlClick(ToolButton(TViewForm::PreviousButton)); });
  connect(form, &TViewForm::NextWanted, this, [this] { ControlClick(ToolButton(TViewForm::NextButton)); });
  connect(form, &TViewForm::OptionsWanted, this, [this] { ControlClick(ToolButton(TViewForm::OptionsButton)); });
  connect(form, &TViewForm::ChapterChosen, this, [this] { ControlClick(ChapterList()); });
  connect(form, &TViewForm::ListHeightChanged, this, [this] { ControlClick(ListSplitter()); });
  connect(form, &TViewForm::LinkActivated, this, [this](int which) {
    ControlClick(which == TViewForm::LeftLink ? LeftLinkLabel() : RightLinkLabel());
  });
  connect(form, &TViewForm::AnchorActivated, this, [this](const QString& href) { FollowLink(href); });
  connect(form, &TViewForm::TextChanged, this, [this] { TextChange(); });
  connect(form, &TViewForm::ChapterDragged, this, [this](int from, int to) { ChapterDragged(from, to); });
  connect(form, &TViewForm::ContextMenuWanted, this, [this](const QPoint& at) { ShowTextMenu(at); });
  textEdit_->SetKeyFilter([this](richtext::TRichEdit&, int& key, Qt::KeyboardModifiers modifiers) {
    TextKeyDown(key, modifiers);
  });
}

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
    if (info.ListHeight < kMinListHeight) {
      info.ListHeight = kMinListHeight;
      changed = true;
    }
    changed = viewForm_->ApplySettings(info, CopyPermitted()) || changed;
    if (ChapterList()->count() != Book.Count) RebuildList();
    UpdateButtons();
    return changed;
  } catch (...) {
    return false;
  }
}

void TTomel::UpdateView() {
  DoResize(viewForm_.get());
  UpdateButtons();
  ChapterList()->viewport()->update();
  TitleChanged();
}

TColorRef TTomel::TextColorFor(TColorRef color, int threshold) { return tomel::TextColorFor(color, threshold); }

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
      if (!ReadOnlyMode()) SetSaved(false);  // the author set the book's list height
    } else if (sender == ChapterList()) {
      GoToChapter(ChapterList()->currentRow());
    } else if (sender == LeftLinkLabel() || sender == RightLinkLabel()) {
      OpenLink(sender == LeftLinkLabel() ? TViewForm::LeftLink : TViewForm::RightLink);
    }
  } catch (...) {
  }
  SetBusy(false);
}

void TTomel::OpenLink(int which) {
  SetBusy(true);
  const QLabel* label = which == TViewForm::LeftLink ? LeftLinkLabel() : RightLinkLabel();
  if (TMisc* misc = GetMisc()) OpenDocument(misc->MakeLink(EncodeText(label->text())));
}

void TTomel::ShowOptionsMenu() {
  if (optionsMenu_) optionsMenu_->popup(QCursor::pos());
}

void TTomel::ShowTextMenu(const QPoint& globalPos) {
  if (textPopupMenu_) textPopupMenu_->popup(globalPos);
}

void TTomel::ChapterDragged(int from, int to) { MoveChapter(from, to); }

}  // namespace tomel
