// Reading whole files and asking whether a file exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/runtime_index.h"
#include "runtime/runtime_trailer.h"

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

// The most bytes the record stream of a book that loads can take: its
// chapters inflate to at most 1 GiB all together (InflateBudget), which stored
// is hardly more, and titles, links and the records' own bytes add a few MiB.
inline constexpr std::uint64_t kMaxBookStreamBytes = (std::uint64_t{1} << 30) + (std::uint64_t{64} << 20);
// The largest book file: the reader image, that stream and the largest
// runtime a portable book may carry (runtime/runtime_index.h, stored a
// little larger than it unpacks at worst), its index and its trailer.
// Anything larger is no book that could load.
inline constexpr std::uint64_t kMaxBookFileBytes = kRuntimeBookOffset + kMaxBookStreamBytes + kMaxRuntimeBytes +
                                                   (kMaxRuntimeBytes >> 6) + kMaxRuntimeIndexBytes + kRuntimeTrailerSize;

// Reads what a book file holds up to the end of its record stream: the reader
// image, then record after record up to the end marker ("*END*" as a name),
// never the bytes behind it, such as the runtime a portable book carries
// (runtime/runtime_trailer.h). A stream without an end marker is read to the
// file's end or to the runtime. Messages as ReadWholeFile; anything but a
// regular file is "File in use"; a file larger than kMaxBookFileBytes, or a
// stream longer than kMaxBookStreamBytes, is "Out of memory" before anything
// of it is read. `carriesRuntime`, when given, tells whether a runtime stands
// behind the stream.
bool ReadBookFile(const std::string& fileName, std::string& contents, std::string& errorText,
                  bool* carriesRuntime = nullptr);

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
