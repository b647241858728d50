#include "support/modal.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace tomel {
namespace {

TModalHost* installedHost = nullptr;

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: break;
  }
  return QMessageBox::Information;
}

}  // namespace

void TQtModal::ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
  box.exec();
}

int TQtModal::RunDialog(QDialog& dialog) { return dialog.exec(); }

QString TQtModal::AskSaveFileName(const SaveRequest& request) {
  QFileDialog dialog(request.owner, request.caption, request.folder, request.filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

bool TQtModal::AskPrinter(QWidget* owner, QPrinter& printer) {
  QPrintDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

TModalHost& GetModal() {
  static TQtModal qtHost;
  return installedHost != nullptr ? *installedHost : qtHost;
}

TModalHost* SetModal(TModalHost* host) {
  TModalHost* previous = installedHost;
  installedHost = host;
  return previous;
}

void TScriptedModal::ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) {
  messages.push_back({owner, caption, text, icon});
}

int TScriptedModal::RunDialog(QDialog& dialog) {
  dialogTitles.push_back(dialog.windowTitle());
  if (dialogScripts.empty()) return QDialog::Rejected;
  DialogScript script = std::move(dialogScripts.front());
  dialogScripts.pop_front();
  return script ? script(dialog) : QDialog::Rejected;
}

QString TScriptedModal::AskSaveFileName(const SaveRequest& request) {
  saveRequests.push_back(request);
  if (saveAnswers.empty()) return {};
  QString answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

bool TScriptedModal::AskPrinter(QWidget*, QPrinter& printer) {
  ++printRequests;
  if (printerScripts.empty()) return false;
  PrinterScript script = std::move(printerScripts.front());
  printerScripts.pop_front();
  return script ? script(printer) : false;
}

TScriptedModal::DialogScript TScriptedModal::TypeAndAccept(const QString& text) {
  return [text](QDialog& dialog) {
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    if (edit == nullptr) return static_cast<int>(QDialog::Rejected);
    edit->setText(text);
    return static_cast<int>(QDialog::Accepted);
  };
}

TScriptedModal::DialogScript TScriptedModal::Reject() {
  return [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
}

}  // namespace tomel
