#include "support/text_codec.h"

#include <gtest/gtest.h>

namespace tomel {
namespace {

TEST(TextCodec, DecodesUtf8ElseWindows1252) {
  EXPECT_EQ(DecodeText("plain"), QStringLiteral("plain"));
  EXPECT_EQ(DecodeText("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
  EXPECT_EQ(DecodeText("caf\xE9"), QStringLiteral("caf\u00E9"));
  EXPECT_EQ(DecodeText("\x93quoted\x94 \x80"), QStringLiteral("\u201Cquoted\u201D \u20AC"));
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
}

TEST(TextCodec, EveryByteSurvivesWindows1252) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  ASSERT_TRUE(EncodeWindows1252(DecodeWindows1252(all), back));
  EXPECT_EQ(back, all);
  EXPECT_FALSE(EncodeWindows1252(QStringLiteral("\u4E2D"), back));
  EXPECT_EQ(EncodeText(QStringLiteral("caf\u00E9")), "caf\xC3\xA9");
}

// What the reader and the tools try for a typed password, in order.
TEST(TextCodec, PasswordCandidates) {
  const struct {
    std::string typed;
    std::vector<std::string> candidates;
  } cases[] = {
      {"", {""}},
      {"open sesame", {"open sesame"}},
      {"caf\xC3\xA9", {"caf\xC3\xA9", "caf\xE9"}},            // typed é: also its older byte
      {"\xE2\x82\xAC 5", {"\xE2\x82\xAC 5", "\x80 5"}},        // the euro sign sits at 0x80
      {"\xE4\xB8\xAD\xC3\xA9", {"\xE4\xB8\xAD\xC3\xA9"}},  // no older form holds the first character
      {"caf\xE9", {"caf\xE9"}},                                  // not UTF-8: taken only as it is
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordCandidates(c.typed), c.candidates) << c.typed;
}

// The capped decoding agrees with the whole one on every prefix it gives:
// the encoding is chosen by the whole text, and no character is cut.
TEST(TextCodec, CappedDecodingKeepsTheWholeTextsEncoding) {
  const std::string euro = "\xE2\x82\xAC";     // one UTF-8 character of three bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // two UTF-16 code units
  const struct {
    std::string bytes;
    qsizetype max;
    QString expected;
  } cases[] = {
      {"short", 10, "short"},
      {"longer text", 6, "longer"},
      {std::string(40, 'x') + euro, 10, QString(10, 'x')},
      {euro + euro + euro + euro + euro + std::string(30, 'y'), 3, QString(3, QChar(0x20AC))},
      // Windows-1252 by a byte far beyond the cap.
      {std::string(20, 'a').append("\xE9").append(100, 'b').append("\xE9"), 3, "aaa"},
      {"\xE9" + std::string(100, 'b') + euro, 2, QString::fromUtf8("\xC3\xA9") + "b"},
      {clef + clef + std::string(40, 'z'), 3, QString::fromUtf8(clef)},
      {clef + std::string(40, 'z'), 2, QString::fromUtf8(clef)},
      {"anything", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeTextCapped(c.bytes, c.max), c.expected) << c.bytes.size() << " " << c.max;
    EXPECT_TRUE(DecodeText(c.bytes).startsWith(c.expected));
  }
}

}  // namespace
}  // namespace tomel
