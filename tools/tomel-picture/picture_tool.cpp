#include "picture_tool.h"

#include <QBuffer>
#include <QByteArray>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <new>
#include <optional>

#include "pictures/byte_image.h"
#include "pictures/text_picture.h"
#include "storage/messages.h"
#include "support/file_identity.h"
#include "support/file_write.h"

namespace tomel::picturetool {

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  tomel-picture encode IN.png -o OUT.txt [--depth 1..6] [--style 0..2]\n"
    "  tomel-picture decode IN.txt -o OUT.png\n"
    "  tomel-picture --help\n"
    "\n"
    "encode  writes an image (PNG, BMP, PPM, ...) as a text picture. Transparent\n"
    "        parts are laid on white. --depth k gives a table of 2^k colours\n"
    "        (default: the smallest that holds every colour, at most 6); colours\n"
    "        beyond the table are written as its first colour. --style 0 writes\n"
    "        one line, 1 quoted pieces joined by '+', 2 lines of 68 pixel\n"
    "        characters (default 0).\n"
    "decode  writes the picture of a text picture as an image; the format follows\n"
    "        the extension of OUT (default PNG).\n";

// A text picture of a few hundred megabytes is already absurd.
constexpr qint64 kMaxInputBytes = qint64{256} << 20;

struct Options {
  std::string command;
  std::string input;
  std::string output;
  std::optional<int> depth;
  int style = 0;
};

QString Path(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }

bool ParseNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 3) return false;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < low || number > high) return false;
  value = number;
  return true;
}

// Fills `options` through QCommandLineParser; on failure leaves a message in
// `err` and returns false.
bool Parse(const std::vector<std::string>& args, Options& options, std::string& err) {
  QCommandLineParser parser;
  const QCommandLineOption output(QStringList{"o", "output"}, QString(), QStringLiteral("OUT"));
  const QCommandLineOption depth(QStringLiteral("depth"), QString(), QStringLiteral("1..6"));
  const QCommandLineOption style(QStringLiteral("style"), QString(), QStringLiteral("0..2"));
  parser.addOptions({output, depth, style});
  QStringList list{QStringLiteral("tomel-picture")};
  for (const std::string& arg : args) list << Path(arg);
  if (!parser.parse(list)) {
    err = parser.errorText().toStdString();
    return false;
  }
  options.output = parser.value(output).toLocal8Bit().toStdString();
  if (parser.isSet(depth)) {
    const std::string text = parser.value(depth).toStdString();
    int value = 0;
    if (!ParseNumber(text, 1, 6, value)) {
      err = "--depth must be 1 to 6, not '" + text + "'";
      return false;
    }
    options.depth = value;
  }
  if (parser.isSet(style)) {
    const std::string text = parser.value(style).toStdString();
    if (!ParseNumber(text, 0, 2, options.style)) {
      err = "--style must be 0, 1 or 2, not '" + text + "'";
      return false;
    }
  }
  const QStringList operands = parser.positionalArguments();
  if (operands.size() > 2) {
    err = "unexpected argument '" + operands[2].toStdString() + "'";
    return false;
  }
  if (!operands.empty()) options.command = operands[0].toStdString();
  if (operands.size() > 1) options.input = operands[1].toLocal8Bit().toStdString();
  if (options.command != "encode" && options.command != "decode") {
    err = options.command.empty() ? "no command given" : "unknown command '" + options.command + "'";
    return false;
  }
  if (options.input.empty()) {
    err = "no input file given";
    return false;
  }
  if (options.output.empty()) {
    err = "no output file given (-o OUT)";
    return false;
  }
  if (SameFile(options.input, options.output)) {
    err = options.output + ": is also the input; choose another output";
    return false;
  }
  if (options.command == "decode" && (options.depth || options.style != 0)) {
    err = "--depth and --style apply to encode only";
    return false;
  }
  return true;
}


