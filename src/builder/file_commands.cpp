// TBuilderWindow: new books, opening and saving them, exporting a book as a
// folder, running it, and the recent files.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>

#include "authoring/chapter_sources.h"
#include "authoring/epub_export.h"
#include "authoring/manifest.h"
#include "authoring/reader_program.h"
#include "authoring/runtime_writer.h"
#include "builder/builder_window.h"
#include "builder/chapter_body.h"
#include "richtext/rich_edit.h"
#include "storage/book_store.h"
#include "storage/file_read.h"
#include "storage/messages.h"
#include "storage/text_helpers.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel::builder {
namespace {

// This is how long the status bar shows a save or export message, in milliseconds.
constexpr int kMessageMilliseconds = 4000;

struct TAnswer {
  const char* caption;  // translated
  const char* name;     // the button's object name, which tests press
};

// Asks `box` with three answers: the first accepts and is the default, the
// second throws something away, the third (Esc) leaves things as they are.
// Returns the index of the answer chosen; 2 when the box was closed.
int AskThree(QMessageBox& box, const TAnswer (&answers)[3]) {
  // The roles follow the answers' order: accept, destructive, reject.
  constexpr QMessageBox::ButtonRole kRoles[3] = {QMessageBox::AcceptRole, QMessageBox::DestructiveRole,
                                                 QMessageBox::RejectRole};
  QPushButton* buttons[3] = {};
  for (int i = 0; i < 3; ++i) {
    buttons[i] = box.addButton(TranslateQ(answers[i].caption), kRoles[i]);
    buttons[i]->setObjectName(QString::fromLatin1(answers[i].name));
  }
  box.setDefaultButton(buttons[0]);
  box.setEscapeButton(buttons[2]);
  GetModal().RunDialog(box);
  // Only the first two buttons are checked, so both the third button and a closed box give 2.
  for (int i = 0; i < 2; ++i) {
    if (box.clickedButton() == buttons[i]) return i;
  }
  return 2;
}

// A book's name for the user: its file name without ".exe".
QString ShownName(const TTomel& viewer) {
  std::string name = viewer.DocumentName();
  // The test for ".exe" ignores case, so "Story.EXE" shows as "Story". Without a TPaths service,
  // the name is shown whole.
  if (const TPaths* paths = GetPaths(); paths && LowerCaseAscii(name).ends_with(".exe")) name = paths->StripExtension(name);
  return PathText(name);
}

}  // namespace

void TBuilderWindow::NewCommand() {
  // A new book starts only once unsaved changes are saved or discarded; Cancel keeps the current
  // book.
  if (MaybeSave()) NewBook();
}

void TBuilderWindow::OpenCommand() {
  if (!MaybeSave()) return;
  OpenRequest request;
  request.owner = this;
  request.caption = TranslateQ("Open Book");
  const std::string& path = document_->Path();
  // The dialog starts in the folder of the book's saved path, or in the home folder for a book
  // with no path.
  request.folder = path.empty() ? QDir::homePath() : QFileInfo(PathText(path)).absolutePath();
  request.filter = TranslateQ("Books and manifests (*)") + QStringLiteral(";;") + TranslateQ("Manifests (*.json)") +
                   QStringLiteral(";;") + TranslateQ("E-books (*.epub)") + QStringLiteral(";;") +
                   TranslateQ("Word-processor files (*.docx *.odt *.doc *.fodt)");
  const QStringList chosen = GetModal().AskOpenFileNames(request);
  // Only the first chosen file is opened.
  if (!chosen.isEmpty()) Open(PathBytes(chosen.front()));
}

void TBuilderWindow::OpenRecentCommand(const QString& path) {
  if (!MaybeSave()) return;
  // An entry is dropped only when opening failed and the file no longer exists; a file that exists
  // but cannot be opened stays listed.
  if (!Open(PathBytes(path)) && !QFileInfo::exists(path)) recent_.Remove(path);
}

