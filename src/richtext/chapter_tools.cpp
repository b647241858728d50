/*
 * Turns chapter sources into RTF chapter bodies and gives other views of a body: plain text, a
 * rendered preview and sections cut at headings. Markdown and HTML are parsed into a
 * FencedDocument, a QTextDocument whose picture requests go through a TPictureFence and are read
 * or refused once per resolved address. The document then gets Markdown bookmarks and footnotes,
 * "courier new" for fixed-pitch runs and the bytes of JPEG pictures before WriteRtf serialises it.
 * Plain text, and RTF that IsRtf rejects, are loaded as plain lines in the content format.
 */
#include "richtext/chapter_tools.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "richtext/chapter_text.h"
#include "richtext/picture_bytes.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "storage/file_handle.h"
#include "storage/file_read.h"
#include "support/file_identity.h"
#include "support/text_codec.h"

namespace tomel::richtext {
namespace {

// Fixed-pitch runs from the importers name a system font; books use the
// font every reader has.
bool IsFixedPitch(const QTextCharFormat& format) {
  // A run counts as fixed pitch by its own flag, or when it names families whose resolved font on
  // this system is fixed pitch, so the outcome can differ between machines.
  return format.fontFixedPitch() ||
         (format.hasProperty(QTextFormat::FontFamilies) && QFontInfo(format.font()).fixedPitch());
}

// Only the family is merged, so each run keeps its size, weight and style; the block's own char
// format is handled as well as every fragment's.
void UseCourierForFixedPitch(QTextDocument& doc) {
  QTextCharFormat courier;
  courier.setFontFamilies({QStringLiteral("courier new")});
  QTextCursor cursor(&doc);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (IsFixedPitch(block.charFormat())) {
      cursor.setPosition(block.position());
      cursor.mergeBlockCharFormat(courier);
    }
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!IsFixedPitch(fragment.charFormat())) continue;
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(courier);
    }
  }
}

// Markdown that Qt's importer leaves as text. A heading's attribute "{#name}"
// becomes a bookmark on the heading; a footnote reference "[^label]" becomes
// the note's number as a superscript, and the note ("[^label]: text") a
// paragraph after the body that starts with that number, as the reader shows
// the footnotes of RTF.
void MarkdownAnchorsAndNotes(QTextDocument& doc) {
  // A trailing "{#name}" with the spaces around it; the name has no spaces or braces, and only
  // heading blocks use it.
  static const QRegularExpression kAttribute(QStringLiteral(R"(\s*\{#([^\s{}]+)\}\s*$)"));
  static const QRegularExpression kNote(QStringLiteral(R"(^\[\^([^\]\s]+)\]:\s*)"));
  static const QRegularExpression kReference(QStringLiteral(R"(\[\^([^\]\s]+)\])"));
  // emplace keeps the first note of a label, so a later note with the same label is removed from
  // the text and dropped.
  std::map<QString, QTextDocumentFragment> notes;
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  for (QTextBlock block = doc.begin(); block.isValid();) {
    // Taken before any edit, as a note's paragraph may be removed below.
    const QTextBlock next = block.next();
    const QString text = block.text();
    if (const QRegularExpressionMatch note = kNote.match(text); note.hasMatch()) {
      cursor.setPosition(block.position() + int(note.capturedLength()));
      // Stopping one before the block's end leaves out the paragraph separator, so the stored
      // fragment holds only the note's text.
      cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
      notes.emplace(note.captured(1), cursor.selection());
      // The paragraph goes with the mark that ends the one before it.
      cursor.setPosition(std::max(0, block.position() - 1));
      cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
      // In the first block the start is clamped to 0, so only its text goes and an empty paragraph
      // remains.
      cursor.removeSelectedText();
    } else if (const QRegularExpressionMatch name = kAttribute.match(text);
               name.hasMatch() && block.blockFormat().headingLevel() > 0) {
      // Example: "Storm {#storm}" keeps "Storm", and its first character then carries the bookmark
      // name "storm".
      cursor.setPosition(block.position() + int(name.capturedStart()));
      cursor.setPosition(block.position() + int(name.capturedEnd()), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      QTextCharFormat anchor;
      anchor.setAnchor(true);
      anchor.setAnchorNames({name.captured(1)});
      cursor.setPosition(block.position());
      cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(anchor);
    }
    block = next;
  }
  QStringList order;  // notes by their first reference
  QTextCharFormat super;
  super.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  for (QTextCursor found = doc.find(kReference); !found.isNull(); found = doc.find(kReference, found)) {
    const QString label = kReference.match(found.selectedText()).captured(1);
    // A reference to a label without a note stays as text; a note that is never referenced is
    // neither numbered nor appended.
    if (!notes.contains(label)) continue;
    if (!order.contains(label)) order.append(label);
    // Numbers follow first references: references to b, a, b become 1, 2, 1. The "[^label]" text
    // is replaced in its own format, then the digits are selected back and raised.
    found.insertText(QString::number(order.indexOf(label) + 1), found.charFormat());
    found.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor,
                       int(QString::number(order.indexOf(label) + 1).size()));
    found.mergeCharFormat(super);
    found.clearSelection();
  }
  cursor.movePosition(QTextCursor::End);
  for (qsizetype k = 0; k < order.size(); ++k) {
    // Each note becomes a new paragraph with empty formats: its number in superscript, a space,
    // then the text kept from its removed paragraph.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat mark = super;
    cursor.insertText(QString::number(k + 1), mark);
    cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    cursor.insertFragment(notes[order[k]]);
  }
  cursor.endEditBlock();
}

