/*
 * Tests TByteStream, a cached window of bytes over a QIODevice. Attach binds a device. ReadByte
 * and WriteByte work on the window and refill it, or write it back, when a position falls outside
 * it. Flush, Attach and Close push a dirty window to the device, and SetPlacement decides where a
 * refilled window starts relative to the requested position. The devices are QBuffers or a
 * RecordingBuffer, whose writes list records the size of each device write the stream makes.
 */
#include "pictures/byte_stream.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "test_util.h"

namespace tomel {
namespace {

using testing::RecordingBuffer;

// A read/write buffer holding `size` bytes 0, 1, 2, ... (mod 256).
void FillCounting(QBuffer& buffer, int size) {
  // Byte i holds i mod 256, so any value read back shows its own position; for example, byte 4100
  // reads 4.
  QByteArray data(size, 0);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i);
  buffer.setData(data);
  // setData comes before open. The fatal assertion only returns from this helper, so the calling
  // test keeps running after a failed open.
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
}

TEST(ByteStreamTest, NewAndResetStateHoldsNothing) {
  // With no device attached, start -1 means no window is loaded. Reads and writes fail, while
  // Flush succeeds because nothing is dirty.
  TByteStream bytes;
  EXPECT_EQ(bytes.Stream(), nullptr);
  EXPECT_EQ(bytes.WindowStart(), -1);
  EXPECT_EQ(bytes.WindowCount(), 0);
  EXPECT_FALSE(bytes.Dirty());
  uint8_t value = 0;
  EXPECT_FALSE(bytes.ReadByte(0, value));
  EXPECT_FALSE(bytes.WriteByte(0, 1));
  EXPECT_TRUE(bytes.Flush());
}

TEST(ByteStreamTest, SetPlacementLimitsTheMode) {
  TByteStream bytes;
  // Modes outside 0..2 are clamped: 7 is stored as 2 and -1 as 0.
  const struct { int32_t mode, stored; } cases[] = {{7, 2}, {-1, 0}, {1, 1}, {2, 2}, {0, 0}};
  for (const auto& c : cases) {
    bytes.SetPlacement(c.mode);
    EXPECT_EQ(bytes.GetPlacement(), c.stored) << c.mode;
  }
  // Reset also puts the placement back to 0.
  bytes.Reset();
  EXPECT_EQ(bytes.GetPlacement(), 0);
}

TEST(ByteStreamTest, ReadsEveryByteAcrossWindows) {
  QBuffer buffer;
  FillCounting(buffer, 5000);
  TByteStream bytes;
  bytes.Attach(&buffer);
  for (int32_t i = 0; i < 5000; ++i) {
    uint8_t value = 0;
    ASSERT_TRUE(bytes.ReadByte(i, value)) << i;
    ASSERT_EQ(value, static_cast<uint8_t>(i));
  }
  // 5000 sequential reads leave the last window starting at 4096 and holding the 904 bytes that
  // remain.
  EXPECT_EQ(bytes.WindowStart(), 4096);
  EXPECT_EQ(bytes.WindowCount(), 904);
  // Going back refills the window from there.
  uint8_t value = 0;
  ASSERT_TRUE(bytes.ReadByte(10, value));
  EXPECT_EQ(value, 10);
  EXPECT_EQ(bytes.WindowStart(), 10);
}

TEST(ByteStreamTest, PlacementDecidesWhereTheWindowStarts) {
  // In mode 0 the requested byte is the window's first byte. In mode 1 the window starts 2047
  // bytes earlier (3000 - 2047 = 953) and in mode 2 it starts 1023 bytes earlier (3000 - 1023 =
  // 1977). Near the start of the stream the window is clamped to 0.
  const struct { int32_t mode, position, start; } cases[] = {
      {0, 3000, 3000}, {1, 3000, 953}, {2, 3000, 1977}, {1, 100, 0}, {2, 100, 0},
  };
  for (const auto& c : cases) {
    QBuffer buffer;
    FillCounting(buffer, 5000);
    TByteStream bytes;
    bytes.Attach(&buffer);
    bytes.SetPlacement(c.mode);
    uint8_t value = 0;
    ASSERT_TRUE(bytes.ReadByte(c.position, value));
    EXPECT_EQ(value, static_cast<uint8_t>(c.position));
    EXPECT_EQ(bytes.WindowStart(), c.start) << c.mode << " " << c.position;
  }
}

TEST(ByteStreamTest, ReadAtTheEndFailsWithAnEmptyWindowThere) {
  QBuffer buffer;
  FillCounting(buffer, 100);
  TByteStream bytes;
  bytes.Attach(&buffer);
  uint8_t value = 0;
  // Position 100 is one past the end of a 100-byte buffer. The window moves there but holds
  // nothing, so the read fails and nothing is marked dirty.
  EXPECT_FALSE(bytes.ReadByte(100, value));
  EXPECT_EQ(bytes.WindowStart(), 100);
  EXPECT_EQ(bytes.WindowCount(), 0);
  EXPECT_FALSE(bytes.Dirty());
}

TEST(ByteStreamTest, FirstWriteToAnEmptyStreamMakesOneByte) {
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TByteStream bytes;
  bytes.Attach(&buffer);
  // Writing past the end of an empty device grows the window by one byte. Nothing reaches the
  // buffer until Close writes the window back and detaches the device.
  ASSERT_TRUE(bytes.WriteByte(0, 'a'));
  EXPECT_EQ(bytes.WindowStart(), 0);
  EXPECT_EQ(bytes.WindowCount(), 1);
  EXPECT_TRUE(bytes.Dirty());
  EXPECT_EQ(buffer.size(), 0);
  bytes.Close();
  EXPECT_EQ(buffer.data(), QByteArray("a"));
  EXPECT_EQ(bytes.Stream(), nullptr);
}

TEST(ByteStreamTest, SequentialWritesReachTheStreamOncePerWindow) {
  RecordingBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TByteStream bytes;
  bytes.Attach(&buffer);
  // After 5000 bytes the device has seen two 2048-byte writes, and the last 904 bytes wait in the
  // dirty window until Close writes them.
  for (int32_t i = 0; i < 5000; ++i) ASSERT_TRUE(bytes.WriteByte(i, static_cast<uint8_t>(i * 7)));
  EXPECT_EQ(buffer.writes, (std::vector<qint64>{2048, 2048}));
  bytes.Close();
  EXPECT_EQ(buffer.writes, (std::vector<qint64>{2048, 2048, 904}));
  ASSERT_EQ(buffer.size(), 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(static_cast<uint8_t>(buffer.data()[i]), static_cast<uint8_t>(i * 7));
}

TEST(ByteStreamTest, WritingFarAheadWritesTheDirtyWindowBackFirst) {
  RecordingBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TByteStream bytes;
  bytes.Attach(&buffer);
  ASSERT_TRUE(bytes.WriteByte(0, 'x'));
  ASSERT_TRUE(bytes.WriteByte(1, 'y'));
  ASSERT_TRUE(bytes.WriteByte(2, 'z'));
  ASSERT_TRUE(bytes.WriteByte(3, 'w'));
  EXPECT_TRUE(buffer.writes.empty());
  // 2051 lies outside the four-byte window, so those four bytes go out in a single write before a
  // new one-byte window opens at 2051.
  ASSERT_TRUE(bytes.WriteByte(2051, 'q'));  // 2048 past the window's start
  EXPECT_EQ(buffer.writes, (std::vector<qint64>{4}));
  EXPECT_EQ(buffer.data().left(4), QByteArray("xyzw"));
  EXPECT_EQ(bytes.WindowStart(), 2051);
  EXPECT_EQ(bytes.WindowCount(), 1);
}

TEST(ByteStreamTest, OverwritingKeepsTheOtherBytesOfTheWindow) {
  QBuffer buffer;
  FillCounting(buffer, 3000);
  TByteStream bytes;
  bytes.Attach(&buffer);
  // This write loads a window from position 5 holding the existing bytes, so after the write-back
  // only the two changed bytes differ from the counting pattern.
  ASSERT_TRUE(bytes.WriteByte(5, 0xEE));
  ASSERT_TRUE(bytes.WriteByte(2999, 0xDD));  // inside the window that starts at 5
  bytes.Close();
  ASSERT_EQ(buffer.size(), 3000);
  for (int i = 0; i < 3000; ++i) {
    const uint8_t expected = i == 5 ? 0xEE : i == 2999 ? 0xDD : static_cast<uint8_t>(i);
    ASSERT_EQ(static_cast<uint8_t>(buffer.data()[i]), expected) << i;
  }
}

TEST(ByteStreamTest, AttachWritesTheDirtyWindowToTheFirstStream) {
  QBuffer first;
  QBuffer second;
  ASSERT_TRUE(first.open(QIODevice::ReadWrite));
  ASSERT_TRUE(second.open(QIODevice::ReadWrite));
  TByteStream bytes;
  // Placement is set before Attach so the test can check that attaching keeps it.
  bytes.SetPlacement(2);
  bytes.Attach(&first);
  ASSERT_TRUE(bytes.WriteByte(0, 'a'));
  ASSERT_TRUE(bytes.WriteByte(1, 'b'));
  // Attach writes "ab" back to the first buffer, then binds the second buffer with no window
  // loaded.
  ASSERT_TRUE(bytes.Attach(&second));
  EXPECT_EQ(first.data(), QByteArray("ab"));
  EXPECT_EQ(bytes.Stream(), &second);
  EXPECT_EQ(bytes.WindowStart(), -1);
  EXPECT_FALSE(bytes.Dirty());
  EXPECT_EQ(bytes.GetPlacement(), 2);  // placement stays
  ASSERT_TRUE(bytes.WriteByte(0, 'c'));
  bytes.Close();
  EXPECT_EQ(second.data(), QByteArray("c"));
  EXPECT_EQ(first.data(), QByteArray("ab"));
}

TEST(ByteStreamTest, AttachKeepsEverythingWhenTheWriteBackFails) {
  RecordingBuffer first;
  first.accept_limit = 1;
  QBuffer second;
  ASSERT_TRUE(first.open(QIODevice::ReadWrite));
  ASSERT_TRUE(second.open(QIODevice::ReadWrite));
  TByteStream bytes;
  bytes.Attach(&first);
  ASSERT_TRUE(bytes.WriteByte(0, 'a'));
  ASSERT_TRUE(bytes.WriteByte(1, 'b'));
  // The write-back of the two dirty bytes fails here. Attach then returns false and keeps the
  // first device, the dirty flag and both bytes.
  EXPECT_FALSE(bytes.Attach(&second));
  EXPECT_EQ(bytes.Stream(), &first);
  EXPECT_TRUE(bytes.Dirty());
  EXPECT_EQ(bytes.WindowCount(), 2);
}

TEST(ByteStreamTest, ShortWriteBackFailsAndEmptiesTheWindow) {
  RecordingBuffer buffer;
  buffer.accept_limit = 100;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TByteStream bytes;
  bytes.Attach(&buffer);
  for (int32_t i = 0; i < 2048; ++i) ASSERT_TRUE(bytes.WriteByte(i, 'x'));
  // Moving to 2048 needs the full 2048-byte window written back. With accept_limit at 100 that
  // write fails, and the window is left at start 0 holding no bytes, so the following Flush has
  // nothing to write.
  EXPECT_FALSE(bytes.WriteByte(2048, 'y'));
  EXPECT_EQ(bytes.WindowStart(), 0);
  EXPECT_EQ(bytes.WindowCount(), 0);
  EXPECT_FALSE(bytes.Dirty());
  EXPECT_TRUE(bytes.Flush());  // nothing left to write
}

TEST(ByteStreamTest, FlushLeavesTheStreamAfterTheWindow) {
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  TByteStream bytes;
  bytes.Attach(&buffer);
  for (int32_t i = 0; i < 10; ++i) ASSERT_TRUE(bytes.WriteByte(i, '0' + static_cast<uint8_t>(i)));
  // Flush writes the ten bytes starting at the window's start, which leaves the device position at
  // 10, the window's end.
  ASSERT_TRUE(bytes.Flush());
  EXPECT_FALSE(bytes.Dirty());
  EXPECT_EQ(buffer.pos(), 10);
  EXPECT_EQ(buffer.data(), QByteArray("0123456789"));
  // A clean window is not written again.
  ASSERT_TRUE(bytes.Flush());
}

TEST(ByteStreamTest, WritesThroughAWriteOnlyDevice) {
  QByteArray data;
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  TByteStream bytes;
  bytes.Attach(&buffer);
  // A write-only device can never fill a window by reading, yet 3000 sequential writes still
  // arrive in full.
  for (int32_t i = 0; i < 3000; ++i) ASSERT_TRUE(bytes.WriteByte(i, 'k'));
  bytes.Close();
  EXPECT_EQ(data, QByteArray(3000, 'k'));
}

}  // namespace
}  // namespace tomel
