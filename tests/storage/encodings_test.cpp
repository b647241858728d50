/*
 * Checks the low-level encodings that stored books are built from: little-endian words, cardinals
 * and doubles, the "1"/"0" bool text, counted texts, zlib compression in two stream modes, the
 * keyed byte shifts, the sealed envelope and message keys, the built-in key lengths and the
 * password digest. Writers are paired with their readers where both exist. The tests pin exact
 * bytes and exact failure outcomes, so a change to any encoding fails here instead of leaving
 * stored books unreadable.
 */
#include "storage/encodings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "storage/compression.h"
#include "test_bytes.h"
#include "storage/format_keys.h"
#include "storage/scrambling.h"

namespace tomel {
namespace {

using testing::Bytes;

// BytesToWord reads the first two bytes low byte first, as signed or unsigned. With fewer than two
// bytes it yields 0, and bytes past the second are ignored, so {0x34, 0x12, 0x99} gives 0x1234.
TEST(NumberConversions, WordsBothWays) {
  EXPECT_EQ(BytesToWord(Bytes({0xFF, 0xFF}), false), 65535);
  EXPECT_EQ(BytesToWord(Bytes({0xFF, 0xFF}), true), -1);
  EXPECT_EQ(BytesToWord(Bytes({0x34}), false), 0);
  EXPECT_EQ(BytesToWord(Bytes({0x34, 0x12, 0x99}), false), 0x1234);

  // WordToBytes refuses values outside 0..65535 unsigned or -32768..32767 signed, and leaves the
  // output untouched on refusal, as the unchanged "keep" shows.
  std::string out = "keep";
  EXPECT_FALSE(WordToBytes(65536, false, out));
  EXPECT_FALSE(WordToBytes(-1, false, out));
  EXPECT_FALSE(WordToBytes(32768, true, out));
  EXPECT_EQ(out, "keep");
  // -32768 is 0x8000 as a signed word, written low byte first as {0x00, 0x80}.
  EXPECT_TRUE(WordToBytes(-32768, true, out));
  EXPECT_EQ(out, Bytes({0x00, 0x80}));
  EXPECT_TRUE(WordToBytes(65535, false, out));
  EXPECT_EQ(out, Bytes({0xFF, 0xFF}));
}

TEST(NumberConversions, CardinalsAndDoubles) {
  // 457 is 0x01C9, written as four bytes low first. Four 0xFF bytes read back as a signed -1, and
  // three bytes are too few and give 0.
  EXPECT_EQ(CardinalToBytes(457), Bytes({0xC9, 0x01, 0x00, 0x00}));
  EXPECT_EQ(BytesToCardinal(Bytes({0xFF, 0xFF, 0xFF, 0xFF})), -1);
  EXPECT_EQ(BytesToCardinal(Bytes({1, 2, 3})), 0);
  // Every double round-trips through exactly eight bytes, including 1e300 and the largest 48-bit
  // integer.
  for (double x : {0.0, -1.5, 1e300, 281474976710655.0}) {
    EXPECT_EQ(DoubleToBytes(x).size(), 8u);
    EXPECT_EQ(BytesToDouble(DoubleToBytes(x)), x);
  }
  // These are the IEEE 754 bytes of 1.0 stored little-endian. Input shorter than eight bytes reads
  // as 0.0 rather than failing.
  EXPECT_EQ(DoubleToBytes(1.0), Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(BytesToDouble("short"), 0.0);
  EXPECT_EQ(BoolToText(true), "1");
  EXPECT_EQ(BoolToText(false), "0");
  // Only the exact text "1" is true; "11" and "Y" read as false, not as errors.
  EXPECT_TRUE(TextToBool("1"));
  EXPECT_FALSE(TextToBool("0"));
  EXPECT_FALSE(TextToBool("11"));
  EXPECT_FALSE(TextToBool("Y"));
}

// A counted text is a four-byte cardinal length followed by its bytes, and the position p counts
// from 1.
TEST(CountedTexts, TakeCounted) {
  std::string source;
  AppendCounted(source, "abc");
  AppendCounted(source, "");
  std::int64_t p = 1;
  std::string text;
  // From p = 1, "abc" takes 4 + 3 bytes and leaves p at 8. The empty text takes only its 4-byte
  // count, reaching 12.
  ASSERT_TRUE(TakeCounted(p, source, text));
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(p, 8);
  ASSERT_TRUE(TakeCounted(p, source, text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(p, 12);
  // Fewer than four bytes remain: a length of 0, success.
  p = 11;
  EXPECT_TRUE(TakeCounted(p, source, text));
  EXPECT_EQ(text, "");

  // A count that reads as negative is refused.
  std::string negative = Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "xyz";
  p = 1;
  EXPECT_FALSE(TakeCounted(p, negative, text));

  // A count of 10 with only 3 bytes behind it fails. The text still receives the 3 bytes present,
  // and p advances by the full stated length: 1 + 4 + 10 = 15.
  std::string truncated = CardinalToBytes(10) + "abc";
  p = 1;
  EXPECT_FALSE(TakeCounted(p, truncated, text));
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(p, 15);
}

// Both stream modes must round-trip empty, one-byte, embedded-zero, patterned and single-letter
// texts. In kCountedStream four bytes precede the zlib stream, so the zlib header 0x78 0x01 is
// expected at offset 4 there and at offset 0 in kBareStream.
TEST(Compression, RoundTripsInBothModes) {
  std::string big;
  // (i * 7919) % 251 repeats every 251 bytes, a pattern unlike the one-letter run of 5000 'x'.
  for (int i = 0; i < 20000; ++i) big.push_back(static_cast<char>((i * 7919) % 251));
  const std::string texts[] = {"", "a", std::string("zero\0bytes\0inside", 17), big, std::string(5000, 'x')};
  for (int mode : {kCountedStream, kBareStream}) {
    for (const std::string& original : texts) {
      std::string text = original;
      std::string error;
      ASSERT_TRUE(CompressText(text, error, mode));
      const std::size_t streamAt = mode == kCountedStream ? 4 : 0;
      ASSERT_GT(text.size(), streamAt + 1);
      EXPECT_EQ(static_cast<unsigned char>(text[streamAt]), 0x78);
      EXPECT_EQ(static_cast<unsigned char>(text[streamAt + 1]), 0x01);
      ASSERT_TRUE(DecompressText(text, error, mode));
      EXPECT_EQ(text, original);
    }
  }
}

// A failed decompression always empties the text and reports one of two messages. A counted stream
// whose count is negative or larger than the bytes present gives "Unknown format". Data that zlib
// cannot inflate, whether bare or behind a valid count, gives "Out of memory".
TEST(Compression, Failures) {
  struct Case {
    std::string stored;
    int mode;
    const char* message;
  } cases[] = {
      {"not a zlib stream", kBareStream, "Out of memory"},
      {Bytes({0x78, 0x01}), kBareStream, "Out of memory"},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), kCountedStream, "Unknown format"},
      {CardinalToBytes(50) + "short", kCountedStream, "Unknown format"},
      {CardinalToBytes(3) + "abc", kCountedStream, "Out of memory"},
  };
  for (const Case& c : cases) {
    std::string text = c.stored;
    std::string error;
    EXPECT_FALSE(DecompressText(text, error, c.mode));
    EXPECT_EQ(text, "");
    EXPECT_EQ(error, c.message);
  }
  // A complete stream cut short loses its ending and fails.
  std::string text(3000, 'q');
  std::string error;
  ASSERT_TRUE(CompressText(text, error, kBareStream));
  text.resize(text.size() - 3);
  EXPECT_FALSE(DecompressText(text, error, kBareStream));
  // An unknown mode compresses to nothing yet succeeds.
  text = "abc";
  EXPECT_TRUE(CompressText(text, error, 7));
  EXPECT_EQ(text, "");
}

// kShiftAdd and kShiftSubtract work modulo 256: 250 + 10 = 260 wraps to 4, and 4 - 10 wraps back
// to 250.
TEST(ShiftBytes, Modes) {
  EXPECT_EQ(ShiftBytes(Bytes({1, 250, 3}), Bytes({10}), kShiftAdd), Bytes({11, 4, 13}));
  EXPECT_EQ(ShiftBytes(Bytes({11, 4, 13}), Bytes({10}), kShiftSubtract), Bytes({1, 250, 3}));
  // A two-byte key starts again at the third byte.
  EXPECT_EQ(ShiftBytes(Bytes({0, 0, 0}), Bytes({1, 2}), kShiftAdd), Bytes({1, 2, 1}));
  // Mode 2: 200 + 60 = 260 is stored as 18; mode 3 restores it.
  EXPECT_EQ(ShiftBytes(Bytes({200}), Bytes({60}), kShiftAddPrintable), Bytes({18}));
  // The printable modes wrap by 242 instead of 256, so 260 - 242 = 18, and 18 - 60 = -42 is raised
  // by 242 back to 200.
  EXPECT_EQ(ShiftBytes(Bytes({18}), Bytes({60}), kShiftSubtractPrintable), Bytes({200}));
  // 255 + 243 = 498 leaves a byte below 14, still restored.
  const std::string low = ShiftBytes(Bytes({255}), Bytes({243}), kShiftAddPrintable);
  // By the byte rule below, 498 - 242 = 256 is masked to 0. The subtraction gives 0 - 243 + 242 =
  // -1, which is masked back to 255.
  EXPECT_LT(static_cast<unsigned char>(low[0]), 14);
  EXPECT_EQ(ShiftBytes(low, Bytes({243}), kShiftSubtractPrintable), Bytes({255}));
  // An unknown mode or an empty key returns the text unchanged.
  EXPECT_EQ(ShiftBytes("abc", "k", 9), "abc");
  EXPECT_EQ(ShiftBytes("abc", "", kShiftAdd), "abc");
}

// Add and subtract must undo each other, in either order, over all 256 byte values, with a key
// that holds both 0x01 and 0xFF. The printable pair is only checked on bytes 14 and up.
TEST(ShiftBytes, AddAndSubtractUndoEachOther) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string key = "K\x01\xFF\x80z";
  EXPECT_EQ(ShiftBytes(ShiftBytes(all, key, kShiftAdd), key, kShiftSubtract), all);
  EXPECT_EQ(ShiftBytes(ShiftBytes(all, key, kShiftSubtract), key, kShiftAdd), all);
  const std::string printable = all.substr(14);
  EXPECT_EQ(ShiftBytes(ShiftBytes(printable, key, kShiftAddPrintable), key, kShiftSubtractPrintable), printable);
}

// The shifts run sixteen bytes at a time over a repeated key: every key
// length, text length and mode must give what the byte rule gives.
TEST(ShiftBytes, MatchesTheByteRuleForEveryLength) {
  // byteRule is the reference for one byte at a time. In the printable modes a sum above 255 is
  // lowered by 242 and a difference below 14 is raised by 242. The final mask keeps the low eight
  // bits.
  const auto byteRule = [](std::string text, const std::string& key, int mode) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int d = static_cast<unsigned char>(text[i]);
      const int k = static_cast<unsigned char>(key[i % key.size()]);
      int r = d;
      if (mode == kShiftAdd) r = d + k > 255 ? d + k - 256 : d + k;
      if (mode == kShiftSubtract) r = d - k < 0 ? d - k + 256 : d - k;
      if (mode == kShiftAddPrintable) r = d + k > 255 ? d + k - 242 : d + k;
      if (mode == kShiftSubtractPrintable) r = d - k < 14 ? d - k + 242 : d - k;
      text[i] = static_cast<char>(r & 0xFF);
    }
    return text;
  };
  std::string source(5000, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>((i * 167 + 13) % 256);
  // Key and text lengths sit just below, at and above 16 and 256, plus much longer ones, so keys
  // both shorter and longer than the text meet whole sixteen-byte blocks and remainders.
  // ShiftBytesInto must write the same bytes into a separate buffer.
  for (const std::size_t keyLength : {1u, 2u, 3u, 10u, 16u, 17u, 255u, 256u, 257u, 4000u}) {
    std::string key(keyLength, '\0');
    for (std::size_t i = 0; i < keyLength; ++i) key[i] = static_cast<char>((i * 89 + 200) % 256);
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 255u, 256u, 257u, 1000u, 5000u}) {
      const std::string text = source.substr(0, length);
      for (const int mode : {kShiftAdd, kShiftSubtract, kShiftAddPrintable, kShiftSubtractPrintable}) {
        const std::string expected = byteRule(text, key, mode);
        EXPECT_EQ(ShiftBytes(text, key, mode), expected) << keyLength << " " << length << " " << mode;
        std::string copied(length, '\0');
        ShiftBytesInto(copied.data(), text.data(), length, key, mode);
        EXPECT_EQ(copied, expected) << keyLength << " " << length << " " << mode;
      }
    }
  }
}

