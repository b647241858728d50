/*
 * Writes and resolves chapter links "chapter:N#TITLE". LinkedChapter looks for a chapter with the
 * decoded title first, then falls back to the 1-based number.
 */
#include "richtext/chapter_links.h"

#include <QByteArray>

namespace tomel {

QString ChapterLinkTarget(int index, const std::string& title) {
  return QStringLiteral("chapter:%1#").arg(index + 1) +
         QString::fromLatin1(QByteArray::fromStdString(title).toPercentEncoding());
}

int LinkedChapter(const TTomelItems& book, const QString& href) {
  if (!href.startsWith(QLatin1String("chapter:"), Qt::CaseInsensitive)) return -1;
  const qsizetype hash = href.indexOf(QLatin1Char('#'));
  // 8 is the length of "chapter:"; the number runs up to "#", or to the end.
  const QStringView number = QStringView(href).mid(8, hash < 0 ? -1 : hash - 8);
  if (hash >= 0) {
    const std::string title = QByteArray::fromPercentEncoding(href.mid(hash + 1).toLatin1()).toStdString();
    for (int i = 0; i < book.Count; ++i) {
      if (book.Titles[i] == title) return i;
    }
  }
  bool ok = false;
  const int index = number.toInt(&ok) - 1;
  return ok && index >= 0 && index < book.Count ? index : -1;
}

}  // namespace tomel
