// TTomel: construction, reset, modes, the busy state and the storage forwards.
#include "viewer/tomel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QFrame>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

#include "richtext/chapter_text.h"
#include "richtext/rich_edit.h"
#include "richtext/text_find.h"
#include "search/find_dialog.h"
#include "storage/messages.h"
#include "support/general.h"
#include "support/input_dialog.h"
#include "support/language.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/view_form.h"

namespace tomel {

// The store is declared before Book in the class, so it already exists when Book is bound to
// store_.Book here. The listener is set first. The form is built around Book, and textEdit_ is
// taken from it before ConnectWindow and Clear use it.
TTomel::TTomel() : Book(store_.Book) {
  store_.SetListener(this);
  viewForm_ = std::make_unique<TViewForm>(Book);
  textEdit_ = viewForm_->TextEdit();
  ConnectWindow();
  // SetReadOnlyMode returns early when the mode is unchanged. Forcing the store to editing mode
  // first makes the next call really pass reader mode to the form and recompute the copy
  // permission.
  store_.ReadOnlyMode = false;
  SetReadOnlyMode(true);
  Clear();
  // A null menu hides the Options button until an owner sets one.
  SetOptionsMenu(nullptr);
}

search::TFindDlg& TTomel::FindDialog() {
  // The dialog is made once and kept. Its callbacks capture this, which is valid because the
  // destructor resets findDialog_ before the rest of the object goes.
  if (!findDialog_) {
    findDialog_ = std::make_unique<search::TFindDlg>();
    findDialog_->OnFindNext = [this](search::TFindDlg&) { FindNext(); };
    findDialog_->OnClose = [this](search::TFindDlg&) {
      // Closing the dialog sets Cancelled, so a search loop that checks it stops.
      Cancel();
      // The keyboard goes back to the book's window: without a window
      // manager nobody else would give it a window with the focus.
      QWidget* top = TopWindow();
      if (top && top->isVisible()) {
        top->activateWindow();
        if (textEdit_->isEnabled()) textEdit_->setFocus(Qt::ActiveWindowFocusReason);
      }
    };
    findDialog_->OnFindAll = [this](search::TFindDlg&) { FindAll(); };
    findDialog_->OnResultChosen = [this](search::TFindDlg&, int chapter, int position, int length) {
      ShowFound(chapter, position, length);
    };
    findDialog_->SetShownOptions(richtext::FindWholeWord | richtext::FindMatchCase);
  }
  return *findDialog_;
}

void TTomel::HideFindDialog() {
  if (findDialog_) findDialog_->Hide();
}

// The alive flag is cleared before anything else, so holders of the shared flag see the object as
// gone during teardown. The callbacks and the store's listener are cleared next, so no event
// reaches the owner or this half-destroyed object.
TTomel::~TTomel() {
  *alive_ = false;
  try {
    if (IsBusy()) QApplication::restoreOverrideCursor();
    OnTitleChange = nullptr;
    OnBusyChange = nullptr;
    OnCloseRequest = nullptr;
    OnPassword = nullptr;
    store_.SetListener(nullptr);
    if (viewForm_) {
      viewForm_->hide();
      // Unparenting leaves viewForm_ as the form's only owner, so the owner's window will not
      // delete it a second time.
      viewForm_->setParent(nullptr);
    }
    HideFindDialog();  // a running search sees the cancel request
    findDialog_.reset();
    // textEdit_ points into the form, so it is cleared before the form is destroyed.
    textEdit_ = nullptr;
    viewForm_.reset();
    searchEdit_.reset();
  } catch (...) {
  }
}

// --- Storage forwards ---

bool TTomel::Outcome(bool ok) {
  // Each storage forward passes through here, so after any of them StatusText holds the store's
  // message for that call.
  StatusText = store_.StatusText;
  return ok;
}

bool TTomel::SaveToData(int format, std::string& output) { return Outcome(store_.SaveToData(format, output)); }

bool TTomel::LoadFromData(std::string& bytes) { return Outcome(store_.LoadFromData(bytes)); }

bool TTomel::ReadLegacy(bool checkOnly, std::string& bytes) { return Outcome(store_.ReadLegacy(checkOnly, bytes)); }

bool TTomel::WriteContainer(int format, std::string& output) { return Outcome(store_.WriteContainer(format, output)); }

bool TTomel::ReadContainer(bool checkOnly, std::string& bytes) { return Outcome(store_.ReadContainer(checkOnly, bytes)); }

bool TTomel::LoadFromFile(const std::string& path) { return Outcome(store_.LoadFromFile(path)); }

bool TTomel::DetectFormat(std::string& bytes, std::int64_t& offset) { return Outcome(store_.DetectFormat(bytes, offset)); }

bool TTomel::AskPassword(double storedDigest, std::string& password) {
  // Unlike the other storage forwards, this one leaves StatusText unchanged.
  return store_.AskPassword(storedDigest, password);
}

std::string TTomel::ContentKey(const std::string& password) const { return store_.ContentKey(password); }
const std::string& TTomel::DefaultKey() const { return store_.DefaultKey; }
std::string& TTomel::TemplateData() { return store_.TemplateData; }
const std::string& TTomel::Password() const { return store_.Password; }
const std::string& TTomel::FileName() const { return store_.FileName; }
bool TTomel::Saved() const { return store_.Saved; }
bool TTomel::ReadOnlyMode() const { return store_.ReadOnlyMode; }

void TTomel::SetFileName(const std::string& path) {
  // Saving again under the same name raises no title change.
  if (path == store_.FileName) return;
  store_.FileName = path;
  TitleChanged();
}

int TTomel::BookWindowWidth() const { return store_.WindowWidth; }
int TTomel::BookWindowHeight() const { return store_.WindowHeight; }

void TTomel::SetBookWindowSize(int width, int height) {
  store_.WindowWidth = width;
  store_.WindowHeight = height;
}

// --- What the store tells the window ---

bool TTomel::PasswordWanted(std::vector<std::string>& candidates) {
  // A set OnPassword supplies the text and cannot cancel. Otherwise the prompt is shown, and
  // cancelling it returns false so the store stops trying. The typed text is expanded by
  // PasswordCandidates into the list the store tries.
  std::string typed;
  if (OnPassword) {
    OnPassword(*this, typed);
  } else if (!InputText(Translate("Password"), Translate("Enter password"), typed, true)) {
    return false;
  }
  candidates = PasswordCandidates(typed);
  return true;
}

void TTomel::BookLoaded(int windowWidth, int windowHeight) {
  // The order is: size the reader window, carry the book's settings onto the controls, then show
  // the first chapter.
  ApplyWindowSize(windowWidth, windowHeight);
  ApplySettings();
  ShowChapter(0);
}

bool TTomel::WindowSize(int& width, int& height) const {
  // Returning false in editing mode lets the store keep the book's own size rather than the
  // owner's window size.
  if (!ReadOnlyMode()) return false;  // the book's setting, not the owner's window
  const QWidget* top = TopWindow();
  if (!top) return false;
  width = top->width();
  height = top->height();
  return true;
}

richtext::TRichEdit* TTomel::SearchEdit() const {
  if (!searchEdit_) searchEdit_ = std::make_unique<richtext::TRichEdit>();
  return searchEdit_.get();
}

QWidget* TTomel::TopWindow() const { return viewForm_ ? viewForm_->window() : nullptr; }

void TTomel::ApplyWindowSize(int width, int height) {
  QWidget* top = TopWindow();
  if (!top || !ReadOnlyMode()) return;
  const QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
  // A size of zero or below, or one too small to read in, becomes the
  // smallest usable one; none is larger than the screen.
  const QSize available = screen ? screen->size() : QSize(kMinWindowWidth, kMinWindowHeight);
  // The lower bound is the smaller of the minimum and the screen, which keeps clamp's lower bound
  // no greater than its upper. For example, on a 1920-wide screen a width of 0 becomes
  // kMinWindowWidth, and 5000 becomes 1920.
  width = std::clamp(width, std::min(kMinWindowWidth, available.width()), available.width());
  height = std::clamp(height, std::min(kMinWindowHeight, available.height()), available.height());
  // A minimized, maximized or full-screen window would ignore the new size, so those states are
  // cleared first.
  top->setWindowState(top->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (GetGeneral()) GetGeneral()->CenterWindow(top, width, height);
}

// --- The object ---

void TTomel::Clear() {
  try {
    TTomelInfo& info = Book.Info;
    // Word wrap is read from the pane before the store is cleared, so the reader's wrap setting
    // survives the reset.
    const bool wrap = textEdit_->WordWrap();
    store_.Clear();
    info.WordWrap = wrap;
    RebuildList();
    textEdit_->SetTag(-2);
    store_.FileName = Translate("Untitled") + ".exe";
    SetPassword({});
    Refresh();
    // Refresh marks the book unsaved, so the saved state is set after it.
    SetSaved(true);
    GoToChapter(-1);
  } catch (...) {
  }
}

void TTomel::SetReadOnlyMode(bool readOnly) {
  // Copy permission depends on the mode (CopyPermitted), so it is recomputed each time the mode
  // changes.
  if (readOnly == store_.ReadOnlyMode) return;
  store_.ReadOnlyMode = readOnly;
  viewForm_->SetReadOnlyMode(readOnly);
  textEdit_->SetCopyAllowed(CopyPermitted());
}

void TTomel::SetPassword(const std::string& password) { store_.SetPassword(password); }

void TTomel::SetOptionsMenu(QMenu* menu) {
  optionsMenu_ = menu;
  viewForm_->SetOptionsButtonVisible(menu != nullptr);
}

void TTomel::SetTextPopupMenu(QMenu* menu) {
  textPopupMenu_ = menu;
  viewForm_->SetTextMenuWanted(menu != nullptr);
}

void TTomel::DeleteChapters(int first, int last) {
  store_.DeleteChapters(first, last);
  RebuildList();
}

bool TTomel::SwapChapters(int a, int b) { return Outcome(store_.SwapChapters(a, b)); }

bool TTomel::MoveChapter(int from, int to) {
  // The status is set first, so a false from the index checks carries "Index out of range"; a
  // failed swap leaves the swap's own status instead.
  StatusText = msg::kIndexOutOfRange;
  if (!IsValidChapter(from) || !IsValidChapter(to)) return false;
  if (from == to) return true;
  try {
    // The edited text of the chapter shown is stored before chapters change places.
    CommitChapter();
    const int step = from < to ? 1 : -1;
    // The move is done as adjacent swaps. For example, 1 to 4 swaps (1,2), (2,3), (3,4). If one
    // swap fails, the swaps already done stay done.
    for (int i = from; i != to; i += step) {
      if (!SwapChapters(i, i + step)) return false;
    }
    int current = CurrentChapter();
    // Moving 1 to 4 while 3 is shown makes 2 shown; moving 4 to 1 while 2 is shown makes 3 shown;
    // a shown chapter outside the range keeps its index.
    if (current == from) {
      current = to;
    } else if (from < to && current > from && current <= to) {
      --current;
    } else if (from > to && current >= to && current < from) {
      ++current;
    }
    textEdit_->SetTag(current);
    viewForm_->SelectChapter(current);
    Refresh();
    return true;
  } catch (...) {
    return false;
  }
}

void TTomel::RebuildList() {
  // The row count is set first, because UpdateChapterNames fills only the rows already present.
  viewForm_->SetChapterCount(Book.Count);
  viewForm_->UpdateChapterNames();
}

void TTomel::Refresh() {
  SetSaved(false);
  ApplySettings();
  UpdateView();
}

void TTomel::SetBusy(bool on) {
  try {
    if (on) {
      // Only a change between depth 0 and 1 touches the cursor and the form. Example: on, on, off,
      // off changes the window at the first on and the last off. An off at depth 0 returns at
      // once.
      if (busyDepth_++ > 0) return;
    } else if (busyDepth_ == 0 || --busyDepth_ > 0) {
      return;
    }
    if (on) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
    viewForm_->SetBusy(on, ReadOnlyMode());
    if (OnBusyChange) OnBusyChange(*this);
    // Lets the window show the disabled state before the long operation goes on.
    QApplication::processEvents();
  } catch (...) {
  }
}


void TTomel::ProcessPending() {
  // Long loops call this so that clicks, such as a cancel request, are handled between their
  // steps.
  QApplication::processEvents();
  QThread::msleep(1);
}

void TTomel::ReportError() {
  if (TGeneral* general = GetGeneral()) general->ShowError(StatusText);
}

void TTomel::TitleChanged() {
  try {
    // A throwing owner callback is stopped here instead of leaving the caller.
    if (OnTitleChange) OnTitleChange(*this);
  } catch (...) {
  }
}

}  // namespace tomel

// The meta-object code, compiled with the headers this file has read already.
#include "moc_tomel.cpp"
