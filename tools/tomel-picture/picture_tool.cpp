/*
 * Implements the encode and decode commands, which convert between images and text pictures. Each
 * command reads its whole input into memory and refuses an output that is the same file as the
 * input. It converts through a TTextPicture and builds the result in a memory buffer. Only then is
 * the result written to the output path. Errors from the picture code are rethrown as ToolError
 * against the input path.
 */
#include "tomel-picture/picture_tool.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <iostream>
#include <new>

#include "common/command_line.h"
#include "pictures/byte_image.h"
#include "pictures/text_picture.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/text_codec.h"

namespace tomel::picturetool {
namespace {

using tools::TCommandLine;
using tools::ToolError;

// A number from `low` to `high` given to the option `name`.
int Number(const TCommandLine& line, const char* name, int low, int high) {
  const std::string text = line.Value(name);
  bool ok = false;
  // Text that QString::toInt cannot read as a whole decimal integer leaves ok false. So '3x' or an
  // empty value is refused like an out-of-range one: '--depth 7' yields "--depth must be 1 to 6,
  // not '7'".
  const int value = QString::fromStdString(text).toInt(&ok);
  if (!ok || value < low || value > high) {
    throw ToolError("", "--" + std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
                            ", not '" + text + "'");
  }
  return value;
}

void WriteFile(const std::string& path, const QByteArray& bytes) {
  std::string error;
  // The view covers exactly size() bytes, so zero bytes inside an encoded image are written too.
  if (!WriteWholeFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                      kPlainFileMode, error)) {
    throw ToolError(path, error);
  }
}

void RefuseSameFile(const std::string& input, const std::string& output) {
  // This runs before any reading or writing, so a command never overwrites the file it is about to
  // read.
  if (SameFile(input, output)) throw ToolError(output, "is also the input; choose another output");
}

}  // namespace

int RunEncode(const tools::Arguments& args) {
  TCommandLine line("encode", "IN",
                    "Writes an image (PNG, BMP, PPM, ...) as a text picture. Transparent parts are\n"
                    "laid on white. Colours beyond the table are written as its first colour.\n");
  line.TakeOperands(1, 1);
  line.TakeOutput("OUT.txt", "the text picture to write");
  line.TakeValue("depth", "1..6",
                 "a table of 2^depth colours (default: the smallest that holds\n"
                 "every colour, at most 6)");
  line.TakeValue("style", "0..2",
                 "0 writes one line, 1 quoted pieces joined by '+', 2 lines of\n"
                 "68 pixel characters (default 0)");
  if (!line.Parse(args)) return 0;
  const std::string& input = line.Operands()[0];
  // Zero stands for no --depth; the depth is then chosen from the counted colours further down.
  const int chosenDepth = line.IsSet("depth") ? Number(line, "depth", 1, 6) : 0;
  const int style = line.IsSet("style") ? Number(line, "style", 0, 2) : 0;
  RefuseSameFile(input, line.Output());
  QByteArray bytes = QByteArray::fromStdString(tools::ReadInput(input, tools::TInputKind::kAny));
  QBuffer source(&bytes);
  // Because the reader works on a buffer with no file name, it detects the image format from the
  // bytes themselves.
  QImageReader reader(&source);
  QImage image = reader.read();
  if (image.isNull()) throw ToolError(input, "cannot read the image: " + reader.errorString().toStdString());
  if (image.width() > 262143 || image.height() > 262143) {
    throw ToolError(input, "a text picture is at most 262143 pixels wide and high");
  }
  TTextPicture picture;
  picture.Assign(image);
  // An empty picture after Assign is reported as an allocation failure.
  if (picture.GetEmpty()) throw std::bad_alloc();
  TColorTable table;
  QImage bitmap = picture.Bitmap();
  // Counting is limited to kCapacity entries, and the warning below treats a count at that limit
  // as "256 or more".
  CollectColors(&bitmap, table, TColorTable::kCapacity);
  const int colors = table.Count;  // 256 stands for "256 or more"
  const int depth = chosenDepth != 0 ? chosenDepth : DepthForColors(colors);
  // For example, 5 colours with no --depth give depth 3, an 8-entry table, and no warning. With
  // --depth 2 the table holds 4 entries, so 5 > 4 prints the warning.
  if (colors > (1 << depth)) {
    tools::Warn(input + " has " + (colors >= TColorTable::kCapacity ? "256 or more" : std::to_string(colors)) +
                " colours; those beyond the first " + std::to_string(1 << depth) +
                " are written as the first colour");
  }
  picture.SetColorBits(depth);
  picture.SetLineStyle(style);
  QByteArray text;
  QBuffer buffer(&text);
  buffer.open(QIODevice::WriteOnly);
  try {
    // If serialising throws, nothing has touched the output file yet, because the text is built in
    // memory.
    picture.SaveToStream(buffer);
  } catch (const EGeneralError& error) {
    throw ToolError(input, error.what());
  }
  WriteFile(line.Output(), text);
  return 0;
}

int RunDecode(const tools::Arguments& args) {
  TCommandLine line("decode", "IN.txt",
                    "Writes the picture of a text picture as an image, in the format that the\n"
                    "extension of OUT names (default PNG). IN may be a pipe (/dev/stdin).\n");
  line.TakeOperands(1, 1);
  line.TakeOutput("OUT", "the image to write");
  if (!line.Parse(args)) return 0;
  const std::string& input = line.Operands()[0];
  RefuseSameFile(input, line.Output());
  // Read whole: a pipe cannot go back to the pixels after the header.
  QByteArray text = QByteArray::fromStdString(tools::ReadInput(input, tools::TInputKind::kAny));
  QBuffer source(&text);
  source.open(QIODevice::ReadOnly);
  TTextPicture picture;
  try {
    // Load errors are reported against the input path, and no output is written.
    picture.LoadFromStream(source);
  } catch (const EGeneralError& error) {
    throw ToolError(input, error.what());
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The suffix is lower-cased, so 'OUT.JPG' selects 'jpg'. A missing or unsupported suffix, as in
  // 'OUT' or 'OUT.xyz', falls back to PNG.
  QByteArray format = QFileInfo(PathText(line.Output())).suffix().toLower().toLatin1();
  if (!QImageWriter::supportedImageFormats().contains(format)) format = "png";
  // The image is encoded into memory first, so a failed save leaves no output file.
  if (!picture.Bitmap().save(&buffer, format.constData())) {
    throw ToolError(line.Output(), "cannot write the picture as " + format.toStdString());
  }
  WriteFile(line.Output(), bytes);
  return 0;
}

// Doubles the table size until it holds `colors` or reaches 64 entries. For 5 colours the sizes go
// 2, 4, 8, giving depth 3; 0 or 1 colour gives 1, and 300 colours give 6.
int DepthForColors(int colors) {
  int depth = 1;
  while (depth < 6 && (1 << depth) < colors) ++depth;
  return depth;
}

}  // namespace tomel::picturetool
