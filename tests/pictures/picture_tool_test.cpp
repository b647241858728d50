#include "picture_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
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

  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  static QByteArray ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static void WriteAll(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  int Run(const std::vector<std::string>& args) {
    out_.clear();
    err_.clear();
    return picturetool::Run(args, out_, err_);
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
  ASSERT_EQ(Run({"encode", Path("white.png"), "--style", "2", "-o", Path("lines.txt")}), 0);
  EXPECT_EQ(ReadAll(Path("lines.txt")), QByteArray("T1200200))))~\r\n0#"));
}

TEST_F(PictureToolTest, RoundTripKeepsEveryPixelUpToTheTableSize) {
  for (int colors : {2, 5, 64}) {
    std::vector<unsigned> palette;
    for (int i = 0; i < colors; ++i) palette.push_back(static_cast<unsigned>(i) * 0x040A11 + 7);
    const QImage image = Picture(23, 9, palette);
    ASSERT_TRUE(image.save(QString::fromStdString(Path("in.png"))));
    for (const char* style : {"0", "1", "2"}) {
      ASSERT_EQ(Run({"encode", Path("in.png"), "-o", Path("in.txt"), "--style", style}), 0) << err_;
      ASSERT_EQ(Run({"decode", Path("in.txt"), "-o", Path("out.png")}), 0) << err_;
      const QImage back(QString::fromStdString(Path("out.png")));
      EXPECT_EQ(back.convertToFormat(QImage::Format_BGR888), image) << colors << " colours, style " << style;
    }
  }
}

TEST_F(PictureToolTest, WarnsWhenColoursDoNotFitTheDepth) {
  ASSERT_TRUE(Picture(4, 1, {0xFF0000, 0x00FF00, 0x0000FF}).save(QString::fromStdString(Path("three.png"))));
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
      {{"encode", Path("ok.png")}, "no output file"},
      {{"encode", "-o", Path("x.txt")}, "no input file"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--depth", "0"}, "--depth must be 1 to 6"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--depth", "7"}, "--depth must be 1 to 6"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--style", "3"}, "--style must be 0, 1 or 2"},
      {{"encode", Path("ok.png"), "-o"}, "Missing value after '-o'"},
      {{"encode", Path("ok.png"), "-o", Path("x.txt"), "--bogus"}, "Unknown option 'bogus'"},
      {{"decode", Path("junk.txt"), "-o", Path("x.png"), "--depth", "2"}, "encode only"},
      {{"encode", Path("missing.png"), "-o", Path("x.txt")}, "cannot read image"},
      {{"encode", Path("junk.png"), "-o", Path("x.txt")}, "cannot read image"},
      {{"decode", Path("missing.txt"), "-o", Path("x.png")}, "cannot open"},
      {{"decode", Path("junk.txt"), "-o", Path("x.png")}, "Unknown format"},
      {{"encode", Path("ok.png"), "-o", Path("no/such/dir/x.txt")}, "cannot open the folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), 1) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(err_.rfind("tomel-picture: ", 0), 0u) << err_;
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("x.png"))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("x.txt"))));
}

// Piped input decodes to the same picture as the file.
TEST_F(PictureToolTest, DecodesFromAPipe) {
  const QImage original = Picture(200, 100, {0x102030, 0xFFFFFF, 0x00FF00, 0x808080, 0xABCDEF});
  ASSERT_TRUE(original.save(QString::fromStdString(Path("in.png"))));
  ASSERT_EQ(Run({"encode", Path("in.png"), "-o", Path("in.txt"), "--style", "2"}), 0) << err_;
  const QByteArray text = ReadAll(Path("in.txt"));
  ASSERT_GT(text.size(), 2 * 2048);  // more than the reader's window
  ASSERT_LT(text.size(), 60000);     // all of it fits into the pipe at once
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], text.constData(), static_cast<size_t>(text.size())), text.size());
  ::close(fds[1]);
  const int status = Run({"decode", "/dev/fd/" + std::to_string(fds[0]), "-o", Path("out.png")});
  ::close(fds[0]);
  ASSERT_EQ(status, 0) << err_;
  const QImage decoded(QString::fromStdString(Path("out.png")));
  ASSERT_EQ(decoded.size(), original.size());
  EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), original.convertToFormat(QImage::Format_RGB32));
}

TEST_F(PictureToolTest, NeverWritesOverItsInput) {
  WriteAll(Path("white.txt"), "T1200200))))~0#");
  EXPECT_EQ(Run({"decode", Path("white.txt"), "-o", Path("white.txt")}), 1);
  EXPECT_NE(err_.find("is also the input"), std::string::npos) << err_;
  EXPECT_EQ(ReadAll(Path("white.txt")), QByteArray("T1200200))))~0#"));
}

TEST_F(PictureToolTest, HelpGoesToStandardOutput) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.find("tomel-picture encode IN.png -o OUT.txt"), std::string::npos);
  EXPECT_EQ(err_, "");
}

TEST(PictureToolDepthTest, SmallestDepthThatHoldsTheColours) {
  const struct { int colors, depth; } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 3}, {9, 4}, {64, 6}, {65, 6}, {256, 6}};
  for (const auto& c : cases) EXPECT_EQ(picturetool::DepthForColors(c.colors), c.depth) << c.colors;
}

}  // namespace
}  // namespace tomel
