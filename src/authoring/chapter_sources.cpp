#include "authoring/chapter_sources.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUtf8StringView>

#include <algorithm>
#include <iterator>

#include "authoring/failure.h"
#include "storage/book_model.h"
#include "storage/text_helpers.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::authoring {
namespace {

// Text as people write it: no NUL byte, and UTF-8 or else a single-byte
// code page (Windows-1252, or another a plain chapter of an old book is in,
// which uses the bytes Windows-1252 leaves undefined) without control codes
// but the usual ones (tab, line and page breaks, a DOS end-of-file mark).
bool LooksLikeText(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return false;
  if (QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8()) return true;
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && (byte < '\t' || byte > '\r') && byte != 0x1A && byte != 0x1B) || byte == 0x7F;
  });
}

// The text of a piece of HTML, its tags and entities resolved, on one line.
QString HtmlText(const QString& html) {
  return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

// The title an HTML file gives itself: its <title>, else its first heading.
QString HtmlTitle(const QString& source) {
  static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression heading(QStringLiteral("<h([1-6])[^>]*>(.*?)</h\\1\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
  if (const QRegularExpressionMatch match = title.match(source); match.hasMatch()) {
    const QString text = HtmlText(match.captured(1));
    if (!text.isEmpty()) return text;
  }
  if (const QRegularExpressionMatch match = heading.match(source); match.hasMatch()) return HtmlText(match.captured(2));
  return {};
}

// The first heading of a Markdown file ("# Title", or a line underlined with
// "=" or "-"), outside code blocks, with its inline marks resolved.
QString MarkdownTitle(const QString& source) {
  const QStringList lines = source.split(QLatin1Char('\n'));
  bool code = false;
  QString previous;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(QStringLiteral("```")) || line.startsWith(QStringLiteral("~~~"))) {
      code = !code;
      previous.clear();
      continue;
    }
    if (code) continue;
    QString found;
    if (line.startsWith(QLatin1Char('#'))) {
      const qsizetype level = line.indexOf(QRegularExpression(QStringLiteral("[^#]")));
      if (level >= 1 && level <= 6 && line.at(level).isSpace()) found = line;
    } else if (!previous.isEmpty() && !line.isEmpty() &&
               (line.count(QLatin1Char('=')) == line.size() ||
                (line.count(QLatin1Char('-')) == line.size() && line.size() >= 2))) {
      found = QStringLiteral("# ") + previous;
    }
    if (!found.isEmpty()) {
      QTextDocument heading;
      heading.setMarkdown(found, QTextDocument::MarkdownDialectGitHub);
      return heading.toPlainText().simplified();
    }
    previous = raw.startsWith(QStringLiteral("    ")) ? QString() : line;
  }
  return {};
}

// One chapter a file, titled by the document's own title or first heading
// (Markdown and HTML), else by the file's name without its extension.
void ImportOneChapter(const TSourceKind& kind, std::string_view source, const std::string& path,
                      const TImportOptions& options, std::vector<TImportedChapter>& chapters, TResult& result) {
  if (options.textOnly && kind.format == richtext::SourceKind::Text && !LooksLikeText(source)) {
    throw TFailure(path, kNotText);
  }
  const QFileInfo info(PathText(path));
  const std::string folder =
      options.pictureFolder.empty() ? FolderOf(PathBytes(info.absoluteFilePath())) : options.pictureFolder;
  TImportedChapter chapter;
  chapter.body = richtext::ChapterBodyFromSource(source, kind.format, PathText(path),
                                                 PictureFence(path, folder, options.allowOutside, result,
                                                              options.picturesOutside));
  QString title;
  if (kind.format == richtext::SourceKind::Html) title = HtmlTitle(DecodeText(source));
  if (kind.format == richtext::SourceKind::Markdown) title = MarkdownTitle(DecodeText(source));
  if (title.isEmpty()) title = info.completeBaseName();
  chapter.title = EncodeText(title);
  CutText(chapter.title, MaxLabelBytes);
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
                                     TResult& result, std::vector<std::string>* outside) {
  richtext::TPictureFence fence;
  fence.folder = folder;
  fence.anywhere = allowOutside;
  fence.refused = [chapter, &result, outside](const QString& picture, const char* why) {
    if (outside && why == richtext::kPictureOutside) {
      outside->push_back(PathBytes(picture));
      return;
    }
    result.Warn(chapter + ": the picture " + PathBytes(picture) + " " + why + "; a placeholder stands in" +
                (why == richtext::kPictureOutside ? " (--allow-outside takes it)" : ""));
  };
  return fence;
}

}  // namespace tomel::authoring