// Variant 1 must round-trip all 256 byte values. Variant 0 is checked on bytes 14 and up together
// with runs of quotes.
TEST(Envelope, SealAndOpen) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(OpenText(SealText(all, 1), 1), all);
    const std::string sealed = SealText(all.substr(14) + "''x'", 0);
    EXPECT_EQ(OpenText(sealed, 0), all.substr(14) + "''x'");
    // Every quote of a variant-0 sealed text is doubled.
    std::size_t i = 0;
    // The scan steps two past each quote so that a doubled pair is consumed together. A lone
    // quote, or a quote as the last byte, fails the check.
    while ((i = sealed.find('\'', i)) != std::string::npos) {
      ASSERT_LT(i + 1, sealed.size());
      EXPECT_EQ(sealed[i + 1], '\'');
      i += 2;
    }
  }
  // An empty text seals and opens to empty.
  EXPECT_EQ(SealText("", 0), "");
  EXPECT_EQ(OpenText("", 1), "");
  // Hostile input opens to something, never crashes.
  EXPECT_NO_THROW(OpenText(Bytes({0}), 0));
  EXPECT_NO_THROW(OpenText(Bytes({200, 1, 2}), 1));
}

TEST(Envelope, MessageKeys) {
  // Message keys hold 10 to 50 characters, drawn only from the first 50 characters of the envelope
  // alphabet.
  const std::string_view alphabet = format_keys::kEnvelopeAlphabet.substr(0, 50);
  for (int i = 0; i < 200; ++i) {
    const std::string key = MakeMessageKey();
    EXPECT_GE(key.size(), 10u);
    EXPECT_LE(key.size(), 50u);
    EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos);
  }
}

