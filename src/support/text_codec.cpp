/*
 * Turns stored byte strings into QString and back. Valid UTF-8 is read as UTF-8, and anything else
 * goes through a hand-made Windows-1252 table that covers only 0x80..0x9F. DecodeTextCapped bounds
 * the work for long texts by estimating how many bytes a character limit can need.
 * PasswordCandidates chains validation, decoding and re-encoding to produce the older byte form of
 * a password.
 */
#include "support/text_codec.h"

#include <QFile>

#include <QStringDecoder>

namespace tomel {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned codes
// map to the C1 controls of the same value, as Windows itself does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  // Decodes in one call with no state kept; the text is thrown away, and only the error flag
  // matters.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString ignored = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

QString DecodeWindows1252(std::string_view bytes) {
  QString text;
  // One QChar per byte, so the result's length always equals the byte count.
  text.resize(static_cast<qsizetype>(bytes.size()));
  QChar* out = text.data();
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    *out++ = (c >= 0x80 && c <= 0x9F) ? QChar(kHighControls[c - 0x80]) : QChar(c);
  }
  return text;
}

bool EncodeWindows1252(const QString& text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    int byte = -1;
    // ASCII and 0xA0..0xFF are their own bytes; any other character must appear in the table, and
    // non-BMP characters never do.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      byte = u;
    } else {
      for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == u) byte = 0x80 + i;
      }
    }
    // On failure `bytes` keeps the prefix encoded so far.
    if (byte < 0) return false;
    bytes.push_back(static_cast<char>(byte));
  }
  return true;
}

QString DecodeText(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Falling back costs nothing in validity, since every byte sequence decodes as Windows-1252.
  if (!decoder.hasError()) return text;
  return DecodeWindows1252(bytes);
}

QString DecodeTextCapped(std::string_view bytes, qsizetype maxChars) {
  if (maxChars <= 0) return QString();
  // A character takes at most four bytes of UTF-8 and one of Windows-1252.
  const auto room = static_cast<std::size_t>(maxChars) * 4;
  QString text;
  if (bytes.size() <= room) {
    text = DecodeText(bytes);
  } else if (IsValidUtf8(bytes)) {
    // Bytes beyond room are never decoded, though IsValidUtf8 has already scanned them all.
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;  // not inside a character
    text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(end));
  } else {
    // Windows-1252 is one byte per character, so the first maxChars bytes give exactly maxChars
    // characters.
    text = DecodeWindows1252(bytes.substr(0, static_cast<std::size_t>(maxChars)));
  }
  // Example: maxChars 3 and text "ab" plus an emoji give four code units; at(3) is the low
  // surrogate, so the text keeps 2 units rather than half a pair.
  if (text.size() > maxChars) text.truncate(text.at(maxChars).isLowSurrogate() ? maxChars - 1 : maxChars);
  return text;
}

std::string EncodeText(const QString& text) { return text.toStdString(); }

std::vector<std::string> PasswordCandidates(const std::string& typed) {
  std::vector<std::string> candidates{typed};
  std::string older;
  // An ASCII password encodes to itself and gives one candidate; a typed é, two UTF-8 bytes,
  // becomes the single byte 0xE9 and is added as a second candidate.
  if (IsValidUtf8(typed) && EncodeWindows1252(DecodeText(typed), older) && older != typed) {
    candidates.push_back(std::move(older));
  }
  return candidates;
}

QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace tomel
