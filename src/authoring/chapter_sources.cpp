/*
 * Turns a source file into chapters. ImportBook finds the file's kind by extension in a fixed
 * table, reads the file within the size limit and runs that kind's importer into a scratch book,
 * copying chapters and metadata out only when the result is ok. ImportChapters and LoadSourceBook
 * build on ImportBook; the latter replaces a store's whole book. The four single-chapter kinds
 * share ImportOneChapter, which makes the body from the bytes or converts it through a picture
 * fence, then titles it from the document's own heading or the file's name.
 */
#include "authoring/chapter_sources.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUtf8StringView>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "authoring/epub_import.h"
#include "authoring/failure.h"
#include "authoring/word_processor.h"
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
  // NUL is checked first because it is valid UTF-8, so a file holding NUL bytes would otherwise
  // pass as text.
  if (bytes.find('\0') != std::string_view::npos) return false;
  if (QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8()) return true;
  // Not UTF-8: every byte must be 0x20 or above, except 0x7F, or one of tab through carriage
  // return (0x09–0x0D), 0x1A or 0x1B; a form feed (0x0C) passes, 0x01 fails.
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && (byte < '\t' || byte > '\r') && byte != 0x1A && byte != 0x1B) || byte == 0x7F;
  });
}

// The text of a piece of HTML, its tags and entities resolved, on one line.
QString HtmlText(const QString& html) {
  // simplified() collapses runs of whitespace to one space and trims, so a title broken over lines
  // reads as one line.
  return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

// The title an HTML file gives itself: its <title>, else its first heading.
QString HtmlTitle(const QString& source) {
  // The lazy match with DotMatchesEverything stops at the first closing tag, even across lines;
  // the heading pattern's \1 requires the closing tag to have the same level as the opening one.
  static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression heading(QStringLiteral("<h([1-6])[^>]*>(.*?)</h\\1\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
  // A <title> whose text resolves to nothing falls through to the first heading.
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
    // Any ``` or ~~~ line toggles the code state, whichever of the two opened it; clearing
    // `previous` keeps a fence line from being the text of an underlined heading.
    if (line.startsWith(QStringLiteral("```")) || line.startsWith(QStringLiteral("~~~"))) {
      code = !code;
      previous.clear();
      continue;
    }
    if (code) continue;
    QString found;
    if (line.startsWith(QLatin1Char('#'))) {
      // `level` is the index of the first character that is not '#': "## Intro" gives 2 and a
      // space follows, so it counts; "#Intro" fails the space test, and a line of only '#' gives
      // -1.
      const qsizetype level = line.indexOf(QRegularExpression(QStringLiteral("[^#]")));
      if (level >= 1 && level <= 6 && line.at(level).isSpace()) found = line;
    } else if (!previous.isEmpty() && !line.isEmpty() &&
               (line.count(QLatin1Char('=')) == line.size() ||
                (line.count(QLatin1Char('-')) == line.size() && line.size() >= 2))) {
      found = QStringLiteral("# ") + previous;
    }
    if (!found.isEmpty()) {
      // Rendering the heading as GitHub Markdown strips the '#' marks and inline marks such as
      // **bold**, leaving plain text.
      QTextDocument heading;
      heading.setMarkdown(found, QTextDocument::MarkdownDialectGitHub);
      return heading.toPlainText().simplified();
    }
    // The untrimmed line is tested, so a line indented four spaces (indented code) cannot become
    // an underlined heading's text.
    previous = raw.startsWith(QStringLiteral("    ")) ? QString() : line;
  }
  return {};
}

// One chapter a file, titled by the document's own title or first heading
// (Markdown and HTML), else by the file's name without its extension.
void ImportOneChapter(const TSourceKind& kind, std::string_view source, const std::string& path,
                      const TImportOptions& options, TImportedBook& book, TResult& result) {
  // Only the Text kind is checked; with textOnly off, any bytes are taken.
  if (options.textOnly && kind.format == richtext::SourceKind::Text && !LooksLikeText(source)) {
    throw TFailure(path, kNotText);
  }
  const QFileInfo info(PathText(path));
  // No picture folder given: pictures are fenced to the folder of the source file's absolute path.
  const std::string folder =
      options.pictureFolder.empty() ? FolderOf(PathBytes(info.absoluteFilePath())) : options.pictureFolder;
  TImportedChapter chapter;
  // Text in the book's face needs no fence; all other cases, including text without textInFace,
  // are converted with pictures fenced.
  if (options.textInFace && kind.format == richtext::SourceKind::Text) {
    chapter.body = richtext::TextInFace(source, options.face);
  } else {
    chapter.body = richtext::ChapterBodyFromSource(source, kind.format, PathText(path),
                                                   PictureFence(path, folder, options.allowOutside, result,
                                                                options.picturesOutside),
                                                   options.face);
  }
  QString title;
  if (kind.format == richtext::SourceKind::Html) title = HtmlTitle(DecodeText(source));
  if (kind.format == richtext::SourceKind::Markdown) title = MarkdownTitle(DecodeText(source));
  // Files without a usable heading are titled by the name up to its last dot: "notes.v2.md" gives
  // "notes.v2".
  if (title.isEmpty()) title = info.completeBaseName();
  chapter.title = EncodeText(title);
  // The title is cut only after encoding, so the limit counts encoded bytes.
  CutText(chapter.title, MaxLabelBytes);
  book.chapters.push_back(std::move(chapter));
}

constexpr std::string_view kRtf[] = {"rtf"};
constexpr std::string_view kText[] = {"txt", "text"};
constexpr std::string_view kMarkdown[] = {"md", "markdown"};
constexpr std::string_view kHtml[] = {"html", "htm"};

constexpr std::string_view kEpub[] = {"epub"};
constexpr std::string_view kWordProcessor[] = {"docx", "odt", "doc", "fodt"};

// SourceKindOf returns the first entry listing an extension, and this order is the order of the
// dialog filter. EPUB is read as HTML by its own importer and is a whole book; word-processor
// files become RTF.
const TSourceKind kKinds[] = {
    {"RTF", kRtf, richtext::SourceKind::Rtf, ImportOneChapter},
    {"Text", kText, richtext::SourceKind::Text, ImportOneChapter},
    {"Markdown", kMarkdown, richtext::SourceKind::Markdown, ImportOneChapter},
    {"HTML", kHtml, richtext::SourceKind::Html, ImportOneChapter},
    {"EPUB", kEpub, richtext::SourceKind::Html, ImportEpub, true},
    {"Word processor", kWordProcessor, richtext::SourceKind::Rtf, ImportWordProcessor},
};

}  // namespace

std::span<const TSourceKind> SourceKinds() { return kKinds; }

const TSourceKind* SourceKindOf(const std::string& path) {
  // The suffix is what follows the last dot, lower-cased: "A.TXT" gives "txt", the Text kind; a
  // name without a dot matches no kind.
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
      // The first pattern takes no leading space: "*.rtf *.txt *.text *.md ...".
      patterns += (patterns.empty() ? "*." : " *.") + std::string(extension);
    }
  }
  return "Chapter files (" + patterns + ")";
}

