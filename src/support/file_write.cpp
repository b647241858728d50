#include "support/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "support/paths.h"

namespace tomel {
namespace {

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Writes into a new temporary file in the folder `dir` and renames it to
// `name`; nothing is left behind on failure.
bool WriteAt(int dir, const std::string& name, std::string_view bytes, unsigned mode, std::string& error) {
  if (name.empty() || name.find('/') != std::string::npos) {
    error = "cannot write the file: not a file name";
    return false;
  }
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = "." + name + "." + std::to_string(random()) + ".tmp";
    fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = Reason("cannot create the file");
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<std::size_t>(put);
  }
  ok = ok && ::fsync(fd) == 0;
  if (!ok) error = Reason("cannot write the file");
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Reason("cannot write the file");
  }
  if (ok && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    ok = false;
    error = Reason("cannot write the file");
  }
  if (!ok) ::unlinkat(dir, temporary.c_str(), 0);
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode, std::string& error) {
  std::string folder = FolderOf(path);
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = Reason("cannot write the file");
    return false;
  }
  const bool ok = WriteAt(dir, NameOf(path), bytes, mode, error);
  ::close(dir);
  return ok;
}

TFolderWriter::~TFolderWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool TFolderWriter::Open(const std::string& path, std::string& error) {
  CreateFolderPath(AddBackslash(path));
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) error = Reason("cannot open the folder");
  return fd_ >= 0;
}

bool TFolderWriter::OpenSub(const TFolderWriter& parent, const std::string& name, std::string& error) {
  if (::mkdirat(parent.fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error = Reason("cannot create the folder");
    return false;
  }
  fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    error = errno == ELOOP || errno == ENOTDIR ? "is a link or not a folder: nothing is written through it"
                                               : Reason("cannot open the folder");
  }
  return fd_ >= 0;
}

bool TFolderWriter::Write(const std::string& name, std::string_view bytes, unsigned mode, std::string& error) const {
  return WriteAt(fd_, name, bytes, mode, error);
}

}  // namespace tomel
