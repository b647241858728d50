// The messages that operations leave in StatusText, LastError or an error-text
// argument. They are stored untranslated (the error box translates them), so
// each is written here once and used by name everywhere else. TStatus names
// the same outcomes for code that decides by them; StatusMessage gives the text.
#pragma once

#include <cstdint>
#include <string_view>

namespace tomel::msg {

inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kUnknownFormat = "Unknown format";
inline constexpr std::string_view kDataCorrupt = "Data corrupt";
inline constexpr std::string_view kAccessDenied = "Access Denied";
inline constexpr std::string_view kUnexpectedError = "Unexpected error";
inline constexpr std::string_view kTaskFailed = "Task failed";
inline constexpr std::string_view kTaskCancelled = "Task cancelled";
inline constexpr std::string_view kIndexOutOfRange = "Index out of range";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kFileInUse = "File in use";
inline constexpr std::string_view kSendToFailed = "Send to failed";
// Send To placed the book but could not write its menu entry.
inline constexpr std::string_view kSentWithoutMenuEntry =
    "The book was sent, but its menu entry could not be written";
// Two lines in the error box: a carriage return stands between the sentences.
inline constexpr std::string_view kProgramExists = "A program exists with that name\rUse another";
inline constexpr std::string_view kEmpty = "Empty";
inline constexpr std::string_view kCapacityReached = "Capacity reached";
// Shown in the text pane instead of a chapter longer than the pane can hold.
inline constexpr std::string_view kChapterTooLarge = "This chapter is too large to show";

}  // namespace tomel::msg

namespace tomel {

enum class TStatus : std::uint8_t {
  kOk,
  kOutOfMemory,
  kUnknownFormat,
  kDataCorrupt,
  kAccessDenied,
  kUnexpectedError,
  kTaskFailed,
  kTaskCancelled,
  kIndexOutOfRange,
  kFileNotFound,
  kFileInUse,
  kSendToFailed,
  kSentWithoutMenuEntry,
  kProgramExists,
  kEmpty,
  kCapacityReached,
};

inline constexpr int kStatusCount = static_cast<int>(TStatus::kCapacityReached) + 1;

// The message of each status: the table the error box and StatusText show.
constexpr std::string_view StatusMessage(TStatus status) {
  switch (status) {
    case TStatus::kOk: return msg::kOk;
    case TStatus::kOutOfMemory: return msg::kOutOfMemory;
    case TStatus::kUnknownFormat: return msg::kUnknownFormat;
    case TStatus::kDataCorrupt: return msg::kDataCorrupt;
    case TStatus::kAccessDenied: return msg::kAccessDenied;
    case TStatus::kUnexpectedError: return msg::kUnexpectedError;
    case TStatus::kTaskFailed: return msg::kTaskFailed;
    case TStatus::kTaskCancelled: return msg::kTaskCancelled;
    case TStatus::kIndexOutOfRange: return msg::kIndexOutOfRange;
    case TStatus::kFileNotFound: return msg::kFileNotFound;
    case TStatus::kFileInUse: return msg::kFileInUse;
    case TStatus::kSendToFailed: return msg::kSendToFailed;
    case TStatus::kSentWithoutMenuEntry: return msg::kSentWithoutMenuEntry;
    case TStatus::kProgramExists: return msg::kProgramExists;
    case TStatus::kEmpty: return msg::kEmpty;
    case TStatus::kCapacityReached: return msg::kCapacityReached;
  }
  return msg::kUnexpectedError;
}

// The status whose message a lower layer left as text (a file read, a record
// read); kUnexpectedError for any other text.
constexpr TStatus StatusOf(std::string_view message) {
  for (int i = 0; i < kStatusCount; ++i) {
    if (StatusMessage(static_cast<TStatus>(i)) == message) return static_cast<TStatus>(i);
  }
  return TStatus::kUnexpectedError;
}

}  // namespace tomel
