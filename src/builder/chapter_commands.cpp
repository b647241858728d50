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
#include "richtext/chapter_text.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "storage/book_model.h"
#include "storage/messages.h"
#include "support/input_dialog.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/text_codec.h"
#include "viewer/colors.h"
#include "viewer/tomel.h"

namespace tomel::builder {
namespace {

// These are the title and page colours a new chapter takes when no chapter is shown to copy its
// colours from (see NewChapter).
constexpr TColorRef kNewTitleColor = 0x000000;
// The largest file taken as a chapter.
constexpr std::size_t kMaxChapterFileBytes = std::size_t{64} << 20;
constexpr TColorRef kNewPageColor = 0xFFFFFF;
// kTooLargeToEdit follows a file name in the import failure list, while the two title texts form
// the failure shown when a typed title is too long.
constexpr const char* kTooLargeToEdit = "is too large to edit";
constexpr const char* kTitleTooLong = "The title is too long";
constexpr const char* kTitleLimit = "A chapter title holds at most 4096 bytes (4096 letters of English, fewer of other scripts).";

// Asks a yes-or-cancel question whose yes button reads `yes`; true for yes.
bool Confirm(QWidget* owner, const QString& text, const QString& yes) {
  // With NoButton, only the two buttons added below appear, and their object names let tests find
  // them.
  QMessageBox box(QMessageBox::Question, TranslateQ("Tomel Builder"), text, QMessageBox::NoButton, owner);
  QPushButton* accept = box.addButton(yes, QMessageBox::AcceptRole);
  accept->setObjectName(QStringLiteral("Yes"));
  QPushButton* cancel = box.addButton(TranslateQ("Cancel"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("Cancel"));
  // Cancel is both the default and the Escape button, so neither Enter nor Esc confirms; closing
  // the box leaves clickedButton different from accept, which gives false.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  GetModal().RunDialog(box);
  return box.clickedButton() == accept;
}

// A colour from the colour dialog, starting at `color`.
bool AskColor(QWidget* owner, const char* caption, TColorRef& color) {
  QColorDialog dialog(ToQColor(color), owner);
  dialog.setWindowTitle(TranslateQ(caption));
  // A rejected dialog or an invalid colour changes nothing and gives false.
  if (GetModal().RunDialog(dialog) != QDialog::Accepted || !dialog.currentColor().isValid()) return false;
  const TColorRef chosen = FromQColor(dialog.currentColor());
  // The old colour is compared without its top byte, so choosing the colour already set gives
  // false and the caller records no change.
  if (chosen == (color & 0xFFFFFF)) return false;
  color = chosen;
  return true;
}

}  // namespace

// True only when the viewer's current chapter index is a valid chapter; commands on the shown
// chapter return early otherwise.
bool TBuilderWindow::ChapterShown() const {
  const TTomel& v = Viewer();
  return v.IsValidChapter(v.CurrentChapter());
}

// With 5 chapters and index 2 shown, the result is 3, just after it; with none shown, it is 5, the
// end of the book.
int TBuilderWindow::InsertionIndex() const {
  const TTomel& v = Viewer();
  const int current = v.CurrentChapter();
  return v.IsValidChapter(current) ? current + 1 : v.Book.Count;
}

// Copies the shown chapter's title and page colours, so that a new chapter matches the one it
// follows. No id is set.
TChapterRecord TBuilderWindow::NewChapter(const std::string& title, const std::string& body) const {
  const TTomel& v = Viewer();
  const int shown = v.CurrentChapter();
  TChapterRecord chapter;
  chapter.title = title;
  chapter.body = body;
  chapter.titleColor = v.IsValidChapter(shown) ? v.Book.TitleColors[shown] : kNewTitleColor;
  chapter.pageColor = v.IsValidChapter(shown) ? v.Book.PageColors[shown] : kNewPageColor;
  return chapter;
}

bool TBuilderWindow::AddChapter() {
  const int at = InsertionIndex();
  std::vector<TChapterRecord> chapters;
  // The title numbers the chapter by its position: inserting at index 3 gives "Chapter 4", with
  // the word translated.
  const std::string title = Translate("Chapter") + " " + std::to_string(at + 1);
  chapters.push_back(NewChapter(title, EmptyRichBody(Viewer().Book.Info.Face)));
  // The only failure reported is a refused insertion, which is shown as the book having reached
  // its capacity.
  if (!document_->InsertChapters(TranslateQ("Add Chapter"), std::move(chapters), at)) {
    ShowFailure("Cannot add the chapter", {}, msg::kCapacityReached);
    return false;
  }
  return true;
}

void TBuilderWindow::ImportCommand() {
  OpenRequest request;
  request.owner = this;
  request.caption = TranslateQ("Import Files");
  const std::string& manifestFolder = document_->ManifestFolder();
  // An empty manifest folder, as for a book not opened from a manifest, starts the dialog in the
  // home folder.
  request.folder = manifestFolder.empty() ? QDir::homePath() : PathText(manifestFolder);
  request.filter = TranslateQ(authoring::ChapterFileFilter()) + QStringLiteral(";;") + TranslateQ("All files (*)");
  request.kind = OpenRequest::Kind::Files;
  QStringList files = GetModal().AskOpenFileNames(request);
  // In the order of their names, numbers by value: "2" before "10".
  QCollator collator;
  collator.setNumericMode(true);
  std::sort(files.begin(), files.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  ImportFiles(files);
}

// A negative at means the insertion point after the shown chapter. Every file is tried, and files
// that fail are listed together after the insertion. Returns the number of chapters inserted,
// after they are cut to the book's room.
int TBuilderWindow::ImportFiles(const QStringList& files, int at) {
  if (at < 0) at = InsertionIndex();
  QStringList failures;
  authoring::TResult warnings;
  authoring::TImportOptions options;
  // These options are shared by every file; only picturesOutside and allowOutside change while the
  // files are read.
  options.limit = kMaxChapterFileBytes;
  options.textOnly = true;
  options.face = Viewer().Book.Info.Face;
  options.textInFace = true;
  options.splitHeadings = actions_.splitHeadings->isChecked();
  // One file's import: its chapters, or why it failed (false).
  const auto import = [&](const QString& file, std::vector<authoring::TImportedChapter>& imported) {
    const authoring::TResult read = authoring::ImportChapters(PathBytes(file), options, imported);
    // Warnings from every file, whether it failed or not, gather into one list that is shown once.
    for (const std::string& warning : read.Warnings()) warnings.Warn(warning);
    if (!read.Ok()) {
      failures << file + QStringLiteral(": ") + TranslateQ(read.Detail());
      return false;
    }
    // A chapter the text box cannot hold could be neither shown nor edited.
    const int most = TextEdit().MaxLength();
    if (std::any_of(imported.begin(), imported.end(),
                    [most](const authoring::TImportedChapter& c) { return !richtext::ChapterFits(c.body, most); })) {
      failures << file + QStringLiteral(": ") + TranslateQ(kTooLargeToEdit);
      return false;
    }
    return true;
  };
  // The files' chapters in order; a file whose pictures lie outside its
  // folder (../images/) keeps the pictures it names, to offer them.
  struct Imported {
    QString file;
    std::vector<authoring::TImportedChapter> chapters;
    std::vector<std::string> outside;
  };
  std::vector<Imported> done;
  for (const QString& file : files) {
    Imported one{file, {}, {}};
    // This points the importer at the list of the file being read, so that outside pictures are
    // recorded per file.
    options.picturesOutside = &one.outside;
    if (import(file, one.chapters)) done.push_back(std::move(one));
  }
  // It is reset because it points at the loop's local, which is gone once the loop ends.
  options.picturesOutside = nullptr;
  QStringList outside;
  for (const Imported& one : done) {
    for (const std::string& picture : one.outside) {
      // A picture named by several files is listed only once.
      if (!outside.contains(PathText(picture))) outside << PathText(picture);
    }
  }
  // Taking the pictures in reads again, with allowOutside, only the files that named such
  // pictures; a file that now fails keeps the chapters from its first read, and its failure joins
  // the list.
  if (!outside.isEmpty() && TakePicturesIn(outside)) {
    options.allowOutside = true;
    for (Imported& one : done) {
      if (one.outside.empty()) continue;
      std::vector<authoring::TImportedChapter> again;
      if (import(one.file, again)) one.chapters = std::move(again);
    }
  } else {
    // Left out: each picture gets one warning, and the chapters from the first read stand as they
    // are.
    for (const QString& picture : outside) {
      warnings.Warn(PathBytes(picture) + ": " + richtext::kPictureOutside + "; a placeholder stands in");
    }
  }
  std::vector<TChapterRecord> chapters;
  for (const Imported& one : done) {
    for (const authoring::TImportedChapter& chapter : one.chapters) chapters.push_back(NewChapter(chapter.title, chapter.body));
  }
  ShowWarnings(warnings);
  // As many as the book still holds, all in one step.
  const int room = std::max(MaxChapters - Viewer().Book.Count, 0);
  const bool full = static_cast<int>(chapters.size()) > room;
  if (full) chapters.resize(static_cast<std::size_t>(room));
  const int added = static_cast<int>(chapters.size());
  document_->InsertChapters(TranslateQ("Import Files"), std::move(chapters), at);
  if (full) ShowFailure("Cannot add the chapter", {}, msg::kCapacityReached);
  if (!failures.isEmpty()) {
    GetModal().ShowMessage(this, TranslateQ("Import Files"),
                           TranslateQ("These files could not be imported:") + QStringLiteral("\n\n") +
                               failures.join(QLatin1Char('\n')),
                           MessageIcon::Warning);
  }
  return added;
}

// At most ten pictures are listed in the message: with 13, it shows ten and "and 3 more", and all
// 13 go into the detailed text. The plain text format keeps paths from being read as markup.
// Closing the box gives false, as Leave does.
bool TBuilderWindow::TakePicturesIn(const QStringList& pictures) {
  QMessageBox box(QMessageBox::Question, TranslateQ("Import Files"),
                  TranslateQ("The files name pictures that lie outside their own folders:"), QMessageBox::NoButton,
                  this);
  box.setObjectName(QStringLiteral("PicturesOutside"));
  box.setTextFormat(Qt::PlainText);
  constexpr int kListed = 10;
  QStringList listed = pictures.mid(0, kListed);
  if (pictures.size() > kListed) listed << TranslateQ("and %1 more").arg(pictures.size() - kListed);
  box.setInformativeText(listed.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                         TranslateQ("Take them into the book? Left out, each shows as a grey box."));
  if (pictures.size() > kListed) box.setDetailedText(pictures.join(QLatin1Char('\n')));
  QPushButton* take = box.addButton(TranslateQ("&Take Them In"), QMessageBox::AcceptRole);
  QPushButton* leave = box.addButton(TranslateQ("&Leave Them Out"), QMessageBox::RejectRole);
  take->setObjectName(QStringLiteral("TakeIn"));
  leave->setObjectName(QStringLiteral("LeaveOut"));
  box.setDefaultButton(take);
  box.setEscapeButton(leave);
  GetModal().RunDialog(box);
  return box.clickedButton() == take;
}

bool TBuilderWindow::DeleteChapter() {
  const TTomel& v = Viewer();
  const int index = v.CurrentChapter();
  if (!ChapterShown()) return false;
  // Still asked, though it can be undone: a key in the list deletes too.
  const QString title = DecodeText(v.Book.Titles[index]);
  if (!Confirm(this, TranslateQ("Delete the chapter \"%1\"?").arg(title), TranslateQ("&Delete"))) return false;
  document_->DeleteChapter(index);
  return true;
}

bool TBuilderWindow::MoveChapterBy(int step) {
  const TTomel& v = Viewer();
  const int index = v.CurrentChapter();
  // Nothing is moved when the target index is not a valid chapter, for example the first chapter
  // with step -1; otherwise the result is MoveChapter's.
  return ChapterShown() && v.IsValidChapter(index + step) && document_->MoveChapter(index, index + step);
}

bool TBuilderWindow::RenameChapter() {
  const TTomel& v = Viewer();
  if (!ChapterShown()) return false;
  const int index = v.CurrentChapter();
  TChapterRecord renamed;
  // Only id and title are filled, and ChangeChapters is told to take the title field.
  renamed.id = document_->IdAt(index);
  renamed.title = v.Book.Titles[index];
  // The book stores at most MaxLabelBytes of a title: a longer one is asked
  // again, as typed, rather than cut short unseen.
  for (;;) {
    // The text box starts with the current title and, after a title that was too long, with the
    // text as typed. Cancelling returns false.
    if (!InputText(Translate("Rename Chapter"), Translate("Title:"), renamed.title)) return false;
    if (renamed.title.size() <= MaxLabelBytes) break;
    ShowFailure(kTitleTooLong, {}, kTitleLimit);
  }
  // Titles are compared as decoded text, so one that reads the same as before counts as unchanged
  // and records nothing.
  if (DecodeText(renamed.title) == DecodeText(v.Book.Titles[index])) return false;
  document_->ChangeChapters(TranslateQ("Rename Chapter"), {renamed}, kTitleField);
  return true;
}

bool TBuilderWindow::ChooseTitleColor() { return ChooseChapterColor(false); }

bool TBuilderWindow::ChoosePageColor() { return ChooseChapterColor(true); }

bool TBuilderWindow::ChooseChapterColor(bool page) {
  const TTomel& v = Viewer();
  if (!ChapterShown()) return false;
  const int index = v.CurrentChapter();
  TChapterRecord coloured;
  coloured.id = document_->IdAt(index);
  // color refers to the record field chosen by page, so AskColor writes straight into the record
  // that is passed on.
  TColorRef& color = page ? coloured.pageColor : coloured.titleColor;
  color = page ? v.Book.PageColors[index] : v.Book.TitleColors[index];
  if (!AskColor(this, page ? "Page Colour" : "Title Colour", color)) return false;
  document_->ChangeChapters(TranslateQ(page ? "Page Colour" : "Title Colour"), {coloured},
                            page ? kPageColorField : kTitleColorField);
  return true;
}

bool TBuilderWindow::SetRichText(bool rich) {
  TTomel& v = Viewer();
  const int index = v.CurrentChapter();
  if (!v.HasCurrentChapter()) return false;
  // Asking for the mode the chapter already has succeeds at once, with no change.
  if (rich == richtext::IsRtf(v.Book.Body(index))) return true;
  if (!rich && !Confirm(this, TranslateQ("Make this chapter plain text? Its formatting and pictures are lost."),
                        TranslateQ("&Make Plain"))) {
    // After a cancel, the actions are refreshed so that they show the chapter's mode again.
    UpdateActions();
    return false;
  }
  // The chapter is committed before its body is replaced by the converted one.
  v.CommitChapter();
  // The chapter's text as it stands, kept the other way.
  const richtext::TRichEdit& edit = TextEdit();
  TChapterRecord converted;
  converted.id = document_->IdAt(index);
  // The bytes come from the editor's document: plain text when making the chapter plain, RTF
  // otherwise, with CR LF line ends.
  converted.body = richtext::DocumentBytes(*edit.document(), !rich, "\r\n");
  document_->ChangeChapters(TranslateQ(rich ? "Make Rich Text" : "Make Plain Text"), {converted}, kBodyField);
  SyncChapterMode(true);
  return true;
}

}  // namespace tomel::builder
