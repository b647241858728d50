/*
 * Keeps the recent-books list in an INI settings file with no copy in memory: each call reads the
 * stored list afresh and writes any change straight back. Add and Remove compare absolute paths,
 * and with no settings file the list reads as empty and writes are skipped.
 */
#include "builder/recent_files.h"

#include <QFileInfo>
#include <QSettings>

#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::builder {
namespace {

const QString kKey = QStringLiteral("recentFiles");

}  // namespace

TRecentFiles::TRecentFiles(QString settingsFile) : settingsFile_(std::move(settingsFile)) {
  if (settingsFile_.isEmpty()) {
    const std::string folder = MakerFolder("Settings");
    if (!folder.empty()) settingsFile_ = PathText(folder + "tomel-builder.ini");
  }
}

QStringList TRecentFiles::Stored() const {
  if (settingsFile_.isEmpty()) return {};
  return QSettings(settingsFile_, QSettings::IniFormat).value(kKey).toStringList();
}

void TRecentFiles::Store(const QStringList& files) {
  if (settingsFile_.isEmpty()) return;
  QSettings settings(settingsFile_, QSettings::IniFormat);
  settings.setValue(kKey, files);
}

QStringList TRecentFiles::Files() const {
  QStringList files;
  for (const QString& file : Stored()) {
    // Missing files are only hidden here, not dropped from the store, so an entry comes back if
    // its file reappears.
    if (QFileInfo::exists(file)) files << file;
  }
  return files;
}

void TRecentFiles::Add(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList files = Stored();
  // Removing before prepending keeps each path once; nine entries after adding to a full list of
  // eight drop the oldest.
  files.removeAll(absolute);
  files.prepend(absolute);
  while (files.size() > kCapacity) files.removeLast();
  Store(files);
}

void TRecentFiles::Remove(const QString& path) {
  QStringList files = Stored();
  // The file is written only when something was actually removed.
  if (files.removeAll(QFileInfo(path).absoluteFilePath()) > 0) Store(files);
}

void TRecentFiles::Clear() { Store({}); }

}  // namespace tomel::builder
