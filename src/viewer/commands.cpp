// TTomel's reader commands: clipboard, word wrap, hand-over to the builder,
// printing, Send To and find.
#include "richtext/rich_edit.h"
#include "storage/messages.h"
#include "viewer/tomel.h"

namespace tomel {

bool TTomel::CanCopy() const {
  return HasCurrentChapter() && (!ReadOnlyMode() || Book.Info.AllowCopy) && textEdit_->SelLength() > 0;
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
  return HasCurrentChapter() && (!ReadOnlyMode() || Book.Info.AllowCopy) && textEdit_->TextLength() > 0;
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

std::string TTomel::BuilderPath() const { return {}; }

bool TTomel::CanEdit() const { return false; }

void TTomel::Edit() {}

bool TTomel::CanPrint() const { return HasCurrentChapter() && (!ReadOnlyMode() || Book.Info.AllowPrint); }

bool TTomel::Print(bool /*all*/) {
  StatusText = msg::kUnexpectedError;
  return false;
}

bool TTomel::SendTo(const std::string& /*folder*/) {
  StatusText = msg::kUnexpectedError;
  return false;
}

bool TTomel::TargetAcceptable(const std::string& /*target*/) { return false; }

}  // namespace tomel
