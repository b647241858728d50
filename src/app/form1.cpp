#include "app/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include "app/starter/image_check.h"
#include "pictures/book_icon.h"
#include "support/general.h"
#include "support/language.h"
#include "support/open_document.h"
#include "support/paths.h"
#include "support/services.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

[[noreturn]] void EndNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

TForm1::TForm1(TForm1Options options) : options_(std::move(options)) {
  if (!options_.endProcess) options_.endProcess = EndNow;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setGeometry(227, 108, 261, 201);
  try {
    FormCreate();
  } catch (...) {
    if (TGeneral* general = GetGeneral()) general->FatalOutOfMemory();
    EndNow(EXIT_FAILURE);
  }
}

TForm1::~TForm1() = default;

void TForm1::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  const auto item = [this](QAction*& action, const char* name, const char* caption, void (TForm1::*handler)()) {
    action = PopupMenu1->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  const auto separator = [this](QAction*& action, const char* name) {
    action = PopupMenu1->addSeparator();
    action->setObjectName(QString::fromUtf8(name));
  };
  item(Copy1, "Copy1", "&Copy", &TForm1::Copy1Click);
  item(CopyAll1, "CopyAll1", "C&opy All", &TForm1::CopyAll1Click);
  item(Edit1, "Edit1", "&Edit", &TForm1::Edit1Click);
  item(Find1, "Find1", "&Find...", &TForm1::Find1Click);
  item(WordWrap1, "WordWrap1", "&Word Wrap", &TForm1::WordWrap1Click);
  WordWrap1->setCheckable(true);
  item(AddBookmark1, "AddBookmark1", "Add &Bookmark", &TForm1::AddBookmark1Click);
  BookmarksMenu1 = PopupMenu1->addMenu(QStringLiteral("Boo&kmarks"));
  BookmarksMenu1->setObjectName(QStringLiteral("BookmarksMenu1"));
  Bookmarks1 = BookmarksMenu1->menuAction();
  Bookmarks1->setObjectName(QStringLiteral("Bookmarks1"));
  connect(BookmarksMenu1, &QMenu::aboutToShow, this,
          [this] { Guarded([this] { viewer_->FillBookmarksMenu(*BookmarksMenu1); }); });
  separator(N1, "N1");
  item(PrintChapter1, "PrintChapter1", "&Print Chapter...", &TForm1::PrintChapter1Click);
  item(PrintAllChapters1, "PrintAllChapters1", "Print &All Chapters...", &TForm1::PrintAllChapters1Click);
  separator(N3, "N3");
  item(SendToStartButton1, "SendToStartButton1", "Send To Start B&utton...", &TForm1::SendToStartButton1Click);
  item(SendToDesktop1, "SendToDesktop1", "Send To &Desktop...", &TForm1::SendToDesktop1Click);
  separator(N2, "N2");
  item(VisitVorakEnterprises1, "VisitVorakEnterprises1", "Visit &Vorak Enterprises",
       &TForm1::VisitVorakEnterprises1Click);
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopupMenu1Popup(); }); });
}

void TForm1::AddShortcuts() {
  // A menu command's key works where the menu would offer the command now;
  // the menu shows the key beside it.
  const auto command = [this](QAction* action, const QKeySequence& keys) {
    action->setShortcut(keys);
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
      Guarded([this, action] {
        PopupMenu1Popup();
        if (action->isVisible() && action->isEnabled()) action->trigger();
      });
    });
  };
  command(Copy1, QKeySequence(Qt::CTRL | Qt::Key_C));
  command(AddBookmark1, QKeySequence(Qt::CTRL | Qt::Key_D));
  command(Find1, QKeySequence(Qt::CTRL | Qt::Key_F));
  command(PrintChapter1, QKeySequence(Qt::CTRL | Qt::Key_P));
  const auto key = [this](const QKeySequence& keys, const std::function<void()>& run) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this, run] { Guarded(run); });
    return shortcut;
  };
  // Find again works from the find dialog's window too.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_F3), QKeySequence(Qt::SHIFT | Qt::Key_F3)}) {
    const bool backward = keys[0].keyboardModifiers() & Qt::ShiftModifier;
    key(keys, [this, backward] { viewer_->FindAgain(backward); })->setContext(Qt::ApplicationShortcut);
  }
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
  }
}

