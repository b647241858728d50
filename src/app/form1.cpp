/*
 * Runs the reader's main window, a frameless popup-driven frame around the book viewer. The
 * constructor calls FormCreate, which checks the program image, builds the popup menu, embeds the
 * viewer, loads the book and then hides or shows commands by the book's permissions. After that it
 * translates the menu, adds the keyboard shortcuts and restores the saved look. Every menu item
 * and shortcut runs through Guarded, which skips the command while the viewer is missing or busy
 * and swallows any exception. Shutdown keeps the reading place, releases read-aloud and then the
 * viewer, runs the end steps and ends the process through options_.endProcess.
 */
#include "app/form1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>

#include "app/starter/image_check.h"
#include "pictures/book_icon.h"
#include "richtext/rich_edit.h"
#include "support/general.h"
#include "support/language.h"
#include "support/open_document.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

// The reader's main window is a window to screen readers (a frame), not the
// plain client area that a QWidget is taken for.
QAccessibleInterface* MainWindowAccessibleFactory(const QString& className, QObject* object) {
  // Any other class gets nullptr, leaving it to Qt's other factories and the default interfaces.
  if (className != QLatin1String("tomel::TForm1") || !object || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// Flushes stdio by hand because _Exit runs no atexit handlers or static destructors.
[[noreturn]] void EndNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// The plugin's entry, from the first of Qt's plugin folders that has it (the
// installed one is in Qt's own), never from the book's folder, which is anybody's.
speech::TPluginEntry FindReadAloudPlugin() {
  QStringList files;
  const QString bookFolder = QCoreApplication::applicationDirPath();
  // The application's own folder is skipped even when Qt lists it among its plugin paths.
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    if (folder != bookFolder) files << folder + QLatin1Char('/') + QLatin1String(speech::kPluginFile);
  }
  for (const QString& file : files) {
    void* library = ::dlopen(PathBytes(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    // On success the library stays open, since the returned entry points into it; a library
    // without the entry is closed and the next folder tried.
    if (void* entry = ::dlsym(library, speech::kPluginEntry)) return reinterpret_cast<speech::TPluginEntry>(entry);
    ::dlclose(library);
  }
  return nullptr;
}

}  // namespace

TForm1::TForm1(TForm1Options options) : options_(std::move(options)) {
  // Without an injected end, the process ends through EndNow.
  if (!options_.endProcess) options_.endProcess = EndNow;
  // Initialised once per process, so the factory is installed once however many forms are made.
  static const bool kWindowFactory = [] {
    QAccessible::installFactory(MainWindowAccessibleFactory);
    return true;
  }();
  (void)kWindowFactory;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setGeometry(227, 108, 261, 201);
  // Any exception while creating the form is treated as running out of memory, and the process
  // ends with failure.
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
  // Each item's handler runs through Guarded, so it is skipped while the viewer is busy.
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
  separator(N1, "N1");
  item(PrintChapter1, "PrintChapter1", "&Print Chapter...", &TForm1::PrintChapter1Click);
  item(PrintAllChapters1, "PrintAllChapters1", "Print &All Chapters...", &TForm1::PrintAllChapters1Click);
  separator(N3, "N3");
  item(SendToStartButton1, "SendToStartButton1", "Send To Start B&utton...", &TForm1::SendToStartButton1Click);
  item(SendToDesktop1, "SendToDesktop1", "Send To &Desktop...", &TForm1::SendToDesktop1Click);
  separator(N2, "N2");
  item(VisitVorakEnterprises1, "VisitVorakEnterprises1", "Visit &Vorak Enterprises",
       &TForm1::VisitVorakEnterprises1Click);
  // The reader's own commands, after the book's.
  separator(N4, "N4");
  item(AddBookmark1, "AddBookmark1", "Add &Bookmark", &TForm1::AddBookmark1Click);
  BookmarksMenu1 = PopupMenu1->addMenu(QStringLiteral("Boo&kmarks"));
  BookmarksMenu1->setObjectName(QStringLiteral("BookmarksMenu1"));
  Bookmarks1 = BookmarksMenu1->menuAction();
  Bookmarks1->setObjectName(QStringLiteral("Bookmarks1"));
  // The bookmarks submenu is refilled from the viewer each time it opens.
  connect(BookmarksMenu1, &QMenu::aboutToShow, this,
          [this] { Guarded([this] { viewer_->FillBookmarksMenu(*BookmarksMenu1); }); });
  BuildViewMenu();
  // Enabled and checked states are refreshed just before each showing.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopupMenu1Popup(); }); });
}

void TForm1::BuildViewMenu() {
  View1 = PopupMenu1->addMenu(QStringLiteral("V&iew"));
  View1->menuAction()->setObjectName(QStringLiteral("View1"));
  // The looks (in TLook's order), full screen, the text width; then reading
  // aloud, in the menu itself. Each item's command is its index here.
  static constexpr const char* kItems[kViewCommands][2] = {
      {"AuthorColours1", "&Author's Colours"}, {"LightLook1", "&Light"},      {"SepiaLook1", "&Sepia"},
      {"DarkLook1", "&Dark"},                  {"DesktopLook1", "Follow the Des&ktop"},
      {"FullScreen1", "&Full Screen"},         {"LimitWidth1", "Limit Text &Width"},
      {"ReadAloud1", "&Read Aloud"},           {"PauseReading1", "Pau&se Reading"},
      {"StopReading1", "S&top Reading"}};
  // Commands before kReadAloudCommand go checkable into the View submenu; the read-aloud ones go
  // unchecked into the popup itself, with a separator placed before full screen.
  for (int command = 0; command < kViewCommands; ++command) {
    if (command == kFullScreenCommand) View1->addSeparator();
    QMenu* menu = command < kReadAloudCommand ? View1 : PopupMenu1;
    QAction* action = menu->addAction(QString::fromUtf8(kItems[command][1]));
    action->setObjectName(QString::fromUtf8(kItems[command][0]));
    action->setCheckable(command < kReadAloudCommand);
    connect(action, &QAction::triggered, this, [this, command] { Guarded([this, command] { ViewCommand(command); }); });
    ViewItems1[command] = action;
  }
  FullScreen1->setShortcut(QKeySequence(Qt::Key_F11));
}

// Dispatches by index: a look, full screen, text width, and then read-aloud offsets, e.g.
// kReadAloudCommand + 2 becomes ReadAloudClick(2), Stop.
void TForm1::ViewCommand(int command) {
  if (command < kLookCount) return LookClick(command);
  if (command == kFullScreenCommand) return FullScreen1Click();
  if (command == kFullScreenCommand + 1) return LimitWidth1Click();
  ReadAloudClick(command - kReadAloudCommand);
}

// Command 0 reads, 1 pauses, 2 stops. The read-aloud object is created only on a first Read, so
// Pause or Stop before any reading does nothing. A plugin entry, once found, is kept in options_.
void TForm1::ReadAloudClick(int command) {
  if (!reading_) {
    if (command != 0) return;
    if (!options_.openReadAloud) options_.openReadAloud = FindReadAloudPlugin();
    reading_.reset(options_.openReadAloud ? options_.openReadAloud(this) : nullptr);
    if (!reading_) {
      // Tells apart "no plugin found" from "a plugin that gave no reader".
      const char* missing = options_.openReadAloud ? speech::kNoSpeechEngine : speech::kReadAloudMissing;
      if (TGeneral* general = GetGeneral()) general->ShowError(missing);
      return;
    }
  }
  if (command == 1) return reading_->Pause();
  if (command == 2) return reading_->Stop();
  // Read resumes a paused reading and otherwise starts afresh.
  if (reading_->State() == speech::TReadAloud::Paused) return reading_->Resume();
  reading_->Start();
}

QTextEdit* TForm1::Pane() { return viewer_->TextEdit(); }

bool TForm1::NextChapter() {
  // False on the last chapter, with nothing changed.
  if (!viewer_->CanGoNext()) return false;
  viewer_->GoNext();
  return true;
}

// Stores (store true) or loads the look and the text-width limit. Without a settingsFile the file
// is tomel/reader.ini under WindowsFolder(); an empty folder means nothing is read or written.
void TForm1::ViewSettings(bool store) {
  std::string file = options_.settingsFile;
  if (file.empty()) {
    const std::string base = WindowsFolder();
    if (base.empty()) return;
    file = base + "tomel/reader.ini";
  }
  QSettings settings(PathText(file), QSettings::IniFormat);
  const QString look = QStringLiteral("look");
  const QString limit = QStringLiteral("limitTextWidth");
  if (store) {
    settings.setValue(look, static_cast<int>(viewer_->Look()));
    settings.setValue(limit, viewer_->TextWidthLimited());
    return;
  }
  // Loading only turns the limit on, never off.
  if (settings.value(limit).toBool()) viewer_->SetTextWidthLimited(true);
  // A stored look out of range is clamped, e.g. 9 becomes kLookCount - 1; look 0 leaves the
  // viewer's own look untouched.
  const int chosen = std::clamp(settings.value(look).toInt(), 0, kLookCount - 1);
  if (chosen != 0) viewer_->SetLook(static_cast<TLook>(chosen));
}

void TForm1::LookClick(int look) {
  viewer_->SetLook(static_cast<TLook>(std::clamp(look, 0, kLookCount - 1)));
  // Each choice is saved at once.
  ViewSettings(true);
}

void TForm1::FullScreen1Click() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
  // Escape is taken only while in full screen.
  leaveFullScreen_->setEnabled(isFullScreen());
}

void TForm1::LimitWidth1Click() {
  viewer_->SetTextWidthLimited(!viewer_->TextWidthLimited());
  ViewSettings(true);
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // viewer_ may be null before FormCreate has made it or after Shutdown.
  if (event->type() == QEvent::ApplicationPaletteChange && viewer_) viewer_->DesktopPaletteChanged();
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
    // An application-wide context lets F3 work while the find dialog has focus; Shift searches
    // backward.
    key(keys, [this, backward] { viewer_->FindAgain(backward); })->setContext(Qt::ApplicationShortcut);
  }
  key(QKeySequence(Qt::Key_F11), [this] { FullScreen1Click(); });
  leaveFullScreen_ = key(QKeySequence(Qt::Key_Escape), [this] {
    if (isFullScreen()) FullScreen1Click();
  });
  leaveFullScreen_->setEnabled(false);
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    // Closing goes through closeEvent and so through Shutdown.
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
  }
}

