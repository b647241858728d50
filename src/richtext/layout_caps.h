// What a chapter may cost the text box to lay out, whether it is RTF or plain
// lines: both readers put the same marks into the text they make.
//
// Past kMaxLineEnds paragraph, cell and line ends, each further one reads as
// a space; a footnote takes at least one of them. A run of more than
// kMaxUnbroken characters without a place to wrap gets a zero-width space,
// which lets the layout wrap there (it otherwise looks for the run's end again
// on every line). A paragraph ends at the first place to wrap past
// kMaxParagraph characters: the box lays out a paragraph at one go, so its
// length bounds how long the window waits. Past kMaxTabs tabs, each
// further one reads as a space (every tab is a piece of layout of its own).
// Past kMaxMarks combining marks in a row (as many as Unicode's stream-safe
// text holds), further ones are left out: no script stacks more, and the
// layout costs a stack of marks dearly. A plain
// chapter that changes script or writing direction more than kMaxScriptChanges
// times is too large to show: every change starts a piece of layout of its
// own, which costs the box as much as hundreds of characters. A document
// holds at most kMaxFormats distinct character formats: text in a format not
// seen before past that keeps the format of the text before it; and past
// kMaxFormatChanges changes of format, text within a paragraph runs on in the
// format before it (each change is a piece of layout of its own too).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tomel::richtext {

inline constexpr std::uint32_t kMaxLineEnds = 100000;
inline constexpr std::uint32_t kMaxUnbroken = 1000;
inline constexpr std::uint32_t kMaxParagraph = 10000;
inline constexpr std::uint32_t kMaxTabs = 100000;
inline constexpr std::uint32_t kMaxMarks = 30;
inline constexpr std::uint32_t kMaxScriptChanges = 100000;
inline constexpr std::size_t kMaxFormats = 10000;
inline constexpr std::uint32_t kMaxFormatChanges = 200000;

// The mark put into a long run without a place to wrap.
inline constexpr char16_t kWrapMark = u'\u200B';

// A place where the layout may wrap a line (a subset: anything else counts
// as part of a word).
inline bool WrapsHere(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029' ||
         c == kWrapMark || c == u'\u3000' || (c >= u'\u4E00' && c <= u'\u9FFF') || (c >= u'\uAC00' && c <= u'\uD7A3');
}

// Whether a wrap mark may stand before `c`: never between the two halves of
// a character outside the basic plane.
inline bool MarkFitsBefore(char16_t c) { return (c & 0xFC00) != 0xDC00; }

}  // namespace tomel::richtext
