// What the reader remembers of a book between runs: the place where the
// reader left it and the bookmarks set in it.
//
// Each book has one small text file in the state folder (StateFolder,
// support/paths.h), named by the book's identity: a digest of what the book
// holds (its chapter count, every title, and the length of each chapter's
// text), not of where it lies. So a copy of a book, under any name, finds its
// place, and a book whose chapters changed gets a new identity and starts at
// its first chapter; only an edit that keeps every chapter's length (a typo
// mended) keeps the place, which then still lies where it did. The chapter count is also kept in the file
// and checked again, so a place is never taken into a book of another shape.
//
// The file is the reader's own, but it is read as any other stranger's input:
// only a regular file, at most kMaxStateBytes, every number clamped, at most
// kMaxBookmarks bookmarks with names of at most kMaxBookmarkNameBytes, lines
// it does not know skipped. It is written whole (TFileWriter) inside the
// state folder, following no link there; nothing is written when the folder
// cannot be made or written, and never into the book.
//
// The file, UTF-8 text:
//   tomel reading state 1
//   chapters 12
//   place 3 1234                 chapter (from 0) and character position
//   bookmark 3 1234 the name     any number of these, in order
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/book_model.h"

namespace tomel {

inline constexpr std::size_t kMaxStateBytes = 256 * 1024;
inline constexpr std::size_t kMaxBookmarks = 1000;
inline constexpr std::size_t kMaxBookmarkNameBytes = 200;
// Positions are characters of a chapter's text, which never holds more.
inline constexpr int kMaxPlacePosition = 5'000'000;

struct TBookmark {
  int chapter = 0;
  int position = 0;
  std::string name;  // UTF-8, one line

  bool operator==(const TBookmark&) const = default;
};

struct TReadingState {
  int chapters = 0;   // the book's chapter count when written
  int chapter = -1;   // -1: no place kept
  int position = 0;
  std::vector<TBookmark> bookmarks;

  bool operator==(const TReadingState&) const = default;
};

// The book's identity: 16 hexadecimal digits.
std::string BookIdentity(const TTomelItems& book);

// A bookmark name as kept: control characters (line breaks among them) become
// spaces, and a name too long is cut at a character boundary.
std::string CleanBookmarkName(std::string_view name);

std::string StateText(const TReadingState& state);
// Reads what it can of `text`; false (and `state` empty) when it is not a
// state file at all.
bool ParseState(std::string_view text, TReadingState& state);

// The state files in one folder (ending in "/").
class TStateStore {
 public:
  explicit TStateStore(std::string folder) : folder_(std::move(folder)) {}

  const std::string& Folder() const { return folder_; }
  // The file of the book with this identity; empty without a folder.
  std::string FileFor(const std::string& identity) const;
  // The kept state; false (and `state` empty) when there is none to read.
  bool Load(const std::string& identity, TReadingState& state) const;
  // Writes the state (a file private to the user), making the folder when missing.
  // False, with nothing written, when that cannot be done or the file would
  // be `bookPath` itself.
  bool Save(const std::string& identity, const TReadingState& state, const std::string& bookPath) const;

 private:
  std::string folder_;
};

}  // namespace tomel
