/*
 * Undo steps of the book builder as QUndoCommand subclasses, each turning undo and redo into calls
 * on a referenced TBookDocument. QUndoStack calls redo when a command is pushed, so text edits and
 * dragged list heights, already applied by then, skip that first redo. Presence and field changes
 * hand their stored chapter data back and forth between the command and the book.
 */
#include "builder/undo_commands.h"

#include <algorithm>

#include "support/language.h"

namespace tomel::builder {

TTextEditCommand::TTextEditCommand(TBookDocument& book, int chapter)
    : QUndoCommand(TranslateQ("Edit Text")), book_(book), chapter_(chapter) {}

void TTextEditCommand::undo() { book_.StepText(chapter_, true); }

void TTextEditCommand::redo() {
  // The push-time redo only clears the flag; later ones step the text forward.
  if (done_) {
    done_ = false;
    return;
  }
  book_.StepText(chapter_, false);
}

TChapterPresenceCommand::TChapterPresenceCommand(TBookDocument& book, const QString& name,
                                                 std::vector<std::pair<int, TChapterRecord>> items, bool insert)
    : QUndoCommand(name), book_(book), items_(std::move(items)), insert_(insert) {}

void TChapterPresenceCommand::Apply(bool in) {
  // In from the first position on, out from the last, so that each position
  // is the one the chapter had.
  if (in) {
    for (const auto& [at, chapter] : items_) book_.Insert(at, chapter);
  } else {
    // Remove's result replaces the stored record, so the next Apply(true) puts back the chapter as
    // it was when removed.
    for (auto item = items_.rbegin(); item != items_.rend(); ++item) item->second = book_.Remove(item->first);
  }
}

TMoveChapterCommand::TMoveChapterCommand(TBookDocument& book, int from, int to)
    : QUndoCommand(TranslateQ("Move Chapter")), book_(book), from_(from), to_(to) {}

void TMoveChapterCommand::undo() {
  book_.Move(to_, from_);
  book_.ShowChapter(book_.IdAt(from_), false);
}

void TMoveChapterCommand::redo() {
  book_.Move(from_, to_);
  book_.ShowChapter(book_.IdAt(to_), false);
}

TChangeChaptersCommand::TChangeChaptersCommand(TBookDocument& book, const QString& name,
                                               std::vector<TChapterRecord> records, unsigned fields)
    : QUndoCommand(name), book_(book), records_(std::move(records)), fields_(fields) {}

void TChangeChaptersCommand::Exchange() {
  // Undo and redo both run this, handing each record to book_.Exchange with the same field mask;
  // with no records nothing is shown.
  for (TChapterRecord& record : records_) book_.Exchange(record, fields_);
  if (!records_.empty()) book_.ShowChapter(records_.front().id, true);
}

TSettingsCommand::TSettingsCommand(TBookDocument& book, const QString& name, TBookSettings before,
                                   TBookSettings after, bool listHeight)
    : QUndoCommand(name),
      book_(book),
      before_(std::move(before)),
      after_(std::move(after)),
      listHeight_(listHeight),
      shown_(listHeight) {}

void TSettingsCommand::undo() { book_.ApplySettings(before_); }

void TSettingsCommand::redo() {
  // List-height steps skip the push-time redo, because the height is already shown when pushed.
  if (shown_) {
    shown_ = false;
    return;
  }
  book_.ApplySettings(after_);
}

bool TSettingsCommand::mergeWith(const QUndoCommand* other) {
  const auto* next = dynamic_cast<const TSettingsCommand*>(other);
  // QUndoStack merges only commands with equal id(), and id() is -1, meaning no merging, unless
  // listHeight_ is set; the merged step keeps the first before_ and the newest after_, so one undo
  // undoes a whole drag.
  if (!next || !listHeight_ || !next->listHeight_) return false;
  after_ = next->after_;
  return true;
}

}  // namespace tomel::builder
