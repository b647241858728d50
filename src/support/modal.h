// Every modal interaction of the program passes through one TModalHost: the
// error box, the other message boxes, dialogs the program builds itself (the
// password prompt), the save dialog and the print dialog.
//
// The host in use by default shows real Qt windows. Tests install a host that
// records each request and answers it from a script, so nothing ever waits
// for a user.
#pragma once

#include <QString>

class QDialog;
class QPrinter;
class QWidget;

namespace tomel {

enum class MessageIcon { Error, Warning, Information };

// What a save dialog is asked for. `filter` uses Qt's form, for example
// "Tomels (*.exe)"; `defaultSuffix` is appended to names typed without one.
struct SaveRequest {
  QWidget* owner = nullptr;
  QString caption;
  QString folder;
  QString fileName;
  QString filter;
  QString defaultSuffix;
  bool confirmOverwrite = true;
  // Only a name in a folder that exists is accepted; the dialog says so and
  // stays open otherwise, and never creates a folder.
  bool existingFolderOnly = false;
};

// What an open dialog is asked for: one existing file, several, or a folder.
// `filter` as for SaveRequest; several filters are separated by ";;".
struct OpenRequest {
  enum class Kind { File, Files, Folder };
  QWidget* owner = nullptr;
  QString caption;
  QString folder;
  QString filter;
  Kind kind = Kind::File;
};

class TModalHost {
 public:
  virtual ~TModalHost() = default;

  // A message box with a single OK button; returns when it is closed. A null
  // owner means the application as a whole.
  virtual void ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) = 0;

  // Runs a dialog the program built itself, modally; returns the dialog's
  // result (QDialog::Accepted or QDialog::Rejected).
  virtual int RunDialog(QDialog& dialog) = 0;

  // The save dialog: the chosen file name, or an empty text when cancelled.
  virtual QString AskSaveFileName(const SaveRequest& request) = 0;

  // The open dialog: the chosen files (or the folder), none when cancelled.
  virtual QStringList AskOpenFileNames(const OpenRequest& request) = 0;

  // The print dialog for `printer`: true when the user chose to print, with the
  // printer set up as chosen.
  virtual bool AskPrinter(QWidget* owner, QPrinter& printer) = 0;
};

// Real Qt windows.
class TQtModal final : public TModalHost {
 public:
  void ShowMessage(QWidget* owner, const QString& caption, const QString& text, MessageIcon icon) override;
  int RunDialog(QDialog& dialog) override;
  QString AskSaveFileName(const SaveRequest& request) override;
  QStringList AskOpenFileNames(const OpenRequest& request) override;
  bool AskPrinter(QWidget* owner, QPrinter& printer) override;
};

// The host in use. Never null: without an installed host it is a TQtModal.
TModalHost& GetModal();

// Installs `host` (not owned) and returns the one it replaces; null restores
// the Qt host.
TModalHost* SetModal(TModalHost* host);

// Installs a host for the lifetime of the object, then puts the previous one back.
class ScopedModal {
 public:
  explicit ScopedModal(TModalHost& host) : previous_(SetModal(&host)) {}
  ~ScopedModal() { SetModal(previous_); }
  ScopedModal(const ScopedModal&) = delete;
  ScopedModal& operator=(const ScopedModal&) = delete;

 private:
  TModalHost* previous_;
};

}  // namespace tomel