constexpr const char* kNotLocal = "is not a local file";
constexpr const char* kMissing = "cannot be read";
constexpr const char* kNotRegular = "is not a regular file";
constexpr const char* kTooLarge = "is larger than 16 MiB";
constexpr const char* kNotAPicture = "is not a picture";

// What stands in for a picture that is not let in: a small grey box.
QImage Placeholder() {
  // 24 by 24 light grey with a one-pixel darker border, so a refused picture still takes visible
  // room in the layout.
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(QColor(0xC0, 0xC0, 0xC0));
  for (int i = 0; i < 24; ++i) {
    for (const QPoint p : {QPoint(i, 0), QPoint(i, 23), QPoint(0, i), QPoint(23, i)}) image.setPixel(p, 0xFF808080);
  }
  return image;
}

// Reads the picture file `path` through the fence, or says why not. The
// bytes of a JPEG go in `jpeg`, so that the photo is stored as it came.
QImage ReadPicture(const std::string& path, const TPictureFence& fence, const char*& why, QByteArray& jpeg) {
  // Unless the fence allows anywhere, the file must lie in its folder, and an empty folder lets
  // nothing in; a file present outside is told apart from a missing one.
  if (!fence.anywhere && (fence.folder.empty() || !FileLiesInFolder(path, fence.folder))) {
    why = FileIsPresent(path) ? kPictureOutside : kMissing;
    return {};
  }
  // Without O_NONBLOCK a FIFO would wait for a writer before its type is known.
  TFileHandle file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  // why is set before each step, so an early return names the step that failed: open or fstat,
  // type, size, then reading.
  why = kMissing;
  if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0) return {};
  why = kNotRegular;
  if (!S_ISREG(st.st_mode)) return {};
  why = kTooLarge;
  // The size is checked before the buffer is allocated, so an oversized file is never read.
  if (st.st_size > kMaxPictureBytes) return {};
  QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
  why = kMissing;
  // Loops over short reads; a read giving 0, as when the file shrank, or an error returns a null
  // image with kMissing.
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t got = ::read(file.Get(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
    if (got <= 0) return {};
    done += got;
  }
  // why stays kNotAPicture on success too; it is used only when the image is null.
  why = kNotAPicture;
  QImage picture = QImage::fromData(bytes);
  if (!picture.isNull() && IsJpeg(bytes)) jpeg = bytes;
  return picture;
}

