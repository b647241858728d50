// The text form of a language table, the one translators edit:
//
//   # comment lines start with "#"; empty lines and lines of spaces are ignored
//   @name<TAB>Deutsch            optional headers: @name, @info1 .. @info4
//   Copy All<TAB>Alles kopieren  one entry per line: English text, a tab, the translation
//
// The file is UTF-8 (a leading byte-order mark is skipped; CR LF line ends are
// fine). In texts, "\t", "\r", "\n" and "\\" stand for a tab, CR, LF and a
// backslash; "\#" and "\@" for those characters at the start of an English text.
// A backslash before any other character is kept as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/language.h"

namespace tomel::lang {

struct ParseResult {
  bool ok = false;
  std::string error;                  // "FILE:LINE: message" when not ok
  std::vector<std::string> warnings;  // "FILE:LINE: message"
};

// Reads a table text into `contents`. Refuses what a language file cannot hold
// or what would load differently than written: entries without a tab, empty
// texts, repeated English texts (letter case of a-z ignored), repeated headers,
// more than 5000 entries or none. `fileName` only names the file in messages.
ParseResult ParseTable(std::string_view text, const std::string& fileName, LanguageFileContents& contents);

// The table text of `contents`: headers that are not empty, then the entries.
std::string FormatTable(const LanguageFileContents& contents);

// What a loaded table holds, in the form a writer takes.
LanguageFileContents ContentsOf(const TLiteLanguage& table);

}  // namespace tomel::lang
