// Links from one chapter of a book to another: "chapter:N" with N counted
// from 1, as the reader's list numbers chapters, and optionally "#name" for a
// bookmark there ("chapter:3#storm"). A reader follows one by showing that
// chapter; any other program sees an address of a scheme it does not open.
#pragma once

#include <QString>

namespace tomel::richtext {

inline constexpr char16_t kChapterLinkScheme[] = u"chapter:";

// The href of a link to chapter `index` (counted from 0), and its bookmark.
inline QString ChapterLinkHref(int index, const QString& bookmark = {}) {
  QString href = QString::fromUtf16(kChapterLinkScheme) + QString::number(index + 1);
  if (!bookmark.isEmpty()) href += QLatin1Char('#') + bookmark;
  return href;
}

// The chapter index (counted from 0) and bookmark of a chapter link; false
// for any other href.
inline bool ParseChapterLink(const QString& href, int& index, QString& bookmark) {
  const QString scheme = QString::fromUtf16(kChapterLinkScheme);
  if (!href.startsWith(scheme, Qt::CaseInsensitive)) return false;
  const qsizetype hash = href.indexOf(QLatin1Char('#'));
  bool ok = false;
  const int number = href.mid(scheme.size(), hash < 0 ? -1 : hash - scheme.size()).toInt(&ok);
  if (!ok || number < 1) return false;
  index = number - 1;
  bookmark = hash < 0 ? QString() : href.mid(hash + 1);
  return true;
}

}  // namespace tomel::richtext
