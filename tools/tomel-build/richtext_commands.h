// The chapter commands of tomel-build: text, preview and convert.
//
// They need the QGuiApplication that tomel-build's main makes.
#pragma once

#include "common/tool.h"

namespace tomel::tools {

// text CHAPTER: the chapter's plain text as the reader holds it, UTF-8.
int RunText(const Arguments& args);

// preview CHAPTER -o PAGE.png [--width PX] [--page-color #RRGGBB] [--allow-outside]
int RunPreview(const Arguments& args);

// convert IN -o OUT.rtf [--allow-outside]: Markdown, HTML or text to RTF.
int RunConvert(const Arguments& args);

}  // namespace tomel::tools
