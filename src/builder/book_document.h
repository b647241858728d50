// TBookDocument: the book the builder edits, apart from the window that shows it.
//
// It owns the viewer (TTomel in editing mode), which holds the book's records,
// password and file name and shows them, and keeps beside it what is needed
// to write the book again: its file, the reader image in front of it (the
// viewer's template data), the Qt runtime a portable book carries, and the
// manifest folder it came from.
//
// Every change the author makes is one step of a single history (History(),
// a QUndoStack): text edits, chapter operations and settings alike, so that
// undo takes back the last thing done wherever it was. Each chapter has an
// identity that follows it through moves and deletions, and gets a
// QTextDocument of its own when it is shown, which keeps its text history
// while other chapters are shown (a chapter only looked at lets its document
// go again, so memory follows what was edited); every undo step of that document
// becomes a step of the book that shows the chapter and undoes it there.
// An operation that replaces a chapter's body gives the chapter a fresh
// document and keeps the old one for its undo.
//
// The history is clean exactly while the book is as last saved (or opened):
// the viewer's saved flag follows it. Opening or starting a book forgets the
// history.
#pragma once

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builder/settings_dialog.h"
#include "storage/book_model.h"
#include "viewer/tomel.h"

class QTextDocument;

namespace tomel::builder {

// A chapter's text document, kept for as long as the history may need it.
struct TChapterText {
  int chapter = 0;  // the identity of the chapter it belongs to
  std::unique_ptr<QTextDocument> document;
  // The body the document was loaded from: stored as it is while the
  // document has no edit to undo, so an unedited chapter keeps its bytes.
  std::string loadedBody;
  // A step of the history holds it (it left the book with its chapter, or
  // for another body): it stays until the history is forgotten.
  bool held = false;
};

// One chapter as the history keeps it while it is out of the book, or what a
// change gives it.
struct TChapterRecord {
  int id = 0;
  std::string title;
  std::string body;
  TColorRef titleColor = 0;
  TColorRef pageColor = 0;
  TChapterText* text = nullptr;  // null until the chapter is shown
};

// The parts of a chapter a change exchanges.
enum TChapterField : unsigned {
  kTitleField = 1,
  kTitleColorField = 2,
  kPageColorField = 4,
  kBodyField = 8,  // the body and its document
};

class TBookDocument : public QObject, private TChapterTexts {
  Q_OBJECT

 public:
  TBookDocument();
  ~TBookDocument() override;

  TTomel& Viewer() const { return *viewer_; }
  QUndoStack& History() { return history_; }

  // The book's file; empty while it has none (a new book, one from a manifest).
  const std::string& Path() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }
  // The reader image in front of the book; empty until one is read.
  std::string& Image() { return viewer_->TemplateData(); }
  // The reader program whose image a new book got.
  const std::string& ReaderProgram() const { return readerProgram_; }
  void SetReaderProgram(const std::string& program) { readerProgram_ = program; }
  bool Portable() const { return portable_; }
  // The runtime a portable book is saved with: this machine's, empty until
  // the first save gathers it (a book's own runtime is never kept).
  std::string& Runtime() { return runtime_; }
  // The folder of the manifest the book came from, if it did.
  const std::string& ManifestFolder() const { return manifestFolder_; }
  void SetManifestFolder(const std::string& folder) { manifestFolder_ = folder; }

  // Puts a new book into the viewer with `load` (false: it could not, and the
  // book shown stays as it was, history and all). After a load the history
  // is empty and clean, and the book portable as `portable` says.
  bool Replace(const std::function<bool()>& load, bool portable = false);
  // The book as it stands is saved: the history's clean state.
  void MarkSaved();
  // The book differs from its file although nothing was done here (it was
  // recovered): unsaved until the next save, whatever is undone.
  void MarkChanged();
  bool Saved() const { return history_.isClean(); }

  // --- Steps of the history; each shows the chapter it changes ---
  // Inserts chapters (title, body and colours given) in order from index
  // `at` on, as one step named `name`. False when they would pass the
  // chapter limit (nothing is inserted then).
  bool InsertChapters(const QString& name, std::vector<TChapterRecord> chapters, int at);
  void DeleteChapter(int index);
  bool MoveChapter(int from, int to);
  // Gives the chapters in `changes` (by their ids) the `fields` of the
  // records, as one step; a body given gets a fresh document.
  void ChangeChapters(const QString& name, std::vector<TChapterRecord> changes, unsigned fields);
  void ChangeSettings(const TBookSettings& before, const TBookSettings& after);
  TBookSettings Settings() const;
  // Shows settings on the book without making them a step.
  void ShowSettings(const TBookSettings& settings);

  // --- For the history's steps ---
  int IdAt(int index) const;
  int IndexOf(int id) const;
  // Shows the chapter; `reload` also when it is shown already (after its
  // colours or body changed).
  void ShowChapter(int id, bool reload);
  // The chapter at `index`, committed, with its record.
  TChapterRecord Record(int index);
  // Puts the chapter in at `at` (0..Count) and shows it.
  void Insert(int at, const TChapterRecord& chapter);
  // Takes the chapter at `index` out and shows the one in its place.
  TChapterRecord Remove(int index);
  bool Move(int from, int to);
  // Exchanges the `fields` of the chapter `record.id` with the record's.
  void Exchange(TChapterRecord& record, unsigned fields);
  // Undoes (or redoes) the last text edit of chapter `id` in its document.
  void StepText(int id, bool undo);
  // Applies settings fully: the book marked changed, the list height settled.
  void ApplySettings(const TBookSettings& settings);

 signals:
  // The book or its history changed: the title, the actions and the window's
  // size may follow.
  void Changed();

 private:
  struct Slot {
    int id = 0;
    TChapterText* text = nullptr;
  };

  // TChapterTexts
  QTextDocument* ChapterDocument(int index) override;
  std::string ChapterBody(int index, const richtext::TRichEdit& box) override;

  void TextEdited(TChapterText& text);
  // Lets go of the documents, other than the one shown, that have nothing to
  // undo or redo and that no step holds.
  void ReleaseUntouched();
  // The document of a chapter that a step takes out of the book.
  static TChapterText* Hold(TChapterText* text);
  // Ends typing's merging into the last edit of every document but `except`:
  // what is typed next after another step becomes a step of its own.
  void Seal(const TChapterText* except);
  void HistoryMoved();
  void ListHeightChanged();
  // A new identity for every chapter of the book, and no documents.
  void ForgetChapters();

  // First, so that the viewer's text pane lets go of them before they go.
  std::vector<std::unique_ptr<TChapterText>> texts_;
  std::unique_ptr<TTomel> viewer_;
  QUndoStack history_;
  std::vector<Slot> slots_;
  int nextId_ = 1;
  bool replacing_ = false;
  bool pushingText_ = false;
  int listHeight_ = 0;
  std::string path_;
  std::string readerProgram_;
  std::string manifestFolder_;
  std::string runtime_;
  bool portable_ = false;
};

}  // namespace tomel::builder
