#include "authoring/chapter_sources.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

#include "authoring/failure.h"
#include "storage/text_helpers.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::authoring {
namespace {

// One chapter a file, titled by the file's name without its extension.
void ImportOneChapter(const TSourceKind& kind, std::string_view source, const std::string& path,
                      const TImportOptions& options, std::vector<TImportedChapter>& chapters, TResult& result) {
  const QFileInfo info(PathText(path));
  const std::string folder =
      options.pictureFolder.empty() ? FolderOf(PathBytes(info.absoluteFilePath())) : options.pictureFolder;
  TImportedChapter chapter;
  chapter.body = richtext::ChapterBodyFromSource(source, kind.format, PathText(path),
                                                 PictureFence(path, folder, options.allowOutside, result));
  chapter.title = EncodeText(info.completeBaseName());
  chapters.push_back(std::move(chapter));
}

constexpr std::string_view kRtf[] = {"rtf"};
constexpr std::string_view kText[] = {"txt", "text"};
constexpr std::string_view kMarkdown[] = {"md", "markdown"};
constexpr std::string_view kHtml[] = {"html", "htm"};

const TSourceKind kKinds[] = {
    {"RTF", kRtf, richtext::SourceKind::Rtf, ImportOneChapter},
    {"Text", kText, richtext::SourceKind::Text, ImportOneChapter},
    {"Markdown", kMarkdown, richtext::SourceKind::Markdown, ImportOneChapter},
    {"HTML", kHtml, richtext::SourceKind::Html, ImportOneChapter},
};

}  // namespace

std::span<const TSourceKind> SourceKinds() { return kKinds; }

const TSourceKind* SourceKindOf(const std::string& path) {
  const std::string suffix = LowerCaseAscii(QFileInfo(PathText(path)).suffix().toStdString());
  for (const TSourceKind& kind : kKinds) {
    if (std::find(kind.extensions.begin(), kind.extensions.end(), suffix) != kind.extensions.end()) return &kind;
  }
  return nullptr;
}

std::string ChapterFileFilter() {
  std::string patterns;
  for (const TSourceKind& kind : kKinds) {
    for (const std::string_view extension : kind.extensions) {
      patterns += (patterns.empty() ? "*." : " *.") + std::string(extension);
    }
  }
  return "Chapter files (" + patterns + ")";
}

TResult ImportChapters(const std::string& path, const TImportOptions& options, std::vector<TImportedChapter>& chapters) {
  TResult result;
  const TSourceKind* kind = SourceKindOf(path);
  if (!kind) return TResult::Failure(path, kChapterKinds);
  std::string source;
  std::string error;
  if (!ReadInputFile(path, TInputKind::kRegularFile, options.limit, source, error)) {
    return TResult::Failure(path, error);
  }
  std::vector<TImportedChapter> imported;
  Guarded(result, [&] { kind->import(*kind, source, path, options, imported, result); });
  if (result.Ok()) std::move(imported.begin(), imported.end(), std::back_inserter(chapters));
  return result;
}

richtext::TPictureFence PictureFence(const std::string& chapter, const std::string& folder, bool allowOutside,
                                     TResult& result) {
  richtext::TPictureFence fence;
  fence.folder = folder;
  fence.anywhere = allowOutside;
  fence.refused = [chapter, &result](const QString& picture, const char* why) {
    result.Warn(chapter + ": the picture " + PathBytes(picture) + " " + why + "; a placeholder stands in" +
                (why == richtext::kPictureOutside ? " (--allow-outside takes it)" : ""));
  };
  return fence;
}

}  // namespace tomel::authoring