void TBuilderWindow::FillRecentMenu() {
  // The menu is rebuilt from scratch, so entries never pile up.
  recentMenu_->clear();
  const QStringList files = recent_.Files();
  int number = 0;
  for (const QString& file : files) {
    ++number;
    // Entries are numbered from 1, with & marking the number as the access key, as in "&1 story".
    // Each action holds its own copy of the full path.
    QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(QFileInfo(file).fileName()));
    action->setToolTip(file);
    action->setStatusTip(file);
    connect(action, &QAction::triggered, this, [this, file] { OpenRecentCommand(file); });
  }
  // An empty list shows one disabled entry, and Clear is disabled too.
  if (files.isEmpty()) recentMenu_->addAction(TranslateQ("No recent books"))->setEnabled(false);
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction(TranslateQ("&Clear the List"));
  clear->setEnabled(!files.isEmpty());
  connect(clear, &QAction::triggered, this, [this] { recent_.Clear(); });
}

void TBuilderWindow::NewBook() {
  TTomel& v = Viewer();
  // The book is rebuilt inside Replace, and the lambda's true reports success.
  document_->Replace([&] {
    v.Clear();
    v.TemplateData().clear();
    v.SetBookWindowSize(kNewBookWidth, kNewBookHeight);
    // The first chapter's body is set in a default-constructed face.
    const TChapterRecord first = NewChapter(Translate("Chapter") + " 1", EmptyRichBody({}));
    TTomelItems& book = v.Book;
    book.Titles[0] = first.title;
    book.Body(0) = first.body;
    book.TitleColors[0] = first.titleColor;
    book.PageColors[0] = first.pageColor;
    book.Count = 1;
    v.RebuildList();
    v.Refresh();
    v.ShowChapter(0);
    return true;
  });
  // With the path empty, the next Save asks for a name.
  document_->SetPath({});
  unsavedLanguage_.clear();  // a new book is in the desktop's language
  ShowOpenedBook();
}

bool TBuilderWindow::Open(const std::string& path) {
  const QFileInfo info(PathText(path));
  // A folder opens its book.json, a .json file is a manifest, a chapter file becomes a book of its
  // own, and anything else is read as a book file.
  if (info.isDir()) return OpenManifest(AddBackslash(path) + "book.json");
  if (info.suffix().toLower() == QLatin1String("json")) return OpenManifest(path);
  if (authoring::IsChapterFileName(path)) return OpenSource(path);
  return OpenBookFile(path);
}

bool TBuilderWindow::OpenSource(const std::string& path) {
  TBookStore staging;
  authoring::TImportOptions options;
  options.splitHeadings = actions_.splitHeadings->isChecked();
  options.textInFace = true;  // in the default face, which a new book has
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const authoring::TResult loaded = authoring::LoadSourceBook(path, options, staging);
  // The busy cursor is restored before any failure message appears.
  QApplication::restoreOverrideCursor();
  if (!loaded.Ok()) {
    ShowFailure("Cannot open the book", PathText(loaded.Subject()), loaded.Detail());
    return false;
  }
  ShowStagedBook(staging);
  // Named after the file it came from until it is saved as a book.
  const QFileInfo info(PathText(path));
  // For example, "/home/a/notes.md" becomes "/home/a/notes", while the document path stays empty.
  Viewer().SetFileName(PathBytes(info.absoluteDir().filePath(info.completeBaseName())));
  recent_.Add(info.absoluteFilePath());
  ShowWarnings(loaded);
  ShowOpenedBook();
  return true;
}

void TBuilderWindow::ShowOpenedBook() {
  FitView();
  BookChanged();
  TextEdit().setFocus();
}

