/*
 * Keeps a book's reading place and bookmarks in a small line-based text file named by a digest of
 * the book's contents. BookIdentity hashes the chapter count, the titles and the body lengths into
 * 16 hexadecimal digits, and TStateStore::FileFor turns that into a path in its folder. Save
 * renders the state with StateText and hands it to a TFileWriter opened inside the folder. Load
 * reads at most one byte past the size limit and passes it to ParseState, which rebuilds what it
 * can, line by line. CleanBookmarkName runs both when writing and when reading, so a name always
 * stays on one line.
 */
#include "viewer/reading_state.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "storage/file_handle.h"
#include "storage/file_read.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/paths.h"

namespace tomel {
namespace {

constexpr std::string_view kStateHeader = "tomel reading state 1";
constexpr std::string_view kStateSuffix = ".state";

// A 64-bit running hash: each byte is XORed into the value, which is then multiplied, wrapping
// modulo 2^64.
class Fnv64 {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
  }
  // Numbers go in as eight bytes, lowest first, so every length has a fixed width. That keeps
  // titles "ab","c" and "a","bc" apart, since their lengths differ.
  void AddNumber(std::uint64_t value) {
    char bytes[8];
    for (char& b : bytes) {
      b = static_cast<char>(value & 0xff);
      value >>= 8;
    }
    Add(std::string_view(bytes, sizeof bytes));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The next word of `line` (split at one space), moving past it.
std::string_view NextWord(std::string_view& line) {
  const std::size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  // Without a space the whole rest is the word and `line` becomes empty. After a bookmark's two
  // numbers, `line` therefore holds the name, spaces included.
  line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  return word;
}

// A whole number of `word` within [low, high]: larger ones are lowered to
// high; false when it is no number or below low.
bool ReadNumber(std::string_view word, int low, int high, int& value) {
  long long number = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  // An out-of-range number still consumes all its digits, so it passes this check; a lone "-" or a
  // trailing letter does not.
  if (word.empty() || end != word.data() + word.size()) return false;
  // Digits too many for a long long still make a number, a very large one.
  if (error == std::errc::result_out_of_range) {
    if (word.front() == '-') return false;
    // For example, "99999999999999999999" with high 5000000 becomes 5000000.
    number = high;
  }
  if (number < low) return false;
  value = static_cast<int>(std::min<long long>(number, high));
  return true;
}

}  // namespace

std::string BookIdentity(const TTomelItems& book) {
  Fnv64 hash;
  // The count is clamped so that a negative count hashes like an empty book.
  const int count = std::clamp(book.Count, 0, MaxChapters);
  hash.AddNumber(static_cast<std::uint64_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string& title = book.Titles[i];
    hash.AddNumber(title.size());
    hash.Add(title);
    // Only the length of a chapter's text: its bytes are spread over memory,
    // and reaching them for every chapter of a large book costs the start
    // milliseconds.
    hash.AddNumber(book.Body(i).size());
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string identity(16, '0');
  std::uint64_t value = hash.Value();
  // Digits are filled from the right, four bits at a time. A hash ending in 0xab gives an identity
  // ending in "ab"; leading zeros stay '0'.
  for (std::size_t i = identity.size(); i-- > 0; value >>= 4) identity[i] = kDigits[value & 0xf];
  return identity;
}

std::string CleanBookmarkName(std::string_view name) {
  std::string clean(name.substr(0, kMaxBookmarkNameBytes));
  // Cut at a character boundary: drop continuation bytes left without their lead.
  if (name.size() > kMaxBookmarkNameBytes) {
    std::size_t end = clean.size();
    while (end > 0 && (static_cast<unsigned char>(clean[end - 1]) & 0xC0) == 0x80) --end;
    if (end > 0 && static_cast<unsigned char>(clean[end - 1]) >= 0xC0) --end;
    else end = clean.size();
    clean.resize(end);
  }
  for (char& c : clean) {
    // Newlines become spaces too, so a name can never start a new line of the state file.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return clean;
}

std::string StateText(const TReadingState& state) {
  std::string text(kStateHeader);
  // A negative `b` writes the key with only one number, as the "chapters" line does.
  const auto line = [&text](const char* key, int a, int b) {
    char digits[32];
    char* end = std::to_chars(digits, digits + 16, a).ptr;
    if (b >= 0) {
      *end++ = ' ';
      end = std::to_chars(end, digits + sizeof digits, b).ptr;
    }
    (((text += '\n') += key) += ' ').append(digits, end);
  };
  line("chapters", state.chapters, -1);
  // A chapter of -1 writes no place line, and parsing then leaves chapter at -1.
  if (state.chapter >= 0) line("place", state.chapter, state.position);
  for (const TBookmark& mark : state.bookmarks) {
    line("bookmark", mark.chapter, mark.position);
    (text += ' ') += CleanBookmarkName(mark.name);
  }
  return text += '\n';
}

bool ParseState(std::string_view text, TReadingState& state) {
  state = {};
  // A file of more than kMaxStateBytes counts as no state file at all.
  if (text.size() > kMaxStateBytes) return false;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    // A last line with no newline ends at the end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      // Only an exact header line is accepted; anything else rejects the whole text.
      if (line != kStateHeader) return false;
      first = false;
      continue;
    }
    const std::string_view key = NextWord(line);
    int chapter = 0;
    int position = 0;
    if (key == "chapters") {
      // A bad number leaves chapters at 0, which later fails RestoreReadingPlace's shape check.
      ReadNumber(NextWord(line), 0, MaxChapters, state.chapters);
    } else if (key == "place") {
      // The place is taken only when both numbers read. A later place line replaces an earlier
      // one.
      if (ReadNumber(NextWord(line), 0, MaxChapters - 1, chapter) &&
          ReadNumber(NextWord(line), 0, kMaxPlacePosition, position)) {
        state.chapter = chapter;
        state.position = position;
      }
    } else if (key == "bookmark" && state.bookmarks.size() < kMaxBookmarks) {
      if (ReadNumber(NextWord(line), 0, MaxChapters - 1, chapter) &&
          ReadNumber(NextWord(line), 0, kMaxPlacePosition, position)) {
        state.bookmarks.push_back({chapter, position, CleanBookmarkName(line)});
      }
    }
  }
  // The result is true once the header has been seen; empty text gives false.
  return !first;
}

std::string TStateStore::FileFor(const std::string& identity) const {
  // An empty path makes Load and Save fail without touching the disk.
  if (folder_.empty() || identity.empty()) return {};
  return AddBackslash(folder_) + identity + std::string(kStateSuffix);
}

bool TStateStore::Load(const std::string& identity, TReadingState& state) const {
  state = {};
  const std::string path = FileFor(identity);
  if (path.empty()) return false;
  std::string bytes;
  std::string error;
  // One byte more than allowed tells a file that is too large.
  if (!ReadFileHead(path, kMaxStateBytes + 1, bytes, error)) return false;
  return ParseState(bytes, state);
}

bool TStateStore::Save(const std::string& identity, const TReadingState& state, const std::string& bookPath) const {
  const std::string path = FileFor(identity);
  if (path.empty()) return false;
  // The state file is never written over the book itself, whatever its path spelling.
  if (!bookPath.empty() && SameFile(path, bookPath)) return false;
  const std::string folder = AddBackslash(folder_);
  // A failure to create the folder surfaces as the open below failing.
  CreateFolderPath(folder);
  const TFileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen()) return false;
  TFileWriter writer;
  std::string error;
  // The steps run in order and stop at the first failure: write happens only after open succeeds,
  // and commit only after write succeeds.
  return writer.OpenIn(dir, NameOf(path), 0600, error) && writer.Write(StateText(state), error) &&
         writer.Commit(error);
}

}  // namespace tomel