// A document whose pictures come only through a fence.
class FencedDocument final : public QTextDocument {
 public:
  // Keeps a reference, so the fence must outlive the document, as it does for both callers, which
  // take it as a parameter.
  explicit FencedDocument(const TPictureFence& fence) : fence_(fence) {}

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    // Anything but a picture, a style sheet for one, is never loaded.
    if (type != QTextDocument::ImageResource) return {};
    const QUrl address = baseUrl().resolved(name);
    // Each address is read, or refused, once: the importers and the layout
    // may each ask for a picture.
    const auto known = pictures_.find(address);
    if (known != pictures_.end()) return known->second;
    const char* why = kNotLocal;
    QImage picture;
    QByteArray jpeg;
    // A fence reader, when set, handles every address and sets why itself; jpeg stays empty, so
    // its pictures are stored from pixels.
    if (fence_.read) {
      picture = fence_.read(address, why);
    } else if (address.isLocalFile()) {
      picture = ReadPicture(PathBytes(address.toLocalFile()), fence_, why, jpeg);
    }
    if (!jpeg.isEmpty()) jpegs_.emplace(address, jpeg);
    if (picture.isNull()) {
      picture = Placeholder();
      if (fence_.refused) fence_.refused(address.isLocalFile() ? address.toLocalFile() : name.toString(), why);
    }
    // Placeholders are cached as well, so a refused address is reported once.
    pictures_.emplace(address, picture);
    return picture;
  }

 public:
  // Gives each picture that came from a JPEG file its bytes, which the RTF
  // writer then stores instead of a far larger PNG of its pixels.
  void KeepJpegBytes() {
    // Positions are gathered first and formats changed after the walk, since merging while
    // iterating would reshape the fragments being walked.
    std::vector<std::pair<int, QByteArray>> photos;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (!format.isImageFormat()) continue;
        const QUrl name(format.toImageFormat().name());
        resource(QTextDocument::ImageResource, name);  // read through the fence, once
        const auto found = jpegs_.find(baseUrl().resolved(name));
        if (found == jpegs_.end()) continue;
        // Adjacent image characters of one format share a fragment, and each gets the bytes.
        for (int i = 0; i < it.fragment().length(); ++i) photos.emplace_back(it.fragment().position() + i, found->second);
      }
    }
    for (const auto& [position, bytes] : photos) {
      QTextCursor cursor(this);
      cursor.setPosition(position);
      cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
      QTextImageFormat photo;
      photo.setProperty(kPictureBytesProperty, bytes);
      cursor.mergeCharFormat(photo);
    }
  }

 private:
  const TPictureFence& fence_;
  std::map<QUrl, QImage> pictures_;
  std::map<QUrl, QByteArray> jpegs_;
};

}  // namespace

QString ChapterPlainText(std::string_view body) {
  QString text = PlainText(body);
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    // Paragraph and line separators, and U+FDD0 and U+FDD1 (Qt's frame start and end marks),
    // become plain newlines.
    if (u == 0x2029 || u == 0x2028 || u == 0xFDD0 || u == 0xFDD1) c = u'\n';
  }
  return text;
}

QImage RenderChapterPreview(std::string_view body, int width, const QColor& pageColor) {
  if (width < 1) return {};
  const QTextCharFormat format = ContentCharFormat();
  QTextDocument doc;
  LoadChapterDocument(doc, body, format);
  doc.setTextWidth(width);
  // Rounded up and kept between 1 and kMaxPreviewHeight: 120.3 gives 121 rows, an empty document
  // 1, and a longer chapter is cut off.
  const int height = std::clamp(int(std::ceil(doc.size().height())), 1, kMaxPreviewHeight);

  QImage image(width, height, QImage::Format_RGB32);
  image.fill(pageColor);
  QPainter painter(&image);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(0, 0, width, height);
  // The layout draws text in the palette's Text colour, here the content colour, over the page
  // colour filled above.
  context.palette.setColor(QPalette::Text, format.foreground().color());
  doc.documentLayout()->draw(&painter, context);
  return image;
}

QFont ChapterSourceFont() { return QFont(QStringLiteral("Times New Roman"), 12); }

QFont BookFace(const TBookFace& face) {
  // Example: an empty family and 0 points keep Times New Roman at 12; 14 points with no family
  // give Times New Roman at 14.
  QFont font = ChapterSourceFont();
  if (!face.Family.empty()) font.setFamily(DecodeText(face.Family));
  if (face.Points > 0) font.setPointSize(face.Points);
  return font;
}

std::string TextInFace(std::string_view text, const TBookFace& face) {
  QTextDocument doc;
  QTextCharFormat format;
  format.setFont(BookFace(face));
  LoadChapterDocument(doc, text, format);
  return WriteRtf(doc);
}

std::string ConvertToRtf(std::string_view source, SourceKind kind, const QString& sourcePath,
                         const TPictureFence& pictures, const TBookFace& face) {
  if (kind == SourceKind::Rtf && IsRtf(source)) return std::string(source);
  FencedDocument doc(pictures);
  if (!sourcePath.isEmpty()) {
    const QFileInfo info(sourcePath);
    doc.setMetaInformation(QTextDocument::DocumentUrl, QUrl::fromLocalFile(info.absoluteFilePath()).toString());
    // The trailing slash makes the folder itself the base, so "img/a.png" resolves inside it
    // instead of replacing the folder's last name.
    doc.setBaseUrl(QUrl::fromLocalFile(info.absoluteDir().absolutePath() + u'/'));
  }
  switch (kind) {
    case SourceKind::Markdown:
    case SourceKind::Html:
      // Set before parsing, so text with no font of its own gets the book face.
      doc.setDefaultFont(BookFace(face));
      if (kind == SourceKind::Markdown) {
        doc.setMarkdown(DecodeText(source));
        MarkdownAnchorsAndNotes(doc);
      } else {
        doc.setHtml(DecodeText(source));
      }
      UseCourierForFixedPitch(doc);
      doc.KeepJpegBytes();
      break;
    case SourceKind::Rtf:  // not RTF after all: plain lines, as the reader would show it
    case SourceKind::Text:
      // Plain text takes the content format, not the book face.
      LoadChapterDocument(doc, source, ContentCharFormat());
      break;
  }
  return WriteRtf(doc);
}