// Swapping leaves staging holding the viewer's old contents. The path is cleared, so a staged book
// is saved through SaveAs.
void TBuilderWindow::ShowStagedBook(TBookStore& staging) {
  TTomel& v = Viewer();
  document_->Replace([&] {
    v.Clear();
    v.Book.Swap(staging.Book);
    v.SetBookWindowSize(staging.WindowWidth, staging.WindowHeight);
    v.TemplateData().clear();
    v.RebuildList();
    v.ApplySettings();
    v.UpdateView();
    v.ShowChapter(0);
    return true;
  });
  document_->SetPath({});
}

bool TBuilderWindow::OpenBookFile(const std::string& path) {
  TTomel& v = Viewer();
  const QFileInfo info(PathText(path));
  if (!info.isFile()) {
    ShowFailure("Cannot open the book", PathText(path), info.exists() ? "is not a regular file" : msg::kFileNotFound);
    return false;
  }
  std::string bytes;
  std::string error;
  bool portable = false;
  // portable reports whether the file carries a runtime, and Replace receives that flag.
  if (!ReadBookFile(path, bytes, error, &portable)) {
    ShowFailure("Cannot open the book", PathText(path), error);
    return false;
  }
  // Replace runs the load and takes its result; on failure, the viewer's StatusText holds the
  // reason.
  if (!document_->Replace([&] { return v.LoadFromData(bytes); }, portable)) {
    ShowFailure("Cannot open the book", PathText(path), v.StatusText);
    return false;
  }
  // A book file is a stranger's program: it is saved behind this machine's
  // reader, and with this machine's runtime when it carries one, never with
  // the reader or the runtime it came with.
  v.TemplateData().clear();
  document_->SetPath(path);
  v.SetFileName(path);
  recent_.Add(PathText(path));
  ShowOpenedBook();
  return true;
}

bool TBuilderWindow::OpenManifest(const std::string& manifest) {
  TBookStore staging;
  const authoring::TResult loaded = authoring::LoadManifest(manifest, staging);
  if (!loaded.Ok()) {
    ShowFailure("Cannot open the book", PathText(loaded.Subject()), loaded.Detail());
    return false;
  }
  TTomel& v = Viewer();
  ShowStagedBook(staging);
  // Named after its folder until it is saved as a book.
  const QFileInfo info(PathText(manifest));
  const std::string folder = PathBytes(info.absolutePath());
  document_->SetManifestFolder(folder);
  // A manifest in "/b/story/book.json" names the book "/b/story/" plus "story", the folder's own
  // name.
  v.SetFileName(AddBackslash(folder) + PathBytes(info.absoluteDir().dirName()));
  recent_.Add(info.absoluteFilePath());
  ShowWarnings(loaded);
  ShowOpenedBook();
  return true;
}

bool TBuilderWindow::Save() {
  // The path is copied before SaveTo, which resets it.
  const std::string path = document_->Path();
  return path.empty() ? SaveAs() : SaveTo(path);
}

bool TBuilderWindow::SaveAs() {
  SaveRequest request;
  request.owner = this;
  request.caption = TranslateQ("Save Book As");
  request.folder = PathText(FolderOf(Viewer().FileName()));
  // The home folder is used when the book has no folder or the folder no longer exists.
  if (request.folder.isEmpty() || !QFileInfo(request.folder).isDir()) request.folder = QDir::homePath();
  request.fileName = ShownName(Viewer());
  request.filter = TranslateQ("Books (*)");
  const QString chosen = GetModal().AskSaveFileName(request);
  return !chosen.isEmpty() && SaveTo(PathBytes(chosen));
}

bool TBuilderWindow::EnsureImage() {
  // This refers to the document's stored reader image, which is filled at most once here and
  // reused by later saves.
  std::string& image = document_->Image();
  if (!image.empty()) return true;
  // A reader program given in the options wins over searching for one.
  const std::string program = options_.readerProgram.empty() ? authoring::FindReaderProgram() : options_.readerProgram;
  if (program.empty()) {
    ShowFailure("No reader program was found to put in front of the book.", {},
                "Install Tomel, or run the builder from the folder it was built in.");
    return false;
  }
  const authoring::TResult read = authoring::ReadReaderImage(program, image);
  if (!read.Ok()) {
    ShowFailure("Cannot read the reader program", PathText(program), read.Detail());
    return false;
  }
  document_->SetReaderProgram(program);
  return true;
}

