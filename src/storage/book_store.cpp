/*
 * Implements the store's state changes and its loading path. LoadFromFile reads the bytes;
 * LoadFromData lets the listener commit edits; DetectFormat probes with a check-only read; then
 * the full read of the recognised kind follows. Each step reports through SetStatus, and the
 * callers' results come from Status being kOk rather than from the readers' return values.
 */
#include "storage/book_store.h"

#include "storage/file_read.h"
#include "storage/format_keys.h"
#include "storage/messages.h"
#include "storage/scrambling.h"

namespace tomel {

// items_ is declared before Book, so the record exists when the reference binds to it; the default
// key is opened once here and used for books without a password.
TBookStore::TBookStore() : items_(std::make_unique<TTomelItems>()), Book(*items_) {
  DefaultKey = OpenText(format_keys::kSealedDefaultContentKey, 0);
}

TBookStore::~TBookStore() = default;

void TBookStore::Clear() {
  TTomelInfo& info = Book.Info;
  info.ListHeight = DefaultListHeight;
  info.ListColor = DefaultListColor;
  info.WindowColor = DefaultWindowColor;
  info.Link.clear();
  info.Link2.clear();
  // Taken from a fresh TTomelInfo, so it matches a new store's setting.
  info.WordWrap = TTomelInfo().WordWrap;
  info.NumberChapters = info.AllowCopy = info.AllowPrint = info.AllowFind = info.EditPasswordOnly = false;
  info.Meta = {};
  info.Face = {};
  // Negative bounds delete the whole book and set Count to 0.
  DeleteChapters(-1, -1);
  FileName = "Untitled.exe";
  // Both setters call TitleChanged only when the value actually changes.
  SetPassword({});
  SetSaved(true);
}

void TBookStore::SetStatus(TStatus status) {
  Status = status;
  StatusText = StatusMessage(status);
}

std::string TBookStore::ContentKey(const std::string& password) const {
  return password.empty() ? DefaultKey : password;
}

void TBookStore::DeleteChapters(int first, int last) { Book.DeleteChapters(first, last); }

bool TBookStore::SwapChapters(int a, int b) {
  std::string message;
  const bool ok = Book.SwapChapters(a, b, message);
  if (!ok) SetStatus(StatusOf(message));
  return ok;
}

void TBookStore::SetPassword(const std::string& password) {
  if (password == Password) return;
  Password = password;
  SetSaved(false);
  if (listener_) listener_->TitleChanged();
}

void TBookStore::SetSaved(bool saved) {
  if (saved == Saved) return;
  Saved = saved;
  if (listener_) listener_->TitleChanged();
}

// The commit comes first, so the shown chapter's pending edits are in Book before it is written.
bool TBookStore::SaveToData(int format, std::string& output) {
  if (listener_) listener_->CommitChapter();
  return WriteContainer(format, output);
}

bool TBookStore::AskPassword(double storedDigest, std::string& password) {
  // Cleared first, so each false return leaves password empty; the candidates are tried in the
  // listener's order, and the first whose digest equals the stored one wins.
  password.clear();
  std::vector<std::string> candidates;
  if (!listener_ || !listener_->PasswordWanted(candidates)) return false;
  for (const std::string& candidate : candidates) {
    if (PasswordDigest(candidate) == storedDigest) {
      password = candidate;
      return true;
    }
  }
  return false;
}

bool TBookStore::ReadLegacy(bool /*checkOnly*/, std::string& /*bytes*/) {
  // Every call fails, so DetectFormat recognises only the container at BookOffset.
  SetStatus(TStatus::kUnknownFormat);
  return false;
}

bool TBookStore::DetectFormat(std::string& bytes, std::int64_t& offset) {
  // Empty input reports an unexpected error. Otherwise the status is what the check-only read left
  // on success, or Unknown format when neither kind is recognised.
  SetStatus(TStatus::kUnexpectedError);
  offset = 0;
  if (bytes.empty()) return false;
  SetStatus(TStatus::kUnknownFormat);
  if (ReadContainer(true, bytes)) {
    offset = BookOffset;
    return true;
  }
  if (ReadLegacy(true, bytes)) {
    offset = LegacyBookOffset;
    return true;
  }
  SetStatus(TStatus::kUnknownFormat);
  return false;
}

bool TBookStore::LoadFromData(std::string& bytes) {
  try {
    if (listener_) listener_->CommitChapter();
    std::int64_t offset = 0;
    if (!DetectFormat(bytes, offset)) return false;
    if (offset == LegacyBookOffset) {
      ReadLegacy(false, bytes);
    } else {
      ReadContainer(false, bytes);
    }
  } catch (...) {
    SetStatus(TStatus::kUnknownFormat);
  }
  // ReadContainer's result is not used: success is whatever Status it left, and an exception
  // becomes Unknown format.
  return Status == TStatus::kOk;
}

bool TBookStore::LoadFromFile(const std::string& path) {
  // Set in advance, so an exception before any other status reports Out of memory.
  SetStatus(TStatus::kOutOfMemory);
  try {
    std::string bytes;
    std::string message;
    if (!ReadBookFile(path, bytes, message)) {
      SetStatus(StatusOf(message));
      return false;
    }
    if (LoadFromData(bytes)) {
      // The file name and saved state change only after a successful load.
      FileName = path;
      SetSaved(true);
    }
  } catch (...) {
    SetStatus(TStatus::kOutOfMemory);
  }
  return Status == TStatus::kOk;
}

}  // namespace tomel
