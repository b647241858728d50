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

// Reads the file's first bytes, all of them or (`bookOnly`) those of the book,
// and never more than `limit`.
bool ReadFileBytes(const std::string& fileName, std::string& contents, std::string& errorText, bool bookOnly,
                   std::uint64_t limit = UINT64_MAX) {
  contents.clear();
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
    const std::uint64_t end = std::min(bookOnly ? BookBytesEnd(file.Get(), size) : size, limit);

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

bool ReadBookFile(const std::string& fileName, std::string& contents, std::string& errorText) {
  return ReadFileBytes(fileName, contents, errorText, true);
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
