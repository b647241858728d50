/*
 * Turns the packed reader into a shared object in memory and loads it. InflateReader inflates the
 * zlib stream into a memfd, undoes the call-target filter through a shared mapping, then seals the
 * file against change and returns its descriptor. OpenReader hands that descriptor to dlopen
 * through its /proc/self/fd path. PreloadRuntime opens a carried runtime's libraries with
 * RTLD_GLOBAL, so that objects loaded after them can resolve against them.
 */
#include "app/starter/reader_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/starter/call_targets.h"
#include "storage/file_handle.h"

namespace tomel {
namespace {

#ifndef MFD_EXEC
// Defined here for headers that lack the flag.
#define MFD_EXEC 0x0010U
#endif

// An anonymous file the loader may map as code: newer kernels can be told to
// refuse that unless asked for (MFD_EXEC), older ones know no such flag.
int AnonymousFile() {
  const int fd = ::memfd_create("tomel-reader", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  // EINVAL means the kernel rejects the unknown flag, so the call is repeated without it; other
  // errors are returned as they are.
  if (fd >= 0 || errno != EINVAL) return fd;
  return ::memfd_create("tomel-reader", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

void CopyMessage(char* to, std::size_t size, const char* message) {
  std::snprintf(to, size, "%s", message ? message : "unknown error");
}

}  // namespace

int InflateReader(const unsigned char* packed, std::size_t size, bool& damaged) {
  damaged = false;
  // The handle owns the descriptor until Release at the end hands it to the caller.
  TFileHandle file(AnonymousFile());
  const int fd = file.Get();
  if (fd < 0) return -1;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return -1;
  stream.next_in = const_cast<unsigned char*>(packed);
  stream.avail_in = static_cast<uInt>(size);
  unsigned char buffer[1 << 15];
  int status = Z_OK;
  bool ok = true;
  while (ok && status != Z_STREAM_END) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    ok = status == Z_OK || status == Z_STREAM_END;
    // Only inflate errors set damaged; a failed write returns -1 with damaged left false.
    damaged = !ok;
    const std::size_t produced = sizeof buffer - stream.avail_out;
    for (std::size_t done = 0; ok && done < produced;) {
      const ssize_t n = ::write(fd, buffer + done, produced - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    // All input consumed, output space left over, yet no stream end: the stream stops short of its
    // end, so it counts as damaged.
    if (ok && status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) ok = false, damaged = true;  // cut short
  }
  inflateEnd(&stream);
  if (!ok) return -1;
  // The calls' and jumps' targets back to distances, in place.
  const off_t length = ::lseek(fd, 0, SEEK_END);
  if (length <= 0) return -1;
  // MAP_SHARED makes the in-place edits land in the memfd itself.
  void* bytes = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) return -1;
  FilterCallTargets(static_cast<unsigned char*>(bytes), static_cast<std::size_t>(length), false);
  ::munmap(bytes, static_cast<std::size_t>(length));
  // Nothing may change the reader once it is in memory.
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return file.Release();
}

void* OpenReader(int fd, char* error, std::size_t size) {
  char path[64];
  // dlopen needs a path, and this one reaches the memfd without any file on disk.
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  void* reader = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!reader) CopyMessage(error, size, ::dlerror());
  return reader;
}

bool PreloadRuntime(const char* folder, const TRuntimeIndex& index, char* error, std::size_t size) {
  for (std::size_t i = 0; i < index.count; ++i) {
    const TRuntimeFile& file = index.files[i];
    if (file.kind != TRuntimeKind::Library) continue;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s", folder, file.path);
    // Stops at the first library that fails, leaving the ones before it loaded.
    if (!::dlopen(path, RTLD_NOW | RTLD_GLOBAL)) {
      CopyMessage(error, size, ::dlerror());
      return false;
    }
  }
  return true;
}

}  // namespace tomel
