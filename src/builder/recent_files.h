// The books an author opened or saved lately, newest first, kept in the
// settings folder ("tomel-builder.ini") between runs.
#pragma once

#include <QString>
#include <QStringList>

namespace tomel::builder {

class TRecentFiles {
 public:
  static constexpr int kCapacity = 8;

  // `settingsFile` empty: the settings folder's file (none without a home).
  explicit TRecentFiles(QString settingsFile = {});

  // The list as stored, newest first, without names that no longer exist.
  QStringList Files() const;
  // Puts `path` (made absolute) first, once, and cuts the list to kCapacity.
  void Add(const QString& path);
  void Remove(const QString& path);
  void Clear();
  // The settings file the list is kept in; empty when there is none.
  const QString& SettingsFile() const { return settingsFile_; }

 private:
  QStringList Stored() const;
  void Store(const QStringList& files);

  QString settingsFile_;
};

}  // namespace tomel::builder
