#include "richtext/chapter_text.h"

#include <QGuiApplication>
#include <QPalette>

#include "richtext/rtf_reader.h"

namespace tomel::richtext {

QFont ContentFont() {
  QFont font(QStringLiteral("courier new"));
  font.setPointSize(10);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

QTextCharFormat ContentCharFormat() {
  QTextCharFormat format;
  format.setFont(ContentFont());
  format.setForeground(QGuiApplication::palette().color(QPalette::WindowText));
  return format;
}

bool ChapterFits(std::string_view bytes, int most) {
  if (most < 0) return false;
  const auto limit = static_cast<std::size_t>(most);
  if (bytes.size() <= limit - limit / 512) return true;
  if (bytes.size() / 4 > limit) return false;
  return PlainText(bytes).size() <= most;
}

void LoadChapterDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& format,
                         int linesPerParagraph) {
  QFont font = format.font().resolve(document.defaultFont());
  document.setDefaultFont(font);
  LoadDocument(document, bytes, format, linesPerParagraph);
}

}  // namespace tomel::richtext
