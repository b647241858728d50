// Chapter bodies as the builder keeps them: RTF (rich text) or plain lines.
#pragma once

#include <string>
#include <string_view>

namespace tomel::builder {

// The body of a new, empty rich-text chapter: RTF holding nothing, set in
// the face imported chapters start from (richtext::ChapterSourceFont).
std::string EmptyRichBody();

// The line end a plain body uses: its first CR LF, LF or CR; CR LF for a body
// of one line, as text files on the system the books come from have them.
std::string LineEndOf(std::string_view body);

}  // namespace tomel::builder
