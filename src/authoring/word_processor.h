// Word-processor files (.docx, .odt, .doc, .fodt) as a chapter source, through
// LibreOffice: `soffice --headless --convert-to rtf` turns the file into RTF,
// which becomes the chapter body as it is (the reader shows RTF). One file
// gives one chapter, titled by its first heading or its name; with
// splitHeadings, one chapter per Heading 1, titled by it.
//
// LibreOffice runs as a program of its own, started with an argument vector,
// with a profile of its own in a new temporary folder (so that it works while
// the author's LibreOffice is open), its output in another, and a time limit;
// both folders are removed afterwards.
#pragma once

#include <string>
#include <string_view>

#include "authoring/chapter_sources.h"
#include "authoring/result.h"

namespace tomel::authoring {

// Why a word-processor file cannot come in on a machine without LibreOffice.
inline constexpr const char* kNoLibreOffice =
    "needs LibreOffice to convert it: install libreoffice-writer (or libreoffice-writer-nogui)";

// The LibreOffice program found on PATH ("soffice", else "libreoffice"), or empty.
std::string FindLibreOffice();

// How long one conversion may take, in milliseconds.
inline constexpr int kConversionTimeLimit = 120'000;

void ImportWordProcessor(const TSourceKind& kind, std::string_view source, const std::string& path,
                         const TImportOptions& options, TImportedBook& book, TResult& result);

}  // namespace tomel::authoring
