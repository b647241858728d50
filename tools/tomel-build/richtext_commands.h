// The chapter commands of tomel-build: text, preview and convert.
//
// Each takes its own arguments: argv[0] is the command's name, the command's
// operands and options follow. Each prints its usage for --help and returns 0
// on success, 1 with one error line on standard error otherwise. They need the
// QGuiApplication that tomel-build's main makes.
#pragma once

namespace tomel {

// text CHAPTER: the chapter's plain text as the reader holds it, UTF-8.
int RunTextCommand(int argc, char** argv);

// preview CHAPTER -o PAGE.png [--width PX] [--page-color #RRGGBB]
int RunPreviewCommand(int argc, char** argv);

// convert IN -o OUT.rtf [--allow-outside]: Markdown, HTML or text to RTF.
int RunConvertCommand(int argc, char** argv);

}  // namespace tomel
