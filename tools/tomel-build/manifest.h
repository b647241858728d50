// book.json: the authors' description of a book, and the folder it lives in.
//
//   {
//     "window": {"width": 640, "height": 480},
//     "listHeight": 100, "listColor": "#FFFFC8", "windowColor": "#F0F0C8",
//     "link": "http://example.com/", "link2": "mailto:author@example.com",
//     "wordWrap": true, "numberChapters": false,
//     "allowCopy": true, "allowPrint": true, "allowFind": true, "editPasswordOnly": false,
//     "chapters": [
//       {"title": "Opening", "file": "chapters/0001.rtf", "titleColor": "#000000", "pageColor": "#FFFFFF"}
//     ]
//   }
//
// Missing fields take the values of a new book; the window defaults to 300 x 300.
// Colours are "#RRGGBB" (or "#XXRRGGBB" for a value whose top byte is set).
// Titles and links are stored as bytes, and survive a round trip byte for byte:
// text that is valid UTF-8 and reads back the same is written as it is; other
// bytes carry "titleEncoding" (or "linkEncoding", "link2Encoding"): either
// "windows-1252" (older books), or "hex" with the bytes as hexadecimal digits
// (a leading byte-order mark, for one, which JSON readers drop). The password
// is never part of the manifest.
#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

#include "storage/book_store.h"

namespace tomel::tools {

// Fills `store` (after Clear) from the manifest and the chapter files beside it,
// and returns the paths of the chapter files read. Chapter files and the
// pictures of HTML and Markdown chapters must lie inside the manifest's folder
// (links followed) unless `allowOutside` is set. Throws ToolError naming the
// file and the problem.
std::vector<std::string> LoadManifest(const std::string& manifestPath, TBookStore& store, bool allowOutside = false);

// The body stored for a chapter file. .rtf and .txt files are taken byte for
// byte; Markdown (.md) and HTML (.html, .htm) are converted to RTF. With a
// `pictureFolder`, a picture of such a file outside that folder is refused.
std::string ReadChapterFile(const std::string& path, const std::string& pictureFolder = {});

// The manifest of a book; chapterFiles[i] is the file name of chapter i.
QJsonObject ManifestJson(const TBookStore& store, const std::vector<std::string>& chapterFiles);

// Writes one file per chapter ("chapters/0001.rtf", ... ; .rtf for RTF bodies,
// .txt for the rest) and then book.json into `folder`, creating it. Each file
// is written whole (see support/file_write.h); a "chapters" entry that is a
// link is refused, as is writing over the file `input` (the book unpacked).
void WriteBookFolder(const TBookStore& store, const std::string& folder, const std::string& input = {});

// "#RRGGBB" of a colour (red in the low byte) and back.
std::string ColorText(TColorRef color);
bool ParseColor(const std::string& text, TColorRef& color);

}  // namespace tomel::tools
