// Finding a phrase in chapter text.
//
// The one matching rule of the reader: the rich-text box and the search over
// stored chapters both call FindPhrase on the same text (a document's raw text,
// or PlainText of the stored bytes), so they always report the same positions.
//
// Word characters: letters, digits and combining marks of any script (Unicode
// categories L*, N*, M*) and the underscore '_'. Everything else - spaces,
// punctuation, symbols, paragraph and line separators, tabs, object and table
// markers - separates words.
//
// Whole word (FindWholeWord): a match must not continue a word on either side.
// At each end of the match where the phrase's own character is a word
// character, the neighbouring text character (looked at in the whole text, not
// only inside the searched range) must not be a word character. So "cat" is
// found in "a cat." but not in "cats" or "concat"; "cat." is found in "cat.s".
//
// Case (FindMatchCase off): characters are compared after Unicode simple case
// folding, one code point for one code point (QChar::toCaseFolded), so "ÄRGER"
// matches "ärger" and "Σ" matches "σ" and "ς"; no length-changing folds
// ("ß" does not match "SS"), so positions stay document positions. With
// FindMatchCase set, code units must be equal.
#pragma once

#include <QString>

namespace tomel::richtext {

// Bits of a find request's options.
enum FindOptions : int {
  FindWholeWord = 1,  // bit 0
  FindMatchCase = 2,  // bit 1
};

// True for a word character by the rule above (a UTF-16 code unit; surrogates
// count as word characters, which covers letters outside the basic plane).
bool IsWordChar(QChar c);

// The position of the first character of the first match of `phrase` lying
// wholly inside the range [start, start + length) of `text`, or -1. A negative
// start counts as 0; a negative length, or one reaching past the end, means up
// to the end of the text. An empty phrase, or a start past the end, finds
// nothing. Bits of `options` other than FindOptions are ignored.
int FindPhrase(const QString& text, const QString& phrase, int start, int length, int options);

}  // namespace tomel::richtext
