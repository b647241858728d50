/*
 * Exercises TTextPicture, which holds a 24-bit bitmap and reads and writes it as text through
 * streams, strings and the clipboard. Tests load fixed texts with LoadFromText or LoadFromStream,
 * then check the size, the pixels and the settings. A failed load either raises EGeneralError or
 * returns false, LastError keeps the message, and the earlier bitmap stays. Progress is watched by
 * installing an OnProgress handler through Record, and timing is controlled by replacing
 * TickSource with a counter. Saving is checked by exact strings and by round trips into a second
 * picture.
 */
#include "pictures/text_picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <string>
#include <vector>

#include "test_util.h"

namespace tomel {
namespace {

using testing::Bytes;
using testing::Picture;

// A loaded 2x2 all-white picture; SavesWithItsOwnDepthAndStyle also expects SaveToText to produce
// exactly this string, so it serves both as a load input and as a save result.
constexpr char kWhite2x2[] = "T1200200))))~0#";

// One progress callback's arguments, copied so a test can inspect the whole sequence after the
// load or save returns.
struct Report {
  TProgressStage stage;
  int percent;
  bool redraw;
  QRect rect;
  std::string message;
};

// The caller owns the returned heap vector, and the tests wrap it in unique_ptr. The lambda keeps
// only the raw pointer, so the vector must outlive every progress call made on this picture.
std::vector<Report>* Record(TTextPicture& picture) {
  auto* reports = new std::vector<Report>;
  picture.OnProgress = [reports](TTextPicture&, TProgressStage stage, int percent, bool redraw,
                                 const QRect& rect, const std::string& message) {
    reports->push_back({stage, percent, redraw, rect, message});
  };
  return reports;
}

// Runs LoadFromStream on `text` and returns the message it raised ("" when none).
std::string LoadRaising(TTextPicture& picture, const std::string& text) {
  QByteArray data = Bytes(text);
  // QBuffer reads the local QByteArray in place, so data has to stay alive while the load runs.
  QBuffer buffer(&data);
  EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
  try {
    picture.LoadFromStream(buffer);
  } catch (const EGeneralError& error) {
    // The exception text is what callers compare against; tests that also need LastError check it
    // separately.
    return error.what();
  }
  return "";
}

TEST(TextPictureTest, NewPictureIsEmptyWithDefaultSettings) {
  TTextPicture picture;
  EXPECT_TRUE(picture.GetEmpty());
  EXPECT_EQ(picture.GetWidth(), 0);
  EXPECT_EQ(picture.GetHeight(), 0);
  EXPECT_EQ(picture.LineStyle(), 0);
  // These defaults matter later: DepthOfALoadedTextDoesNotCarryOver expects a save to begin with
  // T6 because of the default depth of 6.
  EXPECT_EQ(picture.ColorBits(), 6);
}

TEST(TextPictureTest, SettingsAreLimitedToTheirRanges) {
  TTextPicture picture;
  // Each case feeds one value to both setters, and the expected columns show clamping. Colour bits
  // stay in 1..6 and line style in 0..2. For example, 9 gives 6 and 2, -3 gives 1 and 0, and 0
  // gives colour bits 1 and line style 0.
  const struct { int value, bits, style; } cases[] = {{0, 1, 0}, {9, 6, 2}, {5, 5, 2}, {-3, 1, 0}, {1, 1, 1}};
  for (const auto& c : cases) {
    picture.SetColorBits(c.value);
    picture.SetLineStyle(c.value);
    EXPECT_EQ(picture.ColorBits(), c.bits) << c.value;
    EXPECT_EQ(picture.LineStyle(), c.style) << c.value;
  }
}

TEST(TextPictureTest, LoadsTheWhiteExample) {
  TTextPicture picture;
  ASSERT_TRUE(picture.LoadFromText(kWhite2x2));
  EXPECT_EQ(picture.GetWidth(), 2);
  EXPECT_EQ(picture.GetHeight(), 2);
  EXPECT_EQ(picture.Bitmap().format(), QImage::Format_BGR888);
  // Picture builds the expected image in the same BGR888 format, so QImage equality checks both
  // the format and every pixel.
  EXPECT_EQ(picture.Bitmap(), Picture(2, 2, {0xFFFFFF}));
  EXPECT_EQ(picture.ColorBits(), 6);  // loading does not change it
}

TEST(TextPictureTest, UnreadableTextRaisesUnknownFormatAndKeepsThePicture) {
  TTextPicture picture;
  ASSERT_TRUE(picture.LoadFromText("T11001000000))))~0#"));  // 1 x 1 black
  // A failed stream load raises and also stores the message, and the black 1x1 bitmap loaded above
  // must survive it.
  EXPECT_EQ(LoadRaising(picture, "no picture here"), "Unknown format");
  EXPECT_EQ(picture.LastError(), "Unknown format");
  EXPECT_EQ(picture.Bitmap(), Picture(1, 1, {0x000000}));
  // LoadFromText signals failure by returning false instead of throwing. Here kWhite2x2 with its
  // first character removed is not recognised.
  EXPECT_FALSE(picture.LoadFromText("1200200))))~0#"));
  EXPECT_EQ(picture.LastError(), "Unknown format");
  // The free function and TextToBitmap return a null image instead of raising. This holds for a
  // text that differs from kWhite2x2 only in its second character, and for empty text.
  EXPECT_TRUE(PictureTextToBitmap("T0200200))))~0#").isNull());
  EXPECT_TRUE(picture.TextToBitmap("").isNull());
}

// A device that reads like a pipe: no going back.
class SequentialBuffer : public QBuffer {
 public:
  // Reporting the device as sequential makes it unable to seek back. The test expects the load to
  // throw even though the bytes are the valid white example.
  bool isSequential() const override { return true; }
};

TEST(TextPictureTest, ADeviceThatCannotGoBackGivesNoPicture) {
  QByteArray data = Bytes(kWhite2x2);
  SequentialBuffer pipe;
  pipe.setBuffer(&data);
  ASSERT_TRUE(pipe.open(QIODevice::ReadOnly));
  TTextPicture picture;
  EXPECT_THROW(picture.LoadFromStream(pipe), EGeneralError);
}

TEST(TextPictureTest, HugeDeclaredSizeIsRefusedAsOutOfMemory) {
  TTextPicture picture;
  ASSERT_TRUE(picture.LoadFromText(kWhite2x2));
  // The refusal leaves the previously loaded 2x2 picture in place, as the width check shows.
  EXPECT_EQ(LoadRaising(picture, "T1))))))~0#"), "Out of memory");  // 262143 x 262143
  EXPECT_EQ(picture.GetWidth(), 2);
}

TEST(TextPictureTest, ReportsStartAndEndOfAShortLoad) {
  TTextPicture picture;
  // unique_ptr takes ownership of Record's vector, so the vector is freed when the test ends.
  std::unique_ptr<std::vector<Report>> reports(Record(picture));
  ASSERT_TRUE(picture.LoadFromText(kWhite2x2));
  ASSERT_EQ(reports->size(), 2u);
  EXPECT_EQ((*reports)[0].stage, TProgressStage::Starting);
  EXPECT_EQ((*reports)[0].percent, 0);
  EXPECT_EQ((*reports)[0].message, "Loading");
  EXPECT_EQ((*reports)[0].rect, QRect(0, 0, 0, 0));  // the picture before loading
  EXPECT_EQ((*reports)[1].stage, TProgressStage::Ending);
  EXPECT_EQ((*reports)[1].percent, 100);
  EXPECT_EQ((*reports)[1].message, "Loading");
  EXPECT_EQ((*reports)[1].rect, QRect(0, 0, 2, 2));
  EXPECT_FALSE((*reports)[1].redraw);

  reports->clear();
  // A failed text load still produces both a Starting and an Ending report, so the pair stays
  // balanced on error.
  EXPECT_FALSE(picture.LoadFromText("nothing"));
  ASSERT_EQ(reports->size(), 2u);  // the ending report comes before the exception
  EXPECT_EQ((*reports)[1].stage, TProgressStage::Ending);
}

TEST(TextPictureTest, RunningReportsComeAtMostEveryQuarterSecond) {
  TTextPicture picture;
  uint32_t now = 0xFFFFFF00u;  // the tick wraps around on the way
  // The test controls time through TickSource, and ProgressStep compares the elapsed ticks with
  // kProgressIntervalMs.
  picture.TickSource = [&now] { return now; };
  std::unique_ptr<std::vector<Report>> reports(Record(picture));
  picture.Progress(TProgressStage::Starting, 0, "Saving");
  // Step 10 arrives one tick before the interval is up and is dropped, which leaves only the
  // Starting report.
  now += TTextPicture::kProgressIntervalMs - 1;
  picture.ProgressStep(10, "Saving");
  ASSERT_EQ(reports->size(), 1u);
  now += 1;
  // Step 20 comes exactly one interval after Starting and is reported as Running. Step 30 at the
  // same tick is dropped, so the interval restarts from the last report.
  picture.ProgressStep(20, "Saving");
  picture.ProgressStep(30, "Saving");
  ASSERT_EQ(reports->size(), 2u);
  EXPECT_EQ((*reports)[1].stage, TProgressStage::Running);
  EXPECT_EQ((*reports)[1].percent, 20);
  picture.OnProgress = nullptr;
  picture.ProgressStep(40, "Saving");  // no event: nothing happens
}

TEST(TextPictureTest, SavesWithItsOwnDepthAndStyle) {
  TTextPicture picture;
  picture.Assign(Picture(2, 2, {0xFFFFFF}));
  // Saving uses the picture's own settings: colour bits 1 with line style 0 reproduce kWhite2x2
  // exactly.
  picture.SetColorBits(1);
  EXPECT_EQ(picture.SaveToText(), kWhite2x2);
  picture.SetLineStyle(2);
  // Line style 2 adds a CR LF inside the text and leaves everything else unchanged.
  EXPECT_EQ(picture.SaveToText(), "T1200200))))~\r\n0#");
  std::unique_ptr<std::vector<Report>> reports(Record(picture));
  picture.SaveToText();
  // A save reports progress too: the first report says Saving and the last one is Ending. The
  // number of Running reports in between is not fixed, hence the check is GE.
  ASSERT_GE(reports->size(), 2u);
  EXPECT_EQ(reports->front().message, "Saving");
  EXPECT_EQ(reports->back().stage, TProgressStage::Ending);
}

TEST(TextPictureTest, DepthOfALoadedTextDoesNotCarryOver) {
  TTextPicture picture;
  // Whatever depth the loaded text carries, ColorBits stays 6 and the next save begins with T6.
  ASSERT_TRUE(picture.LoadFromText("T2100100))))~0#"));
  EXPECT_EQ(picture.ColorBits(), 6);
  EXPECT_EQ(picture.SaveToText().substr(0, 2), "T6");
}

TEST(TextPictureTest, SavingMoreThan64ColoursKeepsTheFirst64) {
  std::vector<unsigned> colors;
  // Seventy distinct colours, each i * 0x030201; for example, i = 2 gives 0x060402.
  for (unsigned i = 0; i < 70; ++i) colors.push_back(i * 0x030201);
  TTextPicture picture;
  picture.Assign(Picture(70, 1, colors));
  TTextPicture loaded;
  ASSERT_TRUE(loaded.LoadFromText(picture.SaveToText()));
  for (int x = 0; x < 70; ++x) {
    // After the save and reload, pixels 0..63 keep their colours and pixels 64..69 come back as
    // colors[0].
    const unsigned expected = x < 64 ? colors[static_cast<size_t>(x)] : colors[0];
    EXPECT_EQ(loaded.Bitmap().pixel(x, 0), 0xFF000000u | expected) << x;
  }
}

TEST(TextPictureTest, SavingAnEmptyPictureRaises) {
  TTextPicture picture;
  QByteArray data;
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  // Saving a picture with no bitmap throws and leaves Empty as LastError.
  EXPECT_THROW(picture.SaveToStream(buffer), EGeneralError);
  EXPECT_EQ(picture.LastError(), "Empty");
}

TEST(TextPictureTest, AssignCopiesPictureAndSettings) {
  TTextPicture source;
  source.Assign(Picture(3, 2, {0xFF0000, 0x00FF00}));
  source.SetColorBits(2);
  source.SetLineStyle(1);
  TTextPicture copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Bitmap(), source.Bitmap());
  EXPECT_EQ(copy.ColorBits(), 2);
  EXPECT_EQ(copy.LineStyle(), 1);
}

TEST(TextPictureTest, AssignFromAnImageLaysItOnWhite) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0, 0, 255, 255));
  image.setPixel(1, 0, qRgba(0, 0, 0, 0));  // fully transparent
  TTextPicture picture;
  // The alpha image is flattened onto white in BGR888: the opaque blue pixel stays blue and the
  // fully transparent one turns white.
  picture.Assign(image);
  EXPECT_EQ(picture.Bitmap().format(), QImage::Format_BGR888);
  EXPECT_EQ(picture.Bitmap().pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(picture.Bitmap().pixel(1, 0), qRgb(255, 255, 255));
}