bool WriteFile(const std::string& path, const QByteArray& bytes, std::string& err) {
  std::string error;
  if (!WriteWholeFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                           kPlainFileMode, error)) {
    err += path + ": " + error;
    return false;
  }
  return true;
}

int Encode(const Options& options, std::string& err) {
  QImageReader reader(Path(options.input));
  QImage image = reader.read();
  if (image.isNull()) {
    err = "cannot read image " + options.input + ": " + reader.errorString().toStdString();
    return 1;
  }
  if (image.width() > 262143 || image.height() > 262143) {
    err = options.input + ": a text picture is at most 262143 pixels wide and high";
    return 1;
  }
  TTextPicture picture;
  picture.Assign(image);
  if (picture.GetEmpty()) {
    err = "out of memory converting " + options.input;
    return 1;
  }
  TColorTable table;
  QImage bitmap = picture.Bitmap();
  CollectColors(&bitmap, table, TColorTable::kCapacity);
  const int colors = table.Count;  // 256 stands for "256 or more"
  const int depth = options.depth ? *options.depth : DepthForColors(colors);
  if (colors > (1 << depth)) {
    err = "warning: " + options.input + " has " + (colors >= TColorTable::kCapacity ? "256 or more" : std::to_string(colors)) +
          " colours; those beyond the first " + std::to_string(1 << depth) +
          " are written as the first colour\n";
  }
  picture.SetColorBits(depth);
  picture.SetLineStyle(options.style);
  QByteArray text;
  QBuffer buffer(&text);
  buffer.open(QIODevice::WriteOnly);
  try {
    picture.SaveToStream(buffer);
  } catch (const EGeneralError& error) {
    err += options.input + ": " + error.what();
    return 1;
  }
  buffer.close();
  return WriteFile(options.output, text, err) ? 0 : 1;
}

int Decode(const Options& options, std::string& err) {
  QFile file(Path(options.input));
  if (!file.open(QIODevice::ReadOnly)) {
    err = "cannot open " + options.input + ": " + file.errorString().toStdString();
    return 1;
  }
  // Read whole (a pipe cannot go back to the pixels after the header), at most
  // one byte past the limit.
  QByteArray text = file.read(kMaxInputBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    err = "cannot read " + options.input + ": " + file.errorString().toStdString();
    return 1;
  }
  if (text.size() > kMaxInputBytes) {
    err = options.input + ": too large for a text picture";
    return 1;
  }
  QBuffer input(&text);
  input.open(QIODevice::ReadOnly);
  TTextPicture picture;
  try {
    picture.LoadFromStream(input);
  } catch (const EGeneralError& error) {
    err = options.input + ": " + error.what();
    return 1;
  }
  const QImage& image = picture.Bitmap();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QByteArray format = QFileInfo(Path(options.output)).suffix().toLower().toLatin1();
  if (!QImageWriter::supportedImageFormats().contains(format)) format = "png";
  if (!image.save(&buffer, format.constData())) {
    err = "cannot write " + options.output + " as " + format.toStdString();
    return 1;
  }
  return WriteFile(options.output, bytes, err) ? 0 : 1;
}

}  // namespace

int DepthForColors(int colors) {
  int depth = 1;
  while (depth < 6 && (1 << depth) < colors) ++depth;
  return depth;
}

int Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out = kUsage;
      return 0;
    }
  }
  Options options;
  std::string problem;
  if (!Parse(args, options, problem)) {
    err = "tomel-picture: " + problem + "\nTry 'tomel-picture --help'.\n";
    return 1;
  }
  std::string message;
  int code = 1;
  try {
    code = options.command == "encode" ? Encode(options, message) : Decode(options, message);
  } catch (const std::bad_alloc&) {
    message = std::string(msg::kOutOfMemory);
  }
  if (!message.empty()) {
    err = "tomel-picture: " + message;
    if (err.back() != '\n') err += '\n';
  }
  return code;
}

}  // namespace tomel::picturetool
