// Writing files whole, for the tools that make books, pictures and language files.
//
// A file is written to a new temporary file beside its target, created
// exclusively (never through a link), flushed to disk, and renamed over the
// target only at the end: killed or out of disk, the old target stays as it
// was and no half-written file takes its name. A link standing at the target's
// name is replaced, never written through. A new file gets the permission bits
// `mode` less the process's umask, whatever an older target had.
//
// Failures are values: false with a one-line reason in `error` ("cannot write
// the file: No space left on device").
#pragma once

#include "support/file_identity.h"  // SameFile: tools refuse to write over an input

#include <string>
#include <string_view>

namespace tomel {

inline constexpr unsigned kPlainFileMode = 0666;
inline constexpr unsigned kProgramFileMode = 0777;

// Writes `bytes` as the file `path`; the folder must exist.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode, std::string& error);

// A folder that files are written into without following any link inside it:
// a sub-folder that is a link, or not a folder, is refused.
class TFolderWriter {
 public:
  TFolderWriter() = default;
  ~TFolderWriter();
  TFolderWriter(const TFolderWriter&) = delete;
  TFolderWriter& operator=(const TFolderWriter&) = delete;

  // Opens `path`, creating it and its parents when missing. The path itself
  // may pass through links; what lies inside it is never followed.
  bool Open(const std::string& path, std::string& error);
  // Opens (creating when missing) the folder `name` inside `parent`.
  bool OpenSub(const TFolderWriter& parent, const std::string& name, std::string& error);
  // Writes the file `name` inside the folder as WriteFileAtomically does.
  bool Write(const std::string& name, std::string_view bytes, unsigned mode, std::string& error) const;

 private:
  int fd_ = -1;
};

}  // namespace tomel
