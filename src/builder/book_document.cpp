/*
 * Holds a book open for editing: a TTomel viewer in read-write mode, an undo stack (history_) and
 * one slot per chapter. Each slot pairs a stable id with an optional TChapterText that owns a
 * QTextDocument. The viewer asks ChapterDocument for chapter documents; these are made lazily from
 * the book's bodies and released while they are untouched. Every undo step inside a document
 * becomes a TTextEditCommand in history_, which StepText replays. Structural steps push commands
 * that call Insert, Remove, Move and Exchange. The saved flag follows whether history_ is clean.
 */
#include "builder/book_document.h"

#include <QTextDocument>

#include <algorithm>

#include "builder/undo_commands.h"
#include "richtext/chapter_text.h"
#include "richtext/list_items.h"
#include "richtext/rich_edit.h"
#include "support/language.h"
#include "viewer/view_form.h"

namespace tomel::builder {

TBookDocument::TBookDocument() : viewer_(std::make_unique<TTomel>()) {
  viewer_->SetReadOnlyMode(false);
  viewer_->SetChapterTexts(this);
  viewer_->OnChapterDragged = [this](TTomel&, int from, int to) { MoveChapter(from, to); };
  connect(&history_, &QUndoStack::indexChanged, this, [this] { HistoryMoved(); });
  connect(&history_, &QUndoStack::cleanChanged, this, [this] { HistoryMoved(); });
  // After the viewer's own handler, which takes the new height into the book.
  connect(viewer_->ViewForm(), &TViewForm::ListHeightChanged, this, [this] { ListHeightChanged(); });
  // Gives each chapter of the book the viewer holds a slot with a fresh id.
  ForgetChapters();
}

TBookDocument::~TBookDocument() {
  // Detaches the stack, the viewer and the pane from this object and its documents before the
  // members are destroyed.
  disconnect(&history_, nullptr, this, nullptr);
  viewer_->OnChapterDragged = nullptr;
  viewer_->SetChapterTexts(nullptr);
  viewer_->TextEdit()->ShowDocument(nullptr);
}

bool TBookDocument::Replace(const std::function<bool()>& load, bool portable) {
  // While load runs, ChapterDocument returns null, so no document is built from a half-loaded
  // book; if load throws, the flag is reset before the exception is rethrown.
  replacing_ = true;
  bool loaded = false;
  try {
    loaded = load();
  } catch (...) {
    replacing_ = false;
    throw;
  }
  replacing_ = false;
  TTomel& v = *viewer_;
  const int shown = v.CurrentChapter();
  if (!loaded) {
    // Still the book as it was: its chapter in its own document.
    if (QTextDocument* own = ChapterDocument(shown); own && v.TextEdit()->document() != own) v.ShowChapter(shown);
    return false;
  }
  runtime_.clear();
  portable_ = portable;
  // The new book starts with an empty history and slots with new ids, so commands from the old
  // book cannot reach it.
  ForgetChapters();
  listHeight_ = v.Book.Info.ListHeight;
  if (v.IsValidChapter(shown)) v.ShowChapter(shown);
  v.SetSaved(true);
  emit Changed();
  return true;
}

void TBookDocument::ForgetChapters() {
  // The pane's text goes into the book first, because the documents and the history are discarded
  // next.
  viewer_->CommitChapter();
  history_.clear();
  // The pane lets go of the documents before they go.
  viewer_->TextEdit()->ShowDocument(nullptr);
  texts_.clear();
  slots_.clear();
  // Ids come from nextId_, which only ever increases, so an id is never reused within this object.
  for (int i = 0; i < viewer_->Book.Count; ++i) slots_.push_back({nextId_++, nullptr});
}

void TBookDocument::MarkSaved() {
  Seal(nullptr);
  history_.setClean();
  viewer_->SetSaved(true);
}

void TBookDocument::MarkChanged() {
  history_.resetClean();
  viewer_->SetSaved(false);
  emit Changed();
}

void TBookDocument::HistoryMoved() {
  // While TextEdited is pushing, the edited document keeps its modified flag; any other history
  // move clears the flag on every document.
  if (!pushingText_) Seal(nullptr);
  viewer_->SetSaved(history_.isClean());
  emit Changed();
}

void TBookDocument::Seal(const TChapterText* except) {
  for (const auto& text : texts_) {
    if (text.get() != except && text->document->isModified()) text->document->setModified(false);
  }
}

// --- The chapters' documents ---

QTextDocument* TBookDocument::ChapterDocument(int index) {
  if (replacing_ || index < 0 || index >= static_cast<int>(slots_.size()) || index >= viewer_->Book.Count) {
    return nullptr;
  }
  // Untouched documents are released only before a new one is built, which keeps the number of
  // live documents low.
  if (!slots_[static_cast<std::size_t>(index)].text) ReleaseUntouched();
  Slot& slot = slots_[static_cast<std::size_t>(index)];
  if (!slot.text) {
    const std::string& body = viewer_->Book.Body(index);
    // One the pane cannot hold it shows as a message, and never edits.
    if (!richtext::ChapterFits(body, viewer_->TextEdit()->MaxLength())) return nullptr;
    auto text = std::make_unique<TChapterText>();
    text->chapter = slot.id;
    text->loadedBody = body;
    text->document = std::make_unique<QTextDocument>();
    QTextDocument& document = *text->document;
    document.setDefaultFont(richtext::ContentFont());
    // Undo is disabled during loading, so the load itself is not an undo step and a fresh document
    // has none.
    document.setUndoRedoEnabled(false);
    try {
      richtext::LoadChapterDocument(document, body, richtext::ContentCharFormat());
      richtext::MakeListsEditable(document);
    } catch (...) {
      return nullptr;
    }
    document.setUndoRedoEnabled(true);
    document.setModified(false);
    TChapterText* kept = text.get();
    // Each undo step the document records becomes one command in history_.
    connect(&document, &QTextDocument::undoCommandAdded, this, [this, kept] { TextEdited(*kept); });
    texts_.push_back(std::move(text));
    slot.text = kept;
  }
  return slot.text->document.get();
}

std::string TBookDocument::ChapterBody(int index, const richtext::TRichEdit& box) {
  const TChapterText* text =
      index >= 0 && index < static_cast<int>(slots_.size()) ? slots_[static_cast<std::size_t>(index)].text : nullptr;
  if (text && text->document.get() == box.document() && text->document->availableUndoSteps() == 0) {
    // An unedited chapter returns the exact bytes it was loaded from, not a re-serialised copy.
    return text->loadedBody;
  }
  return box.SaveToBytes();
}

void TBookDocument::ReleaseUntouched() {
  const QTextDocument* shown = viewer_->TextEdit()->document();
  for (Slot& slot : slots_) {
    TChapterText* text = slot.text;
    // Documents that are held, shown in the pane, or have any undo or redo steps are kept; only
    // the rest are destroyed.
    if (!text || text->held || text->document.get() == shown) continue;
    if (text->document->availableUndoSteps() > 0 || text->document->availableRedoSteps() > 0) continue;
    slot.text = nullptr;
    std::erase_if(texts_, [text](const std::unique_ptr<TChapterText>& kept) { return kept.get() == text; });
  }
}

TChapterText* TBookDocument::Hold(TChapterText* text) {
  // A held document is one a command's record points to, and ReleaseUntouched never destroys it.
  if (text) text->held = true;
  return text;
}

void TBookDocument::TextEdited(TChapterText& text) {
  Seal(&text);
  pushingText_ = true;
  history_.push(new TTextEditCommand(*this, text.chapter));
  pushingText_ = false;
}

void TBookDocument::StepText(int id, bool undo) {
  // The chapter is shown first, so the pane usually displays the document being stepped.
  ShowChapter(id, false);
  const int index = IndexOf(id);
  if (index < 0) return;
  const TChapterText* text = slots_[static_cast<std::size_t>(index)].text;
  if (!text) return;
  // Through the pane when it shows the document, so the caret goes to the change.
  richtext::TRichEdit& edit = *viewer_->TextEdit();
  QTextDocument& document = *text->document;
  if (edit.document() == &document) {
    undo ? edit.undo() : edit.redo();
  } else {
    undo ? document.undo() : document.redo();
  }
}

// --- Chapters ---

int TBookDocument::IdAt(int index) const {
  // Returns 0 when the index is out of range.
  return index >= 0 && index < static_cast<int>(slots_.size()) ? slots_[static_cast<std::size_t>(index)].id : 0;
}

int TBookDocument::IndexOf(int id) const {
  const auto at = std::find_if(slots_.begin(), slots_.end(), [id](const Slot& slot) { return slot.id == id; });
  return at == slots_.end() ? -1 : static_cast<int>(at - slots_.begin());
}

void TBookDocument::ShowChapter(int id, bool reload) {
  const int index = IndexOf(id);
  if (index < 0) return;
  if (reload || index != viewer_->CurrentChapter()) viewer_->ShowChapter(index);
}

TChapterRecord TBookDocument::Record(int index) {
  // Commits the pane's text first, so the record carries the current body.
  viewer_->CommitChapter();
  const TTomelItems& book = viewer_->Book;
  const Slot& slot = slots_[static_cast<std::size_t>(index)];
  return {slot.id, book.Titles[index], book.Body(index), book.TitleColors[index], book.PageColors[index],
          Hold(slot.text)};
}

void TBookDocument::Insert(int at, const TChapterRecord& chapter) {
  TTomel& v = *viewer_;
  TTomelItems& book = v.Book;
  v.CommitChapter();
  const int last = book.Count;
  book.Titles[last] = chapter.title;
  book.Body(last) = chapter.body;
  book.TitleColors[last] = chapter.titleColor;
  book.PageColors[last] = chapter.pageColor;
  book.Count = last + 1;
  slots_.push_back({chapter.id, chapter.text});
  v.RebuildList();
  // The chapter is written at the end and then moved into place: with 3 chapters and at = 1, it
  // fills index 3 and then moves from 3 to 1.
  at = std::clamp(at, 0, last);
  if (at == last) {
    v.Refresh();
  } else {
    Move(last, at);
  }
  v.ShowChapter(at);
}

TChapterRecord TBookDocument::Remove(int index) {
  TTomel& v = *viewer_;
  TChapterRecord chapter = Record(index);
  v.DeleteChapters(index, index);
  slots_.erase(slots_.begin() + index);
  v.Refresh();
  // Shows the chapter that took the removed one's place, or the new last one: removing index 2 of
  // 3 shows index 1.
  v.ShowChapter(std::min(index, v.Book.Count - 1));
  return chapter;
}

bool TBookDocument::Move(int from, int to) {
  if (!viewer_->MoveChapter(from, to)) return false;
  const auto at = [this](int index) { return slots_.begin() + index; };
  // Mirrors the viewer's move on the slots: from 1 to 3 turns [a,b,c,d] into [a,c,d,b], and from 3
  // to 1 turns it into [a,d,b,c].
  if (from < to) {
    std::rotate(at(from), at(from + 1), at(to + 1));
  } else if (from > to) {
    std::rotate(at(to), at(from), at(from + 1));
  }
  return true;
}

// Swaps the chosen fields between the record and the book, so a second call with the same record
// undoes the first.
void TBookDocument::Exchange(TChapterRecord& record, unsigned fields) {
  TTomel& v = *viewer_;
  v.CommitChapter();
  const int index = IndexOf(record.id);
  if (index < 0) return;
  TTomelItems& book = v.Book;
  if (fields & kTitleField) std::swap(book.Titles[index], record.title);
  if (fields & kTitleColorField) std::swap(book.TitleColors[index], record.titleColor);
  if (fields & kPageColorField) std::swap(book.PageColors[index], record.pageColor);
  if (fields & kBodyField) {
    std::swap(book.Body(index), record.body);
    // The body and its document travel together; the document that leaves the book is held while
    // the record refers to it.
    std::swap(slots_[static_cast<std::size_t>(index)].text, record.text);
    Hold(record.text);
  }
  v.Refresh();
}

// --- Steps ---

bool TBookDocument::InsertChapters(const QString& name, std::vector<TChapterRecord> chapters, int at) {
  if (chapters.empty()) return true;
  // Returns false when the result would exceed MaxChapters; nothing is pushed in that case.
  if (viewer_->Book.Count + static_cast<int>(chapters.size()) > MaxChapters) return false;
  std::vector<std::pair<int, TChapterRecord>> items;
  for (TChapterRecord& chapter : chapters) {
    chapter.id = nextId_++;
    chapter.text = nullptr;
    // The chapters get fresh ids, no documents, and consecutive positions starting at `at`.
    items.emplace_back(at++, std::move(chapter));
  }
  history_.push(new TChapterPresenceCommand(*this, name, std::move(items), true));
  return true;
}

void TBookDocument::DeleteChapter(int index) {
  if (!viewer_->IsValidChapter(index)) return;
  history_.push(new TChapterPresenceCommand(*this, TranslateQ("Delete Chapter"), {{index, TChapterRecord{}}}, false));
}

bool TBookDocument::MoveChapter(int from, int to) {
  if (!viewer_->IsValidChapter(from) || !viewer_->IsValidChapter(to)) return false;
  if (from != to) history_.push(new TMoveChapterCommand(*this, from, to));
  return true;
}

void TBookDocument::ChangeChapters(const QString& name, std::vector<TChapterRecord> changes, unsigned fields) {
  if (changes.empty()) return;
  for (TChapterRecord& change : changes) {
    // A changed body drops any document pointer, so a document is later built from the new body.
    if (fields & kBodyField) change.text = nullptr;
  }
  history_.push(new TChangeChaptersCommand(*this, name, std::move(changes), fields));
}

void TBookDocument::ChangeSettings(const TBookSettings& before, const TBookSettings& after) {
  history_.push(new TSettingsCommand(*this, TranslateQ("Book Settings"), before, after, false));
}

TBookSettings TBookDocument::Settings() const {
  TBookSettings settings;
  settings.info = viewer_->Book.Info;
  settings.width = viewer_->BookWindowWidth();
  settings.height = viewer_->BookWindowHeight();
  settings.password = viewer_->Password();
  settings.portable = portable_;
  return settings;
}

void TBookDocument::ShowSettings(const TBookSettings& settings) {
  TTomel& v = *viewer_;
  v.Book.Info = settings.info;
  v.SetBookWindowSize(settings.width, settings.height);
  v.ApplySettings();
  v.UpdateView();
}

void TBookDocument::ApplySettings(const TBookSettings& settings) {
  ShowSettings(settings);
  portable_ = settings.portable;
  viewer_->SetPassword(settings.password);
  viewer_->Refresh();
  listHeight_ = viewer_->Book.Info.ListHeight;
}

void TBookDocument::ListHeightChanged() {
  const int height = viewer_->Book.Info.ListHeight;
  // An unchanged height only refreshes the saved flag. A change pushes a settings step whose
  // before and after differ only in ListHeight.
  if (height == listHeight_) {
    viewer_->SetSaved(history_.isClean());
    return;
  }
  const TBookSettings after = Settings();
  TBookSettings before = after;
  before.info.ListHeight = listHeight_;
  listHeight_ = height;
  history_.push(new TSettingsCommand(*this, TranslateQ("List Height"), before, after, true));
}

}  // namespace tomel::builder

// The meta-object code, compiled with the headers this file has read already.
#include "moc_book_document.cpp"
