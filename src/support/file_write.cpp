/*
 * Puts a file on disk in one of two ways, chosen by what stands at its name. A missing or regular
 * target is written to an exclusively created temporary file in the same folder, which Commit
 * renames over it. A character device or a pipe is written directly through its own descriptor.
 * Open and OpenIn lead to Start, which either creates the temporary file or hands over to Through;
 * Write then appends and Commit finishes. The writer keeps the folder's descriptor, so the
 * temporary file, the last check and the rename all act on one folder, and an empty temporary_
 * marks the direct mode.
 */
#include "support/file_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/paths.h"

namespace tomel {
namespace {

constexpr const char* kCannotCreate = "cannot create the file";
constexpr const char* kCannotWrite = "cannot write the file";
constexpr const char* kCannotOpenFolder = "cannot open the folder";
constexpr const char* kCannotReadSource = "cannot read the file to copy";
constexpr const char* kNotAName = "cannot write the file: not a file name";
constexpr const char* kIsFolder = "is a folder";
constexpr const char* kIsLink = "is a link: nothing is written through it";
constexpr const char* kLeadsNowhere = "is a link that leads nowhere";
constexpr const char* kNobodyReads = "is a pipe that nobody reads";
constexpr const char* kNotWritten = "is not a regular file, a character device or a pipe: nothing is written to it";
constexpr const char* kChanged = "changed while it was being opened";
constexpr const char* kSourceNotRegular = "the file to copy is not a regular file";

// Devices and pipes are opened without waiting for a reader and without
// becoming the process's terminal.
constexpr int kThroughFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The reason carries the system's text for `code`, e.g. "cannot write the file: No space left on
// device"; it always returns false so that callers can return it directly.
bool Fail(std::string& error, const char* what, int code) {
  error = std::string(what) + ": " + std::strerror(code);
  return false;
}

bool Refuse(std::string& error, const char* why) {
  error = why;
  return false;
}

// Why what stands at a target is not written, or null when it may be.
const char* Refusal(mode_t mode) {
  // Only these three kinds may be written; a link is refused here, so it is followed only where
  // Open resolves it beforehand.
  if (S_ISREG(mode) || S_ISCHR(mode) || S_ISFIFO(mode)) return nullptr;
  if (S_ISDIR(mode)) return kIsFolder;
  if (S_ISLNK(mode)) return kIsLink;
  return kNotWritten;
}

// A short name for a temporary file, independent of the target's name.
std::string TemporaryName() {
  // The counter is XORed into each value, so two names drawn in one process differ even when the
  // random source repeats or fails.
  static unsigned counter = 0;
  unsigned value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    // When the kernel cannot give random bytes without waiting, a value derived from the process
    // id is used instead.
    value = static_cast<unsigned>(::getpid()) * 2654435761u;
  }
  char name[32];
  // Eight hex digits keep the name at 19 bytes, whatever the target's length.
  std::snprintf(name, sizeof name, ".tomel-%08x.tmp", value ^ ++counter);
  return name;
}

}  // namespace

TFileWriter::~TFileWriter() { Abandon(); }

void TFileWriter::Abandon() {
  file_.Reset();
  // The temporary file is removed relative to the kept folder descriptor, which is why folder_ is
  // reset only afterwards; after Commit's rename temporary_ is empty, so the new target is left
  // alone.
  if (!temporary_.empty()) ::unlinkat(folder_.Get(), temporary_.c_str(), 0);
  temporary_.clear();
  folder_.Reset();
}

bool TFileWriter::Open(const std::string& path, unsigned mode, std::string& error) {
  Abandon();
  std::string target = path;
  struct stat st {};
  // lstat fails for a missing name, which then goes on to Start as a new file; only a link is
  // examined here.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) {
      // stat follows the whole chain of links; ENOENT at its end means the link leads nowhere.
      return errno == ENOENT ? Refuse(error, kLeadsNowhere) : Fail(error, kCannotWrite, errno);
    }
    if (const char* refusal = Refusal(st.st_mode)) return Refuse(error, refusal);
    // A device or a pipe is opened through the link: /dev/stdout leads to
    // /proc/self/fd/1, which may be a pipe that has no name to resolve.
    if (!S_ISREG(st.st_mode)) return Through(::open(path.c_str(), kThroughFlags), error);
    // A regular file behind links is replaced at its real path, so the temporary file sits beside
    // it and the rename replaces the file rather than the link.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return Fail(error, kCannotWrite, errno);
    target = real;
    std::free(real);
  }
  std::string folder = FolderOf(target);
  // A bare name such as "book.txt" has no folder part and is written in the current folder.
  if (folder.empty()) folder = ".";
  TFileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen()) return Fail(error, kCannotOpenFolder, errno);
  return Start(std::move(dir), NameOf(target), mode, error);
}

