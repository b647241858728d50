/*
 * Turns bytes of RTF text into UTF-16 through the code page in force. AppendByte handles single
 * bytes: the Symbol and Wingdings pages map through fixed switches, bytes below 0x80 pass through
 * unchanged, and all other bytes index the upper half of a page's table, falling back to 1252. For
 * the East Asian double-byte pages, IsLeadByte decides whether a byte starts a pair, and
 * AppendPair converts the pair through iconv. Each ByteDecoder opens one iconv handle per slot
 * when first needed and closes it in its destructor.
 */
#include "richtext/rtf_codepages.h"

#include <iconv.h>

namespace tomel::richtext::rtf {
namespace {

// The Symbol font: Latin letters stand for Greek ones; a few signs besides.
char16_t SymbolChar(unsigned char b) {
  static const char16_t kUpper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι',
                                      u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο', u'Π', u'Θ', u'Ρ',
                                      u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
  static const char16_t kLower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι',
                                      u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο', u'π', u'θ', u'ρ',
                                      u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
  // Letters index the tables by their offset from 'A' or 'a': 'D' (0x44) gives kUpper[3], Δ, and
  // 'j' gives kLower[9], ϕ.
  if (b >= 'A' && b <= 'Z') return kUpper[b - 'A'];
  if (b >= 'a' && b <= 'z') return kLower[b - 'a'];
  switch (b) {
    case 0xA3: return u'≤';
    case 0xA5: return u'∞';
    case 0xAC: return u'←';
    case 0xAE: return u'→';
    case 0xB0: return u'°';
    case 0xB1: return u'±';
    case 0xB3: return u'≥';
    case 0xB4: return u'×';
    case 0xB7: return u'•';
    case 0xB8: return u'÷';
    case 0xB9: return u'≠';
    case 0xBB: return u'≈';
    // Any other byte keeps its own value as the code point.
    default: return b;
  }
}

// Wingdings: the characters word processors use as list bullets.
char16_t WingdingsChar(unsigned char b) {
  switch (b) {
    case 0x6C: return u'●';
    case 0x6E: return u'■';
    case 0x71: return u'❑';
    case 0x76: return u'❖';
    case 0x6F: return u'□';
    case 0x9F: return u'•';
    case 0xA7: return u'▪';
    case 0xA8: return u'□';
    case 0xD8: return u'➢';
    case 0xFC: return u'✓';
    // An unlisted byte still shows as a bullet, so a list marker in this font never comes out as a
    // stray letter.
    default: return u'•';
  }
}

// The Mac East Asian sets are the Windows ones with a few single bytes of their own.
int DoubleByteSlot(int codePage) {
  // The slot indexes kIconvNames, handles_ and failed_, so a Windows page and its Mac counterpart
  // share one converter: 932 and 10001 both use "CP932".
  switch (codePage) {
    case 932: case 10001: return 0;
    case 936: case 10008: return 1;
    case 949: case 10003: return 2;
    case 950: case 10002: return 3;
    default: return -1;
  }
}

const char* const kIconvNames[4] = {"CP932", "CP936", "CP949", "CP950"};

}  // namespace

bool IsMacCodePage(int codePage) { return codePage >= 10000 && codePage < 10100; }

int CodePageOfCharset(int charset, int documentCodePage) {
  switch (charset) {
    // The result follows the document: under document page 10000 it is 10000, and under any
    // non-Mac page it is 1252.
    case 0: return IsMacCodePage(documentCodePage) ? 10000 : 1252;
    case 2: return kSymbolCodePage;
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 83: return 10005;
    case 84: return 10004;
    case 85: return 10006;
    case 86: return 10081;
    case 87: return 10021;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return documentCodePage;
  }
}

bool IsDoubleByte(int codePage) { return DoubleByteSlot(codePage) >= 0; }

bool IsLeadByte(int codePage, unsigned char byte) {
  // Bytes from 0xA0 to 0xDF fall outside both ranges and decode as single bytes.
  if (codePage == 932 || codePage == 10001) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  // The other Mac double-byte pages start pairs only from 0xA1, so 0x80-0xA0 stay single bytes;
  // single-byte Mac pages never start a pair.
  if (IsMacCodePage(codePage)) return IsDoubleByte(codePage) && byte >= 0xA1 && byte <= 0xFC;
  return IsDoubleByte(codePage) && byte >= 0x81 && byte <= 0xFE;
}

char16_t ByteDecoder::PrivateUse(int codePage, char16_t c) {
  // Only the low byte counts, so U+F0B7 is read as byte 0xB7.
  const auto byte = static_cast<unsigned char>(c & 0xFF);
  if (codePage == kSymbolCodePage) return SymbolChar(byte);
  if (codePage != kWingdingsCodePage) {
    // The font does not say which symbol font it was: the Symbol bullets,
    // and the Wingdings ones otherwise.
    if (byte == 0xB7) return u'•';
    if (byte == 0x6F) return u'◦';
  }
  return WingdingsChar(byte);
}

ByteDecoder::~ByteDecoder() {
  for (void* handle : handles_) {
    if (handle != nullptr) iconv_close(static_cast<iconv_t>(handle));
  }
}

void ByteDecoder::AppendByte(int codePage, unsigned char byte, std::u16string& out) {
  if (codePage == kSymbolCodePage) {
    out += SymbolChar(byte);
    return;
  }
  if (codePage == kWingdingsCodePage) {
    out += WingdingsChar(byte);
    return;
  }
  if (byte < 0x80) {
    out += char16_t(byte);
    return;
  }
  // The table covers only 0x80-0xFF, so 0xE9 reads entry 0x69.
  const char16_t* table = SingleByteTable(codePage);
  if (table == nullptr) table = SingleByteTable(1252);
  out += table[byte - 0x80];
}

void ByteDecoder::AppendPair(int codePage, unsigned char lead, unsigned char trail, std::u16string& out) {
  int slot = DoubleByteSlot(codePage);
  // A page with no slot, or a slot whose converter failed to open, yields U+FFFD without trying
  // iconv again.
  if (slot < 0 || failed_[slot]) {
    out += u'\uFFFD';
    return;
  }
  if (handles_[slot] == nullptr) {
    iconv_t handle = iconv_open("UTF-16LE", kIconvNames[slot]);
    if (handle == reinterpret_cast<iconv_t>(-1)) {
      failed_[slot] = true;
      out += u'\uFFFD';
      return;
    }
    handles_[slot] = handle;
  }
  iconv_t handle = static_cast<iconv_t>(handles_[slot]);
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char result[8];
  char* inPtr = in;
  char* outPtr = result;
  size_t inLeft = 2;
  size_t outLeft = sizeof result;
  // Resetting the conversion state first keeps each pair independent of the pairs before it.
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  // A leftover input byte means the pair did not form a whole character; both this case and a
  // conversion error give one U+FFFD.
  if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    out += u'\uFFFD';
    return;
  }
  // UTF-16LE puts the low byte first; the loop drops an odd trailing byte, and an 8-byte buffer
  // leaves room for a surrogate pair.
  for (const char* p = result; p + 1 < outPtr; p += 2) {
    out += char16_t(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
  }
}

}  // namespace tomel::richtext::rtf
