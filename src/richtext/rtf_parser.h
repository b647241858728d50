// RTF bytes to the neutral document model.
//
// A tokenizer and interpreter for what word processors write: groups, control
// words and symbols, skipped destinations, \bin, code pages, \u with \uc,
// font and colour tables, character and paragraph formatting, fields, tables,
// pictures and list text; a list paragraph that carries no list text of its
// own (\ls without \listtext) gets the number or bullet its list table
// defines. Malformed input never fails: whatever can be read
// is kept, unbalanced braces are tolerated, parameters are clamped and the
// group depth is bounded.
#pragma once

#include <string_view>

#include "richtext/rtf_model.h"

namespace tomel::richtext::rtf {

struct ParseOptions {
  // Only the text and its structure: no character formats, spans or picture data.
  bool textOnly = false;
};

Document Parse(std::string_view bytes, const ParseOptions& options = {});

}  // namespace tomel::richtext::rtf
