// TBuilderWindow: adding, importing, deleting, moving and renaming chapters,
// their colours, and whether a chapter is rich or plain text.
#include <QCollator>
#include <QColorDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "authoring/chapter_sources.h"
#include "builder/builder_window.h"
#include "builder/chapter_body.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "storage/messages.h"
#include "support/input_dialog.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/text_codec.h"
#include "viewer/colors.h"
#include "viewer/tomel.h"

namespace tomel::builder {
namespace {

constexpr TColorRef kNewTitleColor = 0x000000;
// The largest file taken as a chapter.
constexpr std::size_t kMaxChapterFileBytes = std::size_t{64} << 20;
constexpr TColorRef kNewPageColor = 0xFFFFFF;

// Asks a yes-or-cancel question whose yes button reads `yes`; true for yes.
bool Confirm(QWidget* owner, const QString& text, const QString& yes) {
  QMessageBox box(QMessageBox::Question, TranslateQ("Tomel Builder"), text, QMessageBox::NoButton, owner);
  QPushButton* accept = box.addButton(yes, QMessageBox::AcceptRole);
  accept->setObjectName(QStringLiteral("Yes"));
  QPushButton* cancel = box.addButton(TranslateQ("Cancel"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("Cancel"));
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  GetModal().RunDialog(box);
  return box.clickedButton() == accept;
}

// A colour from the colour dialog, starting at `color`.
bool AskColor(QWidget* owner, const char* caption, TColorRef& color) {
  QColorDialog dialog(ToQColor(color), owner);
  dialog.setWindowTitle(TranslateQ(caption));
  if (GetModal().RunDialog(dialog) != QDialog::Accepted || !dialog.currentColor().isValid()) return false;
  const TColorRef chosen = FromQColor(dialog.currentColor());
  if (chosen == (color & 0xFFFFFF)) return false;
  color = chosen;
  return true;
}

}  // namespace

int TBuilderWindow::InsertionIndex() const {
  const int current = viewer_->CurrentChapter();
  return viewer_->IsValidChapter(current) ? current + 1 : viewer_->Book.Count;
}

bool TBuilderWindow::InsertChapter(int at, const std::string& title, const std::string& body) {
  TTomel& v = *viewer_;
  TTomelItems& book = v.Book;
  if (book.Count >= MaxChapters) {
    ShowFailure("Cannot add the chapter", {}, msg::kCapacityReached);
    return false;
  }
  v.CommitChapter();
  // A new chapter takes the colours of the one shown, so a book keeps its look.
  const int shown = v.CurrentChapter();
  const int last = book.Count;
  book.Titles[last] = title;
  book.Body(last) = body;
  book.TitleColors[last] = v.IsValidChapter(shown) ? book.TitleColors[shown] : kNewTitleColor;
  book.PageColors[last] = v.IsValidChapter(shown) ? book.PageColors[shown] : kNewPageColor;
  book.Count = last + 1;
  v.RebuildList();
  at = std::clamp(at, 0, last);
  if (at == last) {
    v.Refresh();
  } else {
    v.MoveChapter(last, at);
  }
  v.ShowChapter(at);
  return true;
}

bool TBuilderWindow::AddChapter() {
  const int at = InsertionIndex();
  return InsertChapter(at, Translate("Chapter") + " " + std::to_string(at + 1), EmptyRichBody());
}

void TBuilderWindow::ImportCommand() {
  OpenRequest request;
  request.owner = this;
  request.caption = TranslateQ("Import Files");
  request.folder = manifestFolder_.empty() ? QDir::homePath() : PathText(manifestFolder_);
  request.filter = TranslateQ(authoring::ChapterFileFilter()) + QStringLiteral(";;") + TranslateQ("All files (*)");
  request.kind = OpenRequest::Kind::Files;
  QStringList files = GetModal().AskOpenFileNames(request);
  // In the order of their names, numbers by value: "2" before "10".
  QCollator collator;
  collator.setNumericMode(true);
  std::sort(files.begin(), files.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  ImportFiles(files);
}

int TBuilderWindow::ImportFiles(const QStringList& files, int at) {
  if (at < 0) at = InsertionIndex();
  QStringList failures;
  authoring::TResult warnings;
  authoring::TImportOptions options;
  options.limit = kMaxChapterFileBytes;
  int added = 0;
  bool full = false;
  for (const QString& file : files) {
    std::vector<authoring::TImportedChapter> chapters;
    const authoring::TResult read = authoring::ImportChapters(PathBytes(file), options, chapters);
    for (const std::string& warning : read.Warnings()) warnings.Warn(warning);
    if (!read.Ok()) {
      failures << file + QStringLiteral(": ") + TranslateQ(read.Detail());
      continue;
    }
    for (const authoring::TImportedChapter& chapter : chapters) {
      full = !InsertChapter(at + added, chapter.title, chapter.body);
      if (full) break;
      ++added;
    }
    if (full) break;
  }
  ShowWarnings(warnings);
  if (!failures.isEmpty()) {
    GetModal().ShowMessage(this, TranslateQ("Import Files"),
                           TranslateQ("These files could not be imported:") + QStringLiteral("\n\n") +
                               failures.join(QLatin1Char('\n')),
                           MessageIcon::Warning);
  }
  return added;
}

bool TBuilderWindow::DeleteChapter() {
  TTomel& v = *viewer_;
  const int index = v.CurrentChapter();
  if (!v.HasCurrentChapter()) return false;
  const QString title = DecodeText(v.Book.Titles[index]);
  if (!Confirm(this, TranslateQ("Delete the chapter \"%1\"? This cannot be undone.").arg(title), TranslateQ("&Delete"))) {
    return false;
  }
  v.CommitChapter();
  v.DeleteChapters(index, index);
  v.Refresh();
  v.ShowChapter(std::min(index, v.Book.Count - 1));
  return true;
}

bool TBuilderWindow::MoveChapterBy(int step) {
  TTomel& v = *viewer_;
  const int index = v.CurrentChapter();
  return v.HasCurrentChapter() && v.IsValidChapter(index + step) && v.MoveChapter(index, index + step);
}

bool TBuilderWindow::RenameChapter() {
  TTomel& v = *viewer_;
  if (!v.HasCurrentChapter()) return false;
  const int index = v.CurrentChapter();
  std::string title = v.Book.Titles[index];
  if (!InputText(Translate("Rename Chapter"), Translate("Title:"), title)) return false;
  if (DecodeText(title) == DecodeText(v.Book.Titles[index])) return false;
  v.Book.Titles[index] = title;
  v.Refresh();
  return true;
}

bool TBuilderWindow::ChooseTitleColor() { return ChooseChapterColor(false); }

bool TBuilderWindow::ChoosePageColor() { return ChooseChapterColor(true); }

bool TBuilderWindow::ChooseChapterColor(bool page) {
  TTomel& v = *viewer_;
  if (!v.HasCurrentChapter()) return false;
  const int index = v.CurrentChapter();
  TColorRef& color = page ? v.Book.PageColors[index] : v.Book.TitleColors[index];
  if (!AskColor(this, page ? "Page Colour" : "Title Colour", color)) return false;
  if (page) TextEdit().SetBackgroundColor(ToQColor(color));
  v.Refresh();
  return true;
}

bool TBuilderWindow::SetRichText(bool rich) {
  TTomel& v = *viewer_;
  const int index = v.CurrentChapter();
  if (!v.HasCurrentChapter()) return false;
  if (rich == richtext::IsRtf(v.Book.Body(index))) return true;
  if (!rich && !Confirm(this, TranslateQ("Make this chapter plain text? Its formatting and pictures are lost."),
                        TranslateQ("&Make Plain"))) {
    UpdateActions();
    return false;
  }
  v.CommitChapter();
  richtext::TRichEdit& edit = TextEdit();
  edit.SetPlainTextMode(!rich);
  v.Book.Body(index) = edit.SaveToBytes();
  v.ShowChapter(index);
  SyncChapterMode(true);
  v.Refresh();
  return true;
}

}  // namespace tomel::builder
