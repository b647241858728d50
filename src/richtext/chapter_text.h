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

// Loads a chapter body into a document as the text pane shows it: the
// document's default font becomes the format's font, then the bytes are read
// (RTF formatted, anything else as plain lines in `format`). The first
// paragraph starts unnumbered, unindented and left-aligned.
void LoadChapterDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& format);

}  // namespace tomel::richtext
