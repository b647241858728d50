/*
 * Writes a book's files beneath one folder without following any link inside it. Open creates the
 * whole path and keeps the folder open by descriptor. OpenSub and Write then work relative to that
 * descriptor, and a link or a non-folder met by name is refused.
 */
#include "authoring/folder_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "support/file_write.h"
#include "support/paths.h"

namespace tomel::authoring {
namespace {

constexpr const char* kNotAFolder = "is a link or not a folder: nothing is written through it";

// Appends strerror(errno), so it must run straight after the failing call, before anything else
// can change errno.
bool Fail(std::string& error, const char* what) {
  error = std::string(what) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool TFolderWriter::Open(const std::string& path, std::string& error) {
  CreateFolderPath(AddBackslash(path));
  folder_.Reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder_.IsOpen() || Fail(error, "cannot open the folder");
}

bool TFolderWriter::OpenSub(const TFolderWriter& parent, const std::string& name, std::string& error) {
  // An existing entry is accepted here; the openat below decides whether it is a folder.
  if (::mkdirat(parent.folder_.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
    return Fail(error, "cannot create the folder");
  }
  folder_.Reset(::openat(parent.folder_.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder_.IsOpen()) return true;
  // O_NOFOLLOW makes a link at name fail with ELOOP and O_DIRECTORY makes a file fail with
  // ENOTDIR; those two get the fixed message, any other error gets its errno text.
  if (errno != ELOOP && errno != ENOTDIR) return Fail(error, "cannot open the folder");
  error = kNotAFolder;
  return false;
}

bool TFolderWriter::Write(const std::string& name, std::string_view bytes, unsigned mode, std::string& error) const {
  TFileWriter writer;
  // Stops at the first step that fails and leaves that step's message in error; Commit is reached
  // only after all of bytes were written.
  return writer.OpenIn(folder_, name, mode, error) && writer.Write(bytes, error) && writer.Commit(error);
}

}  // namespace tomel::authoring
