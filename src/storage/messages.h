// The messages that operations leave in StatusText, LastError or an error-text
// argument. They are stored untranslated (the error box translates them), so
// each is written here once and used by name everywhere else.
#pragma once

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

}  // namespace tomel::msg
