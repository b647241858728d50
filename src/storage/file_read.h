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
//   "File in use"      the file cannot be opened, is no regular file (a device,
//                      a pipe), or yields fewer or more bytes than its size;
//   "Out of memory"    the contents do not fit in memory;
//   "Unexpected error" anything else.
// After success `errorText` holds a leftover step message and means nothing.
bool ReadWholeFile(const std::string& fileName, std::string& contents, std::string& errorText);

// Reads what a book file holds up to the runtime a portable book carries
// behind its record stream (storage/runtime_trailer.h), or the whole file when
// it carries none: the reader never reads a runtime it does not use. Messages
// as ReadWholeFile; anything but a regular file is "File in use".
bool ReadBookFile(const std::string& fileName, std::string& contents, std::string& errorText);

// Reads the first `limit` bytes of a file (all of a shorter one) into
// `contents`, for a decision that needs no more of it. Messages as
// ReadWholeFile; anything but a regular file is "File in use", and never read.
bool ReadFileHead(const std::string& fileName, std::size_t limit, std::string& contents, std::string& errorText);

}  // namespace tomel
