/*
 * Implements the Qt host for modal windows and the switch between it and an installed host.
 * GetModal returns the installed host when one is set, else a TQtModal created inside the
 * function. SetModal swaps the pointer and returns the previous one so the caller can restore it,
 * as ScopedModal does. Each TQtModal method builds its dialog on the stack and runs it with exec.
 * When the dialog is not accepted, the result is an empty name or an empty list.
 */
#include "support/modal.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <string_view>

#include "support/language.h"

namespace tomel {
namespace {

// Not owned. Null selects the Qt host. It is a plain pointer with no locking.
TModalHost* installedHost = nullptr;

// Any value outside the three cases also ends in Information, because the switch falls through to
// the final return.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: break;
  }
  return QMessageBox::Information;
}

// Shown by a save dialog asked for a name in a folder that is not there.
constexpr std::string_view kFolderMissing = "The folder does not exist";

// The save dialog; asked to, it accepts a name only in a folder that exists.
// (A native dialog of the desktop is not this class: callers check again.)
class TSaveDialog final : public QFileDialog {
 public:
  explicit TSaveDialog(const SaveRequest& request)
      : QFileDialog(request.owner, request.caption, request.folder, request.filter),
        existingFolderOnly_(request.existingFolderOnly) {}

  // A chosen folder passes. A file name whose parent folder is missing shows the warning and
  // returns without accepting, so the dialog stays open for another choice.
  void accept() override {
    const QStringList files = selectedFiles();
    if (existingFolderOnly_ && !files.isEmpty()) {
      const QFileInfo chosen(files.front());
      if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
        QMessageBox::warning(this, windowTitle(), TranslateQ(kFolderMissing));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  bool existingFolderOnly_;
};

}  // namespace

void TQtModal::ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
  box.exec();
}

int TQtModal::RunDialog(QDialog& dialog) { return dialog.exec(); }

QString TQtModal::AskSaveFileName(const SaveRequest& request) {
  TSaveDialog dialog(request);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  // A cancelled or closed dialog gives an empty text, which callers read as a cancel. An accepted
  // dialog with no selection also gives an empty text.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

QStringList TQtModal::AskOpenFileNames(const OpenRequest& request) {
  QFileDialog dialog(request.owner, request.caption, request.folder, request.filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  switch (request.kind) {
    case OpenRequest::Kind::File: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case OpenRequest::Kind::Files: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case OpenRequest::Kind::Folder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  // Only an accepted dialog returns the selection. For Kind::Folder it holds the chosen folder.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

bool TQtModal::AskPrinter(QWidget* owner, QPrinter& printer) {
  QPrintDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

TModalHost& GetModal() {
  static TQtModal qtHost;
  // The static qtHost is built on the first call, even when a host is already installed.
  return installedHost != nullptr ? *installedHost : qtHost;
}

TModalHost* SetModal(TModalHost* host) {
  TModalHost* previous = installedHost;
  installedHost = host;
  return previous;
}

}  // namespace tomel
