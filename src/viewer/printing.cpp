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
  if (!CanPrint() || IsBusy()) return false;
  // A cancel request left from an earlier search must not stop this print.
  Cancelled = false;
  SetBusy(true);
  try {
    QPrinter printer(QPrinter::HighResolution);
    if (!GetModal().AskPrinter(TopWindow(), printer)) {
      result = true;
    } else {
      SetPrintPage(printer);
      const int first = all ? 0 : CurrentChapter();
      const int last = all ? Book.Count - 1 : CurrentChapter();
      // A printer gets one job per chapter, titled by the chapter. A file gets
      // one job for the whole run, each chapter from a new page: the file the
      // dialog named and asked about is the one written, and nothing else is.
      // A page range counts the pages of the whole run.
      const bool toFile = !printer.outputFileName().isEmpty();
      std::optional<richtext::TPrintJob> job;
      if (toFile) {
        const TPaths* paths = GetPaths();
        const std::string book = paths ? paths->StripExtension(DocumentName()) : DocumentName();
        job.emplace(printer, DecodeText(first == last ? Book.Titles[first] : book));
      }
      int pages = 0;
      result = true;
      for (int i = first; i <= last; ++i) {
        GoToChapter(i);
        StatusText = msg::kTaskFailed;
        if (!toFile) job.emplace(printer, DecodeText(Book.Titles[i]), pages);
        const bool printed = textEdit_->Print(*job) && (toFile || job->End());
        pages = job->PagesOfTheRun();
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
      if (job && !job->End() && result) {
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
