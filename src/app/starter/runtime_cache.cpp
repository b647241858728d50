#include "app/starter/runtime_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

#include "runtime/sha256.h"
#include "storage/file_handle.h"

namespace tomel {
namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr char kIndexName[] = "index";
constexpr char kStampName[] = "stamp";
constexpr char kStampHeader[] = "tomel-stamp 1\n";
// A temporary folder this old belongs to a start that ended half-way.
constexpr time_t kStaleSeconds = 3600;

// Memory from malloc, freed at the end of its scope.
class Buffer {
 public:
  explicit Buffer(std::size_t size) : data_(static_cast<unsigned char*>(std::malloc(size ? size : 1))) {}
  ~Buffer() { std::free(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  unsigned char* Get() const { return data_; }

 private:
  unsigned char* data_;
};

bool WriteAll(int fd, const void* from, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(from);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads a small file whole (at most `limit` bytes) into malloc'd memory.
char* ReadSmallFile(int dirFd, const char* name, std::size_t limit, std::size_t& size) {
  TFileHandle fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (static_cast<std::uint64_t>(st.st_size) > limit) return nullptr;
  size = static_cast<std::size_t>(st.st_size);
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (!text) return nullptr;
  if (!ReadFileAt(fd.Get(), text, size, 0)) {
    std::free(text);
    return nullptr;
  }
  text[size] = '\0';
  return text;
}

// Writes "a/b" into `out`, cut to fit; false when it had to be cut.
bool Join(char* out, std::size_t size, const char* a, const char* b) {
  if (size == 0) return false;
  std::size_t at = 0;
  for (const char* part : {a, "/", b}) {
    while (*part != '\0' && at + 1 < size) out[at++] = *part++;
    if (*part != '\0') break;
  }
  out[at] = '\0';
  return at == std::strlen(a) + 1 + std::strlen(b);
}

void Describe(TRuntimeProblem& problem, const char* doing, const char* path, int error) {
  problem.noSpace = error == ENOSPC || error == EDQUOT;
  if (problem.noSpace) {
    std::snprintf(problem.text, sizeof problem.text,
                  "There is not enough free space to unpack the Qt runtime this book carries into %s.", path);
  } else if (error == EACCES || error == EPERM || error == EROFS) {
    std::snprintf(problem.text, sizeof problem.text,
                  "The Qt runtime this book carries cannot be unpacked: %s cannot be written (%s).", path,
                  std::strerror(error));
  } else {
    std::snprintf(problem.text, sizeof problem.text, "The Qt runtime this book carries cannot be unpacked: %s %s: %s.",
                  doing, path, std::strerror(error));
  }
}

// The listing of the open folder `folder`, which then holds it (closedir
// closes it); null, and `folder` still open, when it cannot be listed.
DIR* OpenListing(TFileHandle& folder) {
  if (!folder.IsOpen()) return nullptr;
  DIR* dir = ::fdopendir(folder.Get());
  if (dir) folder.Release();
  return dir;
}

// Whether a file or folder belongs to this user and nobody else may write it.
bool Private(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the open folder and everything in it, at most `depth` deep, are
// private: folders and regular files only, no links, pipes or devices.
bool TreeIsPrivate(int folderFd, int depth) {
  struct stat st {};
  if (::fstat(folderFd, &st) != 0 || !S_ISDIR(st.st_mode) || !Private(st)) return false;
  TFileHandle listed(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = OpenListing(listed);
  if (!dir) return false;
  const int fd = ::dirfd(dir);
  bool ok = true;
  while (const dirent* entry = ok ? ::readdir(dir) : nullptr) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat inner {};
    ok = ::fstatat(fd, entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) == 0 && Private(inner);
    if (ok && S_ISDIR(inner.st_mode)) {
      const TFileHandle sub(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      ok = depth > 0 && sub.IsOpen() && TreeIsPrivate(sub.Get(), depth - 1);
    } else if (ok) {
      ok = S_ISREG(inner.st_mode);
    }
  }
  ::closedir(dir);
  return ok;
}

// Whether a folder is safe to keep the cache in: this user's, and nobody else
// may write in it. A folder that only holds the cache (`holder`) may also be
// sticky, so that nobody else may move or remove what is this user's in it,
// or writable by the user's own group, as the user's own folders are where
// every user has a group of their own (a umask of 002).
bool FolderIsSafe(const char* path, bool holder) {
  struct stat st {};
  if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (Private(st)) return true;
  if (!holder) return false;
  if ((st.st_mode & S_ISVTX) != 0 && (st.st_uid == ::geteuid() || st.st_uid == 0)) return true;
  return st.st_uid == ::geteuid() && st.st_gid == ::getegid() && (st.st_mode & S_IWOTH) == 0;
}

// The folder that holds `path`, into `out`; false when it has none.
bool ParentOf(const char* path, char* out, std::size_t size) {
  const char* slash = std::strrchr(path, '/');
  if (!slash || slash == path || static_cast<std::size_t>(slash - path) >= size) return false;
  std::memcpy(out, path, static_cast<std::size_t>(slash - path));
  out[slash - path] = '\0';
  return true;
}

// Whether the cache root (CACHE/tomel/runtime) may hold runtimes that later
// starts trust: the root and the folder that holds it are this user's alone,
// and the cache folder above them is this user's or sticky.
bool RootIsSafe(const char* root) {
  char tomel[4096];
  char cache[4096];
  return FolderIsSafe(root, false) && ParentOf(root, tomel, sizeof tomel) && FolderIsSafe(tomel, false) &&
         ParentOf(tomel, cache, sizeof cache) && FolderIsSafe(cache, true);
}

// Removes a folder and everything in it, following no links, at most `depth` deep.
void RemoveTree(int parentFd, const char* name, int depth) {
  if (::unlinkat(parentFd, name, 0) == 0) return;  // a file or a link
  if (depth > 0) {
    TFileHandle folder(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (DIR* dir = OpenListing(folder)) {
      const int fd = ::dirfd(dir);
      while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (::unlinkat(fd, entry->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM)) {
          RemoveTree(fd, entry->d_name, depth - 1);
        }
      }
      ::closedir(dir);
    }
  }
  ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Creates `path`'s folders that are missing, private to the user.
bool MakeFolders(const char* path, TRuntimeProblem& problem) {
  char partial[4096];
  const std::size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof partial) return false;
  for (std::size_t i = 1; i <= length; ++i) {
    if (i < length && path[i] != '/') continue;
    std::memcpy(partial, path, i);
    partial[i] = '\0';
    if (::mkdir(partial, 0700) != 0 && errno != EEXIST) {
      Describe(problem, "making", partial, errno);
      return false;
    }
  }
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    Describe(problem, "making", path, ENOTDIR);
    return false;
  }
  return true;
}

// Makes the folders of a file's relative path inside `rootFd`.
int MakeParents(int rootFd, const char* path) {
  char part[kMaxRuntimePath + 1];
  for (std::size_t i = 0; path[i]; ++i) {
    if (path[i] != '/') continue;
    std::memcpy(part, path, i);
    part[i] = '\0';
    if (::mkdirat(rootFd, part, 0755) != 0 && errno != EEXIST) return errno;
    struct stat st {};
    if (::fstatat(rootFd, part, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  }
  return 0;
}

// Inflates one file of the runtime into `out` (when not negative) and checks
// its size and digest. 0 on success, else an errno value (EBADMSG: the book's
// copy is damaged).
int InflateFile(const TCarriedRuntime& runtime, const TRuntimeFile& file, int out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return ENOMEM;
  Buffer in(kChunk);
  Buffer buffer(4 * kChunk);
  if (!in.Get() || !buffer.Get()) {
    inflateEnd(&stream);
    return ENOMEM;
  }
  TSha256 sha;
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  int status = Z_OK;
  int error = 0;
  const std::uint64_t base = runtime.trailer.runtimeOffset + file.offset;
  while (status != Z_STREAM_END && error == 0) {
    if (stream.avail_in == 0) {
      if (read == file.packed) {
        error = EBADMSG;
        break;
      }
      const std::size_t take = file.packed - read < kChunk ? static_cast<std::size_t>(file.packed - read) : kChunk;
      if (!ReadFileAt(runtime.bookFd, in.Get(), take, base + read)) {
        error = EBADMSG;
        break;
      }
      read += take;
      stream.next_in = in.Get();
      stream.avail_in = static_cast<uInt>(take);
    }
    stream.next_out = buffer.Get();
    stream.avail_out = 4 * kChunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      error = EBADMSG;
      break;
    }
    const std::size_t produced = 4 * kChunk - stream.avail_out;
    written += produced;
    if (written > file.size) {
      error = EBADMSG;
      break;
    }
    sha.Add(buffer.Get(), produced);
    if (out >= 0 && !WriteAll(out, buffer.Get(), produced)) error = errno ? errno : EIO;
  }
  inflateEnd(&stream);
  if (error != 0) return error;
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  if (read != file.packed || stream.avail_in != 0 || written != file.size ||
      std::memcmp(digest, file.sha256, sizeof digest) != 0) {
    return EBADMSG;
  }
  return 0;
}

// SHA-256 of a file in the cache, compared with the index's.
bool FileDigestHolds(int rootFd, const TRuntimeFile& file) {
  TFileHandle fd(::openat(rootFd, file.path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  Buffer buffer(4 * kChunk);
  if (!buffer.Get()) return false;
  TSha256 sha;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer.Get(), 4 * kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > file.size) return false;
    sha.Add(buffer.Get(), static_cast<std::size_t>(n));
  }
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  return total == file.size && std::memcmp(digest, file.sha256, sizeof digest) == 0;
}

struct FileStamp {
  unsigned long long inode, size, mtime, mtimeNs, ctime, ctimeNs;
};

bool StampOf(int rootFd, const char* path, FileStamp& stamp) {
  struct stat st {};
  if (::fstatat(rootFd, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = {static_cast<unsigned long long>(st.st_ino),         static_cast<unsigned long long>(st.st_size),
           static_cast<unsigned long long>(st.st_mtim.tv_sec),  static_cast<unsigned long long>(st.st_mtim.tv_nsec),
           static_cast<unsigned long long>(st.st_ctim.tv_sec),  static_cast<unsigned long long>(st.st_ctim.tv_nsec)};
  return true;
}

// Writes the stamp of every file as it is now, through a temporary name.
bool WriteStamp(int rootFd, const TRuntimeIndex& index) {
  const std::size_t lineMax = 6 * 21 + 8;
  Buffer text(sizeof kStampHeader + index.count * lineMax);
  if (!text.Get()) return false;
  char* at = reinterpret_cast<char*>(text.Get());
  at += std::snprintf(at, sizeof kStampHeader, "%s", kStampHeader);
  for (std::size_t i = 0; i < index.count; ++i) {
    FileStamp s{};
    if (!StampOf(rootFd, index.files[i].path, s)) return false;
    at += std::snprintf(at, lineMax, "%llu %llu %llu.%llu %llu.%llu\n", s.inode, s.size, s.mtime, s.mtimeNs,
                        s.ctime, s.ctimeNs);
  }
  char temporary[32];
  std::snprintf(temporary, sizeof temporary, "%s.%ld", kStampName, static_cast<long>(::getpid()));
  bool ok = false;
  {
    TFileHandle fd(::openat(rootFd, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    ok = fd.Get() >= 0 && WriteAll(fd.Get(), text.Get(), static_cast<std::size_t>(at - reinterpret_cast<char*>(text.Get())));
  }
  ok = ok && ::renameat(rootFd, temporary, rootFd, kStampName) == 0;
  if (!ok) ::unlinkat(rootFd, temporary, 0);
  return ok;
}

// Files whose stamp no longer matches; -1 when the stamp is missing or not this index's.
long ChangedFiles(int rootFd, const TRuntimeIndex& index, bool* changed) {
  std::size_t size = 0;
  char* stamp = ReadSmallFile(rootFd, kStampName, sizeof kStampHeader + index.count * 160, size);
  if (!stamp) return -1;
  long count = 0;
  const char* at = stamp;
  bool ok = std::strncmp(at, kStampHeader, sizeof kStampHeader - 1) == 0;
  at += sizeof kStampHeader - 1;
  for (std::size_t i = 0; ok && i < index.count; ++i) {
    FileStamp want{};
    int used = 0;
    ok = std::sscanf(at, "%llu %llu %llu.%llu %llu.%llu\n%n", &want.inode, &want.size, &want.mtime, &want.mtimeNs,
                     &want.ctime, &want.ctimeNs, &used) == 6 && used > 0;
    if (!ok) break;
    at += used;
    FileStamp now{};
    changed[i] = !StampOf(rootFd, index.files[i].path, now) || now.inode != want.inode || now.size != want.size ||
                 now.mtime != want.mtime || now.mtimeNs != want.mtimeNs || now.ctime != want.ctime ||
                 now.ctimeNs != want.ctimeNs || now.size != index.files[i].size;
    if (changed[i]) ++count;
  }
  std::free(stamp);
  return ok ? count : -1;
}

// Removes what earlier starts left half-way in the cache.
void RemoveStale(const char* root) {
  TFileHandle folder(::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = OpenListing(folder);
  if (!dir) return;
  const int fd = ::dirfd(dir);
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, ".unpack-", 8) != 0 && std::strncmp(entry->d_name, ".old-", 5) != 0) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && now - st.st_mtime > kStaleSeconds) {
      RemoveTree(fd, entry->d_name, 8);
    }
  }
  ::closedir(dir);
}

// Unpacks every file and the index into the new folder `folder`.
bool UnpackInto(const TCarriedRuntime& runtime, const char* folder, TRuntimeProblem& problem) {
  TFileHandle root(::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.Get() < 0) {
    Describe(problem, "opening", folder, errno);
    return false;
  }
  const TRuntimeIndex& index = *runtime.index;
  for (std::size_t i = 0; i < index.count; ++i) {
    const TRuntimeFile& file = index.files[i];
    char path[4096];
    Join(path, sizeof path, folder, file.path);
    int error = MakeParents(root.Get(), file.path);
    if (error == 0) {
      TFileHandle out(::openat(root.Get(), file.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file.mode));
      error = out.Get() < 0 ? errno : InflateFile(runtime, file, out.Get());
    }
    if (error == EBADMSG) {
      std::snprintf(problem.text, sizeof problem.text,
                    "The Qt runtime this book carries is damaged (%s does not match its digest).", file.path);
      return false;
    }
    if (error != 0) {
      Describe(problem, "writing", path, error);
      return false;
    }
  }
  TFileHandle out(::openat(root.Get(), kIndexName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.Get() < 0 || !WriteAll(out.Get(), runtime.indexText, runtime.indexSize) || !WriteStamp(root.Get(), index)) {
    Describe(problem, "writing", folder, errno ? errno : EIO);
    return false;
  }
  return true;
}

// A cache that others may write in is not used: the runtime is unpacked
// afresh, checked against its digests, into a private folder of its own for
// this start (in $TMPDIR, else /tmp), which the starter removes at the end.
bool UnpackPrivately(const TCarriedRuntime& runtime, const char* root, char* folder, std::size_t size,
                     TRuntimeProblem& problem, bool* temporary) {
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || tmp[0] != '/') tmp = "/tmp";
  if (!FolderIsSafe(tmp, true) || !Join(folder, size, tmp, "tomel-runtime-XXXXXX") || !::mkdtemp(folder)) {
    std::snprintf(problem.text, sizeof problem.text,
                  "The Qt runtime this book carries is not unpacked into %s: others may write there, and no "
                  "private folder can be made in %s.",
                  root, tmp);
    return false;
  }
  if (UnpackInto(runtime, folder, problem)) {
    if (temporary) *temporary = true;
    return true;
  }
  RemoveRuntimeFolder(folder);
  return false;
}

}  // namespace

void RemoveRuntimeFolder(const char* folder) {
  char parent[4096];
  if (!ParentOf(folder, parent, sizeof parent)) return;
  const TFileHandle parentFolder(::open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFolder.IsOpen()) RemoveTree(parentFolder.Get(), folder + std::strlen(parent) + 1, 8);
}

bool RuntimeCacheRoot(char* path, std::size_t size) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  int n = 0;
  if (cache && cache[0] == '/') {
    n = std::snprintf(path, size, "%s/tomel/runtime", cache);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return false;
    n = std::snprintf(path, size, "%s/.cache/tomel/runtime", home);
  }
  return n > 0 && static_cast<std::size_t>(n) < size;
}

bool RuntimeFolderReady(const TCarriedRuntime& runtime, const char* folder) {
  TFileHandle root(::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.Get() < 0) return false;
  // What anybody else could have written is not taken on its stamp: it could
  // be anything.
  if (!TreeIsPrivate(root.Get(), 8)) return false;
  std::size_t size = 0;
  char* index = ReadSmallFile(root.Get(), kIndexName, kMaxRuntimeIndexBytes, size);
  const bool sameIndex = index && size == runtime.indexSize && std::memcmp(index, runtime.indexText, size) == 0;
  std::free(index);
  if (!sameIndex) return false;
  const TRuntimeIndex& files = *runtime.index;
  bool changed[kMaxRuntimeFiles] = {};
  const long count = ChangedFiles(root.Get(), files, changed);
  if (count == 0) return true;
  // Verify again what changed (everything without a stamp); restamp if it holds.
  for (std::size_t i = 0; i < files.count; ++i) {
    if ((count < 0 || changed[i]) && !FileDigestHolds(root.Get(), files.files[i])) return false;
  }
  WriteStamp(root.Get(), files);
  return true;
}

bool ReadyRuntime(const TCarriedRuntime& runtime, const char* root, char* folder, std::size_t size,
                  TRuntimeProblem& problem, bool* temporary) {
  if (temporary) *temporary = false;
  char digest[2 * TSha256::kSize + 1];
  DigestHex(runtime.trailer.digest, digest);
  if (!Join(folder, size, root, digest)) return false;
  if (RootIsSafe(root) && RuntimeFolderReady(runtime, folder)) return true;

  if (!MakeFolders(root, problem)) return false;
  if (!RootIsSafe(root)) return UnpackPrivately(runtime, root, folder, size, problem, temporary);
  RemoveStale(root);
  char unpacking[4096];
  if (!Join(unpacking, sizeof unpacking, root, ".unpack-XXXXXX") || !::mkdtemp(unpacking)) {
    Describe(problem, "making a folder in", root, errno);
    return false;
  }
  const TFileHandle rootFolder(::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int rootFd = rootFolder.Get();
  const char* unpackingName = unpacking + std::strlen(root) + 1;
  bool ready = UnpackInto(runtime, unpacking, problem);
  // Into place. A folder already there is another start's (then it is used)
  // or a damaged one (then it is moved aside and removed, as is anything
  // else that stands in its place).
  for (int attempt = 0; ready && attempt < 4; ++attempt) {
    if (::rename(unpacking, folder) == 0) return true;
    // A damaged folder, or a file or a link where the folder belongs.
    if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR) {
      Describe(problem, "placing", folder, errno);
      ready = false;
      break;
    }
    if (RuntimeFolderReady(runtime, folder)) break;
    char aside[4096];
    std::snprintf(aside, sizeof aside, "%s/.old-%ld-%d", root, static_cast<long>(::getpid()), attempt);
    if (::rename(folder, aside) == 0) RemoveTree(rootFd, aside + std::strlen(root) + 1, 8);
  }
  RemoveTree(rootFd, unpackingName, 8);
  if (ready && RuntimeFolderReady(runtime, folder)) return true;
  if (problem.text[0] == '\0') {
    std::snprintf(problem.text, sizeof problem.text, "The Qt runtime this book carries could not be placed in %s.",
                  folder);
  }
  return false;
}

}  // namespace tomel