bool TBuilderWindow::BookBytes(std::string& bytes) {
  if (!EnsureImage()) return false;
  if (!Viewer().SaveToData(0, bytes)) {
    ShowFailure("Cannot make the book", {}, Viewer().StatusText);
    return false;
  }
  // Only portable books carry a runtime. The runtime is kept in the document, and options_.runtime
  // fills it when it is empty.
  if (!document_->Portable()) return true;
  std::string& runtime = document_->Runtime();
  if (runtime.empty()) runtime = options_.runtime;
  // Gathering this machine's runtime takes a few seconds, once per run.
  const bool gathering = runtime.empty();
  if (gathering) {
    statusBar()->showMessage(TranslateQ("Adding the Qt runtime to the book..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The status message and cursor are painted before the long call, while user input is held
    // back.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  const authoring::TResult attached = authoring::AttachRuntime(bytes, runtime);
  if (gathering) {
    QApplication::restoreOverrideCursor();
    statusBar()->clearMessage();
  }
  if (!attached.Ok()) ShowFailure("Cannot add the Qt runtime to the book", PathText(attached.Subject()), attached.Detail());
  return attached.Ok();
}

bool TBuilderWindow::SaveTo(const std::string& path) {
  std::string bytes;
  if (!BookBytes(bytes)) return false;
  const std::string& reader = document_->ReaderProgram();
  // This refuses to write over the reader program the book's image was read from, under any name
  // that leads to the same file.
  if (!reader.empty() && SameFile(path, reader)) {
    ShowFailure("Cannot save the book", PathText(path), "is the reader program itself; choose another name");
    return false;
  }
  std::string error;
  // A book is a program: executable, as far as the umask allows.
  if (!WriteWholeFile(path, bytes, kProgramFileMode, error)) {
    ShowFailure("Cannot save the book", PathText(path), error);
    return false;
  }
  // The path, name and saved state change only after the write succeeds, so a failed save leaves
  // the book unsaved.
  KeepBookLanguage(path);
  document_->SetPath(path);
  Viewer().SetFileName(path);
  document_->MarkSaved();
  recent_.Add(PathText(path));
  statusBar()->showMessage(TranslateQ("Saved") + QStringLiteral(": ") + PathText(path), kMessageMilliseconds);
  return true;
}

bool TBuilderWindow::ExportFolder() {
  OpenRequest request;
  request.owner = this;
  request.caption = TranslateQ("Export as Folder");
  const std::string& path = document_->Path();
  request.folder = path.empty() ? QDir::homePath() : QFileInfo(PathText(path)).absolutePath();
  request.kind = OpenRequest::Kind::Folder;
  const QStringList chosen = GetModal().AskOpenFileNames(request);
  if (chosen.isEmpty()) return false;
  const QString folder = chosen.front();
  // Replacing is asked about only when book.json already exists. Closing the box counts as Cancel.
  if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("book.json")))) {
    QMessageBox box(QMessageBox::Question, TranslateQ("Export as Folder"),
                    TranslateQ("The folder already holds a book. Replace it?") + QStringLiteral("\n\n") + folder,
                    QMessageBox::NoButton, this);
    QPushButton* replace = box.addButton(TranslateQ("&Replace"), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("Replace"));
    box.addButton(TranslateQ("Cancel"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("Cancel"));
    GetModal().RunDialog(box);
    if (box.clickedButton() != replace) return false;
  }
  return ExportTo(PathBytes(folder));
}

bool TBuilderWindow::ExportTo(const std::string& folder) {
  TTomel& v = Viewer();
  // The chapter is committed before the book is lent, so the export holds it as it stands.
  v.CommitChapter();
  // The folder writer reads a store: lend it the book and take it back.
  TBookStore staging;
  staging.WindowWidth = v.BookWindowWidth();
  staging.WindowHeight = v.BookWindowHeight();
  // Lend is built before the swap, and its destructor swaps the books back on every way out of
  // this function, including the failure return and exceptions.
  struct Lend {
    TTomelItems& a;
    TTomelItems& b;
    ~Lend() { a.Swap(b); }
  } lend{staging.Book, v.Book};
  staging.Book.Swap(v.Book);
  const authoring::TResult written = authoring::WriteBookFolder(staging, folder, document_->Path());
  if (!written.Ok()) {
    ShowFailure("Cannot export the book", PathText(written.Subject()), written.Detail());
    return false;
  }
  statusBar()->showMessage(TranslateQ("Exported") + QStringLiteral(": ") + PathText(folder), kMessageMilliseconds);
  if (!v.Password().empty()) {
    GetModal().ShowMessage(this, TranslateQ("Export as Folder"),
                           TranslateQ("The folder holds the book without its password: give the password again "
                                      "when you build the book from it."),
                           MessageIcon::Information);
  }
  return true;
}

bool TBuilderWindow::ExportEpub() {
  TTomel& v = Viewer();
  SaveRequest request;
  request.owner = this;
  request.caption = TranslateQ("Export as EPUB");
  request.folder = PathText(FolderOf(v.FileName()));
  if (request.folder.isEmpty() || !QFileInfo(request.folder).isDir()) request.folder = QDir::homePath();
  const QString name = ShownName(v);
  request.fileName = name + QStringLiteral(".epub");
  request.filter = TranslateQ("EPUB files (*.epub)");
  const QString chosen = GetModal().AskSaveFileName(request);
  if (chosen.isEmpty()) return false;
  v.CommitChapter();
  // The exporter reads a store: lend it the book and take it back.
  TBookStore staging;
  struct Lend {
    TTomelItems& a;
    TTomelItems& b;
    ~Lend() { a.Swap(b); }
  } lend{staging.Book, v.Book};
  staging.Book.Swap(v.Book);
  std::string bytes;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const authoring::TResult written =
      authoring::WriteEpub(staging, PathBytes(name), QDateTime::currentDateTimeUtc(), bytes);
  QApplication::restoreOverrideCursor();
  std::string error;
  if (!written.Ok()) {
    ShowFailure("Cannot export the book", PathText(written.Subject()), written.Detail());
    return false;
  }
  // The EPUB is built wholly in memory first, then written as a plain, non-executable file.
  if (!WriteWholeFile(PathBytes(chosen), bytes, kPlainFileMode, error)) {
    ShowFailure("Cannot export the book", chosen, error);
    return false;
  }
  // Exporter warnings show only after the file has been written.
  ShowWarnings(written);
  statusBar()->showMessage(TranslateQ("Exported") + QStringLiteral(": ") + chosen, kMessageMilliseconds);
  return true;
}

bool TBuilderWindow::RunBook() {
  std::string bytes;
  if (!BookBytes(bytes)) return false;
  // One temporary folder under the cache location is made on the first run and reused;
  // QTemporaryDir removes it when it is destroyed.
  if (!runFolder_) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tomel");
    QDir().mkpath(base);
    runFolder_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/run-XXXXXX"));
  }
  if (!runFolder_->isValid()) {
    ShowFailure("Cannot run the book", runFolder_->path(), runFolder_->errorString().toStdString());
    // Dropping the folder makes the next run try a new one.
    runFolder_.reset();
    return false;
  }
  // Each run writes over the same name in that folder.
  const std::string path = AddBackslash(PathBytes(runFolder_->path())) + Viewer().DocumentName();
  std::string error;
  if (!WriteWholeFile(path, bytes, kProgramFileMode, error)) {
    ShowFailure("Cannot run the book", PathText(path), error);
    return false;
  }
  // The book starts detached, with the folder as its working directory, so it runs on by itself.
  if (!QProcess::startDetached(PathText(path), {}, runFolder_->path())) {
    ShowFailure("Cannot run the book", PathText(path), msg::kTaskFailed);
    return false;
  }
  return true;
}

