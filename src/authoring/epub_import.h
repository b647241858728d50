// EPUB (2 and 3) as a chapter source: one chapter per document of the
// reading order, the book's own texts from its package document.
//
// The container is read in memory through TZipArchive; nothing is written
// anywhere. Chapters come in the spine's order, the documents marked
// linear="no" after the others. Each is titled by the navigation document
// (EPUB 3) or the NCX (EPUB 2), else by its first heading or its <title>,
// else "Chapter N". Documents go through the HTML import with the CSS of the
// style sheets they link to; pictures come from inside the container only,
// and links between documents become chapter links (richtext/chapter_links.h).
// The cover picture, when no document of the book shows it already, becomes
// a first chapter "Cover".
//
// A stranger's file: every size is bounded (kEpubLimits), a name that would
// lead outside the container finds nothing, XML is read without fetching
// anything, and what cannot be used is a warning or a clear failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "authoring/chapter_sources.h"
#include "authoring/result.h"

namespace tomel::authoring {

struct TEpubLimits {
  std::size_t packageBytes = std::size_t{16} << 20;   // container.xml, the package document, nav, NCX
  std::size_t documentBytes = std::size_t{32} << 20;  // one XHTML document
  std::size_t styleBytes = std::size_t{1} << 20;      // the CSS one document takes in, all together
};
inline constexpr TEpubLimits kEpubLimits{};

// Fills `book` from the EPUB file's bytes `source`; `path` names it in
// messages. Failures and warnings go in `result` (a TFailure is thrown for a
// failure, as every importer does).
void ImportEpub(const TSourceKind& kind, std::string_view source, const std::string& path,
                const TImportOptions& options, TImportedBook& book, TResult& result);

}  // namespace tomel::authoring
