/*
 * Answers each modal request of the viewer from queues a test fills beforehand. Every method first
 * records what it was asked, then takes the front entry of its own queue, so answers are used in
 * the order they were queued. An empty queue gives the cancelling answer, and so does a queued
 * script that holds no function.
 */
#include "common/scripted_modal.h"

#include <QDialog>
#include <QLineEdit>

namespace tomel {

void TScriptedModal::ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) {
  messages.push_back({owner, caption, text, icon});
}

int TScriptedModal::RunDialog(QDialog& dialog) {
  dialogTitles.push_back(dialog.windowTitle());
  if (dialogScripts.empty()) return QDialog::Rejected;
  DialogScript script = std::move(dialogScripts.front());
  dialogScripts.pop_front();
  // An empty std::function in the queue also rejects, so a test can queue {} to let one dialog
  // pass unanswered while later scripts stay in line.
  return script ? script(dialog) : QDialog::Rejected;
}

QString TScriptedModal::AskSaveFileName(const SaveRequest& request) {
  saveRequests.push_back(request);
  if (saveAnswers.empty()) return {};
  QString answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

QStringList TScriptedModal::AskOpenFileNames(const OpenRequest& request) {
  openRequests.push_back(request);
  if (openAnswers.empty()) return {};
  QStringList answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

// The count rises even when no script is queued, so a test can check a print was asked for
// although nothing was printed.
bool TScriptedModal::AskPrinter(QWidget*, QPrinter& printer) {
  ++printRequests;
  if (printerScripts.empty()) return false;
  PrinterScript script = std::move(printerScripts.front());
  printerScripts.pop_front();
  return script ? script(printer) : false;
}

TScriptedModal::DialogScript TScriptedModal::TypeAndAccept(const QString& text) {
  return [text](QDialog& dialog) {
    // findChild returns a single QLineEdit; in a dialog with several, only that one gets the text.
    // A dialog with none is rejected rather than accepted empty.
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
