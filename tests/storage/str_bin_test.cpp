/*
 * Tests TStrBin, a stream of records. Each record is a type byte then a payload. In the type byte,
 * 0x11 means a one-byte length and 0x12 a four-byte length, and the bits 0x20 and 0x40 mark
 * compression and scrambling. Writers add records with WriteName, WriteValue and the typed writes,
 * which gather in Pending before moving to Data, and must call Finish, optionally appending the
 * *END* name. Readers start at Position 1 and use ReadValue, ReadName and the typed reads, and a
 * scrambled stream needs the same Key on both sides. Failures are checked by their messages and by
 * where Position stops.
 */
#include "storage/str_bin.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "storage/compression.h"
#include "test_bytes.h"
#include "storage/encodings.h"

namespace tomel {
namespace {

using testing::Bytes;

// Runs the given writes on a fresh stream and finishes without the end name, so Data holds only
// those records.
std::string Written(const std::function<void(TStrBin&, std::string&)>& write) {
  TStrBin stream;
  std::string error;
  write(stream, error);
  EXPECT_TRUE(stream.Finish(false, error));
  return stream.Data;
}

// A reader over the given bytes, with Position left at its default start.
TStrBin Reading(const std::string& data) {
  TStrBin stream;
  stream.Data = data;
  return stream;
}

// A name and a cardinal each become a short record: 0x11, a one-byte length, then the bytes. 457
// is stored as its four-byte little-endian form.
TEST(StrBinWriting, ByteExamples) {
  EXPECT_EQ(Written([](TStrBin& s, std::string& e) {
              s.WriteName("ic", e);
              s.WriteCardinal(457, e);
            }),
            Bytes({0x11, 0x02, 0x69, 0x63, 0x11, 0x04, 0xC9, 0x01, 0x00, 0x00}));

  // Finish(true) on an empty stream writes only the end name "*END*" as a 5-byte short record and
  // leaves LastName empty.
  TStrBin stream;
  std::string error;
  ASSERT_TRUE(stream.Finish(true, error));
  EXPECT_EQ(stream.Data, Bytes({0x11, 0x05, 0x2A, 0x45, 0x4E, 0x44, 0x2A}));
  EXPECT_EQ(stream.LastName, "");
}

// The length form follows the payload size. 255 bytes fit a one-byte length, giving 2 + 255 = 257
// bytes in all, while 256 needs 0x12 and a four-byte little-endian length.
TEST(StrBinWriting, LengthFormFollowsTheFinalPayload) {
  const std::string at255 = Written([](TStrBin& s, std::string& e) { s.WriteValue(std::string(255, 'a'), 0, e); });
  EXPECT_EQ(at255.substr(0, 2), Bytes({0x11, 0xFF}));
  EXPECT_EQ(at255.size(), 257u);

  const std::string at256 = Written([](TStrBin& s, std::string& e) { s.WriteValue(std::string(256, 'a'), 0, e); });
  EXPECT_EQ(at256.substr(0, 5), Bytes({0x12, 0x00, 0x01, 0x00, 0x00}));

  // A long text that compresses to at most 255 bytes takes the short form.
  const std::string packed =
      Written([](TStrBin& s, std::string& e) { s.WriteValue(std::string(5000, 'z'), TStrBin::kCompress, e); });
  // 0x31 is the short form with the compress bit 0x20. The zlib stream starts right after the
  // one-byte length, so byte 2 holds its 0x78.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x31);
  EXPECT_EQ(static_cast<unsigned char>(packed[2]), 0x78);

  // An empty value keeps its flags but has no payload.
  EXPECT_EQ(Written([](TStrBin& s, std::string& e) { s.WriteValue("", TStrBin::kCompress | TStrBin::kScramble, e); }),
            Bytes({0x71, 0x00}));
}

// Records wait in Pending until enough has gathered. After "v" and "short", Data still holds only
// "head"; the 1000-byte value moves everything into Data; Finish moves the rest.
TEST(StrBinWriting, PendingMovesInPieces) {
  TStrBin stream;
  stream.Data = "head";
  std::string error;
  ASSERT_TRUE(stream.WriteName("v", error));
  ASSERT_TRUE(stream.WriteValue("short", 0, error));
  EXPECT_EQ(stream.Data, "head");
  EXPECT_EQ(stream.LastName, "v");
  ASSERT_TRUE(stream.WriteValue(std::string(1000, 'x'), 0, error));
  EXPECT_EQ(stream.Pending, "");
  EXPECT_GT(stream.Data.size(), 1000u);
  ASSERT_TRUE(stream.WriteValue("tail", 0, error));
  EXPECT_FALSE(stream.Pending.empty());
  ASSERT_TRUE(stream.Finish(false, error));
  EXPECT_EQ(stream.Pending, "");
  // The last record is the short form of "tail": 0x11, length 4, then the text.
  EXPECT_EQ(stream.Data.substr(stream.Data.size() - 6), Bytes({0x11, 0x04}) + "tail");
}

// Values of 0, 1, 255, 256 and 70000 bytes, which span both length forms, must read back under
// every flag combination, and the trailing *END* must satisfy AtEnd.
TEST(StrBinReading, RoundTripOfEveryFlagCombination) {
  const std::string texts[] = {"", "x", std::string(255, 'y'), std::string(256, '\0'), std::string(70000, 'q')};
  for (const std::uint8_t flags : std::initializer_list<std::uint8_t>{0x00, 0x20, 0x40, 0x60}) {
    TStrBin writer;
    writer.Key = "k\x01\xFF";
    std::string error;
    for (const auto& text : texts) ASSERT_TRUE(writer.WriteValue(text, flags, error));
    ASSERT_TRUE(writer.Finish(true, error));

    TStrBin reader = Reading(writer.Data);
    reader.Key = writer.Key;
    for (const auto& text : texts) {
      std::string value;
      ASSERT_TRUE(reader.ReadValue(value, error)) << int(flags);
      EXPECT_EQ(value, text);
    }
    std::string name;
    ASSERT_TRUE(reader.ReadName(name, error));
    EXPECT_TRUE(reader.AtEnd());
  }
}

// Scrambled compressed values are unscrambled piece by piece on their way
// into the inflater, and values past the inflater's scratch buffer are
// inflated a second time into their own string: both must give the value.
TEST(StrBinReading, LargeAndIncompressibleValues) {
  std::string noise(3'000'000, '\0');
  std::uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  // The 3 MB of generated noise barely compresses, while the 9 MiB run compresses far below its
  // size, and 16,390 bytes lies just past 16 KiB. Keys of 1, 7 and 20,000 bytes are shorter or
  // longer than the pieces they scramble.
  const std::string texts[] = {noise, std::string(9 << 20, 'r') + noise.substr(0, 1000), noise.substr(0, 16'390)};
  for (const std::string& key : {std::string("k"), std::string("seven!!"), std::string(20'000, 'q')}) {
    TStrBin writer;
    writer.Key = key;
    std::string error;
    for (const auto& text : texts) ASSERT_TRUE(writer.WriteValue(text, TStrBin::kCompress | TStrBin::kScramble, error));
    ASSERT_TRUE(writer.Finish(true, error));
    TStrBin reader = Reading(writer.Data);
    reader.Key = key;
    for (const auto& text : texts) {
      std::string value;
      ASSERT_TRUE(reader.ReadValue(value, error)) << error;
      EXPECT_TRUE(value == text) << key.size() << ": " << value.size() << " bytes against " << text.size();
    }
    // A prefix inflates only as far as it is kept.
    reader.Position = 1;
    std::string prefix;
    ASSERT_TRUE(reader.ReadPrefix(100, prefix, error));
    EXPECT_EQ(prefix, noise.substr(0, 100));
  }
}

TEST(StrBinReading, OlderTypeCodes) {
  std::string compressed = "older";
  std::string error;
  ASSERT_TRUE(CompressText(compressed, error, kBareStream));

  // The older type codes carry no flag bits. 0x00 and 0x01 hold plain text with a one-byte and a
  // four-byte length, and 0x02 and 0x03 hold a bare zlib stream with the same two length forms.
  const std::string data = Bytes({0x00, 0x03}) + "abc" + Bytes({0x01}) + CardinalToBytes(2) + "de" +
                           Bytes({0x02, static_cast<int>(compressed.size())}) + compressed + Bytes({0x03}) +
                           CardinalToBytes(static_cast<std::uint32_t>(compressed.size())) + compressed;
  TStrBin stream = Reading(data);
  std::string value;
  const char* expected[] = {"abc", "de", "older", "older"};
  for (const char* e : expected) {
    ASSERT_TRUE(stream.ReadValue(value, error));
    EXPECT_EQ(value, e);
  }
}

// The types 0x10, 0x30, 0x50, 0x70 and 0x80 are refused as "Unknown format" with Position still at
// 1. A missing or cut-off length, a payload past the end, a negative or huge length, and a payload
// that is not zlib all give "Data corrupt".
TEST(StrBinReading, Failures) {
  struct Case {
    const char* what;
    std::string data;
    const char* message;
  } cases[] = {
      {"type 0x10", Bytes({0x10, 0x01, 'a'}), "Unknown format"},
      {"type 0x30", Bytes({0x30, 0x01, 'a'}), "Unknown format"},
      {"type 0x50", Bytes({0x50, 0x01, 'a'}), "Unknown format"},
      {"type 0x70", Bytes({0x70, 0x01, 'a'}), "Unknown format"},
      {"type 0x80", Bytes({0x80, 0x01, 'a'}), "Unknown format"},
      {"nothing left", "", "Data corrupt"},
      {"short length cut off", Bytes({0x11}), "Data corrupt"},
      {"long length cut off", Bytes({0x12, 0x01, 0x00, 0x00}), "Data corrupt"},
      {"runs one byte past the end", Bytes({0x12, 0x04, 0x00, 0x00, 0x00}) + "abc", "Data corrupt"},
      {"negative length", Bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF}) + "abc", "Data corrupt"},
      {"huge length", Bytes({0x12, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc", "Data corrupt"},
      {"not a zlib stream", Bytes({0x31, 0x03}) + "abc", "Data corrupt"},
  };
  for (const Case& c : cases) {
    TStrBin stream = Reading(c.data);
    std::string value = "stale";
    std::string error;
    EXPECT_FALSE(stream.ReadValue(value, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    if (std::string(c.message) == "Unknown format") {
      EXPECT_EQ(stream.Position, 1) << c.what;
    }
  }
}

// A name or a number that turns out to be a huge value costs neither the time
// nor the memory of inflating or copying it: only its first bytes are read.
TEST(StrBinReading, NamesAndNumbersReadOnlyWhatTheyNeed) {
  // A 64 MiB run compresses into a record with the compress bit and a four-byte length. Reading it
  // as a name must stop after MaxNameBytes + 1 output bytes.
  std::string huge(64 << 20, 'n');
  std::string error;
  ASSERT_TRUE(CompressText(huge, error, kBareStream));
  const std::string stored = huge;
  const std::string compressed =
      std::string(1, '\x22') + CardinalToBytes(static_cast<std::uint32_t>(stored.size())) + stored;
  const std::string plain = std::string(1, '\x12') + CardinalToBytes(100000) + std::string(100000, 'p');
  TStrBin writer;
  writer.Data = compressed + plain + compressed;
  writer.WriteName("after", error);
  writer.Finish(false, error);
  TStrBin stream = Reading(writer.Data);

  std::string name;
  // Each name read yields MaxNameBytes + 1 bytes, yet still moves past the whole record, as the
  // reads that follow show.
  ASSERT_TRUE(stream.ReadName(name, error));
  EXPECT_EQ(name, std::string(TStrBin::MaxNameBytes + 1, 'n'));
  ASSERT_TRUE(stream.ReadName(name, error));
  EXPECT_EQ(name, std::string(TStrBin::MaxNameBytes + 1, 'p'));
  double number = 1;
  error = "untouched";
  // The compressed record is far longer than the eight bytes of a double. Such a length mismatch
  // fails without writing an error message.
  EXPECT_FALSE(stream.ReadDouble(number, error));
  EXPECT_EQ(error, "untouched");
  ASSERT_TRUE(stream.ReadName(name, error));
  EXPECT_EQ(name, "after");
}

// ReadBool accepts only a one-byte value: "1" is true and any other single byte false. "11" and ""
// fail and reset the flag to false.
TEST(StrBinReading, TypedReads) {
  struct Case {
    std::string value;
    bool ok;
    bool flag;
  } cases[] = {{"1", true, true}, {"0", true, false}, {"Y", true, false}, {"11", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    TStrBin writer;
    std::string error = "untouched";
    writer.WriteValue(c.value, 0, error);
    writer.Finish(false, error);
    TStrBin reader = Reading(writer.Data);
    bool flag = true;
    error = "untouched";
    EXPECT_EQ(reader.ReadBool(flag, error), c.ok) << c.value;
    EXPECT_EQ(flag, c.flag) << c.value;
    EXPECT_EQ(error, "untouched");  // a length mismatch says nothing
  }

  // Three bytes are not a cardinal, so the read fails and zeroes the number. It still moves past
  // the record, since the double 1.0 that follows reads correctly.
  TStrBin reader = Reading(Bytes({0x11, 0x03, 1, 2, 3, 0x11, 0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  std::string error;
  std::int32_t number = 7;
  EXPECT_FALSE(reader.ReadCardinal(number, error));
  EXPECT_EQ(number, 0);
  double x = 0;
  EXPECT_TRUE(reader.ReadDouble(x, error));
  EXPECT_EQ(x, 1.0);
}

// AtEnd compares the last name with *END* ignoring case; a name with either asterisk missing does
// not match.
TEST(StrBinReading, AtEnd) {
  const struct {
    const char* name;
    bool atEnd;
  } cases[] = {{"*END*", true}, {"*end*", true}, {"*EnD*", true}, {"END", false}, {"*END", false}};
  for (const auto& c : cases) {
    TStrBin writer;
    std::string error;
    writer.WriteValue(c.name, 0, error);
    writer.Finish(false, error);
    TStrBin reader = Reading(writer.Data);
    std::string name;
    ASSERT_TRUE(reader.ReadName(name, error));
    EXPECT_EQ(reader.AtEnd(), c.atEnd) << c.name;
  }
  // A failed read still sets LastName to what the output then holds.
  TStrBin reader = Reading(Bytes({0x12, 0x01}));
  std::string name = "x";
  std::string error;
  EXPECT_FALSE(reader.ReadName(name, error));
  EXPECT_EQ(reader.LastName, "");
}

}  // namespace
}  // namespace tomel
