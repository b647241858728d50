/*
 * Tests the text picture codec: the header and pixel writers and readers over a QIODevice, the
 * 64-character digit alphabet, number and pixel-group packing, and LineBreak's separators. A
 * picture is "T", the depth k, then width and height as three base-64 digits each with the least
 * significant digit first. The table colours follow as four digits each, then "~", the pixel
 * characters and "#". Encode and Decode drive the codec directly, and most tests compare exact
 * text or decoded pixels against values worked out by hand.
 */
#include "pictures/picture_codec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <random>
#include <string>
#include <vector>

#include "pictures/byte_stream.h"
#include "test_util.h"

namespace tomel {
namespace {

using testing::Bytes;
using testing::Picture;
using testing::Text;

// T, depth 1, width "200" = 2, height "200" = 2, one table colour "))))" = 0xFFFFFF. Then comes a
// single character whose six 1-bit indices are all 0, which covers all four white pixels.
constexpr char kWhite2x2[] = "T1200200))))~0#";

// Writes `image` as a text picture with the codec alone.
std::string Encode(QImage image, int k, int lineStyle, TColorTable* tableOut = nullptr) {
  QByteArray data;
  QBuffer buffer(&data);
  EXPECT_TRUE(buffer.open(QIODevice::ReadWrite));
  TColorTable table;
  // WriteHeader fills table from the image's colours, and WritePixels maps pixels to indices
  // through that same table, so it runs second.
  EXPECT_TRUE(WriteHeader(&buffer, &image, k, image.width(), image.height(), table));
  EXPECT_TRUE(WritePixels(&buffer, lineStyle, k, &image, table));
  // The writers must leave the device at the end of what they wrote.
  EXPECT_EQ(buffer.pos(), data.size());
  if (tableOut != nullptr) *tableOut = table;
  return Text(data);
}

struct Decoded {
  bool header = false;
  int k = 0, width = 0, height = 0;
  TColorTable table;
  QImage image;
  qint64 endPosition = 0;  // device position after the pixels
};

// Reads a text picture with the codec alone; the image starts out grey.
Decoded Decode(const std::string& text) {
  Decoded result;
  QByteArray data = Bytes(text);
  QBuffer buffer(&data);
  EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
  result.header = ReadHeader(&buffer, result.k, result.width, result.height, result.table);
  if (!result.header) return result;
  result.image = QImage(result.width, result.height, QImage::Format_BGR888);
  // The marker colour (1, 2, 3) shows which pixels ReadPixels never set.
  result.image.fill(QColor(1, 2, 3));
  EXPECT_TRUE(ReadPixels(&buffer, result.k, &result.image, result.table));
  result.endPosition = buffer.pos();
  return result;
}

TEST(AlphabetTest, SixtyFourCharactersBothWays) {
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz()";
  for (int value = 0; value < 64; ++value) {
    uint8_t c = 0;
    ASSERT_TRUE(DigitToChar(value, c));
    EXPECT_EQ(c, static_cast<uint8_t>(alphabet[static_cast<size_t>(value)]));
    int back = -1;
    ASSERT_TRUE(CharToDigit(c, back));
    EXPECT_EQ(back, value);
  }
  uint8_t c = 0;
  EXPECT_FALSE(DigitToChar(64, c));
  EXPECT_FALSE(DigitToChar(-1, c));
  // The format's marks, other ASCII characters and any byte above 127, such as 0xC4, are not
  // digits.
  for (const char other : std::string("~#{}'+ \r\n*/[]-_")) {
    int value = 0;
    EXPECT_FALSE(CharToDigit(static_cast<uint8_t>(other), value)) << other;
  }
  int value = 0;
  EXPECT_FALSE(CharToDigit(0xC4, value));
}

TEST(NumberDigitsTest, FourDigitsLeastSignificantFirst) {
  // Four base-64 digits hold values below 64^4 = 16777216. For example, 64 + 3*4096 + 5*262144
  // gives 0, 1, 3, 5. Larger values saturate to a last digit of 64, which reads back as 16777216.
  const struct { int64_t value; std::vector<uint8_t> digits; } cases[] = {
      {0, {0, 0, 0, 0}},
      {2, {2, 0, 0, 0}},
      {16777215, {63, 63, 63, 63}},
      {64 + 3 * 4096 + 5 * 262144, {0, 1, 3, 5}},
      {16777216, {0, 0, 0, 64}},  // the limit itself: no valid last digit
      {99999999, {0, 0, 0, 64}},
  };
  for (const auto& c : cases) {
    TDigitBuffer buffer;
    ASSERT_TRUE(NumberToDigits(c.value, buffer, 64));
    ASSERT_EQ(buffer.Count, 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Values, buffer.Values + 4), c.digits) << c.value;
    EXPECT_EQ(DigitsToNumber(buffer, 64), std::min<int64_t>(c.value, 16777216));
  }
}

TEST(NumberDigitsTest, DigitsToNumberUsesAtMostSixDigits) {
  TDigitBuffer buffer;
  for (int i = 0; i < 8; ++i) buffer.Add(1);
  // Only the first six digits count, so eight 1s in base 10 give 111111. With Count 2 the digits
  // 1, 1 read as 1 + 64 = 65.
  EXPECT_EQ(DigitsToNumber(buffer, 10), 111111);
  buffer.Count = 2;
  EXPECT_EQ(DigitsToNumber(buffer, 64), 65);
}

TEST(WriterTest, WhiteTwoByTwoIsExactlyTheKnownText) {
  const QImage white = Picture(2, 2, {0xFFFFFF});
  EXPECT_EQ(Encode(white, 1, 0), kWhite2x2);
  // Style 2 puts a CRLF after "~", and style 1 opens a quoted piece with "'+'".
  EXPECT_EQ(Encode(white, 1, 2), "T1200200))))~\r\n0#");
  EXPECT_EQ(Encode(white, 1, 1), "T1200200))))~'+'0#");
}

TEST(WriterTest, IncompleteLastGroupKeepsThePreviousIndices) {
  // Seven pixels at k = 1: a full group of six and a group of one whose other
  // five slots still hold the first group's indices (not zeros).
  const QImage image = Picture(7, 1, {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000});
  // Table: black (index 0), white (index 1); both groups are 0,1,1,1,1,1 = 62.
  EXPECT_EQ(Encode(image, 1, 0), "T17001000000))))~((#");
}

TEST(WriterTest, MoreColoursThanTheTableHoldsBecomeEntryZero) {
  // Four colours at k = 1: the table keeps the first two.
  const QImage image = Picture(4, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  TColorTable table;
  const std::string text = Encode(image, 1, 0, &table);
  // The table holds only 2^k entries. Blue and white find no entry and are written as index 0, so
  // they decode as red.
  ASSERT_EQ(table.Count, 2);
  EXPECT_EQ(table.Colors[0], 0x0000FFu);  // red as a colour value
  EXPECT_EQ(table.Colors[1], 0x00FF00u);
  const Decoded decoded = Decode(text);
  ASSERT_TRUE(decoded.header);
  EXPECT_EQ(decoded.image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(decoded.image.pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(decoded.image.pixel(2, 0), qRgb(255, 0, 0));
  EXPECT_EQ(decoded.image.pixel(3, 0), qRgb(255, 0, 0));
}

TEST(WriterTest, QuotedStyleBreaksLongLinesAfterChunksThreeAndSeven) {
  // 2000 pixels at k = 6: 2000 pixel characters, eight chunks of 250.
  const QImage image = Picture(2000, 1, {0x000000});
  const std::string text = Encode(image, 6, 1);
  const std::string header = "T6GV01000000~";  // 2000 = 16 + 31 * 64
  ASSERT_EQ(text.substr(0, header.size()), header);
  // Style 1 opens with "'+'" after "~", and every 250 pixel characters close with "'+'". After the
  // third and seventh chunks the separator also carries a CRLF.
  std::string expected = header + "'+'";
  for (int chunk = 1; chunk <= 8; ++chunk) {
    expected += std::string(250, '0');
    expected += (chunk == 3 || chunk == 7) ? "'+\r\n'" : "'+'";
  }
  expected += "#";
  EXPECT_EQ(text, expected);
  const Decoded decoded = Decode(text);
  ASSERT_TRUE(decoded.header);
  EXPECT_EQ(decoded.width, 2000);
  EXPECT_EQ(decoded.image.pixel(1999, 0), qRgb(0, 0, 0));
}

TEST(WriterTest, LinesStyleBreaksAfterEvery68Characters) {
  const QImage image = Picture(140, 1, {0x000000});
  const std::string text = Encode(image, 6, 2);
  const size_t tilde = text.find('~');
  // Style 2 follows "~" with a CRLF and breaks after every 68 characters: 140 = 68 + 68 + 4.
  ASSERT_NE(tilde, std::string::npos);
  EXPECT_EQ(text.substr(tilde), "~\r\n" + std::string(68, '0') + "\r\n" + std::string(68, '0') +
                                    "\r\n" + std::string(4, '0') + "#");
}

TEST(WriterTest, RefusesWhatTheFormatCannotHold) {
  QByteArray data;
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  QImage image = Picture(2, 2, {0});
  TColorTable table;
  EXPECT_FALSE(WriteHeader(nullptr, &image, 1, 2, 2, table));
  EXPECT_FALSE(WriteHeader(&buffer, nullptr, 1, 2, 2, table));
  EXPECT_FALSE(WriteHeader(&buffer, &image, 0, 2, 2, table));
  EXPECT_FALSE(WriteHeader(&buffer, &image, 7, 2, 2, table));
  EXPECT_FALSE(WriteHeader(&buffer, &image, 1, 0, 2, table));
  // 262144 is 64^3, one more than three width digits can hold.
  EXPECT_FALSE(WriteHeader(&buffer, &image, 1, 262144, 2, table));
  EXPECT_FALSE(WritePixels(&buffer, 0, 7, &image, table));
  EXPECT_FALSE(WritePixels(nullptr, 0, 1, &image, table));
  // None of these refusals writes anything to the device.
  EXPECT_TRUE(data.isEmpty());
}

TEST(ReaderTest, HeaderVariantsThatStillRead) {
  const struct { const char* name; std::string text; } cases[] = {
      {"plain", kWhite2x2},
      {"leading x y z", "xyzT1200200))))~0#"},
      {"leading junk and marks in comments", "{~#}abc T1200200))))~0#"},
      {"comment inside a number", "T12{a comment}00200))))~0#"},
      {"nested comment with marks", "T1200{x{~}#}200))))~0#"},
      {"quoted pieces", "'T1200'+'200))'+\r\n'))~'+'0#'"},
      {"lines", "T1200200))))~\r\n0#\r\n"},
      {"closing bracket first", "}{T1200200))))~0#"},
  };
  // Each variant must read as the same white 2x2 picture. Text before "T", brace comments (even
  // nested ones holding "~" or "#"), quote marks with "+" and line breaks are all skipped.
  for (const auto& c : cases) {
    const Decoded decoded = Decode(c.text);
    ASSERT_TRUE(decoded.header) << c.name;
    EXPECT_EQ(decoded.k, 1) << c.name;
    EXPECT_EQ(decoded.width, 2) << c.name;
    EXPECT_EQ(decoded.height, 2) << c.name;
    EXPECT_EQ(decoded.table.Count, 2) << c.name;
    EXPECT_EQ(decoded.table.Pixels[0], ColorToPixel(0xFFFFFF)) << c.name;
    EXPECT_EQ(decoded.table.Pixels[1], ColorToPixel(0x0000FF)) << c.name;  // default red stays
    for (int i = 0; i < 4; ++i) EXPECT_EQ(decoded.image.pixel(i % 2, i / 2), qRgb(255, 255, 255)) << c.name;
  }
}

TEST(ReaderTest, HeaderVariantsThatAreRejected) {
  const struct { const char* name; std::string text; } cases[] = {
      {"no T", "1200200))))~0#"},
      {"depth 0", "T0200200))))~0#"},
      {"depth 7", "T7200200))))~0#"},
      {"end of data before the header ends", "T1200200))))#~0#"},
      {"data ends in the header", "T1200200))))"},
      {"width 0", "T1000200))))~0#"},
      {"height missing", "T12002~0#"},
      {"closing bracket hides the rest", "}T1200200))))~0#"},
      {"unclosed comment", "T1200{200))))~0#"},
      {"empty", ""},
  };
  // A "#" before "~", data ending inside the header, a zero width, and fewer than three height
  // digits before "~" all fail. A lone "}" before "T" also fails, while "}{" does not.
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.text).header) << c.name;
  }
  int k = 0, width = 0, height = 0;
  TColorTable table;
  EXPECT_FALSE(ReadHeader(nullptr, k, width, height, table));
}

TEST(ReaderTest, UnsetTableEntriesKeepTheirDefaultColours) {
  // k = 3 with two colours given: entries 2 to 7 keep their defaults.
  const Decoded decoded = Decode("T3100100))))0000~0#");
  ASSERT_TRUE(decoded.header);
  ASSERT_EQ(decoded.table.Count, 8);
  // The header sets entries 0 and 1 to white and black; entries 2 to 7 come from these defaults.
  const TColor defaults[] = {0xFFFFFF, 0x000000, 0x00FFFF, 0x00FF00, 0xFF0000, 0xC0C0C0, 0x808080, 0xFFFFFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(decoded.table.Pixels[i], ColorToPixel(defaults[i])) << i;
  // At k = 2 with two colours: yellow and lime.
  const Decoded four = Decode("T2100100))))0000~0#");
  ASSERT_EQ(four.table.Count, 4);
  EXPECT_EQ(four.table.Pixels[2], ColorToPixel(0x00FFFF));
  EXPECT_EQ(four.table.Pixels[3], ColorToPixel(0x00FF00));
  // Entries from 8 on are black.
  const Decoded many = Decode("T4100100~0#");
  ASSERT_EQ(many.table.Count, 16);
  // With no colours given at k = 4, entry 7 still holds its default white.
  EXPECT_EQ(many.table.Pixels[7], ColorToPixel(0xFFFFFF));
  EXPECT_EQ(many.table.Pixels[8], ColorToPixel(0));
  EXPECT_EQ(many.table.Pixels[15], ColorToPixel(0));
}

TEST(ReaderTest, DecodeCharSplitsOneCharacterIntoIndices) {
  // Each pixel character holds floor(6 / k) indices of k bits, least significant first, each
  // capped at maxIndex. At k = 2, 'a' = 36 = 10 01 00 in binary gives 0, 1, 2. At k = 4 and 5 only
  // one index fits.
  const struct { char c; int k, maxIndex; std::vector<uint8_t> indices; } cases[] = {
      {'1', 1, 1, {1, 0, 0, 0, 0, 0}},
      {')', 1, 1, {1, 1, 1, 1, 1, 1}},
      {'A', 1, 1, {0, 1, 0, 1, 0, 0}},  // 10
      {')', 2, 3, {3, 3, 3}},
      {'a', 2, 3, {0, 1, 2}},            // 36
      {'(', 3, 7, {6, 7}},               // 62
      {')', 4, 15, {15}},                // 63 limited to the table
      {'W', 5, 31, {31}},                // 32 limited
      {')', 6, 63, {63}},
      {')', 6, 9, {9}},
  };
  for (const auto& c : cases) {
    int value = 0;
    ASSERT_TRUE(CharToDigit(static_cast<uint8_t>(c.c), value));
    TDigitBuffer buffer;
    ASSERT_TRUE(DecodeChar(value, c.k, c.maxIndex, buffer));
    EXPECT_EQ(std::vector<uint8_t>(buffer.Values, buffer.Values + buffer.Count), c.indices)
        << c.c << " k=" << c.k;
  }
  TDigitBuffer buffer;
  // Depths 0 and 7 are refused.
  EXPECT_FALSE(DecodeChar(5, 0, 1, buffer));
  EXPECT_FALSE(DecodeChar(5, 7, 1, buffer));
}

TEST(ReaderTest, PackGroupIsTheInverseOfDecodeChar) {
  for (int k = 1; k <= 6; ++k) {
    for (int value = 0; value < 64; ++value) {
      // At k = 4 and 5, DecodeChar caps values of 2^k or more, so such values cannot pack back to
      // themselves and are skipped.
      if (k >= 4 && value >= (1 << k)) continue;
      TDigitBuffer group;
      ASSERT_TRUE(DecodeChar(value, k, (1 << k) - 1, group));
      int packed = -1;
      ASSERT_TRUE(PackGroup(group, k, packed));
      EXPECT_EQ(packed, value) << "k=" << k;
    }
  }
  int value = 0;
  EXPECT_FALSE(PackGroup(TDigitBuffer(), 0, value));
}

TEST(ReaderTest, ShortPixelDataLeavesTheRestAsItWas) {
  // 3 x 2 at k = 6 with only two pixel characters: black, white.
  const Decoded decoded = Decode("T63002000000))))~01#");
  ASSERT_TRUE(decoded.header);
  // Table entry 0 is black and entry 1 is white, so '0' and '1' set the first two pixels and the
  // other four keep the marker.
  EXPECT_EQ(decoded.image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(decoded.image.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(decoded.image.pixel(2, 0), qRgb(1, 2, 3));
  EXPECT_EQ(decoded.image.pixel(2, 1), qRgb(1, 2, 3));
  // Data that simply runs out reads the same way.
  const Decoded open = Decode("T63002000000))))~01");
  EXPECT_EQ(open.image.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(open.image.pixel(2, 0), qRgb(1, 2, 3));
}

TEST(ReaderTest, SurplusPixelDataIsIgnoredFromTheOverflowingCharacter) {
  // 1 x 1 at k = 6: the second character overflows; the stream stops after it.
  const std::string text = "T61001000000))))~0 1 rest#";
  const Decoded decoded = Decode(text);
  ASSERT_TRUE(decoded.header);
  EXPECT_EQ(decoded.image.pixel(0, 0), qRgb(0, 0, 0));
  // The reader stops right after the overflowing '1' and leaves " rest#" unread; the space before
  // the '1' is skipped.
  EXPECT_EQ(decoded.endPosition, static_cast<qint64>(text.find('1', text.find('~')) + 1));
  // At k = 1 the indices that do not fit one character's last pixels are dropped.
  const Decoded two = Decode("T1100100))))0000~1)#");
  // Entry 1 is black, so the '1' gives the only pixel index 1.
  EXPECT_EQ(two.image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(ReaderTest, StopsJustAfterTheMarks) {
  // 1 x 1 at k = 6: the pixel character fills the picture exactly.
  const std::string text = "T61001000000))))~0#tail";
  QByteArray data = Bytes(text);
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  int k = 0, width = 0, height = 0;
  TColorTable table;
  ASSERT_TRUE(ReadHeader(&buffer, k, width, height, table));
  // ReadHeader stops right after "~", which is 2 + 3 + 3 + 4 + 4 + 1 = 17 characters in.
  EXPECT_EQ(buffer.pos(), 17);
  QImage image(width, height, QImage::Format_BGR888);
  ASSERT_TRUE(ReadPixels(&buffer, k, &image, table));
  // ReadPixels consumes the pixel character and "#", stopping at 19, right before "tail".
  EXPECT_EQ(buffer.pos(), 19);
  EXPECT_EQ(buffer.readAll(), QByteArray("tail"));
}

TEST(ReaderTest, ReportsProgressEveryTenThousandCharacters) {
  // 25,000 pixels at k = 6 (25000 = 40 + 6 * 64 + 6 * 4096).
  const std::string text = "T6e661000000~" + std::string(25000, '0') + "#";
  QByteArray data = Bytes(text);
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  int k = 0, width = 0, height = 0;
  TColorTable table;
  ASSERT_TRUE(ReadHeader(&buffer, k, width, height, table));
  QImage image(width, height, QImage::Format_BGR888);
  std::vector<int> percents;
  // The callback fires after each 10000 pixel characters and reports the device position as a
  // percentage of the whole size, so 25000 characters give two reports.
  ASSERT_TRUE(ReadPixels(&buffer, k, &image, table, [&](int percent, const std::string& message) {
    EXPECT_EQ(message, "Loading");
    percents.push_back(percent);
  }));
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t start = static_cast<int64_t>(text.find('~')) + 1;
  EXPECT_EQ(percents, (std::vector<int>{static_cast<int>((start + 10000) * 100 / size),
                                        static_cast<int>((start + 20000) * 100 / size)}));
}

TEST(RoundTripTest, EveryDepthAndStyleKeepsEveryPixel) {
  // A fixed seed gives the same pictures on every run.
  std::mt19937 random(20261215);
  for (int k = 1; k <= 6; ++k) {
    std::vector<unsigned> palette;
    // At most 2^k distinct colours, so each colour gets its own table entry.
    for (int i = 0; i < (1 << k); ++i) palette.push_back(random() & 0xFFFFFF);
    for (int style = 0; style <= 2; ++style) {
      const int width = 7 + k, height = 5 + style;  // sizes that leave incomplete groups
      QImage image(width, height, QImage::Format_BGR888);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          image.setPixel(x, y, 0xFF000000u | palette[random() % palette.size()]);
        }
      }
      const Decoded decoded = Decode(Encode(image, k, style));
      ASSERT_TRUE(decoded.header) << k << " " << style;
      ASSERT_EQ(decoded.width, width);
      ASSERT_EQ(decoded.height, height);
      EXPECT_EQ(decoded.image, image) << "k=" << k << " style=" << style;
    }
  }
}

TEST(LineBreakTest, WritesTheSeparatorOfEachStyle) {
  const struct { int style; bool isLong; std::string bytes; } cases[] = {
      {0, false, ""}, {0, true, ""}, {1, false, "'+'"}, {1, true, "'+\r\n'"},
      {2, false, "\r\n"}, {2, true, "\r\n"},
  };
  for (const auto& c : cases) {
    QByteArray data;
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    TByteStream bytes;
    bytes.Attach(&buffer);
    int32_t position = 0;
    ASSERT_TRUE(LineBreak(bytes, position, c.style, c.isLong));
    EXPECT_EQ(position, static_cast<int32_t>(c.bytes.size()));
    bytes.Close();
    EXPECT_EQ(Text(data), c.bytes);
  }
}

}  // namespace
}  // namespace tomel
