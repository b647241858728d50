// Reading whole files and asking whether a file exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tomel {

// The time of the file's last write in local time, packed as a DOS date-time
// (date in the high 16 bits, time in the low 16 bits); -1 when the name matches
// no file, names a folder, or the time cannot be converted.
std::int32_t FileStamp(const std::string& fileName);

// True when `fileName` names a file (a folder does not count).
bool FileIsPresent(const std::string& fileName);

// Reads the whole file into `contents`. The file is opened for reading without
// locking it against other readers or writers. On failure returns false and
// leaves in `errorText` the message of the step that failed:
//   "File not found"   the name matches no file (or names a folder);
//   "File in use"      the file cannot be opened, or yields fewer bytes than its size;
//   "Out of memory"    the contents do not fit in memory;
//   "Unexpected error" anything else.
// After success `errorText` holds a leftover step message and means nothing.
bool ReadWholeFile(const std::string& fileName, std::string& contents, std::string& errorText);

// Reads the start of a regular file, up to `limit` bytes or its end, into
// `contents`, for a decision that needs no more of it. The file is opened
// without waiting on anything, and what is not a regular file (a pipe, a
// device) is never read. On failure returns false with the messages of
// ReadWholeFile: "File in use" when the file is no regular file, cannot be
// opened or a read fails.
bool ReadFileHead(const std::string& fileName, std::size_t limit, std::string& contents, std::string& errorText);

}  // namespace tomel
