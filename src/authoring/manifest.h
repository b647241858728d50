// book.json: the authors' description of a book, and the folder it lives in.
//
//   {
//     "window": {"width": 640, "height": 480},
//     "listHeight": 100, "listColor": "#FFFFC8", "windowColor": "#F0F0C8",
//     "link": "http://example.com/", "link2": "mailto:author@example.com",
//     "title": "The Book", "author": "A. Writer", "language": "en", "description": "...",
//     "wordWrap": true, "numberChapters": false,
//     "allowCopy": true, "allowPrint": true, "allowFind": true, "editPasswordOnly": false,
//     "chapters": [
//       {"title": "Opening", "file": "chapters/0001.rtf", "titleColor": "#000000", "pageColor": "#FFFFFF"}
//     ]
//   }
//
// Missing fields take the values of a new book; the window defaults to 300 x 300.
// "title", "author", "language" and "description" are the book's own (its
// title is apart from its file name); a language is a tag such as "en" or
// "pt-BR", and another text is warned about.
// "chapters" is needed and holds at least one chapter. A field this tool does
// not know is an error that names the nearest known field, so that a
// misspelt setting is never dropped without a word. Values are checked:
// what no reader can show is refused, what the reader adjusts is warned about.
// Colours are "#RRGGBB" (or "#XXRRGGBB" for a value whose top byte is set).
// Titles and links are stored as bytes, and survive a round trip byte for byte:
// text that is valid UTF-8 and reads back the same is written as it is; other
// bytes carry "titleEncoding" (or "linkEncoding", "authorEncoding", ...): either
// "windows-1252" (older books), or "hex" with the bytes as hexadecimal digits
// (a leading byte-order mark, for one, which JSON readers drop). The password
// is never part of the manifest.
#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

#include "authoring/result.h"
#include "storage/book_store.h"

namespace tomel::authoring {

// The manifest that `operand` names: the file itself, or book.json inside
// the folder it names. Fails for a folder without one.
TResult ManifestPathFor(const std::string& operand, std::string& manifest);

// Fills `store` (after Clear) from the manifest and the chapter files beside
// it (chapter_sources.h), and gives the paths of the chapter files read in
// `chapterFiles` when asked. Chapter files must be regular files inside the
// manifest's folder (links followed) unless `allowOutside` is set; so must
// the pictures of HTML and Markdown chapters, else they become placeholders
// (PictureFence). Fails naming the file and the problem; warns of what the
// reader will adjust (a list height it raises, a link it does not open).
TResult LoadManifest(const std::string& manifestPath, TBookStore& store, bool allowOutside = false,
                     std::vector<std::string>* chapterFiles = nullptr);

// The manifest of a book; chapterFiles[i] is the file name of chapter i.
QJsonObject ManifestJson(const TBookStore& store, const std::vector<std::string>& chapterFiles);

// Writes one file per chapter ("chapters/0001.rtf", ... ; .rtf for RTF bodies,
// .txt for the rest) and then book.json into `folder`, creating it. Each file
// is written whole (see support/file_write.h); a link inside the folder, at
// "chapters" or at a file's name, is refused, as is writing over the file
// `input` (the book unpacked).
TResult WriteBookFolder(const TBookStore& store, const std::string& folder, const std::string& input = {});

// "#RRGGBB" of a colour (red in the low byte) and back.
std::string ColorText(TColorRef color);
bool ParseColor(const std::string& text, TColorRef& color);

// Whether `tag` has the form of a language tag: two or three letters, then
// parts of letters and digits after hyphens ("en", "de-CH", "zh-Hant-TW").
bool IsLanguageTag(const std::string& tag);

}  // namespace tomel::authoring
