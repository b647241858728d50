/*
 * Byte-string helpers with no shared state: ASCII case mapping, link-prefix stripping, buffered
 * appends, UTF-8-aware cutting and substring replacement, each touching only its arguments.
 */
#include "storage/text_helpers.h"

#include <utility>

namespace tomel {

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string IntToText(std::int32_t value) { return std::to_string(value); }

std::string StripLinkPrefix(std::string_view address) {
  for (;;) {
    if (address.size() < 7) break;
    const std::string head = LowerCaseAscii(address.substr(0, 7));
    if (head != "mailto:" && head != "http://") break;
    address.remove_prefix(7);
  }
  return std::string(address);
}

bool AppendBuffered(std::string& destination, std::string& pending, std::string_view piece,
                    std::size_t threshold) {
  pending.append(piece);
  // An empty piece flushes even below the threshold.
  if (pending.size() >= threshold || piece.empty()) {
    destination.append(pending);
    pending.clear();
  }
  return true;
}

void CutText(std::string& text, std::size_t most) {
  if (text.size() <= most) return;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // A cut before a continuation byte (10xxxxxx) falls inside a sequence: move
  // it back to the sequence's lead byte (11xxxxxx), at most three bytes.
  std::size_t end = most;
  std::size_t back = 0;
  while (back < 3 && back < end && (byte(end - back) & 0xC0) == 0x80) ++back;
  // When no lead byte turns up within three bytes back, the cut stays where it was asked.
  if (back > 0 && byte(end - back) >= 0xC0) end -= back;
  text.resize(end);
}

void SwapValues(int& a, int& b) { std::swap(a, b); }

void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return;
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(find, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + find.size();
  }
  // from is still 0 only when nothing matched, so the text is left without a copy.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

}  // namespace tomel
