/*
 * Finds a phrase in text, optionally ignoring case and requiring whole words. FindPhrase cuts out
 * the searched range and, when case is ignored, folds both the range and the phrase with Folded.
 * It then tests each hit's neighbours with IsWordChar in the unfolded text. Folding keeps every
 * code unit in place, so a hit's index plus the range's start is a position in the text.
 */
#include "richtext/text_find.h"

namespace tomel::richtext {
namespace {

// Simple case folding of every code point, keeping each in the same number of
// code units so that indexes do not move.
QString Folded(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  QChar* dst = out.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1]));
      // A fold that crosses between the basic plane and the others would change the length, so
      // such a character stays unfolded, here and in the branch below.
      if (QChar::requiresSurrogates(folded)) {
        dst[i] = QChar(QChar::highSurrogate(folded));
        dst[i + 1] = QChar(QChar::lowSurrogate(folded));
      } else {
        dst[i] = c;
        dst[i + 1] = text[i + 1];
      }
      ++i;
    } else {
      const char32_t folded = QChar::toCaseFolded(char32_t(c.unicode()));
      dst[i] = QChar::requiresSurrogates(folded) ? c : QChar(char16_t(folded));
    }
  }
  return out;
}

}  // namespace

bool IsWordChar(QChar c) {
  // Surrogate halves count as word characters, so letters outside the basic plane join words
  // whatever their category.
  if (c == u'_' || c.isSurrogate()) return true;
  switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

int FindPhrase(const QString& text, const QString& phrase, int start, int length, int options) {
  const qsizetype size = text.size();
  const qsizetype n = phrase.size();
  if (n == 0) return -1;
  const qsizetype from = start < 0 ? 0 : start;
  if (from >= size) return -1;
  // Comparing with size - from avoids overflowing from + length; e.g. size 10, start 4, length 100
  // gives to 10.
  const qsizetype to = (length < 0 || length > size - from) ? size : from + length;
  if (to - from < n) return -1;

  // Only the range is searched, so only the range is folded.
  const bool matchCase = (options & FindMatchCase) != 0;
  const QStringView range = QStringView(text).mid(from, to - from);
  const QString foldedRange = matchCase ? QString() : Folded(range);
  const QString foldedPhrase = matchCase ? QString() : Folded(phrase);
  const QStringView haystack = matchCase ? range : QStringView(foldedRange);
  const QStringView needle = matchCase ? QStringView(phrase) : QStringView(foldedPhrase);

  const bool wholeWord = (options & FindWholeWord) != 0;
  const bool checkBefore = IsWordChar(phrase.front());
  const bool checkAfter = IsWordChar(phrase.back());
  // Each retry starts one unit past the last hit: for whole-word "cat" in "cats cat", the hit at 0
  // fails on 's' and 5 is returned.
  for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
    const qsizetype pos = from + at;
    if (wholeWord) {
      if (checkBefore && pos > 0 && IsWordChar(text[pos - 1])) continue;
      if (checkAfter && pos + n < size && IsWordChar(text[pos + n])) continue;
    }
    return int(pos);
  }
  return -1;
}

}  // namespace tomel::richtext
