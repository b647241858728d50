// Chapter bodies as the builder keeps them: RTF (rich text) or plain lines.
#pragma once

#include <string>
#include <string_view>

#include "storage/book_model.h"

namespace tomel::builder {

// The body of a new, empty rich-text chapter: RTF holding nothing, set in
// the book's face, which imported chapters start from too (richtext::BookFace).
std::string EmptyRichBody(const TBookFace& face);

// The line end a plain body uses: its first CR LF, LF or CR; CR LF for a body
// of one line, as text files on the system the books come from have them.
std::string LineEndOf(std::string_view body);

}  // namespace tomel::builder