bool TFileWriter::OpenIn(const TFileHandle& folder, const std::string& name, unsigned mode, std::string& error) {
  Abandon();
  // The caller's descriptor is duplicated, so the writer owns and closes its own copy while
  // `folder` stays open for the caller.
  TFileHandle dir(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
  if (!dir.IsOpen()) return Fail(error, kCannotOpenFolder, errno);
  return Start(std::move(dir), name, mode, error);
}

bool TFileWriter::Start(TFileHandle folder, const std::string& name, unsigned mode, std::string& error) {
  // The name must be a single entry of the folder: a slash or a dot name would reach another
  // folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return Refuse(error, kNotAName);
  }
  struct stat st {};
  if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (const char* refusal = Refusal(st.st_mode)) return Refuse(error, refusal);
    // O_NOFOLLOW, together with the no-follow fstatat, keeps a link that appears between the check
    // and the open from being followed.
    if (!S_ISREG(st.st_mode)) return Through(::openat(folder.Get(), name.c_str(), kThroughFlags | O_NOFOLLOW), error);
  } else if (errno != ENOENT) {
    return Fail(error, kCannotWrite, errno);
  }
  // With O_EXCL, a name already taken fails with EEXIST and only leads to another name; any other
  // error stops at once, and after 100 collisions the reported error is EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryName();
    // Only the permission bits of `mode` are passed; the kernel then removes the umask's bits.
    TFileHandle file(::openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode & 0777)));
    if (file.IsOpen()) {
      folder_ = std::move(folder);
      file_ = std::move(file);
      name_ = name;
      temporary_ = std::move(temporary);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return Fail(error, kCannotCreate, errno);
}

bool TFileWriter::Through(int fd, std::string& error) {
  TFileHandle file(fd);
  // Opening a pipe for writing without O_NONBLOCK would wait for a reader; with it, the open fails
  // with ENXIO when there is none.
  if (!file.IsOpen()) return errno == ENXIO ? Refuse(error, kNobodyReads) : Fail(error, kCannotWrite, errno);
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return Fail(error, kCannotWrite, errno);
  // What was actually opened is checked again: a regular file here means the name was replaced
  // after it was examined.
  if (S_ISREG(st.st_mode)) return Refuse(error, kChanged);
  if (const char* refusal = Refusal(st.st_mode)) return Refuse(error, refusal);
  const int flags = ::fcntl(file.Get(), F_GETFL);
  // O_NONBLOCK is cleared once the file is open, so later writes wait for a slow reader instead of
  // failing.
  if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(error, kCannotWrite, errno);
  file_ = std::move(file);
  return true;
}

bool TFileWriter::Write(std::string_view bytes, std::string& error) {
  if (!file_.IsOpen()) return Fail(error, kCannotWrite, EBADF);
  while (!bytes.empty()) {
    // write may put fewer bytes than asked, so the loop goes on from where it stopped; an
    // interruption by a signal retries, and zero bytes written counts as an I/O error.
    const ssize_t put = ::write(file_.Get(), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Fail(error, kCannotWrite, put < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool TFileWriter::Commit(std::string& error) {
  if (!file_.IsOpen()) return Fail(error, kCannotWrite, EBADF);
  // In the direct mode closing is all that is left; the errno of a failed close is reported.
  if (temporary_.empty()) return file_.Close() || Fail(error, kCannotWrite, errno);
  // The data reaches the disk before the rename, so the name never points to a file whose contents
  // could still be lost.
  if (::fsync(file_.Get()) != 0 || !file_.Close()) return Fail(error, kCannotWrite, errno);
  // Whatever took the target's name meanwhile is looked at once more: only a
  // regular file is replaced.
  struct stat st {};
  // A missing target passes, since the rename simply creates it; a refusal leaves temporary_ set,
  // so Abandon in the destructor removes the temporary file.
  if (::fstatat(folder_.Get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    return Refuse(error, kChanged);
  }
  if (::renameat(folder_.Get(), temporary_.c_str(), folder_.Get(), name_.c_str()) != 0) {
    return Fail(error, kCannotWrite, errno);
  }
  // Cleared at once, so that Abandon does not unlink the name that now holds the target.
  temporary_.clear();
  // The new name reaches the disk with its folder. Some file systems cannot
  // flush a folder (EINVAL); the file is in place all the same.
  const bool flushed = ::fsync(folder_.Get()) == 0 || errno == EINVAL;
  // errno is saved before Reset, whose closing of the descriptor could change it.
  const int reason = errno;
  folder_.Reset();
  return flushed || Fail(error, kCannotWrite, reason);
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, unsigned mode, std::string& error) {
  TFileWriter writer;
  // A failure at any step stops the chain, and the writer's destructor then removes the temporary
  // file.
  return writer.Open(path, mode, error) && writer.Write(bytes, error) && writer.Commit(error);
}

bool CopyWholeFile(const std::string& source, const std::string& target, std::string& error) {
  // O_NONBLOCK lets a pipe given as the source be opened without waiting for a writer, so that it
  // can be refused as not regular.
  TFileHandle from(::open(source.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!from.IsOpen()) return Fail(error, kCannotReadSource, errno);
  struct stat st {};
  if (::fstat(from.Get(), &st) != 0) return Fail(error, kCannotReadSource, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(error, kSourceNotRegular);
  TFileWriter writer;
  // The source's permission bits are passed as the mode, so the umask still applies to the copy.
  if (!writer.Open(target, static_cast<unsigned>(st.st_mode & 0777), error)) return false;
  std::string block(65536, '\0');
  for (;;) {
    const ssize_t got = ::read(from.Get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    // A read failure returns before Commit, so the old target stays as it was.
    if (got < 0) return Fail(error, kCannotReadSource, errno);
    if (got == 0) break;
    if (!writer.Write(std::string_view(block.data(), static_cast<std::size_t>(got)), error)) return false;
  }
  return writer.Commit(error);
}

}  // namespace tomel
