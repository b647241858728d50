/*
 * Collects the local file paths from dragged or dropped data, in URL order, and skips URLs that
 * are not local.
 */
#include "builder/dropped_files.h"

#include <QMimeData>
#include <QUrl>

namespace tomel::builder {

QStringList DroppedFiles(const QMimeData& data) {
  QStringList files;
  if (!data.hasUrls()) return files;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace tomel::builder
