#include "storage/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include "runtime/runtime_trailer.h"
#include "storage/book_store.h"
#include "storage/file_handle.h"
#include "storage/messages.h"
#include "storage/str_bin.h"
#include "storage/text_helpers.h"

namespace tomel {
namespace {

constexpr std::size_t kMostPerRead = std::size_t{1} << 30;

}  // namespace

std::int32_t FileStamp(const std::string& fileName) {
  struct stat st {};
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  std::tm local{};
  const std::time_t when = st.st_mtime;
  if (::localtime_r(&when, &local) == nullptr) return -1;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                                        local.tm_mday);
  const std::uint32_t time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                        (local.tm_sec / 2));
  return static_cast<std::int32_t>((date << 16) | time);
}

bool FileIsPresent(const std::string& fileName) {
  struct stat st {};
  // The DOS stamp cannot represent every date; presence only needs the file to exist.
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

static_assert(kRuntimeBookOffset == static_cast<std::uint64_t>(BookOffset));
constexpr std::uint64_t kStreamStart = kRuntimeBookOffset;
// A stream walked past this has no end marker a book could have.
constexpr std::uint64_t kStreamMost = kStreamStart + kMaxBookStreamBytes;

// Where a book's own bytes end: before the runtime it carries, else at the
// file's end. A trailer that does not hold is no trailer.
std::uint64_t BookBytesEnd(int fd, std::uint64_t size) {
  unsigned char tail[kRuntimeTrailerSize];
  TRuntimeTrailer trailer;
  if (size < sizeof tail || ::pread(fd, tail, sizeof tail, static_cast<off_t>(size - sizeof tail)) !=
                                static_cast<ssize_t>(sizeof tail)) {
    return size;
  }
  return ParseRuntimeTrailer(tail, size, trailer) ? trailer.runtimeOffset : size;
}

// Reads `size` bytes at `offset`, as many reads as it takes; false when the
// file ends first or a read fails.
bool ReadAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, into + done, std::min(size - done, kMostPerRead),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Where the record stream that starts at BookOffset ends in the open file:
// just past its end marker, "*END*" stored as a plain name. Only the records'
// frames are read, a block at a time. A stream that cannot be walked to an
// end marker before `end` (damaged, or a stranger's that stores its names
// otherwise) ends at `end`: the reader then finds out what is wrong with it.
std::uint64_t StreamEnd(int fd, std::uint64_t end) {
  constexpr std::size_t kMostHeader = 5;
  constexpr std::size_t kEndRecord = kMostHeader + TStrBin::EndName.size();
  char block[1 << 16];
  std::uint64_t blockAt = 0;
  std::size_t blockSize = 0;
  std::string ignored;
  for (std::uint64_t at = kStreamStart; at < end;) {
    // The block holds the record's frame and, for a short one, its payload.
    if (at + std::min<std::uint64_t>(kEndRecord, end - at) > blockAt + blockSize) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, end - at));
      if (!ReadAt(fd, block, want, at)) return end;
      blockAt = at;
      blockSize = want;
    }
    const std::string_view bytes(block + (at - blockAt), blockSize - static_cast<std::size_t>(at - blockAt));
    TStrBin::TFrame frame;
    if (!TStrBin::ReadFrame(bytes, frame, ignored) || frame.length < 0) return end;
    const std::uint64_t next = at + frame.header + static_cast<std::uint64_t>(frame.length);
    if (next > end) return end;
    if (!frame.compressed && !frame.scrambled && frame.length == static_cast<std::int64_t>(TStrBin::EndName.size()) &&
        UpperCaseAscii(bytes.substr(frame.header, TStrBin::EndName.size())) == TStrBin::EndName) {
      return next;
    }
    at = next;
  }
  return end;
}

// Reads the file's first bytes, all of them or (`bookOnly`) those of the book,
// and never more than `limit`.
bool ReadFileBytes(const std::string& fileName, std::string& contents, std::string& errorText, bool bookOnly,
                   std::uint64_t limit = UINT64_MAX, bool* carriesRuntime = nullptr) {
  contents.clear();
  if (carriesRuntime) *carriesRuntime = false;
  try {
    errorText = msg::kUnexpectedError;
    errorText = msg::kFileNotFound;
    if (!FileIsPresent(fileName)) return false;

    // Not blocking, so that a named pipe cannot hold the open; anything but a
    // regular file is refused before a byte is read.
    errorText = msg::kFileInUse;
    TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen()) return false;
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t end = std::min(size, limit);
    if (bookOnly) {
      // A file larger than any book, or a stream longer than any book's, would
      // only cost the time and the memory to read it.
      errorText = msg::kOutOfMemory;
      if (size > kMaxBookFileBytes) return false;
      const std::uint64_t bookEnd = BookBytesEnd(file.Get(), size);
      if (carriesRuntime) *carriesRuntime = bookEnd != size;
      end = std::min(end, StreamEnd(file.Get(), std::min(bookEnd, kStreamMost + 1)));
      if (end > kStreamMost) return false;
    }

    // One allocation of what is read, filled by as few reads as it takes.
    errorText = msg::kOutOfMemory;
    contents.resize(static_cast<std::size_t>(end));
    errorText = msg::kFileInUse;
    std::size_t done = 0;
    while (done < contents.size()) {
      const ssize_t got = ::read(file.Get(), contents.data() + done, std::min(contents.size() - done, kMostPerRead));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // A file that yields fewer bytes than its size, or more when it is read
    // to its end, changed meanwhile.
    char more = 0;
    if (done != contents.size() || (end == size && ::read(file.Get(), &more, 1) != 0)) {
      contents.clear();
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    contents.clear();
    errorText = msg::kOutOfMemory;
    return false;
  } catch (...) {
    contents.clear();
    errorText = msg::kUnexpectedError;
    return false;
  }
}

}  // namespace

bool ReadWholeFile(const std::string& fileName, std::string& contents, std::string& errorText) {
  return ReadFileBytes(fileName, contents, errorText, false);
}

bool ReadBookFile(const std::string& fileName, std::string& contents, std::string& errorText,
                  bool* carriesRuntime) {
  return ReadFileBytes(fileName, contents, errorText, true, UINT64_MAX, carriesRuntime);
}

bool ReadFileHead(const std::string& fileName, std::size_t limit, std::string& contents, std::string& errorText) {
  return ReadFileBytes(fileName, contents, errorText, false, limit);
}

bool ReadInputFile(const std::string& path, TInputKind kind, std::size_t limit, std::string& bytes,
                   std::string& errorText) {
  bytes.clear();
  const auto fail = [&errorText, &bytes](std::string why) {
    errorText = std::move(why);
    bytes.clear();
    return false;
  };
  // Without O_NONBLOCK a FIFO would wait here for a writer before its type is known.
  TFileHandle file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) return fail(errno == ENOENT ? "file not found" : std::strerror(errno));
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("is a folder, not a file");
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && (kind == TInputKind::kRegularFile || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))) {
    return fail("is not a regular file");
  }
  const std::string tooLarge = "is larger than " + std::to_string(limit >> 20) + " MiB";
  if (regular && static_cast<std::uintmax_t>(st.st_size) > limit) return fail(tooLarge);
  // A pipe is read blocking: its writer may come later.
  if (!regular) ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  if (regular) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(file.Get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) return fail(tooLarge);
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace tomel
