/*
 * Reads and checks the runtime index at the end of an open book file. ReadCarriedRuntime takes the
 * trailer through ReadRuntimeTrailer and reads the compressed index with ReadFileAt. It then
 * inflates the index with zlib, compares its SHA-256 with the trailer's digest and parses it. The
 * buffers it allocates stay in the TCarriedRuntime, even on failure, until ReleaseCarriedRuntime
 * frees them.
 */
#include "runtime/carried_runtime.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/sha256.h"

namespace tomel {

bool ReadFileAt(int fd, void* to, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(to);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    // A read cut short by a signal is retried; a zero return means the file ended early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool ReadRuntimeTrailer(int fd, std::uint64_t& fileSize, TRuntimeTrailer& trailer) {
  fileSize = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fileSize = static_cast<std::uint64_t>(st.st_size);
  unsigned char tail[kRuntimeTrailerSize];
  // The size check comes first so that fileSize - 72 cannot wrap around.
  return fileSize >= kRuntimeTrailerSize && ReadFileAt(fd, tail, sizeof tail, fileSize - sizeof tail) &&
         ParseRuntimeTrailer(tail, fileSize, trailer);
}

bool ReadCarriedRuntime(int fd, TCarriedRuntime& runtime, TRuntimeProblem& problem) {
  std::uint64_t fileSize = 0;
  if (!ReadRuntimeTrailer(fd, fileSize, runtime.trailer)) return false;
  runtime.bookFd = fd;
  const auto damaged = [&problem](const char* why) {
    SetRuntimeProblem(problem, "The Qt runtime this book carries is damaged (%s).", why);
    return false;
  };
  unsigned char* packed = static_cast<unsigned char*>(std::malloc(runtime.trailer.indexPacked));
  // One byte more than the inflated size leaves room for the terminating zero.
  runtime.indexText = static_cast<char*>(std::malloc(runtime.trailer.indexSize + 1));
  runtime.index = static_cast<TRuntimeIndex*>(std::malloc(sizeof(TRuntimeIndex)));
  if (!packed || !runtime.indexText || !runtime.index) {
    std::free(packed);
    return damaged("out of memory");
  }
  // The index, over 130 KB with its file slots, is built in heap memory by placement new.
  new (runtime.index) TRuntimeIndex;
  const bool read = ReadFileAt(fd, packed, runtime.trailer.indexPacked, runtime.trailer.indexOffset);
  uLongf size = runtime.trailer.indexSize;
  // uncompress reports the inflated length in size, which must equal the trailer's exactly.
  const bool inflated = read && uncompress(reinterpret_cast<Bytef*>(runtime.indexText), &size, packed,
                                           runtime.trailer.indexPacked) == Z_OK && size == runtime.trailer.indexSize;
  std::free(packed);
  if (!read) return damaged("unreadable");
  if (!inflated) return damaged("its index does not inflate");
  runtime.indexSize = size;
  runtime.indexText[size] = '\0';
  TSha256 sha;
  sha.Add(runtime.indexText, runtime.indexSize);
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  if (std::memcmp(digest, runtime.trailer.digest, sizeof digest) != 0) return damaged("its index does not match its digest");
  TRuntimeProblem why;
  // File offsets count from the runtime's start, so the runtime's data ends where the index
  // begins.
  if (!ParseRuntimeIndex(runtime.indexText, runtime.indexSize,
                         runtime.trailer.indexOffset - runtime.trailer.runtimeOffset, *runtime.index, why)) {
    return damaged(why.text);
  }
  return true;
}

void ReleaseCarriedRuntime(TCarriedRuntime& runtime) {
  std::free(runtime.indexText);
  std::free(runtime.index);
  runtime.indexText = nullptr;
  runtime.index = nullptr;
}

}  // namespace tomel
