/*
 * Turns a path into a chapter for the builder. It checks that the path is a regular file with a
 * chapter extension and within the size limit, then reads it, converts it by the kind its name
 * gives, and titles it by its name without the extension. It also collects the local files from
 * dropped data.
 */
#include "builder/chapter_import.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "manifest.h"
#include "richtext/chapter_tools.h"
#include "support/paths.h"
#include "support/text_codec.h"
#include "tool.h"

namespace tomel::builder {

bool IsChapterFileName(const QString& path) { return tools::IsChapterFileName(PathBytes(path)); }

bool ReadChapterSource(const std::string& path, TChapterSource& chapter, std::string& error) {
  const QFileInfo info(PathText(path));
  if (!info.isFile()) {
    error = info.exists() ? "is not a regular file" : "no such file";
    return false;
  }
  if (!IsChapterFileName(info.filePath())) {
    error = tools::kChapterKinds;
    return false;
  }
  if (info.size() > kMaxChapterFileBytes) {
    // The limit is given in whole megabytes, for example "is larger than 64 MB".
    error = "is larger than " + std::to_string(kMaxChapterFileBytes / (1024 * 1024)) + " MB";
    return false;
  }
  try {
    // Reading is limited to the same byte count, so a file that grows after the size check is
    // still bounded.
    const std::string source = tools::ReadInput(path, tools::TInputKind::kRegularFile, kMaxChapterFileBytes);
    const QString name = PathText(path);
    chapter.body = richtext::ChapterBodyFromSource(source, richtext::SourceKindForPath(name), name,
                                                   tools::PictureFence(path, FolderOf(PathBytes(info.absoluteFilePath())), false));
  } catch (const tools::ToolError& e) {
    // The tools name the file first; the caller does that itself.
    error = e.what();
    // For example, "/a/b.md: bad picture" becomes "bad picture".
    if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
    return false;
  }
  // "Notes.v2.md" is titled "Notes.v2", because only the last extension is dropped.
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
