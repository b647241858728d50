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
// behind its record stream (runtime/runtime_trailer.h), or the whole file when
// it carries none: the reader never reads a runtime it does not use. Messages
// as ReadWholeFile; anything but a regular file is "File in use".
bool ReadBookFile(const std::string& fileName, std::string& contents, std::string& errorText);

// Reads the first `limit` bytes of a file (all of a shorter one) into
// `contents`, for a decision that needs no more of it. Messages as
// ReadWholeFile; anything but a regular file is "File in use", and never read.
bool ReadFileHead(const std::string& fileName, std::size_t limit, std::string& contents, std::string& errorText);

// The most bytes the authoring programs read of one input file: far beyond
// any real chapter, table or picture, and a bound on what a device such as
// /dev/zero can feed.
inline constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

enum class TInputKind { kRegularFile, kAny };

// The whole of the input file `path`, for the authoring programs. kRegularFile
// takes only a regular file; kAny also reads a pipe or a character device to
// its end (/dev/stdin, a FIFO). On failure returns false with `errorText` the
// reason, to follow the file's name: "file not found", "is a folder, not a
// file", "is not a regular file", "is larger than N MiB", or the system's
// reason reading failed.
bool ReadInputFile(const std::string& path, TInputKind kind, std::size_t limit, std::string& bytes,
                   std::string& errorText);

}  // namespace tomel
