// A modal host for tests: records every request and answers it from queued
// scripts, so that nothing ever waits for a user.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "support/modal.h"

namespace tomel {

// A request with no script left is answered as a user who cancels would:
// dialogs are rejected, the save dialog is cancelled, nothing is printed.
class TScriptedModal final : public TModalHost {
 public:
  struct Message {
    QWidget* owner;
    QString caption;
    QString text;
    MessageIcon icon;
  };
  using DialogScript = std::function<int(QDialog&)>;
  using PrinterScript = std::function<bool(QPrinter&)>;

  std::vector<Message> messages;
  std::vector<QString> dialogTitles;       // window titles of dialogs run, in order
  std::vector<SaveRequest> saveRequests;
  std::vector<OpenRequest> openRequests;
  int printRequests = 0;

  std::deque<DialogScript> dialogScripts;
  std::deque<QString> saveAnswers;         // an empty text cancels
  std::deque<QStringList> openAnswers;     // an empty list cancels
  std::deque<PrinterScript> printerScripts;

  void ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) override;
  int RunDialog(QDialog& dialog) override;
  QString AskSaveFileName(const SaveRequest& request) override;
  QStringList AskOpenFileNames(const OpenRequest& request) override;
  bool AskPrinter(QWidget* owner, QPrinter& printer) override;

  // Scripts for the common answers: type a text into the dialog's line edit
  // and accept it; or just reject.
  static DialogScript TypeAndAccept(const QString& text);
  static DialogScript Reject();
};

}  // namespace tomel
