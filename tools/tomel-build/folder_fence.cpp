/*
 * Decides whether paths, and the pictures named inside HTML or Markdown chapters, stay inside a
 * given folder once links are followed. LiesInside compares the canonical forms of the folder and
 * the path. PictureOutside parses a chapter the way the conversion does and passes each local
 * picture it finds to LiesInside.
 */
#include "folder_fence.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <filesystem>

#include "richtext/chapter_tools.h"
#include "support/text_codec.h"

namespace tomel::tools {

bool LiesInside(const std::string& folder, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // weakly_canonical follows links for the part of the path that exists; any error makes the path
  // count as outside.
  const fs::path base = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) return false;
  const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return false;
  const fs::path relative = target.lexically_relative(base);
  // The folder itself gives "." and counts as inside. For base /b and target /b/../x, the
  // canonical /x gives "../x" and counts as outside; an empty result, where no relative path
  // exists, also counts as outside.
  return !relative.empty() && relative.is_relative() && *relative.begin() != "..";
}

std::string PictureOutside(std::string_view source, const QString& sourcePath, const std::string& folder) {
  const richtext::SourceKind kind = richtext::SourceKindForPath(sourcePath);
  // RTF and plain-text chapters are not checked for pictures here.
  if (kind != richtext::SourceKind::Html && kind != richtext::SourceKind::Markdown) return {};
  // The same import and base address as the conversion, so the same pictures.
  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(sourcePath).absoluteDir().absolutePath() + u'/'));
  if (kind == richtext::SourceKind::Html) {
    doc.setHtml(DecodeText(source));
  } else {
    doc.setMarkdown(DecodeText(source));
  }
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      // Because the base address ends in '/', a relative picture name resolves against the
      // chapter's own folder.
      const QUrl url = doc.baseUrl().resolved(QUrl(format.toImageFormat().name()));
      // Pictures that are not local files, such as remote addresses, are not checked.
      if (!url.isLocalFile()) continue;
      const std::string path = url.toLocalFile().toStdString();
      if (!LiesInside(folder, path)) return path;
    }
  }
  return {};
}

}  // namespace tomel::tools