bool TBuilderWindow::MaybeSave() {
  // Both the viewer and the document must count as saved for no question to be asked.
  if (Viewer().Saved() && document_->Saved()) return true;
  QMessageBox box(QMessageBox::Warning, TranslateQ("Tomel Builder"),
                  TranslateQ("The book has changes that are not saved.") + QStringLiteral("\n\n") + ShownName(Viewer()),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("UnsavedChanges"));
  box.setInformativeText(TranslateQ("Save them before going on?"));
  switch (AskThree(box, {{"&Save", "Save"}, {"&Discard", "Discard"}, {"Cancel", "Cancel"}})) {
    // This returns Save's result, so a failed or cancelled save stops the caller too.
    case 0: return Save();
    case 1: return true;
    default: return false;
  }
}

bool TBuilderWindow::OfferRecovery() {
  // Each left-over copy is offered in turn, and the first one recovered ends the loop with true.
  // Discard deletes a copy, Not Now leaves it in place, and a failed recovery goes on to the next
  // copy.
  for (const TRecoveryOrphan& orphan : TRecovery::Orphans(recovery_->Folder())) {
    const TRecoveryInfo& info = orphan.info;
    // A book never saved by the name it would be saved as ("Untitled").
    const QString book =
        info.path.empty() ? QFileInfo(PathText(info.name)).completeBaseName() : PathText(info.path);
    QMessageBox box(QMessageBox::Question, TranslateQ("Recover a Book"),
                    TranslateQ("Tomel Builder ended without saving the changes of a book:") + QStringLiteral("\n\n") +
                        (book.isEmpty() ? TranslateQ("Untitled") : book) + QStringLiteral("\n") +
                        TranslateQ("as it was at") + QLatin1Char(' ') +
                        QLocale().toString(orphan.written, QLocale::ShortFormat),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("RecoverBook"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(TranslateQ("Recover the book with those changes? Its own file stays as it is until you save."));
    const int answer =
        AskThree(box, {{"&Recover", "Recover"}, {"&Discard the Changes", "Discard"}, {"&Not Now", "Later"}});
    if (answer == 1) orphan.Remove();
    if (answer == 0 && Recover(orphan)) return true;
  }
  return false;
}

bool TBuilderWindow::Recover(const TRecoveryOrphan& orphan) {
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(PathBytes(orphan.book), bytes, error)) {
    ShowFailure("Cannot recover the book", orphan.book, error);
    return false;
  }
  // The copy holds the records without the reader in front of them.
  bytes.insert(0, static_cast<std::size_t>(BookOffset), '\0');
  TTomel& v = Viewer();
  if (!document_->Replace([&] { return v.LoadFromData(bytes); }, orphan.info.portable)) {
    ShowFailure("Cannot recover the book", orphan.book, v.StatusText);
    return false;
  }
  const TRecoveryInfo& info = orphan.info;
  v.TemplateData().clear();
  document_->SetPath(info.path);
  document_->SetManifestFolder(info.manifestFolder);
  if (!info.path.empty() || !info.name.empty()) v.SetFileName(info.path.empty() ? info.name : info.path);
  // Marked as changed, the recovered edits count as unsaved, so MaybeSave asks about them.
  document_->MarkChanged();
  // This session keeps the book now; the old copy goes once the new one is written.
  if (recovery_->Keep()) orphan.Remove();
  ShowOpenedBook();
  statusBar()->showMessage(TranslateQ("Recovered: save the book to keep its changes."), kMessageMilliseconds);
  return true;
}

}  // namespace tomel::builder
