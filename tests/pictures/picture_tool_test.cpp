/*
 * Runs the tomel-picture command-line tool as a separate process on files in a temporary folder.
 * The tests check its exit codes, its standard output and error text, and the files it writes. Run
 * can feed standard input and stores the captured output in out_ and err_ for each test to
 * inspect. The last test calls picturetool::DepthForColors directly.
 */
#include "tomel-picture/picture_tool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "test_util.h"

namespace tomel {
namespace {

using testing::Picture;

class PictureToolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Every file path lives inside dir_, which QTemporaryDir removes when the fixture is destroyed.
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  static QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened reads as empty bytes, so a missing output fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static void WriteAll(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // Runs tomel-picture as a user would, with `input` on its standard input.
  int Run(const std::vector<std::string>& args, const QByteArray& input = {}) {
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    QProcess process;
    process.start(QStringLiteral(TOMEL_PICTURE_TOOL), list);
    process.write(input);
    // Closing the write channel gives the tool end of input, so a decode from /dev/stdin can
    // finish.
    process.closeWriteChannel();
    // A run that outlasts 60 seconds or crashes returns -1, which no test expects.
    if (!process.waitForFinished(60000)) return -1;
    out_ = process.readAllStandardOutput().toStdString();
    err_ = process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  QTemporaryDir dir_;
  std::string out_;
  std::string err_;
};

TEST_F(PictureToolTest, EncodesTheWhiteExampleExactly) {
  ASSERT_TRUE(Picture(2, 2, {0xFFFFFF}).save(QString::fromStdString(Path("white.png"))));
  ASSERT_EQ(Run({"encode", Path("white.png"), "-o", Path("white.txt"), "--depth", "1"}), 0) << err_;
  EXPECT_EQ(ReadAll(Path("white.txt")), QByteArray("T1200200))))~0#"));
  EXPECT_EQ(err_, "");
  // With no --depth the tool picks depth 1 for a single colour, and style 2 adds the CRLF after
  // "~".
  ASSERT_EQ(Run({"encode", Path("white.png"), "--style", "2", "-o", Path("lines.txt")}), 0);
  EXPECT_EQ(ReadAll(Path("lines.txt")), QByteArray("T1200200))))~\r\n0#"));
}

TEST_F(PictureToolTest, RoundTripKeepsEveryPixelUpToTheTableSize) {
  for (int colors : {2, 5, 64}) {
    std::vector<unsigned> palette;
    // Colours step by 0x040A11 from 7, so each palette's colours are distinct and 64 of them fill
    // a depth-6 table.
    for (int i = 0; i < colors; ++i) palette.push_back(static_cast<unsigned>(i) * 0x040A11 + 7);
    const QImage image = Picture(23, 9, palette);
    ASSERT_TRUE(image.save(QString::fromStdString(Path("in.png"))));
    for (const char* style : {"0", "1", "2"}) {
      ASSERT_EQ(Run({"encode", Path("in.png"), "-o", Path("in.txt"), "--style", style}), 0) << err_;
      ASSERT_EQ(Run({"decode", Path("in.txt"), "-o", Path("out.png")}), 0) << err_;
      const QImage back(QString::fromStdString(Path("out.png")));
      // The PNG may load back in another format, so it is converted to BGR888 before comparing.
      EXPECT_EQ(back.convertToFormat(QImage::Format_BGR888), image) << colors << " colours, style " << style;
    }
  }
}

TEST_F(PictureToolTest, WarnsWhenColoursDoNotFitTheDepth) {
  ASSERT_TRUE(Picture(4, 1, {0xFF0000, 0x00FF00, 0x0000FF}).save(QString::fromStdString(Path("three.png"))));
  // Three colours do not fit depth 1's two entries, so the tool still encodes but warns. Without
  // --depth it picks depth 2 and prints nothing.
  ASSERT_EQ(Run({"encode", Path("three.png"), "-o", Path("three.txt"), "--depth", "1"}), 0);
  EXPECT_NE(err_.find("warning: "), std::string::npos) << err_;
  EXPECT_EQ(ReadAll(Path("three.txt")).left(2), QByteArray("T1"));
  ASSERT_EQ(Run({"encode", Path("three.png"), "-o", Path("three.txt")}), 0);
  EXPECT_EQ(err_, "");
  EXPECT_EQ(ReadAll(Path("three.txt")).left(2), QByteArray("T2"));
}

TEST_F(PictureToolTest, RejectsBadInputWithAMessage) {
  WriteAll(Path("junk.txt"), "no picture");
  WriteAll(Path("junk.png"), "not an image");
  ASSERT_TRUE(Picture(1, 1, {0}).save(QString::fromStdString(Path("ok.png"))));
  const struct { std::vector<std::string> args; const char* message; } cases[] = {
      {{}, "no command"},
      {{"paint", "x"}, "unknown command"},
      {{"encode", Path("ok.png")}, "missing -o OUT.txt"},
      {{"encode", "-o", Path("x.txt")}, "missing IN"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--depth", "0"}, "--depth must be 1 to 6"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--depth", "7"}, "--depth must be 1 to 6"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--style", "3"}, "--style must be 0 to 2"},
      {{"encode", Path("ok.png"), "-o"}, "missing value after '-o'"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--bogus"}, "unknown option 'bogus'"},
      {{"decode", Path("junk.txt"), "-o", Path("x.png"), "--depth", "2"}, "unknown option 'depth'"},
      {{"encode", Path("missing.png"), "-o", Path("x.txt")}, "file not found"},
      {{"encode", Path("junk.png"), "-o", Path("x.txt")}, "cannot read the image"},
      {{"decode", Path("missing.txt"), "-o", Path("x.png")}, "file not found"},
      {{"decode", Path("junk.txt"), "-o", Path("x.png")}, "Unknown format"},
      {{"encode", Path("ok.png"), "-o", Path("no/such/dir/x.txt")}, "cannot open the folder"},
  };
  for (const auto& c : cases) {
    // Each bad call exits with 1 and writes an error line that starts with "tomel-picture: " and
    // names the problem.
    EXPECT_EQ(Run(c.args), 1) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(err_.rfind("tomel-picture: ", 0), 0u) << err_;
  }
  // No failed call leaves an output file behind.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("x.png"))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("x.txt"))));
}

// Piped input decodes to the same picture as the file.
TEST_F(PictureToolTest, DecodesFromAPipe) {
  const QImage original = Picture(200, 100, {0x102030, 0xFFFFFF, 0x00FF00, 0x808080, 0xABCDEF});
  ASSERT_TRUE(original.save(QString::fromStdString(Path("in.png"))));
  ASSERT_EQ(Run({"encode", Path("in.png"), "-o", Path("in.txt"), "--style", "2"}), 0) << err_;
  const QByteArray text = ReadAll(Path("in.txt"));
  // The text is longer than 4096 bytes, so the piped input spans more than one read window.
  ASSERT_GT(text.size(), 2 * 2048);  // more than the reader's window
  ASSERT_EQ(Run({"decode", "/dev/stdin", "-o", Path("out.png")}, text), 0) << err_;
  const QImage decoded(QString::fromStdString(Path("out.png")));
  ASSERT_EQ(decoded.size(), original.size());
  EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), original.convertToFormat(QImage::Format_RGB32));
}

TEST_F(PictureToolTest, NeverWritesOverItsInput) {
  WriteAll(Path("white.txt"), "T1200200))))~0#");
  // Decoding onto its own input is refused with exit code 1, and the file keeps its text.
  EXPECT_EQ(Run({"decode", Path("white.txt"), "-o", Path("white.txt")}), 1);
  EXPECT_NE(err_.find("is also the input"), std::string::npos) << err_;
  EXPECT_EQ(ReadAll(Path("white.txt")), QByteArray("T1200200))))~0#"));
}

TEST_F(PictureToolTest, HelpGoesToStandardOutput) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.find("encode"), std::string::npos);
  EXPECT_EQ(err_, "");
}

TEST(PictureToolDepthTest, SmallestDepthThatHoldsTheColours) {
  // DepthForColors returns the smallest k with 2^k at least the colour count, never below 1 or
  // above 6. For example, 9 colours need 4 since 2^3 = 8, while 65 and 256 stay at 6.
  const struct { int colors, depth; } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 3}, {9, 4}, {64, 6}, {65, 6}, {256, 6}};
  for (const auto& c : cases) EXPECT_EQ(picturetool::DepthForColors(c.colors), c.depth) << c.colors;
}

}  // namespace
}  // namespace tomel
