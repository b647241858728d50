#include "richtext/chapter_text.h"

#include <QGuiApplication>
#include <QPalette>

#include "richtext/layout_caps.h"
#include "richtext/rtf_reader.h"

namespace tomel::richtext {
namespace {

// How often a text changes script or writing direction, counting letters
// only (spaces, digits and punctuation take the run they stand in), up to
// one past `most`.
std::uint32_t ScriptChanges(const QString& text, std::uint32_t most) {
  std::uint32_t changes = 0;
  QChar::Script script = QChar::Script_Common;
  bool rightToLeft = false;
  for (qsizetype i = 0; i < text.size() && changes <= most; ++i) {
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    const QChar::Script s = QChar::script(c);
    if (s == QChar::Script_Common || s == QChar::Script_Inherited || s == QChar::Script_Unknown) continue;
    const QChar::Direction d = QChar::direction(c);
    const bool rtl = d == QChar::DirR || d == QChar::DirAL;
    if (script != QChar::Script_Common && (s != script || rtl != rightToLeft)) ++changes;
    script = s;
    rightToLeft = rtl;
  }
  return changes;
}

}  // namespace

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
  if (bytes.size() / 4 > limit) return false;
  // A plain chapter is counted when it may change script more often than
  // the box lays out in time; fewer bytes than that hold fewer changes.
  const bool counted = !IsRtf(bytes) && bytes.size() > kMaxScriptChanges;
  if (bytes.size() <= limit - limit / 512 && !counted) return true;
  const QString text = PlainText(bytes);
  return text.size() <= most && (!counted || ScriptChanges(text, kMaxScriptChanges) <= kMaxScriptChanges);
}

void LoadChapterDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& format,
                         int linesPerParagraph) {
  QFont font = format.font().resolve(document.defaultFont());
  document.setDefaultFont(font);
  LoadDocument(document, bytes, format, linesPerParagraph);
}

}  // namespace tomel::richtext
