// Bytes of RTF text as Unicode, through the code page in force.
//
// Single-byte pages come from small tables; the double-byte pages of the East
// Asian Windows editions (932, 936, 949, 950) and of their Mac counterparts
// (10001 Japanese, 10002 traditional and 10008 simplified Chinese, 10003
// Korean) go through iconv. Fonts of the symbol character set have code pages
// of their own below 100.
#pragma once

#include <string>

namespace tomel::richtext::rtf {

inline constexpr int kSymbolCodePage = 2;     // the Symbol font: Greek letters and signs
inline constexpr int kWingdingsCodePage = 3;  // Wingdings: the usual list bullets

// The upper half (0x80-0xFF) of a single-byte code page, or null if unknown.
const char16_t* SingleByteTable(int codePage);

// True for the Mac code pages (10000 and up): files that say \mac or \ansicpg100NN.
bool IsMacCodePage(int codePage);

// Code page of a font's \fcharsetN. A font's character set outranks the
// document's code page: the ANSI set (0) is Windows-1252, or Mac Roman in a
// Mac document; the default set (1) and unknown ones take `documentCodePage`.
int CodePageOfCharset(int charset, int documentCodePage);

// True for 932, 936, 949, 950 and the Mac East Asian pages.
bool IsDoubleByte(int codePage);

// True when `byte` starts a two-byte character in a double-byte code page.
bool IsLeadByte(int codePage, unsigned char byte);

// Decodes single bytes and double-byte pairs; keeps the iconv handles it opens.
class ByteDecoder {
 public:
  ByteDecoder() = default;
  ByteDecoder(const ByteDecoder&) = delete;
  ByteDecoder& operator=(const ByteDecoder&) = delete;
  ~ByteDecoder();

  // Appends the character of one byte. Unknown pages read as Windows-1252.
  static void AppendByte(int codePage, unsigned char byte, std::u16string& out);

  // The character a symbol font's private-use code point (U+F000 plus the
  // font's byte, as Word and LibreOffice write list bullets) stands for; a
  // bullet where the font is not known to be a symbol font.
  static char16_t PrivateUse(int codePage, char16_t c);

  // Appends the character of a lead and trail byte, U+FFFD if they name none.
  void AppendPair(int codePage, unsigned char lead, unsigned char trail, std::u16string& out);

 private:
  void* handles_[4] = {};
  bool failed_[4] = {};
};

}  // namespace tomel::richtext::rtf
