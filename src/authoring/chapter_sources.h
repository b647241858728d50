// Chapter sources: the kinds of file a chapter is made from, and importing
// them. One registry for tomel-build's manifests, its convert command and the
// builder's Import: a kind is known by its file name's extension, and its
// importer gives one chapter or many, each with its title.
//
// Today's kinds give one chapter a file: RTF and text taken byte for byte
// (text set in the book's face when asked, TImportOptions::textInFace),
// Markdown and HTML converted to RTF (richtext/chapter_tools.h), their
// pictures let in by a fence (PictureFence).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/result.h"
#include "storage/book_store.h"
#include "richtext/chapter_tools.h"
#include "storage/file_read.h"

namespace tomel::authoring {

// A chapter as a source gave it: its title and its body as the book stores it.
struct TImportedChapter {
  std::string title;
  std::string body;
};

// What a source gave: its chapters, and what it says of the book (an EPUB's
// title, authors, language and description; empty for most kinds).
struct TImportedBook {
  std::vector<TImportedChapter> chapters;
  TBookMeta meta;
};

// How to import: which pictures Markdown and HTML may take in, and the most
// bytes a source file may have.
struct TImportOptions {
  // The folder the pictures may come from; empty: the source file's own.
  std::string pictureFolder;
  // Any picture, wherever it lies.
  bool allowOutside = false;
  std::size_t limit = kMaxInputBytes;
  // Refuses a text file that holds something else (kNotText). Off for the
  // chapter files of a book's folder, which carry a plain chapter's bytes
  // whatever they are.
  bool textOnly = false;
  // Word-processor files: one chapter per Heading 1 instead of one a file.
  bool splitHeadings = false;
  // The face of the book the chapters go into: Markdown, HTML and EPUB text
  // that names none starts from it (richtext::BookFace).
  TBookFace face;
  // Text becomes a rich chapter in that face (richtext::TextInFace) rather
  // than a plain chapter of the file's bytes.
  bool textInFace = false;
  // When set, the pictures left out only because they lie outside the
  // folder are added here (their paths) instead of being warned of: the
  // caller lists them and may import again with allowOutside.
  std::vector<std::string>* picturesOutside = nullptr;
};

// Why a file named as text is refused with textOnly.
inline constexpr const char* kNotText = "is not a text file";

struct TSourceKind {
  std::string_view name;  // "Markdown"
  std::span<const std::string_view> extensions;  // without the dot, lower case
  richtext::SourceKind format;
  // Gives the chapters of a source file's bytes; a failure or warnings go in `result`.
  void (*import)(const TSourceKind& kind, std::string_view source, const std::string& path,
                 const TImportOptions& options, TImportedBook& book, TResult& result);
  // A whole book rather than a chapter (EPUB): the builder opens it as a new
  // book, and tomel-build builds it without a manifest.
  bool wholeBook = false;
};

// Every kind, in the order the file dialogs list them.
std::span<const TSourceKind> SourceKinds();

// The kind of a file by its name's extension, letter case ignored; null for none.
const TSourceKind* SourceKindOf(const std::string& path);
inline bool IsChapterFileName(const std::string& path) { return SourceKindOf(path) != nullptr; }

// Why a file of another kind is refused.
inline constexpr const char* kChapterKinds =
    "chapter files must be .rtf, .txt, .md, .html, .epub, .docx, .odt, .doc or .fodt";

// The filter of a file dialog that picks chapter files, in Qt's form:
// "Chapter files (*.rtf *.txt ...)", untranslated.
std::string ChapterFileFilter();

// Reads the chapter file `path` and gives its chapters (appended to
// `chapters`). Fails, with the file as the subject, for a file of no chapter
// kind (kChapterKinds), one that cannot be read, is not a regular file or is
// larger than `options.limit`, and with `options.textOnly` for a text file
// that is not text (kNotText); warns of each picture left out. Markdown and
// HTML chapters are titled by their <title> or first heading, others (and
// those without one) by the file's name.
TResult ImportChapters(const std::string& path, const TImportOptions& options, std::vector<TImportedChapter>& chapters);
// ImportChapters that also gives what the source says of the book.
TResult ImportBook(const std::string& path, const TImportOptions& options, TImportedBook& book);

// Whether `path` is a file of a kind that is a whole book by itself (EPUB).
bool IsBookFileName(const std::string& path);

// The window a book made of one source file asks for.
inline constexpr int kSourceBookWidth = 720;
inline constexpr int kSourceBookHeight = 540;

// Makes `store` (after Clear) the book of one source file: its chapters (in
// black on white, as a manifest's chapters default to), its own texts, and a
// window of kSourceBookWidth x kSourceBookHeight.
// Fails as ImportBook does, and for a source that gives no chapter.
TResult LoadSourceBook(const std::string& path, const TImportOptions& options, TBookStore& store);

// What lets in the pictures of the Markdown or HTML chapter `chapter`: those
// inside `folder`, or any with `allowOutside`. Each picture left out becomes
// a warning in `result`, except one that lies outside when `outside` is given:
// it is added there. Both must outlive the fence's use.
richtext::TPictureFence PictureFence(const std::string& chapter, const std::string& folder, bool allowOutside,
                                     TResult& result, std::vector<std::string>* outside = nullptr);

}  // namespace tomel::authoring
