#include "richtext_commands.h"

#include <QBuffer>
#include <QColor>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "folder_fence.h"
#include "richtext/chapter_tools.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/text_codec.h"

namespace tomel {
namespace {

using richtext::SourceKind;

constexpr int kDefaultPreviewWidth = 640;
constexpr int kMaxPreviewWidth = 10000;

// One line on stderr, as every tomel-build command reports a failure.
void Fail(const char* /*command*/, const QString& message) {
  std::fprintf(stderr, "tomel-build: %s\n", message.toLocal8Bit().constData());
}

void Print(std::FILE* to, const char* text) { std::fputs(text, to); }

std::optional<std::string> ReadFile(const char* command, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Fail(command, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    Fail(command, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  return bytes.toStdString();
}

// Writes the output whole, never over the command's own input.
bool WriteFile(const char* command, const QString& input, const QString& path, const QByteArray& bytes) {
  if (SameFile(input.toStdString(), path.toStdString())) {
    Fail(command, QStringLiteral("%1: is also the input; choose another output").arg(path));
    return false;
  }
  std::string error;
  if (!WriteWholeFile(path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                           kPlainFileMode, error)) {
    Fail(command, QStringLiteral("%1: %2").arg(path, QString::fromStdString(error)));
    return false;
  }
  return true;
}

// The parsed command line of one command: operands, and the values of the
// options it knows.
struct Arguments {
  std::vector<QString> operands;
  QString output;
  QString width;
  QString pageColor;
  bool allowOutside = false;
  bool help = false;
};

// The command line of one command, through QCommandLineParser.
std::optional<Arguments> Parse(const char* command, int argc, char** argv, bool takesWidthAndColour) {
  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption output(QStringList{"o", "output"}, QString(), QStringLiteral("FILE"));
  const QCommandLineOption width(QStringLiteral("width"), QString(), QStringLiteral("PX"));
  const QCommandLineOption pageColor(QStringLiteral("page-color"), QString(), QStringLiteral("#RRGGBB"));
  const QCommandLineOption allowOutside(QStringLiteral("allow-outside"));
  parser.addOption(help);
  parser.addOption(output);
  if (takesWidthAndColour) {
    parser.addOption(width);
    parser.addOption(pageColor);
  } else {
    parser.addOption(allowOutside);
  }
  QStringList list{QStringLiteral("tomel-build %1").arg(QLatin1String(command))};
  for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(list)) {
    Fail(command, parser.errorText() + QStringLiteral(" (see --help)"));
    return std::nullopt;
  }
  Arguments args;
  args.help = parser.isSet(help);
  args.output = parser.value(output);
  if (takesWidthAndColour) {
    args.width = parser.value(width);
    args.pageColor = parser.value(pageColor);
  } else {
    args.allowOutside = parser.isSet(allowOutside);
  }
  for (const QString& operand : parser.positionalArguments()) args.operands.push_back(operand);
  return args;
}

// The chapter body a book would store for a file: Markdown and HTML
// converted, anything else as it is.
std::optional<std::string> ChapterBody(const char* command, const QString& path) {
  std::optional<std::string> bytes = ReadFile(command, path);
  if (!bytes) return std::nullopt;
  return richtext::ChapterBodyFromSource(*bytes, richtext::SourceKindForPath(path), path);
}

bool NeedOneOperand(const char* command, const Arguments& args, const char* what) {
  if (args.operands.size() == 1) return true;
  Fail(command, args.operands.empty() ? QStringLiteral("missing %1 (see --help)").arg(QLatin1String(what))
                                      : QStringLiteral("expected one %1, got %2 (see --help)")
                                            .arg(QLatin1String(what))
                                            .arg(args.operands.size()));
  return false;
}

}  // namespace

int RunTextCommand(int argc, char** argv) {
  const char* command = "text";
  const std::optional<Arguments> args = Parse(command, argc, argv, false);
  if (!args) return 1;
  if (args->help) {
    Print(stdout,
          "usage: tomel-build text CHAPTER\n"
          "Prints the chapter's text as the reader holds it, in UTF-8: one character for\n"
          "each position the reader's find counts, paragraph and line ends as newlines.\n"
          "CHAPTER is a chapter body (RTF or plain text); .md and .html files are\n"
          "converted first, as tomel-build build does.\n");
    return 0;
  }
  if (!NeedOneOperand(command, *args, "CHAPTER")) return 1;
  const std::optional<std::string> body = ChapterBody(command, args->operands[0]);
  if (!body) return 1;
  std::string text = EncodeText(richtext::ChapterPlainText(*body));
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunPreviewCommand(int argc, char** argv) {
  const char* command = "preview";
  const std::optional<Arguments> args = Parse(command, argc, argv, true);
  if (!args) return 1;
  if (args->help) {
    Print(stdout,
          "usage: tomel-build preview CHAPTER -o PAGE.png [--width PX] [--page-color #RRGGBB]\n"
          "Renders the chapter as the reader's text pane shows it, word wrapped at the\n"
          "given width (default 640 pixels) on the page colour (default #FFFFFF), as\n"
          "tall as the text (at most 32000 pixels). .md and .html chapters are\n"
          "converted first, as tomel-build build does.\n");
    return 0;
  }
  if (!NeedOneOperand(command, *args, "CHAPTER")) return 1;
  if (args->output.isEmpty()) {
    Fail(command, QStringLiteral("missing -o PAGE.png (see --help)"));
    return 1;
  }
  int width = kDefaultPreviewWidth;
  if (!args->width.isEmpty()) {
    bool ok = false;
    width = args->width.toInt(&ok);
    if (!ok || width < 1 || width > kMaxPreviewWidth) {
      Fail(command, QStringLiteral("--width %1: expected pixels from 1 to %2").arg(args->width).arg(kMaxPreviewWidth));
      return 1;
    }
  }
  QColor page(Qt::white);
  if (!args->pageColor.isEmpty()) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(args->pageColor).hasMatch()) {
      Fail(command, QStringLiteral("--page-color %1: expected #RRGGBB").arg(args->pageColor));
      return 1;
    }
    page = QColor(args->pageColor);
  }
  const std::optional<std::string> body = ChapterBody(command, args->operands[0]);
  if (!body) return 1;
  const QImage image = richtext::RenderChapterPreview(*body, width, page);
  QByteArray png;
  QBuffer buffer(&png);
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    Fail(command, QStringLiteral("%1: cannot render the chapter").arg(args->output));
    return 1;
  }
  return WriteFile(command, args->operands[0], args->output, png) ? 0 : 1;
}

