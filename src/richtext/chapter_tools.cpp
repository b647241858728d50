#include "richtext/chapter_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "richtext/chapter_text.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "support/text_codec.h"

namespace tomel::richtext {
namespace {

// Fixed-pitch runs from the importers name a system font; books use the
// font every reader has.
bool IsFixedPitch(const QTextCharFormat& format) {
  return format.fontFixedPitch() ||
         (format.hasProperty(QTextFormat::FontFamilies) && QFontInfo(format.font()).fixedPitch());
}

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

}  // namespace

SourceKind SourceKindForPath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"rtf") return SourceKind::Rtf;
  if (suffix == u"md" || suffix == u"markdown") return SourceKind::Markdown;
  if (suffix == u"html" || suffix == u"htm") return SourceKind::Html;
  return SourceKind::Text;
}

QString ChapterPlainText(std::string_view body) {
  QString text = PlainText(body);
  for (QChar& c : text) {
    const char16_t u = c.unicode();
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
  const int height = std::clamp(int(std::ceil(doc.size().height())), 1, kMaxPreviewHeight);

  QImage image(width, height, QImage::Format_RGB32);
  image.fill(pageColor);
  QPainter painter(&image);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(0, 0, width, height);
  context.palette.setColor(QPalette::Text, format.foreground().color());
  doc.documentLayout()->draw(&painter, context);
  return image;
}

std::string ConvertToRtf(std::string_view source, SourceKind kind, const QString& sourcePath) {
  if (kind == SourceKind::Rtf && IsRtf(source)) return std::string(source);
  QTextDocument doc;
  if (!sourcePath.isEmpty()) {
    const QFileInfo info(sourcePath);
    doc.setMetaInformation(QTextDocument::DocumentUrl, QUrl::fromLocalFile(info.absoluteFilePath()).toString());
    doc.setBaseUrl(QUrl::fromLocalFile(info.absoluteDir().absolutePath() + u'/'));
  }
  switch (kind) {
    case SourceKind::Markdown:
    case SourceKind::Html:
      doc.setDefaultFont(QFont(QStringLiteral("Times New Roman"), 12));
      if (kind == SourceKind::Markdown) {
        doc.setMarkdown(DecodeText(source));
      } else {
        doc.setHtml(DecodeText(source));
      }
      UseCourierForFixedPitch(doc);
      break;
    case SourceKind::Rtf:  // not RTF after all: plain lines, as the reader would show it
    case SourceKind::Text:
      LoadChapterDocument(doc, source, ContentCharFormat());
      break;
  }
  return WriteRtf(doc);
}

std::string ChapterBodyFromSource(std::string_view source, SourceKind kind, const QString& sourcePath) {
  if (kind == SourceKind::Markdown || kind == SourceKind::Html) return ConvertToRtf(source, kind, sourcePath);
  return std::string(source);
}

}  // namespace tomel::richtext
