// TTomel's printing: the current chapter or every chapter.
#include <QPrinter>

#include <optional>

#include "richtext/print.h"
#include "richtext/rich_edit.h"
#include "storage/messages.h"
#include "support/modal.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel {

bool TTomel::CanPrint() const { return HasCurrentChapter() && (!ReadOnlyMode() || Book.Info.AllowPrint); }

void TTomel::SetPrintPage(const QPrinter& printer) { textEdit_->SetPageRect(richtext::PrintPageRect(printer)); }

bool TTomel::Print(bool all) {
  bool result = false;
  StatusText = msg::kUnexpectedError;
  if (!CanPrint()) return false;
  // A cancel request left from an earlier search must not stop this print.
  Cancelled = false;
  SetBusy(true);
  try {
    QPrinter printer(QPrinter::HighResolution);
    // A page range means pages of one chapter; across chapters it is not offered.
    if (!GetModal().AskPrinter(TopWindow(), printer, !all)) {
      result = true;
    } else {
      SetPrintPage(printer);
      const int first = all ? 0 : CurrentChapter();
      const int last = all ? Book.Count - 1 : CurrentChapter();
      // A printer gets one job per chapter, titled by the chapter. A file gets
      // one job for the whole run, each chapter from a new page: the file the
      // dialog named and asked about is the one written, and nothing else is.
      std::optional<richtext::TPrintJob> fileJob;
      if (!printer.outputFileName().isEmpty()) {
        const TPaths* paths = GetPaths();
        const std::string book = paths ? paths->StripExtension(DocumentName()) : DocumentName();
        fileJob.emplace(printer, DecodeText(first == last ? Book.Titles[first] : book));
      }
      result = true;
      for (int i = first; i <= last; ++i) {
        GoToChapter(i);
        StatusText = msg::kTaskFailed;
        const bool printed = fileJob ? textEdit_->Print(*fileJob) : textEdit_->Print(printer, DecodeText(Book.Titles[i]));
        if (!printed) {
          result = false;
          break;
        }
        ProcessPending();
        if (Cancelled) {
          StatusText = msg::kTaskCancelled;
          result = false;
          break;
        }
      }
      // What was printed before a cancel request stays in the file.
      if (fileJob && !fileJob->End() && result) {
        StatusText = msg::kTaskFailed;
        result = false;
      }
    }
  } catch (...) {
    result = false;
  }
  SetBusy(false);
  return result;
}

}  // namespace tomel
