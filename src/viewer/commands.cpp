// TTomel's clipboard commands, the copy key filter and the hand-over to the builder.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "richtext/rich_edit.h"
#include "storage/messages.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel {

bool TTomel::CanCopy() const {
  return HasCurrentChapter() && CopyPermitted() && textEdit_->SelLength() > 0;
}

bool TTomel::Copy() {
  StatusText = msg::kUnexpectedError;
  if (!CanCopy()) return false;
  try {
    StatusText = msg::kTaskFailed;
    textEdit_->CopyToClipboard();
    return true;
  } catch (...) {
    return false;
  }
}

bool TTomel::CanCopyAll() const {
  return HasCurrentChapter() && CopyPermitted() && textEdit_->TextLength() > 0;
}

bool TTomel::CopyAll() {
  StatusText = msg::kUnexpectedError;
  if (!CanCopyAll()) return false;
  bool ok = false;
  StatusText = msg::kTaskFailed;
  int start = 0;
  int length = 0;
  try {
    start = textEdit_->SelStart();
    length = textEdit_->SelLength();
    textEdit_->selectAll();
    textEdit_->CopyToClipboard();
    ok = true;
  } catch (...) {
  }
  try {
    textEdit_->SetSelStart(start);
    textEdit_->SetSelLength(length);
  } catch (...) {
  }
  return ok;
}

void TTomel::TextKeyDown(int& key, Qt::KeyboardModifiers modifiers) const {
  if (!Book.Info.AllowCopy && (modifiers & Qt::ControlModifier) && (key == Qt::Key_A || key == Qt::Key_C)) key = 0;
}

std::string TTomel::BuilderPath() const {
  const TPaths* paths = GetPaths();
  const std::string own = paths ? paths->MakerStartMenuFolder(kBuilderFolder) + kBuilderFileName : std::string();
  const QFileInfo ownFile(PathText(own));
  if (own.empty() || (ownFile.isFile() && ownFile.isExecutable())) return own;
  // Installed for every user: the first on the search path, which holds the
  // package's /usr/bin. Only absolute folders count, never the current one.
  QStringList folders;
  for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(folder)) folders << folder;
  }
  if (folders.isEmpty()) return own;
  const QString installed = QStandardPaths::findExecutable(QString::fromLatin1(kBuilderFileName), folders);
  return installed.isEmpty() ? own : PathBytes(installed);
}

bool TTomel::CanEdit() const {
  try {
    if (!ReadOnlyMode() || !OnCloseRequest) return false;
    // Only a program can be started: a file that is there but is no regular
    // file or may not be executed is no builder.
    const QFileInfo builder(PathText(BuilderPath()));
    return builder.isFile() && builder.isExecutable();
  } catch (...) {
    return false;
  }
}

bool TTomel::Edit() {
  StatusText = msg::kUnexpectedError;
  bool started = false;
  try {
    if (!CanEdit() || IsBusy()) return false;
    SetBusy(true);
    StatusText = msg::kTaskFailed;
    // The builder gets the book's path as its one argument, as it is: no
    // shell sees it, so no character in it needs quoting.
    const std::string builder = BuilderPath();
    started = QProcess::startDetached(PathText(builder), {PathText(FileName())}, PathText(FolderOf(builder)));
    if (started) {
      // The owner usually ends the program here, and may free this object
      // before the call returns: then nothing of it is touched any more.
      const std::shared_ptr<bool> alive = alive_;
      const Event closeRequest = OnCloseRequest;
      if (closeRequest) closeRequest(*this);
      if (!*alive) return true;
    }
  } catch (...) {
    started = false;
  }
  // Nothing was started: the reader stays open with the book.
  SetBusy(false);
  return started;
}

}  // namespace tomel