void TForm1::FormCreate() {
  if (options_.selfCheck && !options_.selfCheck()) {
    if (TGeneral* general = GetGeneral()) general->ShowError(kImageAltered);
    Shutdown(EXIT_FAILURE);
    return;
  }
  setWindowTitle(QStringLiteral("Tomel"));
  QApplication::setWindowIcon(BookIcon());  // every window of the program, the find dialog's too
  BuildMenu();

  viewer_ = std::make_unique<TTomel>();
  QWidget* view = viewer_->ViewForm();
  view->setParent(this);
  view->setWindowFlags(Qt::Widget);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  view->show();

  viewer_->SetReadOnlyMode(true);
  if (!viewer_->LoadFromFile(options_.bookSource.empty() ? options_.bookPath : options_.bookSource)) {
    viewer_->ReportError();
    Shutdown(EXIT_FAILURE);
    return;
  }
  viewer_->SetFileName(options_.bookPath);
  viewer_->RestoreReadingPlace(options_.stateFolder);
  viewer_->OnTitleChange = [this](TTomel&) { UpdateTitle(); };
  viewer_->OnCloseRequest = [this](TTomel&) { ViewerCloseRequest(); };
  UpdateTitle();

  const TTomelInfo& info = viewer_->Book.Info;
  for (QAction* action : {Copy1, CopyAll1}) action->setVisible(info.AllowCopy);
  Find1->setVisible(info.AllowFind);
  N1->setVisible(info.AllowPrint);
  for (QAction* action : {PrintChapter1, PrintAllChapters1}) action->setVisible(info.AllowPrint);
  for (QAction* action : {Copy1, CopyAll1, Find1, PrintChapter1, PrintAllChapters1}) {
    action->setEnabled(action->isVisible());
  }
  TranslateMenu(PopupMenu1);
  AddShortcuts();
  viewer_->SetOptionsMenu(PopupMenu1);
  viewer_->SetTextPopupMenu(PopupMenu1);
  started_ = true;
}

void TForm1::Guarded(const std::function<void()>& command) {
  try {
    // Nothing starts while a long operation runs (its own message loop may
    // still deliver a shortcut).
    if (viewer_ && !viewer_->IsBusy()) command();
  } catch (...) {
  }
}

void TForm1::PopupMenu1Popup() {
  Copy1->setEnabled(viewer_->CanCopy());
  CopyAll1->setEnabled(viewer_->CanCopyAll());
  Edit1->setEnabled(viewer_->CanEdit());
  Find1->setEnabled(viewer_->CanFind());
  WordWrap1->setChecked(viewer_->Book.Info.WordWrap);
  AddBookmark1->setEnabled(viewer_->HasCurrentChapter());
  PrintChapter1->setEnabled(viewer_->Book.Info.AllowPrint);
  PrintAllChapters1->setEnabled(viewer_->Book.Info.AllowPrint);
}

void TForm1::Copy1Click() {
  if (!viewer_->Copy()) viewer_->ReportError();
}

void TForm1::CopyAll1Click() {
  if (!viewer_->CopyAll()) viewer_->ReportError();
}

void TForm1::Edit1Click() {
  if (!viewer_->Edit()) viewer_->ReportError();
}

void TForm1::Find1Click() { viewer_->Find(); }

void TForm1::WordWrap1Click() {
  viewer_->Book.Info.WordWrap = !viewer_->Book.Info.WordWrap;
  viewer_->Refresh();
}

void TForm1::AddBookmark1Click() { viewer_->AddBookmark(); }

void TForm1::PrintChapter1Click() { viewer_->Print(false); }

void TForm1::PrintAllChapters1Click() { viewer_->Print(true); }

void TForm1::SendToStartButton1Click() {
  const TPaths* paths = GetPaths();
  if (!paths) return;
  if (!viewer_->SendTo(paths->MakerStartMenuFolder("Tomels"))) viewer_->ReportError();
}

void TForm1::SendToDesktop1Click() {
  const TPaths* paths = GetPaths();
  if (!paths) return;
  if (!viewer_->SendTo(paths->DesktopFolder())) viewer_->ReportError();
}

void TForm1::VisitVorakEnterprises1Click() { OpenDocument(kMakerWebSite); }

void TForm1::UpdateTitle() {
  if (!viewer_) return;
  setWindowTitle(viewer_->WindowTitle());
}

void TForm1::ViewerCloseRequest() { Shutdown(EXIT_SUCCESS); }

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  Shutdown(EXIT_SUCCESS);
}

void TForm1::Shutdown(int status) {
  if (viewer_) viewer_->KeepReadingPlace();
  hide();
  viewer_.reset();
  RunEndSteps();
  options_.endProcess(status);
}

}  // namespace tomel