TEST(TextPictureTest, ResizingKeepsThePixelsInsideBothSizes) {
  TTextPicture picture;
  picture.Assign(Picture(2, 2, {0xFF0000}));
  // Widening to 3 and cutting the height to 1 keeps the overlapping pixels red and fills the new
  // column with white.
  picture.SetWidth(3);
  picture.SetHeight(1);
  EXPECT_EQ(picture.GetWidth(), 3);
  EXPECT_EQ(picture.GetHeight(), 1);
  EXPECT_EQ(picture.Bitmap().format(), QImage::Format_BGR888);
  EXPECT_EQ(picture.Bitmap().pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(picture.Bitmap().pixel(2, 0), qRgb(255, 255, 255));
}

TEST(TextPictureTest, DrawStretchesIntoTheRectangle) {
  TTextPicture picture;
  picture.Assign(Picture(2, 1, {0xFF0000, 0x0000FF}));
  QImage canvas(6, 4, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    // The 2x1 picture is stretched into the 4x2 rectangle at (1,1), so each source pixel covers
    // 2x2 canvas pixels. Red lands at x 1..2 and blue at x 3..4, while the black border stays at
    // (0,0) and (5,3).
    picture.Draw(painter, QRect(1, 1, 4, 2));
  }
  EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(3, 1), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(4, 2), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(5, 3), qRgb(0, 0, 0));
}

TEST(TextPictureTest, ClipboardRoundTrip) {
  TTextPicture picture;
  picture.Assign(Picture(3, 3, {0x123456, 0xABCDEF}));
  picture.SaveToClipboardFormat();
  TTextPicture other;
  other.LoadFromClipboardFormat();
  // Loading from the clipboard leaves the picture empty where the platform offers no clipboard, so
  // that case is skipped instead of failing.
  if (other.GetEmpty()) GTEST_SKIP() << "no clipboard on this platform";
  EXPECT_EQ(other.Bitmap(), picture.Bitmap());
}

TEST(PictureTextToBitmapTest, GivesAStandAlone24BitImage) {
  // The text is decoded straight into a BGR888 image, with no TTextPicture involved. The checks
  // expect three pixels: white, black, white.
  const QImage image = PictureTextToBitmap("T2300100))))0000000)~{white black white} 4#");
  ASSERT_EQ(image.size(), QSize(3, 1));
  EXPECT_EQ(image.format(), QImage::Format_BGR888);
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(2, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tomel