void TForm1::FormCreate() {
  // The image check comes first; on failure the form ends before the menu or viewer exist, and
  // Shutdown copes with that.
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
  // The book is read from bookSource when one is given, but its file name, and so its saved
  // reading place, is always bookPath.
  if (!viewer_->LoadFromFile(options_.bookSource.empty() ? options_.bookPath : options_.bookSource)) {
    viewer_->ReportError();
    Shutdown(EXIT_FAILURE);
    return;
  }
  viewer_->SetFileName(options_.bookPath);
  viewer_->RestoreReadingPlace(options_.stateFolder);
  // The callbacks are attached only after loading and restoring the reading place.
  viewer_->OnTitleChange = [this](TTomel&) { UpdateTitle(); };
  viewer_->OnCloseRequest = [this](TTomel&) { ViewerCloseRequest(); };
  UpdateTitle();

  const TTomelInfo& info = viewer_->Book.Info;
  for (QAction* action : {Copy1, CopyAll1}) action->setVisible(info.AllowCopy);
  Find1->setVisible(info.AllowFind);
  N1->setVisible(info.AllowPrint);
  for (QAction* action : {PrintChapter1, PrintAllChapters1}) action->setVisible(info.AllowPrint);
  // Each permitted command starts enabled; PopupMenu1Popup later narrows this by the viewer's
  // state.
  for (QAction* action : {Copy1, CopyAll1, Find1, PrintChapter1, PrintAllChapters1}) {
    action->setEnabled(action->isVisible());
  }
  TranslateMenu(PopupMenu1);
  AddShortcuts();
  ViewSettings(false);
  viewer_->SetOptionsMenu(PopupMenu1);
  viewer_->SetTextPopupMenu(PopupMenu1);
  // Set only when creation got through to the end.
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
  // Exactly the current look is checked.
  for (int look = 0; look < kLookCount; ++look) Looks1[look]->setChecked(look == static_cast<int>(viewer_->Look()));
  FullScreen1->setChecked(isFullScreen());
  LimitWidth1->setChecked(viewer_->TextWidthLimited());
  // Without a reader the state counts as Stopped, so Read needs only a current chapter.
  const int reading = reading_ ? reading_->State() : speech::TReadAloud::Stopped;
  ReadAloud1->setEnabled(reading != speech::TReadAloud::Speaking && viewer_->HasCurrentChapter());
  PauseReading1->setEnabled(reading == speech::TReadAloud::Speaking);
  StopReading1->setEnabled(reading != speech::TReadAloud::Stopped);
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
  // The wrap setting changes the loaded book's info and is not saved in the settings file.
  viewer_->Book.Info.WordWrap = !viewer_->Book.Info.WordWrap;
  viewer_->Refresh();
}

void TForm1::AddBookmark1Click() { viewer_->AddBookmark(); }

void TForm1::PrintChapter1Click() { viewer_->Print(false); }

void TForm1::PrintAllChapters1Click() { viewer_->Print(true); }

void TForm1::SendToStartButton1Click() {
  const TPaths* paths = GetPaths();
  // Without the paths service the command does nothing.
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
  // Guards against title changes arriving after Shutdown has released the viewer.
  if (!viewer_) return;
  setWindowTitle(viewer_->WindowTitle());
}

void TForm1::ViewerCloseRequest() { Shutdown(EXIT_SUCCESS); }

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  // With the default endProcess the process ends inside this call.
  Shutdown(EXIT_SUCCESS);
}

void TForm1::Shutdown(int status) {
  // The reading place is kept while the viewer still exists; reading aloud is released before the
  // viewer, and the end steps run before the process ends.
  if (viewer_) viewer_->KeepReadingPlace();
  hide();
  reading_.reset();
  viewer_.reset();
  RunEndSteps();
  options_.endProcess(status);
}

}  // namespace tomel

// The meta-object code, compiled with the headers this file has read already.
#include "moc_form1.cpp"
