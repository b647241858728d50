#include "richtext/rtf_reader.h"

#include <QTextBlock>
#include <QTextCursor>

#include "support/text_codec.h"

namespace tomel::richtext {
namespace {

// Plain text: CR LF, CR and LF each end a line.
QString PlainLines(std::string_view bytes) {
  QString text = DecodeText(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  text.replace(QChar('\n'), QChar::ParagraphSeparator);
  return text;
}

}  // namespace

bool IsRtf(std::string_view bytes) { return bytes.starts_with("{\\rtf"); }

void LoadDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& defaultFormat) {
  document.clear();
  QTextCursor cursor(&document);
  cursor.setCharFormat(defaultFormat);
  cursor.insertText(PlainLines(bytes), defaultFormat);
}

QString PlainText(std::string_view bytes) { return PlainLines(bytes); }

}  // namespace tomel::richtext
