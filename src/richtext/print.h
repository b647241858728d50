// Printing rich text the way the text box lays it out.
#pragma once

#include <QPrinter>
#include <QRect>
#include <QString>
#include <QTextDocument>

namespace tomel::richtext {

// Left margin of every printed page, in printer pixels.
constexpr int kPrintLeftMargin = 170;

// The page rectangle for a printer, in printer pixels: left 170, top 0, right
// and bottom at the printer's page width and height.
QRect PrintPageRect(const QPrinter& printer);

// Prints the whole document as one print job named `title`, laid out inside
// `pageRect` (printer pixels; PrintPageRect when empty) on each page, new pages
// as the text needs them, nothing added: no header, footer or page number.
// The document itself is left untouched. False when the printer cannot start
// the job or a page cannot be begun.
bool PrintDocument(const QTextDocument& document, QPrinter& printer, const QString& title,
                   const QRect& pageRect = QRect());

}  // namespace tomel::richtext
