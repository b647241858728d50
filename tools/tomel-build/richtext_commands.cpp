/*
 * Implements the text, preview and convert commands of tomel-build. Each command declares its
 * operands and options on a TCommandLine, parses them, and passes its one chapter file through
 * Converted. Converted picks the source kind from the file name, fences pictures to the file's
 * folder and returns an RTF body. The command then prints that body's plain text, renders it to a
 * PNG, or writes it as the RTF file. Problems met while taking pictures surface through Check only
 * after the conversion has run. Preview and convert refuse an output path that is also the input
 * before anything is converted or written.
 */
#include "tomel-build/richtext_commands.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <iostream>
#include <string>

#include "authoring/chapter_sources.h"
#include "authoring/manifest.h"
#include "common/command_line.h"
#include "tomel-build/book_commands.h"
#include "tomel-build/report.h"
#include "richtext/chapter_tools.h"
#include "support/file_write.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::tools {
namespace {

// Pane width used by preview when --width is not given.
constexpr int kDefaultPreviewWidth = 640;
// Upper bound of --width; 0 and 10001 are refused alike.
constexpr int kMaxPreviewWidth = 10000;
// One help text shared by the --allow-outside flag of all three commands.
constexpr const char* kAllowOutsideAbout =
    "take pictures from outside the chapter's folder too (by \"..\", an\n"
    "absolute path or a link); otherwise they become placeholders";

// The chapter file `path` converted: every kind to RTF as convert does, or
// only Markdown and HTML as a book stores them. Pictures come from the file's
// own folder, or from anywhere with `allowOutside`.
std::string Converted(const std::string& path, bool allowOutside, bool everyKind) {
  const std::string source = ReadInput(path, TInputKind::kAny);
  const QString name = PathText(path);
  // Anything but a known kind of chapter file is taken as text (a pipe, say).
  const authoring::TSourceKind* known = authoring::SourceKindOf(path);
  // A path whose name is no known chapter kind gets a null from SourceKindOf and is read as plain
  // text.
  const richtext::SourceKind kind = known ? known->format : richtext::SourceKind::Text;
  // A bare file name has an empty folder, so "." below makes the fence the current directory.
  const std::string folder = FolderOf(path);
  authoring::TResult pictures;
  const richtext::TPictureFence fence =
      authoring::PictureFence(path, folder.empty() ? "." : folder, allowOutside, pictures);
  // With everyKind (convert) every kind goes through ConvertToRtf, so .txt also becomes RTF;
  // otherwise (text, preview) ChapterBodyFromSource keeps RTF and text as a book stores them.
  std::string body = everyKind ? richtext::ConvertToRtf(source, kind, name, fence)
                               : richtext::ChapterBodyFromSource(source, kind, name, fence);
  // Runs after conversion, so any picture problem met during it is printed as a warning or thrown
  // as a ToolError, and no body is returned on failure.
  Check(pictures);
  return body;
}

}  // namespace

int RunText(const Arguments& args) {
  TCommandLine line("text", "CHAPTER",
                    "Prints the chapter's text as the reader holds it, in UTF-8: one character for\n"
                    "each position the reader's find counts, paragraph and line ends as newlines.\n"
                    "CHAPTER is a chapter body (RTF or plain text); .md and .html files are\n"
                    "converted first, as tomel-build build does.\n");
  line.TakeOperands(1, 1);
  line.TakeFlag("allow-outside", kAllowOutsideAbout);
  // A false Parse ends the command with status 0, before the chapter is read.
  if (!line.Parse(args)) return 0;
  // Not an allow-outside run unless the flag was given; the plain text is encoded to UTF-8 before
  // printing.
  std::string text = EncodeText(richtext::ChapterPlainText(Converted(line.Operands()[0], line.IsSet("allow-outside"), false)));
  // A newline is added only when missing, so the output ends in exactly one line end; an empty
  // text prints nothing at all.
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  return 0;
}

int RunPreview(const Arguments& args) {
  TCommandLine line("preview", "CHAPTER",
                    "Renders the chapter as the reader's text pane shows it, word wrapped at the\n"
                    "given width on the page colour, as tall as the text (at most 32000 pixels).\n"
                    ".md and .html chapters are converted first, as tomel-build build does.\n");
  line.TakeOperands(1, 1);
  line.TakeOutput("PAGE.png", "the picture to write (PNG)");
  line.TakeValue("width", "PX", "the pane's width in pixels, 1 to 10000 (default 640)");
  line.TakeValue("page-color", "#RRGGBB", "the page colour (default #FFFFFF)");
  line.TakeFlag("allow-outside", kAllowOutsideAbout);
  if (!line.Parse(args)) return 0;
  const std::string& chapter = line.Operands()[0];
  int width = kDefaultPreviewWidth;
  // toInt fails on anything but a whole number, so "12px" is refused like "0" or "20000".
  if (line.IsSet("width")) {
    bool ok = false;
    width = QString::fromStdString(line.Value("width")).toInt(&ok);
    if (!ok || width < 1 || width > kMaxPreviewWidth) {
      throw ToolError("", "--width " + line.Value("width") + ": expected pixels from 1 to " +
                              std::to_string(kMaxPreviewWidth));
    }
  }
  QColor page(Qt::white);
  if (line.IsSet("page-color")) {
    TColorRef color = 0;
    // Besides ParseColor succeeding, the text must be exactly seven characters, a "#" and six
    // digits; a longer form is refused even when it parses.
    if (!authoring::ParseColor(line.Value("page-color"), color) || line.Value("page-color").size() != 7) {
      throw ToolError("", "--page-color " + line.Value("page-color") + ": expected #RRGGBB");
    }
    // Red is the low byte: a value of 0x0080FF gives red 255, green 128, blue 0.
    page = QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  }
  // Checked before rendering, so a same-file output never replaces the chapter it was made from.
  RefuseInputAsOutput(chapter, line.Output());
  const QImage image = richtext::RenderChapterPreview(Converted(chapter, line.IsSet("allow-outside"), false), width, page);
  QByteArray png;
  QBuffer buffer(&png);
  // The PNG is built wholly in memory; a null image, a buffer that will not open and a failed
  // encoding all end in the same error naming the output.
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    throw ToolError(line.Output(), "cannot render the chapter");
  }
  // The file is written only once the whole PNG exists, so a failed render leaves no output
  // behind.
  WriteOutput(line.Output(), png.toStdString(), kPlainFileMode);
  return 0;
}

int RunConvert(const Arguments& args) {
  TCommandLine line("convert", "IN",
                    "Turns a Markdown (.md), HTML (.html, .htm) or text (.txt) file into an RTF\n"
                    "chapter body. Markdown and HTML keep their headings, emphasis, links, lists,\n"
                    "tables and the pictures of IN's own folder; text becomes plain lines in the\n"
                    "reader's font.\n");
  line.TakeOperands(1, 1);
  line.TakeOutput("OUT.rtf", "the RTF file to write");
  line.TakeFlag("allow-outside", kAllowOutsideAbout);
  if (!line.Parse(args)) return 0;
  const std::string& in = line.Operands()[0];
  // Unlike text and preview, convert refuses a name of no known kind instead of reading it as
  // plain text; the message lists the kinds.
  if (!authoring::IsChapterFileName(in)) throw ToolError(in, authoring::kChapterKinds);
  RefuseInputAsOutput(in, line.Output());
  // everyKind is true here, so a .txt input also becomes an RTF body.
  WriteOutput(line.Output(), Converted(in, line.IsSet("allow-outside"), true), kPlainFileMode);
  return 0;
}

}  // namespace tomel::tools
