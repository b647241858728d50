// How a chapter body looks when nothing in it says otherwise.
#pragma once

#include <QFont>
#include <QTextCharFormat>
#include <QTextDocument>

#include <string_view>

namespace tomel::richtext {

// The content font: face "courier new", 10 points, regular.
QFont ContentFont();

// The default character format of the text pane: the content font in the
// window-text colour of the application's palette.
QTextCharFormat ContentCharFormat();

// Whether a chapter body makes a document of at most `most` characters, so
// that a text box of that length limit can show it, and, for plain text, one
// that changes script or writing direction at most kMaxScriptChanges times
// (layout_caps.h). A body a little shorter than `most` bytes always fits in
// length (a character takes at least one byte, and the zero-width spaces in
// long runs without a place to wrap add one in a thousand); one of more than
// four times `most` bytes never does; between the two, and for plain text that
// may change script too often, its text is counted (PlainText), never laid out.
bool ChapterFits(std::string_view bytes, int most);

// Loads a chapter body into a document as the text pane shows it: the
// document's default font becomes the format's font, then the bytes are read
// (RTF formatted, anything else as plain lines in `format`). The first
// paragraph starts unnumbered, unindented and left-aligned.
// `linesPerParagraph` as for LoadDocument (rtf_reader.h).
void LoadChapterDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& format,
                         int linesPerParagraph = 1);

}  // namespace tomel::richtext
