// TRecovery: a recovery copy of the book while it has unsaved changes, so
// that work survives a builder that is killed or crashes.
//
// Each running builder keeps at most one copy, in the recovery folder
// ($XDG_STATE_HOME/tomel/recovery, ~/.local/state/tomel/recovery without
// it): "<session>.book", the book's records as a book file holds them (the
// password scrambling and all), and "<session>.json", which book it was (its
// file, the manifest folder it came from, whether it carries a runtime). A
// lock file "<session>.lock" is held for as long as the session runs: a copy
// whose lock nobody holds was left by a builder that ended without saving or
// discarding, and is offered at the next start (Orphans).
//
// The copy is written through the file writer, never over the author's own
// file: at most once per interval (30 s) while the book has changes, the
// first time one interval after the first change. It goes when the book is
// saved, when its changes are discarded (the history clean again, another
// book opened or started, the window closed after its question).
#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tomel::builder {

class TBookDocument;

inline constexpr int kRecoveryMilliseconds = 30 * 1000;

// What a recovery copy says about the book it keeps.
struct TRecoveryInfo {
  std::string path;            // the book's file; empty for one never saved
  std::string manifestFolder;  // the folder of the manifest it came from
  std::string name;            // the book's file name as shown (for an unsaved book)
  bool portable = false;
};

// A copy left by a builder that ended without saving or discarding. It holds
// the copy's lock while it lives, so no other builder offers it meanwhile.
struct TRecoveryOrphan {
  QString book;  // the "<session>.book" file
  QDateTime written;
  TRecoveryInfo info;
  std::shared_ptr<QLockFile> lock;
  // Deletes the copy (after it was recovered, or the author discarded it).
  void Remove() const;
};

class TRecovery : public QObject {
  Q_OBJECT

 public:
  // Keeps copies of `document`'s book in `folder` (empty: the default one)
  // every `milliseconds` while it has changes.
  TRecovery(TBookDocument& document, QString folder = {}, int milliseconds = kRecoveryMilliseconds);
  // Removes the copy: a window that goes away normally has saved or
  // discarded its changes.
  ~TRecovery() override;

  static QString DefaultFolder();
  const QString& Folder() const { return folder_; }
  // The copy of this session ("<session>.book"), which may not exist yet.
  QString BookFile() const;
  // What is written with the next copy.
  void SetInfo(const TRecoveryInfo& info) { info_ = info; }

  // Writes the copy now (a changed book) or removes it (an unchanged one).
  // False, with Failure() and KeepFailed saying why, when it cannot be written.
  bool Keep();
  // Removes the copy of this session.
  void Remove();
  // The last failure to write a copy; empty after one succeeded.
  const std::string& Failure() const { return failure_; }

  // The copies in `folder` (empty: the default) left by builders no longer
  // running, newest first.
  static std::vector<TRecoveryOrphan> Orphans(const QString& folder = {});

 signals:
  // A copy could not be written; `reason` says why.
  void KeepFailed(const QString& reason);

 private:
  void DocumentChanged();
  QString Base() const;

  TBookDocument& document_;
  QString folder_;
  QString session_;
  QTimer timer_;
  std::unique_ptr<QLockFile> lock_;
  TRecoveryInfo info_;
  std::string failure_;
  bool written_ = false;
};

}  // namespace tomel::builder
