/*
 * Writes one recovery copy per session of a book with unsaved changes, removes it once the book is
 * saved, and finds copies whose builder no longer runs. The document's Changed signal starts a
 * single-shot timer; its timeout calls Keep, which writes the description and then the records,
 * both owner-only. The session lock is taken on the first Keep and held until Remove. written_ and
 * lock_ tell Remove whether there is anything to delete.
 */
#include "builder/recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

#include "builder/book_document.h"
#include "storage/book_store.h"
#include "storage/file_read.h"
#include "support/file_write.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel::builder {
namespace {

const QString kBookSuffix = QStringLiteral(".book");
const QString kInfoSuffix = QStringLiteral(".json");
const QString kLockSuffix = QStringLiteral(".lock");
// What a copy's description may hold: three paths and a flag.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;
// A copy is only the author's own files' keeper: private to the author.
constexpr unsigned kPrivateFileMode = 0600;

// A lock that is only given up with its process: a session may run for days.
std::unique_ptr<QLockFile> SessionLock(const QString& base) {
  auto lock = std::make_unique<QLockFile>(base + kLockSuffix);
  // A stale time of zero keeps age alone from ever marking the lock stale, so a long session's
  // lock is not taken over just for being old.
  lock->setStaleLockTime(0);
  return lock;
}

QByteArray InfoBytes(const TRecoveryInfo& info) {
  QJsonObject object;
  object.insert(QStringLiteral("path"), PathText(info.path));
  object.insert(QStringLiteral("manifestFolder"), PathText(info.manifestFolder));
  object.insert(QStringLiteral("name"), PathText(info.name));
  object.insert(QStringLiteral("portable"), info.portable);
  return QJsonDocument(object).toJson();
}

TRecoveryInfo ReadInfo(const QString& file) {
  TRecoveryInfo info;
  std::string bytes;
  std::string error;
  // A description that cannot be read, or is over the size cap, gives an empty info; broken JSON
  // gives an empty object, so empty paths and portable false.
  if (!ReadFileHead(PathBytes(file), kMaxInfoBytes, bytes, error)) return info;
  const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
  info.path = PathBytes(object.value(QStringLiteral("path")).toString());
  info.manifestFolder = PathBytes(object.value(QStringLiteral("manifestFolder")).toString());
  info.name = PathBytes(object.value(QStringLiteral("name")).toString());
  info.portable = object.value(QStringLiteral("portable")).toBool();
  return info;
}

// Removes the five characters of ".book", so "x/123-abcd.book" gives "x/123-abcd", the stem shared
// with the .json and .lock files.
QString BaseOf(const QString& bookFile) { return bookFile.chopped(kBookSuffix.size()); }

}  // namespace

void TRecoveryOrphan::Remove() const {
  const QString base = BaseOf(book);
  QFile::remove(book);
  QFile::remove(base + kInfoSuffix);
  // lock may be null for an orphan built by hand; the files go first, so the unlock never frees a
  // copy that is still there.
  if (lock) lock->unlock();
}

// The session name joins the process id with eight characters of a fresh UUID, so a reused process
// id does not take an old orphan's name.
TRecovery::TRecovery(TBookDocument& document, QString folder, int milliseconds)
    : document_(document),
      folder_(folder.isEmpty() ? DefaultFolder() : std::move(folder)),
      session_(QStringLiteral("%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(8))) {
  timer_.setSingleShot(true);
  timer_.setInterval(milliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] { Keep(); });
  connect(&document_, &TBookDocument::Changed, this, [this] { DocumentChanged(); });
}

TRecovery::~TRecovery() { Remove(); }

QString TRecovery::DefaultFolder() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/tomel/recovery");
}

QString TRecovery::Base() const { return folder_ + QLatin1Char('/') + session_; }

QString TRecovery::BookFile() const { return Base() + kBookSuffix; }

void TRecovery::DocumentChanged() {
  if (document_.Saved()) {
    timer_.stop();
    Remove();
  } else if (!timer_.isActive()) {
    timer_.start();
  }
}

bool TRecovery::Keep() {
  timer_.stop();
  if (document_.Saved()) {
    Remove();
    return true;
  }
  const auto fail = [this](std::string reason) {
    failure_ = std::move(reason);
    emit KeepFailed(PathText(failure_));
    return false;
  };
  if (!QDir().mkpath(folder_)) return fail(PathBytes(folder_) + ": cannot make the folder");
  QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // tryLock(0) does not wait; a failure drops the lock object so that the next Keep tries again.
  if (!lock_) {
    lock_ = SessionLock(Base());
    if (!lock_->tryLock(0)) {
      lock_.reset();
      return fail(PathBytes(Base() + kLockSuffix) + ": cannot lock the file");
    }
  }
  // The book's records as a book file holds them behind the reader, without
  // the reader: a copy needs none.
  TTomel& viewer = document_.Viewer();
  // A zeroed block of BookOffset bytes stands in for the reader template while saving, and the
  // second swap puts the template back. Only the bytes after BookOffset, the records, are written.
  std::string image(static_cast<std::size_t>(BookOffset), '\0');
  image.swap(viewer.TemplateData());
  std::string bytes;
  const bool made = viewer.SaveToData(0, bytes);
  image.swap(viewer.TemplateData());
  if (!made) return fail(viewer.StatusText);
  const std::string_view records = std::string_view(bytes).substr(static_cast<std::size_t>(BookOffset));
  std::string error;
  const QByteArray info = InfoBytes(info_);
  // The description is written before the records; if either write fails, the error is prefixed
  // with the session's base path.
  if (!WriteWholeFile(PathBytes(Base() + kInfoSuffix), info.toStdString(), kPrivateFileMode, error) ||
      !WriteWholeFile(PathBytes(BookFile()), records, kPrivateFileMode, error)) {
    return fail(PathBytes(Base()) + ": " + error);
  }
  // Marks that there are files for Remove to delete.
  written_ = true;
  failure_.clear();
  return true;
}

void TRecovery::Remove() {
  timer_.stop();
  // Nothing was written and no lock is held, so there is nothing to delete.
  if (!written_ && !lock_) return;
  QFile::remove(BookFile());
  QFile::remove(Base() + kInfoSuffix);
  written_ = false;
  lock_.reset();  // unlocks and removes the lock file
}

std::vector<TRecoveryOrphan> TRecovery::Orphans(const QString& folder) {
  const QDir dir(folder.isEmpty() ? DefaultFolder() : folder);
  std::vector<TRecoveryOrphan> orphans;
  // QDir::Time sorts by modification time, newest first.
  const QFileInfoList books = dir.entryInfoList({QStringLiteral("*") + kBookSuffix}, QDir::Files, QDir::Time);
  for (const QFileInfo& book : books) {
    if (!book.isFile() || book.isSymLink()) continue;
    const QString base = BaseOf(book.absoluteFilePath());
    std::shared_ptr<QLockFile> lock = SessionLock(base);
    // Held: its builder still runs, and keeps it.
    if (!lock->tryLock(0)) continue;
    TRecoveryOrphan orphan;
    orphan.book = book.absoluteFilePath();
    orphan.written = book.lastModified();
    orphan.info = ReadInfo(base + kInfoSuffix);
    orphan.lock = std::move(lock);
    orphans.push_back(std::move(orphan));
  }
  return orphans;
}

}  // namespace tomel::builder

// The meta-object code, compiled with the headers this file has read already.
#include "moc_recovery.cpp"
