// Writing files whole: the one way the reader and the tools put a file on disk.
//
// What stands at the target's name decides how it is written:
//   nothing            a new regular file is made;
//   a regular file     it is replaced;
//   a character device or a pipe (/dev/null, a terminal, a FIFO)
//                      the bytes are written through it, as a shell's ">"
//                      would; a pipe that nobody reads is refused at once
//                      rather than waited on;
//   anything else      (a folder, a block device, a socket) is refused.
// Nothing that is not a regular file is ever replaced. A symbolic link named
// by a path is followed, through any number of links, and the rules apply to
// what it leads to (so "-o /dev/stdout" writes to the standard output); a link
// that leads nowhere is refused. Inside a folder opened by descriptor
// (TFileWriter::OpenIn) no link is followed: a link there is refused.
//
// A new or replacing file is written to a temporary file beside the target,
// made exclusively under a short name of its own (so a target name of 255
// bytes still works), flushed to disk, renamed over the target, and then the
// folder is flushed too. Killed, out of disk or failed at any step, the old
// target stays as it was and no temporary file is left behind. The file gets
// the permission bits `mode` less the process's umask, whatever an older
// target had.
//
// Failures are values: false with a one-line reason in `error` ("cannot write
// the file: No space left on device", "is a folder"); callers put the path
// in front.
#pragma once

#include <string>
#include <string_view>

#include "storage/file_handle.h"

namespace tomel {

inline constexpr unsigned kPlainFileMode = 0666;
inline constexpr unsigned kProgramFileMode = 0777;

// One file being written. Open (or OpenIn), Write as often as needed, then
// Commit; a writer destroyed before Commit leaves the old target untouched
// and removes its temporary file.
class TFileWriter {
 public:
  TFileWriter() = default;
  ~TFileWriter();
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  // Starts writing the file `path`, whose folder must exist.
  bool Open(const std::string& path, unsigned mode, std::string& error);
  // Starts writing the file `name` (no "/") inside the open folder `folder`,
  // following no link there.
  bool OpenIn(const TFileHandle& folder, const std::string& name, unsigned mode, std::string& error);
  bool Write(std::string_view bytes, std::string& error);
  // Puts the file in place (see above); the writer is done afterwards.
  bool Commit(std::string& error);

 private:
  bool Start(TFileHandle folder, const std::string& name, unsigned mode, std::string& error);
  bool Through(int fd, std::string& error);
  void Abandon();

  TFileHandle folder_;
  TFileHandle file_;
  std::string name_;
  std::string temporary_;  // empty while writing through a device or pipe
};

// Writes `bytes` as the file `path`.
bool WriteWholeFile(const std::string& path, std::string_view bytes, unsigned mode, std::string& error);

// Writes a copy of the regular file `source` as the file `target`, keeping the
// source's permission bits (less the umask), so that a program stays a program.
bool CopyWholeFile(const std::string& source, const std::string& target, std::string& error);

}  // namespace tomel