int RunConvertCommand(int argc, char** argv) {
  const char* command = "convert";
  const std::optional<Arguments> args = Parse(command, argc, argv, false);
  if (!args) return 1;
  if (args->help) {
    Print(stdout,
          "usage: tomel-build convert IN -o OUT.rtf [--allow-outside]\n"
          "Turns a Markdown (.md), HTML (.html, .htm) or text (.txt) file into an RTF\n"
          "chapter body. Markdown and HTML keep their headings, emphasis, links, lists,\n"
          "tables and local pictures; text becomes plain lines in the reader's font.\n"
          "Pictures outside IN's folder are refused unless --allow-outside is given.\n");
    return 0;
  }
  if (!NeedOneOperand(command, *args, "input file")) return 1;
  if (args->output.isEmpty()) {
    Fail(command, QStringLiteral("missing -o OUT.rtf (see --help)"));
    return 1;
  }
  const QString in = args->operands[0];
  const QString suffix = QFileInfo(in).suffix().toLower();
  static const QStringList known = {QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("html"),
                                    QStringLiteral("htm"), QStringLiteral("txt"),      QStringLiteral("text"),
                                    QStringLiteral("rtf")};
  if (!known.contains(suffix)) {
    Fail(command, QStringLiteral("%1: unknown kind of file (expected .md, .html, .htm or .txt)").arg(in));
    return 1;
  }
  const std::optional<std::string> source = ReadFile(command, in);
  if (!source) return 1;
  if (!args->allowOutside) {
    const std::string outside = tools::PictureOutside(*source, in, QFileInfo(in).absolutePath().toStdString());
    if (!outside.empty()) {
      Fail(command, QStringLiteral("%1: the picture %2 lies outside the file's folder (give --allow-outside to take it)")
                        .arg(in, QString::fromStdString(outside)));
      return 1;
    }
  }
  const std::string rtf = richtext::ConvertToRtf(*source, richtext::SourceKindForPath(in), in);
  return WriteFile(command, in, args->output, QByteArray::fromStdString(rtf)) ? 0 : 1;
}

}  // namespace tomel
