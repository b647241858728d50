// Chapter bodies as formatted text.
//
// A chapter body is RTF when it begins with "{\rtf"; anything else is plain text
// in lines ended by CR, LF or CR LF, decoded with DecodeText.
#pragma once

#include <QImage>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFormat>

#include <string_view>

namespace tomel::richtext {

// True when the bytes begin with "{\rtf".
bool IsRtf(std::string_view bytes);

// Replaces the document's content with the chapter: RTF formatted, anything else
// as plain lines in `defaultFormat`. Text without its own formatting (plain text,
// and RTF runs that set nothing) takes `defaultFormat`; in RTF that names a
// default font (\deff), runs without a font take that font's family.
// Hyperlinks are anchors with their target as href; a link to a bookmark has
// the href "#name", and the bookmarked text carries "name" in its anchor names.
// Pictures are image resources of the document, dropped by the next load.
// Footnotes show their mark (the note's number for \chftn) as a superscript
// where they stand, and their text in paragraphs after the body.
//
// What a chapter may cost is bounded, whoever made it (bench/richtext has the
// figures per input byte): decoded pictures hold at most 256 MiB, and pictures
// that cannot be shown past that are small shared placeholders; a document
// has at most 100,000 paragraph, cell and line ends, further ones reading as
// a space; a run of more than 1,000 characters without a place to wrap gets a
// zero-width space (U+200B) there; past an estimated height of 2,000,000
// pixels, font sizes above the default, paragraph spacing and large pictures
// are dropped. The limit on line ends and the zero-width spaces are part of
// the text, and PlainText has them too.
//
// `linesPerParagraph` above 1 is for a document only shown, never edited: a
// plain text's lines are then gathered that many to a paragraph, the others
// ended by a line break (U+2028) instead of a paragraph end, where a text of
// many short lines would otherwise cost a paragraph each to build (seconds
// for a few hundred thousand). The text has the same length and the same
// places to break lines.
void LoadDocument(QTextDocument& document, std::string_view bytes, const QTextCharFormat& defaultFormat,
                  int linesPerParagraph = 1);

// What LoadDocument builds, told in order instead of built, for a writer that
// wants a chapter's formatted text without a QTextDocument (which costs far
// more to build than to read). The formats are the ones LoadDocument gives
// the document, with the same caps; a format id stands for one format for the
// whole reading, so that a sink may keep what it makes of a format by its id.
class TChapterSink {
 public:
  virtual ~TChapterSink() = default;
  // A paragraph begins: its format, the character format of its end, and its
  // whole text (a picture is one U+FFFC). Its runs follow.
  virtual void Paragraph(const QTextBlockFormat& format, const QTextCharFormat& end, QStringView text) = 0;
  // A run of text in one format, never empty; two runs in a row may share a
  // format (a document would hold them as one fragment).
  virtual void Text(QStringView text, const QTextCharFormat& format, int formatId) = 0;
  // The image that pictures named `name` show, before the first of them.
  virtual void Resource(const QString& name, const QImage& image) = 0;
  // A picture: `format` names its image and gives its size.
  virtual void Picture(const QTextImageFormat& format, int formatId) = 0;
  // A table of `rows` by `columns` cells begins; Merge calls tell its merged
  // cells, then Cell calls the cells with text, in reading order, each
  // followed by its paragraphs; cells not named hold one empty paragraph.
  // A paragraph that follows the table's end is outside it.
  virtual void Table(int rows, int columns, const QTextTableFormat& format) = 0;
  virtual void Merge(int row, int column, int rows, int columns) = 0;
  // `format` holds the cell's own shading and alignment, if any.
  virtual void Cell(int row, int column, const QTextTableCellFormat& format) = 0;
  virtual void TableEnd() = 0;
};

// Tells `sink` the chapter as LoadDocument(document, bytes, defaultFormat)
// would build it. A plain text's paragraphs have the default block format
// and one run each in `defaultFormat` (format id 0).
void ReadChapter(std::string_view bytes, const QTextCharFormat& defaultFormat, TChapterSink& sink);

// The text LoadDocument would put in a document, without building one:
// PlainText(bytes) == document.toRawText() after LoadDocument(document, bytes, ...),
// so an index into it is a document position.
QString PlainText(std::string_view bytes);

}  // namespace tomel::richtext
