// TTomel's Send To: a copy of the running book placed in the application menu
// or on the desktop.

#include <sys/stat.h>

#include <cstdlib>

#include "storage/file_read.h"
#include "storage/messages.h"
#include "support/desktop_entry.h"
#include "support/file_identity.h"
#include "support/modal.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

// What the decision "is this file a book" reads of it: the program part up to
// where a book begins, and the start of the record stream, which opens with
// the version record. A book whose stream begins otherwise is not recognised
// here and so never overwritten.
constexpr std::size_t kBookHead = static_cast<std::size_t>(BookOffset) + 64 * 1024;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool TTomel::SendTo(const std::string& folder) {
  bool result = false;
  StatusText = msg::kUnexpectedError;
  if (!ReadOnlyMode() || IsBusy()) return false;
  SetBusy(true);
  try {
    const TPaths* paths = GetPaths();
    if (paths != nullptr) {
      // The dialog opens in the folder proposed, so it has to be there.
      if (!folder.empty() && !FolderExists(folder)) CreateFolderPath(folder);
      SaveRequest request;
      request.owner = TopWindow();
      request.folder = PathText(folder);
      request.fileName = PathText(folder + NameOf(FileName()));
      // Books on Linux carry no extension of their own, so none is forced.
      request.filter = QStringLiteral("Tomels (*)");
      request.confirmOverwrite = true;
      request.existingFolderOnly = true;
      const QString chosen = GetModal().AskSaveFileName(request);
      if (chosen.isEmpty()) {
        result = true;
      } else {
        const std::string target = PathBytes(chosen);
        if (SameFile(target, FileName()) || !FolderExists(FolderOf(target))) {
          // Never the running book itself, however the path is spelled; and
          // only into a folder that is there (none is made for a typed name).
          StatusText = msg::kSendToFailed;
        } else if (TargetAcceptable(target)) {
          StatusText = msg::kSendToFailed;
          if (paths->CopyFileTo(FileName(), target)) {
            // The book is in place even when its menu entry is not: say that.
            result = AddToMenu(target);
            if (!result) StatusText = msg::kSentWithoutMenuEntry;
          }
        } else if (StatusText != msg::kFileInUse && StatusText != msg::kSendToFailed) {
          StatusText = msg::kProgramExists;
        }
      }
    }
  } catch (...) {
    result = false;
  }
  SetBusy(false);
  return result;
}

bool TTomel::TargetAcceptable(const std::string& target) {
  try {
    if (!FileIsPresent(target)) return true;
    // A pipe or a device is no book: refused before it is opened.
    StatusText = msg::kSendToFailed;
    if (!IsRegularFile(target)) return false;
    StatusText = msg::kOutOfMemory;
    std::string bytes;
    if (!ReadFileHead(target, kBookHead, bytes, StatusText)) return false;
    std::int64_t offset = 0;
    return DetectFormat(bytes, offset);
  } catch (...) {
    return false;
  }
}

bool TTomel::AddToMenu(const std::string& book) const {
  const TPaths* paths = GetPaths();
  if (paths == nullptr) return false;
  const std::string applications = paths->ProgramsFolder();
  // Only a copy placed among the menu's programs gets a menu entry.
  if (applications.empty() || !LiesInFolder(book, applications)) return true;
  // The entry names the book by its real path, which outlives the spelling used here.
  char* real = ::realpath(FolderOf(book).c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string absolute = AddBackslash(real) + NameOf(book);
  std::free(real);
  return WriteApplicationEntry(EntryFileFor(applications, absolute), paths->StripExtension(NameOf(absolute)),
                               absolute);
}

}  // namespace tomel
