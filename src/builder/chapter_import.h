// Chapters from files: what Import and dropping files on the chapter list do.
#pragma once

#include <QStringList>

#include <string>

class QMimeData;

namespace tomel::builder {

// The largest file taken as a chapter.
inline constexpr qint64 kMaxChapterFileBytes = 64 * 1024 * 1024;

// The file filter of the import dialog (Qt's form), untranslated.
inline constexpr const char* kChapterFileFilter = "Chapter files (*.rtf *.txt *.md *.markdown *.html *.htm)";

// Whether a file name has the extension of a chapter file.
bool IsChapterFileName(const QString& path);

struct TChapterSource {
  std::string title;  // the file's name without its extension, as UTF-8
  std::string body;   // as the book stores it
};

// Reads a chapter file: RTF and text are taken byte for byte, Markdown (.md,
// .markdown) and HTML (.html, .htm) are converted to RTF; pictures of those
// are taken only from the file's own folder and below. False with a one-line
// reason for anything else: not a regular file, larger than
// kMaxChapterFileBytes, another kind, a picture from elsewhere.
bool ReadChapterSource(const std::string& path, TChapterSource& chapter, std::string& error);

// The local files among dragged or dropped data, in their order.
QStringList DroppedFiles(const QMimeData& data);

}  // namespace tomel::builder