TResult ImportBook(const std::string& path, const TImportOptions& options, TImportedBook& book) {
  TResult result;
  const TSourceKind* kind = SourceKindOf(path);
  if (!kind) return TResult::Failure(path, kChapterKinds);
  std::string source;
  std::string error;
  if (!ReadInputFile(path, TInputKind::kRegularFile, options.limit, source, error)) {
    return TResult::Failure(path, error);
  }
  // The importer fills a scratch book, so a failure partway leaves `book` untouched; on success
  // chapters are appended and the metadata replaced.
  TImportedBook imported;
  Guarded(result, [&] { kind->import(*kind, source, path, options, imported, result); });
  if (result.Ok()) {
    std::move(imported.chapters.begin(), imported.chapters.end(), std::back_inserter(book.chapters));
    book.meta = std::move(imported.meta);
  }
  return result;
}

TResult ImportChapters(const std::string& path, const TImportOptions& options, std::vector<TImportedChapter>& chapters) {
  TImportedBook book;
  TResult result = ImportBook(path, options, book);
  // Only the chapters are passed on; what the source says of the book is dropped.
  if (result.Ok()) std::move(book.chapters.begin(), book.chapters.end(), std::back_inserter(chapters));
  return result;
}

bool IsBookFileName(const std::string& path) {
  const TSourceKind* kind = SourceKindOf(path);
  return kind && kind->wholeBook;
}

TResult LoadSourceBook(const std::string& path, const TImportOptions& options, TBookStore& store) {
  TImportedBook book;
  TResult result = ImportBook(path, options, book);
  if (!result.Ok()) return result;
  // Both checks come before Clear, so a source that fails them leaves the store as it was.
  if (book.chapters.empty()) {
    result.Fail(path, "gives no chapter; a book needs at least one");
    return result;
  }
  if (book.chapters.size() > static_cast<std::size_t>(MaxChapters)) {
    result.Fail(path, "gives " + std::to_string(book.chapters.size()) + " chapters; a book holds at most " +
                          std::to_string(MaxChapters));
    return result;
  }
  store.Clear();
  // A window to read in, as the sample book has, rather than a new book's 300 x 300.
  store.WindowWidth = kSourceBookWidth;
  store.WindowHeight = kSourceBookHeight;
  store.Book.Info.Meta = std::move(book.meta);
  // Count is set before the loop fills the slots; each chapter gets a black title on a white page.
  store.Book.Count = static_cast<std::int32_t>(book.chapters.size());
  for (int i = 0; i < store.Book.Count; ++i) {
    TImportedChapter& chapter = book.chapters[static_cast<std::size_t>(i)];
    store.Book.Titles[i] = std::move(chapter.title);
    store.Book.Body(i) = std::move(chapter.body);
    store.Book.TitleColors[i] = 0x000000;
    store.Book.PageColors[i] = 0xFFFFFF;
  }
  return result;
}

richtext::TPictureFence PictureFence(const std::string& chapter, const std::string& folder, bool allowOutside,
                                     TResult& result, std::vector<std::string>* outside) {
  richtext::TPictureFence fence;
  fence.folder = folder;
  fence.anywhere = allowOutside;
  // `chapter` is copied into the lambda, but `result` and `outside` are held by reference, which
  // is why they must outlive the fence.
  fence.refused = [chapter, &result, outside](const QString& picture, const char* why) {
    // By the text: the same literal may stand at another address in another
    // file (the address sanitizer keeps them apart).
    const bool lyingOutside = std::string_view(why) == richtext::kPictureOutside;
    // A picture lying outside goes to the list without a warning only when a list was given; every
    // other refusal becomes a warning.
    if (outside && lyingOutside) {
      outside->push_back(PathBytes(picture));
      return;
    }
    result.Warn(chapter + ": the picture " + PathBytes(picture) + " " + why + "; a placeholder stands in" +
                (lyingOutside ? " (--allow-outside takes it)" : ""));
  };
  return fence;
}

}  // namespace tomel::authoring
