// TTomel's printing: the current chapter or every chapter, one print job each.
#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include "richtext/print.h"
#include "richtext/rich_edit.h"
#include "storage/messages.h"
#include "support/modal.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

// When the printer writes to a file and more than one chapter is printed,
// each chapter's job gets a file of its own, named after the chosen one with
// the chapter's number: "book.pdf" becomes "book-1.pdf", "book-2.pdf", ...
// Otherwise every job would overwrite the one before it.
QString ChapterOutputFile(const QString& chosen, int chapter) {
  const QFileInfo file(chosen);
  const QString suffix = file.suffix();
  QString name = file.completeBaseName() + QLatin1Char('-') + QString::number(chapter + 1);
  if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
  return file.dir().filePath(name);
}

}  // namespace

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
      const QString chosenFile = printer.outputFileName();
      const bool filePerChapter = !chosenFile.isEmpty() && last > first;
      result = true;
      for (int i = first; i <= last; ++i) {
        GoToChapter(i);
        if (filePerChapter) printer.setOutputFileName(ChapterOutputFile(chosenFile, i));
        StatusText = msg::kTaskFailed;
        if (!textEdit_->Print(printer, DecodeText(Book.Titles[i]))) {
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
    }
  } catch (...) {
    result = false;
  }
  SetBusy(false);
  return result;
}

}  // namespace tomel