TConvertedHtml ConvertContainedHtml(std::string_view html, const TContainedHtml& document,
                                    const TPictureFence& pictures) {
  FencedDocument doc(pictures);
  doc.setBaseUrl(document.url);
  doc.setDefaultFont(BookFace(document.face));
  // Set before setHtml, because the default style sheet applies while the HTML is parsed.
  if (!document.styleSheet.isEmpty()) doc.setDefaultStyleSheet(document.styleSheet);
  doc.setHtml(DecodeText(html));
  UseCourierForFixedPitch(doc);
  TConvertedHtml converted;
  // The HTML title, whitespace collapsed; heading below takes the first heading paragraph's text.
  converted.title = doc.metaInformation(QTextDocument::DocumentTitle).simplified();
  struct Relinked {
    int from;
    int to;
    QString href;
  };
  std::vector<Relinked> relinked;  // changed once the walk is over, which they would disturb
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (converted.heading.isEmpty() && block.blockFormat().headingLevel() > 0) {
      converted.heading = block.text().simplified();
    }
    if (!document.relink) continue;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString href = fragment.charFormat().anchorHref();
      if (href.isEmpty()) continue;
      // relink gets the href resolved against the page and the href as written; only a changed
      // result is recorded.
      QString kept = document.relink(document.url.resolved(QUrl(href)), href);
      if (kept != href) relinked.push_back({fragment.position(), fragment.position() + fragment.length(), std::move(kept)});
    }
  }
  QTextCursor cursor(&doc);
  for (const Relinked& link : relinked) {
    QTextCharFormat format;
    format.setAnchorHref(link.href);
    cursor.setPosition(link.from);
    cursor.setPosition(link.to, QTextCursor::KeepAnchor);
    // Only the href is merged, and no text moves, so the recorded positions stay valid.
    cursor.mergeCharFormat(format);
  }
  converted.rtf = WriteRtf(doc);
  return converted;
}

std::vector<TRtfSection> SplitRtfAtHeadings(const std::string& rtf, bool split) {
  QTextDocument doc;
  LoadDocument(doc, rtf, ContentCharFormat());
  QString first;
  std::vector<int> starts;  // of each Heading 1 in the body, not in a table
  std::vector<QString> headings;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    if (level == 0) continue;
    const QString text = block.text().simplified();
    // The first heading of any level, even one in a table, titles the single section when nothing
    // is split.
    if (first.isEmpty()) first = text;
    if (level == 1 && !QTextCursor(block).currentTable() && !text.isEmpty()) {
      starts.push_back(block.position());
      headings.push_back(text);
    }
  }
  // Without splitting or any level-1 heading, the original RTF bytes come back as they are, not
  // rewritten.
  if (!split || starts.empty()) return {{rtf, first}};
  std::vector<TRtfSection> sections;
  const int end = doc.characterCount() - 1;
  // Text before the first heading becomes a section without heading unless it is only whitespace.
  // Example: "Intro", then heading "A", gives headings "" and "A".
  if (!doc.toRawText().left(starts.front()).trimmed().isEmpty()) {
    starts.insert(starts.begin(), 0);
    headings.insert(headings.begin(), QString());
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // A section ends one before the next heading, leaving out the separator of its last paragraph;
    // the last ends before the document's final separator.
    const int to = i + 1 < starts.size() ? starts[i + 1] - 1 : end;
    sections.push_back({WriteRtfRange(doc, starts[i], to), headings[i]});
  }
  return sections;
}

std::string ChapterBodyFromSource(std::string_view source, SourceKind kind, const QString& sourcePath,
                                  const TPictureFence& pictures, const TBookFace& face) {
  // Only Markdown and HTML are converted; RTF and plain text come back as given bytes, unlike
  // ConvertToRtf, which loads text into RTF.
  if (kind == SourceKind::Markdown || kind == SourceKind::Html) {
    return ConvertToRtf(source, kind, sourcePath, pictures, face);
  }
  return std::string(source);
}

}  // namespace tomel::richtext
