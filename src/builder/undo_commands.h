// The steps of the builder's history (TBookDocument::History). Each holds
// what it needs to give the book back its bytes exactly, and refers to
// chapters by identity, never by a position that later moves change.
#pragma once

#include <QUndoCommand>

#include <utility>
#include <vector>

#include "builder/book_document.h"
#include "builder/settings_dialog.h"

namespace tomel::builder {

// One undo step of a chapter's text document ("Edit Text"). Pushed after the
// document made the step, so its first redo does nothing; later ones show
// the chapter and redo it there, as undo shows it and undoes it.
class TTextEditCommand : public QUndoCommand {
 public:
  TTextEditCommand(TBookDocument& book, int chapter);
  void undo() override;
  void redo() override;

 private:
  TBookDocument& book_;
  int chapter_;
  bool done_ = true;
};

// Chapters coming into the book (adding, importing) or, with `insert`
// false, going out of it (deleting). Each item is a position and the
// chapter; a chapter going out is recorded as it goes.
class TChapterPresenceCommand : public QUndoCommand {
 public:
  TChapterPresenceCommand(TBookDocument& book, const QString& name, std::vector<std::pair<int, TChapterRecord>> items,
                          bool insert);
  void undo() override { Apply(!insert_); }
  void redo() override { Apply(insert_); }

 private:
  void Apply(bool in);

  TBookDocument& book_;
  std::vector<std::pair<int, TChapterRecord>> items_;
  bool insert_;
};

class TMoveChapterCommand : public QUndoCommand {
 public:
  TMoveChapterCommand(TBookDocument& book, int from, int to);
  void undo() override;
  void redo() override;

 private:
  TBookDocument& book_;
  int from_;
  int to_;
};

// Exchanges parts of chapters (TChapterField) with the records it holds: a
// rename, a colour, a body made plain or rich, the bodies a Replace All changed.
class TChangeChaptersCommand : public QUndoCommand {
 public:
  TChangeChaptersCommand(TBookDocument& book, const QString& name, std::vector<TChapterRecord> records,
                         unsigned fields);
  void undo() override { Exchange(); }
  void redo() override { Exchange(); }

 private:
  void Exchange();

  TBookDocument& book_;
  std::vector<TChapterRecord> records_;
  unsigned fields_;
};

// The book's settings. A list height the author dragged is already shown
// when it is pushed, and the steps of one drag merge into one.
class TSettingsCommand : public QUndoCommand {
 public:
  TSettingsCommand(TBookDocument& book, const QString& name, TBookSettings before, TBookSettings after,
                   bool listHeight);
  void undo() override;
  void redo() override;
  int id() const override { return listHeight_ ? kListHeightId : -1; }
  bool mergeWith(const QUndoCommand* other) override;

 private:
  static constexpr int kListHeightId = 1;

  TBookDocument& book_;
  TBookSettings before_;
  TBookSettings after_;
  bool listHeight_;
  bool shown_;
};

}  // namespace tomel::builder
