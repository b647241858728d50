/*
 * Makes chapter bodies for the builder: an empty RTF body whose typing format carries the book's
 * face, and the line end that a plain body already uses.
 */
#include "builder/chapter_body.h"

#include <QTextCursor>
#include <QTextDocument>

#include "richtext/chapter_text.h"
#include "richtext/chapter_tools.h"
#include "richtext/rtf_writer.h"

namespace tomel::builder {

std::string EmptyRichBody(const TBookFace& face) {
  QTextDocument document;
  richtext::LoadChapterDocument(document, {}, richtext::ContentCharFormat());
  // What is typed in it comes in the face imported chapters start from.
  QTextCharFormat format;
  format.setFont(richtext::BookFace(face), QTextCharFormat::FontPropertiesSpecifiedOnly);
  QTextCursor cursor(&document);
  cursor.setBlockCharFormat(format);
  cursor.setCharFormat(format);
  return richtext::WriteRtf(document);
}

std::string LineEndOf(std::string_view body) {
  const std::size_t at = body.find_first_of("\r\n");
  // With no CR or LF at all, the result is CR LF.
  if (at == std::string_view::npos) return "\r\n";
  if (body[at] == '\n') return "\n";
  // A CR followed by LF gives CR LF, while a CR at the end of the body or before any other byte
  // counts as a lone CR.
  return at + 1 < body.size() && body[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace tomel::builder
