#include "builder/chapter_import.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "manifest.h"
#include "support/paths.h"
#include "support/text_codec.h"
#include "tool_error.h"

namespace tomel::builder {

bool IsChapterFileName(const QString& path) {
  static const QStringList kSuffixes{"rtf", "txt", "md", "markdown", "html", "htm"};
  return kSuffixes.contains(QFileInfo(path).suffix().toLower());
}

bool ReadChapterSource(const std::string& path, TChapterSource& chapter, std::string& error) {
  const QFileInfo info(PathText(path));
  if (!info.isFile()) {
    error = info.exists() ? "is not a regular file" : "no such file";
    return false;
  }
  if (info.size() > kMaxChapterFileBytes) {
    error = "is larger than " + std::to_string(kMaxChapterFileBytes / (1024 * 1024)) + " MB";
    return false;
  }
  try {
    chapter.body = tools::ReadChapterFile(path, FolderOf(PathBytes(info.absoluteFilePath())));
  } catch (const tools::ToolError& e) {
    // The tools name the file first; the caller does that itself.
    error = e.what();
    if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
    return false;
  }
  chapter.title = EncodeText(info.completeBaseName());
  return true;
}

QStringList DroppedFiles(const QMimeData& data) {
  QStringList files;
  if (!data.hasUrls()) return files;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace tomel::builder
