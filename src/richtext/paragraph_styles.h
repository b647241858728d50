// Paragraph styles: the kinds of paragraph an author gives a chapter
// (body text, three levels of heading, quotations, code) and how each looks.
//
// A document keeps a paragraph's style in its block format
// (kParagraphStyleProperty); a chapter keeps it as an RTF paragraph style
// (\sN, named in the chapter's \stylesheet) beside the formatting itself, so
// that a reader that knows no styles shows the same paragraph. Headings also
// carry Qt's heading level, which Qt's HTML and Markdown importers set, so
// that imported headings, quotations and code blocks keep their kind.
#pragma once

#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

namespace tomel::richtext {

// Numbered as the RTF model's ParaStyle.
enum class TParagraphStyle { kBody, kHeading1, kHeading2, kHeading3, kQuote, kCode };
inline constexpr int kParagraphStyleCount = 6;

// The block property holding a paragraph's style (an int); a paragraph
// without it is body text, unless Qt's importers marked it (a heading level
// of 1 to 3, a quotation level, a code fence, lines that never wrap).
inline constexpr int kParagraphStyleProperty = QTextFormat::UserProperty + 0x5354;

TParagraphStyle ParagraphStyleOf(const QTextBlockFormat& format);

// The style's name as word processors know it: "Normal", "heading 1",
// "heading 2", "heading 3", "Quote", "Code".
const char* ParagraphStyleRtfName(TParagraphStyle style);

// What marks a paragraph of the style: the style property (and the heading
// level), and its spacing and indents.
QTextBlockFormat ParagraphStyleBlockFormat(TParagraphStyle style);

// A character format of a paragraph of style `from` as it becomes in one of
// style `to`, beside body text in `body`: the properties the old style gave
// (face, size, weight, slant) go back to the body's, the new style's come.
// Headings are bold and larger, quotations italic, code "courier new" and a
// little smaller. Other formatting (colour, underline, links) stays.
QTextCharFormat RestyledCharFormat(const QTextCharFormat& format, TParagraphStyle from, TParagraphStyle to,
                                   const QFont& body);

// The font of the body text nearest to `block` (before it, else after it), so
// that a heading made body text again matches the paragraphs around it;
// `fallback` when the chapter has none.
QFont BodyFontNear(const QTextBlock& block, const QFont& fallback);

// Gives the paragraphs the cursor's selection touches the style, as one edit
// of the document (one step to undo). With no selection, what is typed next
// at the caret takes the style's characters too.
void ApplyParagraphStyle(QTextCursor& cursor, TParagraphStyle style, const QFont& fallbackBody);

}  // namespace tomel::richtext
