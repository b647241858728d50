// Writing a text document as RTF.
//
// The output is what the box saves into a chapter and puts on the clipboard:
// RTF 1 in the ANSI character set, code page 1252, with a font table and a
// colour table. It covers what the reader takes back: character formats (font,
// size, bold, italic, underline styles, strike-out, colours, highlight,
// super- and subscript, raised and lowered text, capitals), paragraph formats
// (alignment, indents, spacing, line spacing, tab stops, page breaks),
// hyperlinks as HYPERLINK fields, bookmarks, tables as rows of cells with their
// rules, and images as PNG pictures. A list item starts with its bullet or
// number and a tab as \listtext, its level in its indent. Characters outside ASCII go out as \uN followed by a fallback: the
// Windows-1252 byte where there is one, else '?'.
//
// Lengths: one document pixel is 15 twips (96 pixels to the inch); a font size
// in pixels is taken at 96 dpi too.
#pragma once

#include <QTextDocument>

#include <string>

namespace tomel::richtext {

// The whole document as RTF bytes (ASCII only).
std::string WriteRtf(const QTextDocument& document);

// The part of the document between two positions (in either order) as RTF,
// with the formatting, links and images it holds. Used for copying.
std::string WriteRtfRange(const QTextDocument& document, int from, int to);

}  // namespace tomel::richtext
