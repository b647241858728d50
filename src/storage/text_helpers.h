// Small byte-string helpers shared across the program.
//
// Texts are 8-bit byte strings; nothing here knows about encodings. Case rules
// follow ASCII only: 'a'..'z' against 'A'..'Z', every other byte unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tomel {

// 'a'..'z' become 'A'..'Z'; every other byte is unchanged.
std::string UpperCaseAscii(std::string_view text);
// 'A'..'Z' become 'a'..'z'; every other byte is unchanged.
std::string LowerCaseAscii(std::string_view text);

// Decimal text of a signed 32-bit number: "-45", "0", "2147483647".
std::string IntToText(std::int32_t value);

// Removes leading "mailto:" and "http://" prefixes, in any letter case, as long
// as one stands at the front. Nothing else counts as a prefix.
std::string StripLinkPrefix(std::string_view address);

// Appends `piece` to `pending`; once `pending` has reached `threshold` bytes, or
// when `piece` is empty, moves `pending` to the end of `destination`. Callers end
// with an empty piece so that the rest reaches the destination. Always true.
bool AppendBuffered(std::string& destination, std::string& pending, std::string_view piece,
                    std::size_t threshold);

// Cuts `text` to at most `most` bytes. A cut that would split a UTF-8
// sequence moves back to the sequence's first byte, so valid UTF-8 stays valid.
void CutText(std::string& text, std::size_t most);

// Exchanges two integers.
void SwapValues(int& a, int& b);

// Replaces every occurrence of `find` in `text` with `replacement`, scanning left
// to right and resuming after each inserted replacement, so replacement text is
// never searched again. An empty `find` leaves the text unchanged.
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

}  // namespace tomel
