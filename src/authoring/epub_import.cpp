#include "authoring/epub_import.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "authoring/failure.h"
#include "authoring/zip_archive.h"
#include "richtext/chapter_links.h"
#include "richtext/chapter_tools.h"
#include "storage/book_model.h"
#include "storage/text_helpers.h"
#include "support/text_codec.h"

namespace tomel::authoring {
namespace {

constexpr const char* kContainerFile = "META-INF/container.xml";
constexpr const char* kNotInside = "is not inside the book";
constexpr const char* kNotFound = "is not in the book";
constexpr const char* kUnreadablePicture = "is not a picture";
constexpr const char* kSvgWithoutQt =
    "is an SVG picture, which needs Qt's SVG support (Debian package libqt6svg6)";
constexpr const char* kSvgOutside = "is an SVG picture that draws from files outside the book";
constexpr const char* kCompressedSvg = "is a compressed SVG picture, which is not taken";
// The most elements an SVG picture may have to be drawn: each may cover the
// whole picture, and drawing a stranger's picture must end in seconds.
constexpr std::size_t kMaxSvgElements = 10000;
constexpr const char* kSvgTooBusy = "is an SVG picture of more than 10000 elements, too many to draw";
// The longest side an SVG picture is drawn at, in pixels.
constexpr int kSvgSide = 1600;
// The most pixel bytes an import keeps of pictures it has decoded, for the
// next document that shows them.
constexpr std::size_t kPictureCacheBytes = std::size_t{64} << 20;
// The scheme of addresses inside the container; a document's address is
// container:///its/path, so that Qt resolves relative ones as in a folder.
constexpr const char* kScheme = "container";
// The widest a cover picture is shown, in pixels; a smaller one keeps its size.
constexpr int kCoverWidth = 600;

QString Q(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Whether an SVG picture's text refers to anything but itself: a link or a
// url() that is neither a place inside it ("#...") nor "data:". Qt's SVG
// support would read such a file from the machine the book is made on.
bool RefersOutside(const QString& svg) {
  static const QRegularExpression reference(
      QStringLiteral("(?:\\bhref\\s*=\\s*[\"']|\\burl\\s*\\(\\s*[\"']?)\\s*([^\"')\\s]*)"),
      QRegularExpression::CaseInsensitiveOption);
  for (auto it = reference.globalMatch(svg); it.hasNext();) {
    const QString target = it.next().captured(1);
    if (!target.startsWith(QLatin1Char('#')) && !target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
      return true;
    }
  }
  return false;
}

// A picture from inside the book as an image, or null with `why` said. An SVG
// picture is drawn by Qt's SVG support where it is installed, at most
// kSvgSide pixels a side, and only when it refers to nothing outside itself.
QImage DecodePicture(const std::string& bytes, const char*& why) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  why = kUnreadablePicture;
  if (format == "svgz") {
    why = kCompressedSvg;
    return {};
  }
  const bool svg = format == "svg" || (format.isEmpty() && std::string_view(bytes).substr(0, 4096).find("<svg") != std::string::npos);
  if (svg) {
    if (!QImageReader::supportedImageFormats().contains("svg")) {
      why = kSvgWithoutQt;
      return {};
    }
    if (RefersOutside(Q(bytes))) {
      why = kSvgOutside;
      return {};
    }
    std::size_t elements = 0;
    for (std::size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
      const char next = at + 1 < bytes.size() ? bytes[at + 1] : '/';
      if (next != '/' && next != '!' && next != '?' && ++elements > kMaxSvgElements) {
        why = kSvgTooBusy;
        return {};
      }
    }
    reader.setFormat("svg");
    QSize size = reader.size();
    if (size.isEmpty()) size = QSize(kSvgSide, kSvgSide);
    if (size.width() > kSvgSide || size.height() > kSvgSide) size.scale(kSvgSide, kSvgSide, Qt::KeepAspectRatio);
    reader.setScaledSize(size);
  }
  return reader.read();
}

QUrl AddressOf(const QString& path) {
  QUrl url;
  url.setScheme(QLatin1String(kScheme));
  url.setPath(QLatin1Char('/') + path);
  return url;
}

// The path inside the container that `address` names; empty for an address
// elsewhere (the web, the file system).
QString PathOf(const QUrl& address) {
  if (address.scheme() != QLatin1String(kScheme) || !address.host().isEmpty()) return {};
  return address.path(QUrl::FullyDecoded).mid(1);
}

// `href` as written in the document at `base` (a path inside the container),
// as a path inside the container; empty when it leads elsewhere.
QString Resolve(const QString& base, const QString& href) {
  return PathOf(AddressOf(base).resolved(QUrl(href.trimmed())));
}

// The local part of an XML name: "title" of "dc:title". Prefixes are not
// checked: packages that forget to declare theirs are common.
QStringView Local(QStringView name) {
  const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
  return colon < 0 ? name : name.mid(colon + 1);
}

QString Attribute(const QXmlStreamReader& xml, QLatin1StringView local) {
  for (const QXmlStreamAttribute& attribute : xml.attributes()) {
    if (Local(attribute.qualifiedName()) == local) return attribute.value().toString();
  }
  return {};
}

bool HasWord(const QString& words, QLatin1StringView word) {
  return words.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(word);
}

struct TManifestItem {
  QString path;  // inside the container
  QString mediaType;
  QString properties;
};

struct TSpineItem {
  QString id;
  bool linear = true;
};

// What the package document says.
struct TPackage {
  QString path;
  std::map<QString, TManifestItem> items;  // by id, the first of each id
  std::vector<TSpineItem> spine;
  QString tocId;    // the spine's NCX
  QString coverId;  // EPUB 2: <meta name="cover" content="id">
  bool hasManifest = false;
  bool hasSpine = false;
  QStringList titles, creators, languages, descriptions;
};

// An XML reader that fetches nothing and expands entities only within Qt's
// limit; fails naming the entry and the place of the fault.
class XmlReader : public QXmlStreamReader {
 public:
  XmlReader(const std::string& bytes, std::string entry)
      : QXmlStreamReader(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))),
        entry_(std::move(entry)) {
    setNamespaceProcessing(false);
  }
  // Fails unless the document was read without a fault.
  void Check(const std::string& path) const {
    if (!hasError()) return;
    throw TFailure(path, entry_ + " is not well-formed XML (line " + std::to_string(lineNumber()) + ": " +
                             errorString().toStdString() + ")");
  }