// The built-in keys keep fixed lengths, and the sealed default content key must open under variant
// 0 to something non-empty.
TEST(FormatKeys, HaveTheirFixedLengths) {
  EXPECT_EQ(format_keys::kEnvelopeMasterKey.size(), 97u);
  EXPECT_EQ(format_keys::kEnvelopeAlphabet.size(), 53u);
  EXPECT_EQ(format_keys::kDefaultShiftKey.size(), 10u);
  EXPECT_FALSE(OpenText(format_keys::kSealedDefaultContentKey, 0).empty());
}

// The empty digest is 0, and for two characters the second is weighted by 16: "AB" gives 65 + 16 *
// 66. Only the first 256 bytes count, the value stays below 2^48 even for 300 bytes of 0xFF, and a
// change of case changes it.
TEST(PasswordDigest, Values) {
  EXPECT_EQ(PasswordDigest(""), 0.0);
  EXPECT_EQ(PasswordDigest("A"), 65.0);
  EXPECT_EQ(PasswordDigest("AB"), 65.0 + 16.0 * 66.0);
  const std::string longer(300, '\xFF');
  EXPECT_EQ(PasswordDigest(longer), PasswordDigest(longer.substr(0, 256)));
  EXPECT_LT(PasswordDigest(longer), std::ldexp(1.0, 48));
  EXPECT_NE(PasswordDigest("secret"), PasswordDigest("secreT"));
}

}  // namespace
}  // namespace tomel
