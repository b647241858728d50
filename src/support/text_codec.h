// The one place where stored bytes become screen text and back.
//
// Books and language files hold byte strings. Text that is valid UTF-8 is read
// as UTF-8; anything else is taken as Windows-1252, the code page of older books.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace tomel {

// True when `bytes` is well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(std::string_view bytes);

// Screen text of stored bytes: UTF-8 when valid, else Windows-1252.
QString DecodeText(std::string_view bytes);

// The most characters of a text from a book (a label, a title) that any
// window shows; the rest is never decoded.
inline constexpr int kMaxShownChars = 1024;

// The first `maxChars` characters (UTF-16 code units) of DecodeText(bytes),
// at most, decoding no more of a long text than that needs; a surrogate pair
// is never cut. For text shown where a window can hold only so much.
QString DecodeTextCapped(std::string_view bytes, qsizetype maxChars);

// Windows-1252 bytes as text, whatever they hold.
QString DecodeWindows1252(std::string_view bytes);

// The Windows-1252 bytes of text, the inverse of DecodeWindows1252. False when
// a character has no Windows-1252 byte.
bool EncodeWindows1252(const QString& text, std::string& bytes);

// Stored bytes of screen text: UTF-8.
std::string EncodeText(const QString& text);

// The byte forms worth trying for a password as typed: the typed bytes
// (UTF-8), then, when they differ, their Windows-1252 form, which books made
// on older systems hashed. The first whose digest matches opens the book.
std::vector<std::string> PasswordCandidates(const std::string& typed);

// File names are not stored text: they are bytes in the file system's own
// encoding, which Qt converts with QFile's decodeName and encodeName.
QString PathText(const std::string& path);
std::string PathBytes(const QString& path);

}  // namespace tomel