 private:
  std::string entry_;
};

class EpubReader {
 public:
  EpubReader(std::string_view source, const std::string& path, const TBookFace& face, TResult& result)
      : source_(source), path_(path), face_(face), result_(result) {}

  void Read(TImportedBook& book) {
    std::string error;
    if (!zip_.Open(source_, error)) throw TFailure(path_, error);
    package_.path = RootFile();
    ReadPackage();
    book.meta = Meta();
    ReadTitles();
    ReadChapters(book);
  }

 private:
  // The bytes of the entry `name`, failing (or, when `optional`, warning and
  // giving nothing) when it cannot be read.
  std::string Entry(const QString& name, std::size_t most, bool optional = false) {
    std::string bytes;
    std::string error;
    if (zip_.Read(name.toStdString(), most, bytes, error)) return bytes;
    if (!optional) throw TFailure(path_, name.toStdString() + " " + error);
    result_.Warn(path_ + ": " + name.toStdString() + " " + error + "; left out");
    return {};
  }

  QString RootFile() {
    if (!zip_.Has(kContainerFile)) throw TFailure(path_, "is not an EPUB: it has no META-INF/container.xml");
    const std::string bytes = Entry(QLatin1String(kContainerFile), kEpubLimits.packageBytes);
    XmlReader xml(bytes, kContainerFile);
    QString found;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      if (!xml.isStartElement() || Local(xml.qualifiedName()) != QLatin1String("rootfile")) continue;
      const QString type = Attribute(xml, QLatin1String("media-type"));
      const QString full = Attribute(xml, QLatin1String("full-path"));
      if (found.isEmpty() && (type.isEmpty() || type == QLatin1String("application/oebps-package+xml"))) {
        found = Resolve(QString(), full);
      }
    }
    xml.Check(path_);
    if (found.isEmpty()) throw TFailure(path_, "its META-INF/container.xml names no package document");
    if (!zip_.Has(found.toStdString())) {
      throw TFailure(path_, "its package document " + found.toStdString() + " is not in the book");
    }
    return found;
  }

  void ReadPackage() {
    const std::string bytes = Entry(package_.path, kEpubLimits.packageBytes);
    XmlReader xml(bytes, package_.path.toStdString());
    QString section;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      if (!xml.isStartElement()) continue;
      const QStringView name = Local(xml.qualifiedName());
      if (name == QLatin1String("metadata") || name == QLatin1String("manifest") || name == QLatin1String("spine")) {
        section = name.toString();
        package_.hasManifest |= name == QLatin1String("manifest");
        package_.hasSpine |= name == QLatin1String("spine");
        if (name == QLatin1String("spine")) package_.tocId = Attribute(xml, QLatin1String("toc"));
      } else if (section == QLatin1String("manifest") && name == QLatin1String("item")) {
        const QString id = Attribute(xml, QLatin1String("id"));
        TManifestItem item{Resolve(package_.path, Attribute(xml, QLatin1String("href"))),
                           Attribute(xml, QLatin1String("media-type")).trimmed().toLower(),
                           Attribute(xml, QLatin1String("properties"))};
        if (!id.isEmpty() && !item.path.isEmpty()) package_.items.emplace(id, std::move(item));
      } else if (section == QLatin1String("spine") && name == QLatin1String("itemref")) {
        if (package_.spine.size() > static_cast<std::size_t>(MaxChapters)) {
          throw TFailure(path_, "has more than " + std::to_string(MaxChapters) +
                                    " documents in its reading order; a book holds at most " +
                                    std::to_string(MaxChapters) + " chapters");
        }
        package_.spine.push_back({Attribute(xml, QLatin1String("idref")),
                                  Attribute(xml, QLatin1String("linear")).trimmed() != QLatin1String("no")});
      } else if (section == QLatin1String("metadata")) {
        if (name == QLatin1String("meta") && Attribute(xml, QLatin1String("name")) == QLatin1String("cover")) {
          package_.coverId = Attribute(xml, QLatin1String("content"));
          continue;
        }
        QStringList* list = name == QLatin1String("title")         ? &package_.titles
                            : name == QLatin1String("creator")     ? &package_.creators
                            : name == QLatin1String("language")    ? &package_.languages
                            : name == QLatin1String("description") ? &package_.descriptions
                                                                   : nullptr;
        if (!list) continue;
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (!text.isEmpty()) list->append(text);
      }
    }
    xml.Check(path_);
    if (!package_.hasManifest) throw TFailure(path_, "its package document has no manifest");
    if (!package_.hasSpine || package_.spine.empty()) throw TFailure(path_, "its package document has no reading order (spine)");
  }

  TBookMeta Meta() const {
    TBookMeta meta;
    const auto put = [](std::string& field, const QString& text, std::size_t most) {
      field = EncodeText(text);
      CutText(field, most);
    };
    if (!package_.titles.isEmpty()) put(meta.Title, package_.titles.front().simplified(), MaxLabelBytes);
    QStringList creators;
    for (const QString& creator : package_.creators) creators << creator.simplified();
    put(meta.Author, creators.join(QStringLiteral(" & ")), MaxLabelBytes);
    if (!package_.languages.isEmpty()) put(meta.Language, package_.languages.front().simplified(), MaxLabelBytes);
    if (!package_.descriptions.isEmpty()) {
      // Often HTML, escaped inside the XML: its text.
      static const QRegularExpression markup(
          QStringLiteral("</?(p|br|div|span|b|i|em|strong|a|ul|ol|li|h[1-6]|blockquote)\\b[^>]*>"),
          QRegularExpression::CaseInsensitiveOption);
      QString description = package_.descriptions.front();
      if (markup.match(description).hasMatch()) description = QTextDocumentFragment::fromHtml(description).toPlainText();
      put(meta.Description, description.trimmed(), MaxDescriptionBytes);
    }
    return meta;
  }

  // Chapter titles by document path, from the navigation document (EPUB 3)
  // or the NCX (EPUB 2); the first entry of each document names it.
  void ReadTitles() {
    const TManifestItem* nav = nullptr;
    const TManifestItem* ncx = nullptr;
    for (const auto& [id, item] : package_.items) {
      if (!nav && HasWord(item.properties, QLatin1String("nav"))) nav = &item;
      if (!ncx && (id == package_.tocId || item.mediaType == QLatin1String("application/x-dtbncx+xml"))) ncx = &item;
    }
    if (nav) ReadNav(*nav);
    if (titles_.empty() && ncx) ReadNcx(*ncx);
  }

  void AddTitle(const QString& base, const QString& href, const QString& text) {
    const QString path = Resolve(base, QUrl(href).adjusted(QUrl::RemoveFragment).toString());
    const QString title = text.simplified();
    if (!path.isEmpty() && !title.isEmpty()) titles_.emplace(path, title);
  }

  void ReadNav(const TManifestItem& nav) {
    const std::string bytes = Entry(nav.path, kEpubLimits.packageBytes, true);
    if (bytes.empty()) return;
    XmlReader xml(bytes, nav.path.toStdString());
    int depth = 0;  // inside <nav epub:type="toc">, its element depth
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      if (xml.isEndElement() && depth > 0) --depth;
      if (!xml.isStartElement()) continue;
      const QStringView name = Local(xml.qualifiedName());
      if (depth > 0) {
        ++depth;
        if (name == QLatin1String("a")) {
          const QString href = Attribute(xml, QLatin1String("href"));
          AddTitle(nav.path, href, xml.readElementText(QXmlStreamReader::IncludeChildElements));
          --depth;  // readElementText ends on the element's end
        }
      } else if (name == QLatin1String("nav") && HasWord(Attribute(xml, QLatin1String("type")), QLatin1String("toc"))) {
        depth = 1;
      }
    }
    if (xml.hasError()) {
      result_.Warn(path_ + ": " + nav.path.toStdString() + " is not well-formed XML; chapters are titled by their headings");
      titles_.clear();
    }
  }

  void ReadNcx(const TManifestItem& ncx) {
    const std::string bytes = Entry(ncx.path, kEpubLimits.packageBytes, true);
    if (bytes.empty()) return;
    XmlReader xml(bytes, ncx.path.toStdString());
    QString label;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      if (!xml.isStartElement()) continue;
      const QStringView name = Local(xml.qualifiedName());
      if (name == QLatin1String("navPoint")) label.clear();
      if (name == QLatin1String("text") && label.isEmpty()) {
        label = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      } else if (name == QLatin1String("content")) {
        AddTitle(ncx.path, Attribute(xml, QLatin1String("src")), label);
      }
    }
    if (xml.hasError()) {
      result_.Warn(path_ + ": " + ncx.path.toStdString() + " is not well-formed XML; chapters are titled by their headings");
      titles_.clear();
    }
  }

  // The cover picture's path, or empty.
  QString CoverPath() const {
    for (const auto& [id, item] : package_.items) {
      if (HasWord(item.properties, QLatin1String("cover-image"))) return item.path;
    }
    if (package_.coverId.isEmpty()) return {};
    if (const auto item = package_.items.find(package_.coverId); item != package_.items.end()) {
      return item->second.mediaType.startsWith(QLatin1String("image/")) ? item->second.path : QString();
    }
    return {};
  }

  // The CSS of the style sheets a document links to.
  QString StyleSheets(const QString& document, const std::string& source) {
    static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sheet(QStringLiteral("\\brel\\s*=\\s*[\"'][^\"']*stylesheet"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Only the head: the links stand there, and a large body is not searched.
    const std::size_t head = std::min(source.find("<body"), source.size());
    const QString text = Q(std::string_view(source).substr(0, std::min<std::size_t>(head, 1 << 20)));
    QString css;
    for (auto it = link.globalMatch(text); it.hasNext();) {
      const QString tag = it.next().captured();
      if (!sheet.match(tag).hasMatch()) continue;
      const QRegularExpressionMatch target = href.match(tag);
      if (!target.hasMatch()) continue;
      const QString path = Resolve(document, target.captured(2) + target.captured(3));
      if (path.isEmpty()) continue;
      auto cached = styles_.find(path);
      if (cached == styles_.end()) {
        std::string bytes;
        std::string error;
        if (!zip_.Read(path.toStdString(), kEpubLimits.styleBytes, bytes, error)) bytes.clear();
        cached = styles_.emplace(path, Q(bytes)).first;
      }
      if (static_cast<std::size_t>(css.size() + cached->second.size()) > kEpubLimits.styleBytes) break;
      css += cached->second + QLatin1Char('\n');
    }
    return css;
  }

  QImage Picture(const QUrl& address, const char*& why) {
    const QString path = PathOf(address);
    why = kNotInside;
    if (path.isEmpty()) return {};
    std::string bytes;
    std::string error;
    why = kNotFound;
    if (!zip_.Has(path.toStdString())) return {};
    // A picture that many documents show is read and decoded once, up to
    // kPictureCacheBytes of pixels. One that is refused is read again each
    // time: every read counts against the container's inflate budget.
    if (const auto known = pictures_.find(path); known != pictures_.end()) return known->second;
    why = kUnreadablePicture;
    if (!zip_.Read(path.toStdString(), static_cast<std::size_t>(richtext::kMaxPictureBytes), bytes, error)) return {};
    QImage image = DecodePicture(bytes, why);
    const auto pixels = static_cast<std::size_t>(image.sizeInBytes());
    if (!image.isNull() && pixels <= kPictureCacheBytes - std::min(pictureBytes_, kPictureCacheBytes)) {
      pictureBytes_ += pixels;
      pictures_.emplace(path, image);
    }
    return image;
  }

  void ReadChapters(TImportedBook& book) {
    // The documents in reading order: the linear ones, then those marked linear="no".
    std::vector<const TManifestItem*> documents;
    for (const bool linear : {true, false}) {
      for (const TSpineItem& spine : package_.spine) {
        if (spine.linear != linear) continue;
        const auto item = package_.items.find(spine.id);
        if (item == package_.items.end()) {
          result_.Warn(path_ + ": the reading order names \"" + spine.id.toStdString() +
                       "\", which the manifest does not have; left out");
          continue;
        }
        const QString& type = item->second.mediaType;
        if (type != QLatin1String("application/xhtml+xml") && type != QLatin1String("text/html") &&
            type != QLatin1String("application/x-dtbook+xml")) {
          result_.Warn(path_ + ": " + item->second.path.toStdString() + " is not an XHTML document (" +
                       type.toStdString() + "); left out");
          continue;
        }
        if (!zip_.Has(item->second.path.toStdString())) {
          result_.Warn(path_ + ": " + item->second.path.toStdString() + " is not in the book; left out");
          continue;
        }
        documents.push_back(&item->second);
      }
    }
    if (documents.empty()) throw TFailure(path_, "has no document in its reading order that can be read");

    // Whether a document shows the cover already (most books' first one does).
    const QString cover = CoverPath();
    bool coverChapter = false;
    if (!cover.isEmpty() && zip_.Has(cover.toStdString())) {
      coverChapter = true;
      const QString name = cover.mid(cover.lastIndexOf(QLatin1Char('/')) + 1);
      for (std::size_t i = 0; i < std::min<std::size_t>(documents.size(), 2) && coverChapter; ++i) {
        std::string error;
        std::string bytes;
        if (zip_.Read(documents[i]->path.toStdString(), kEpubLimits.documentBytes, bytes, error) &&
            Q(bytes).contains(name)) {
          coverChapter = false;
        }
      }
    }
    const int first = coverChapter ? 1 : 0;
    if (documents.size() + static_cast<std::size_t>(first) > static_cast<std::size_t>(MaxChapters)) {
      throw TFailure(path_, "has " + std::to_string(documents.size() + static_cast<std::size_t>(first)) +
                                " documents in its reading order; a book holds at most " +
                                std::to_string(MaxChapters) + " chapters");
    }
    std::map<QString, int> chapterOf;
    for (std::size_t i = 0; i < documents.size(); ++i) chapterOf.emplace(documents[i]->path, first + static_cast<int>(i));

    richtext::TPictureFence fence;
    QString current;
    fence.read = [this](const QUrl& address, const char*& why) { return Picture(address, why); };
    fence.refused = [this, &current](const QString& picture, const char* why) {
      const QString inside = PathOf(QUrl(picture));
      result_.Warn(path_ + ": " + current.toStdString() + ": the picture " +
                   (inside.isEmpty() ? picture : inside).toStdString() + " " + why + "; a placeholder stands in");
    };
    richtext::TContainedHtml document;
    document.face = face_;
    // A link to another document leads to its chapter, by the title the
    // navigation gives it where it gives one (a chapter link names both), else
    // by its number; a place inside it is not kept.
    document.relink = [this, &current, &chapterOf](const QUrl& target, const QString& href) {
      const QString path = PathOf(target);
      if (path.isEmpty()) return href;
      const QString bookmark = target.fragment(QUrl::FullyDecoded);
      if (path == current) return bookmark.isEmpty() ? href : QLatin1Char('#') + bookmark;
      const auto chapter = chapterOf.find(path);
      if (chapter == chapterOf.end()) return href;
      const auto named = titles_.find(path);
      if (named == titles_.end()) return QStringLiteral("chapter:%1").arg(chapter->second + 1);
      std::string title = EncodeText(named->second);
      CutText(title, MaxLabelBytes);
      return ChapterLinkTarget(chapter->second, title);
    };

    if (coverChapter) {
      current = cover;
      QImageReader reader;
      std::string bytes = Entry(cover, static_cast<std::size_t>(richtext::kMaxPictureBytes), true);
      QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
      QBuffer buffer(&data);
      reader.setDevice(&buffer);
      const int width = std::min(reader.size().width() > 0 ? reader.size().width() : kCoverWidth, kCoverWidth);
      const QString html = QStringLiteral("<p align=\"center\"><img src=\"%1\" width=\"%2\"></p>")
                               .arg(AddressOf(cover).toString(QUrl::FullyEncoded).toHtmlEscaped())
                               .arg(width);
      document.url = AddressOf(cover);
      TImportedChapter chapter{"Cover", richtext::ConvertContainedHtml(EncodeText(html), document, fence).rtf};
      book.chapters.push_back(std::move(chapter));
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
      const TManifestItem& item = *documents[i];
      current = item.path;
      const std::string source = Entry(item.path, kEpubLimits.documentBytes);
      document.url = AddressOf(item.path);
      document.styleSheet = StyleSheets(item.path, source);
      richtext::TConvertedHtml converted = richtext::ConvertContainedHtml(source, document, fence);
      QString title;
      if (const auto named = titles_.find(item.path); named != titles_.end()) title = named->second;
      if (title.isEmpty()) title = converted.heading;
      if (title.isEmpty()) title = converted.title;
      if (title.isEmpty()) title = QStringLiteral("Chapter %1").arg(first + static_cast<int>(i) + 1);
      TImportedChapter chapter{EncodeText(title), std::move(converted.rtf)};
      CutText(chapter.title, MaxLabelBytes);
      book.chapters.push_back(std::move(chapter));
    }
  }

  std::string_view source_;
  const std::string& path_;
  const TBookFace& face_;
  TResult& result_;
  TZipArchive zip_;
  TPackage package_;
  std::map<QString, QString> titles_;  // chapter titles by document path
  std::map<QString, QString> styles_;  // style sheets by path
  std::map<QString, QImage> pictures_;  // pictures decoded, by path
  std::size_t pictureBytes_ = 0;        // the pixels pictures_ holds
};

}  // namespace

void ImportEpub(const TSourceKind& /*kind*/, std::string_view source, const std::string& path,
                const TImportOptions& options, TImportedBook& book, TResult& result) {
  EpubReader(source, path, options.face, result).Read(book);
}

}  // namespace tomel::authoring
