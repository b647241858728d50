// A folder that unpack writes a book's files into, following no link inside it.
#pragma once

#include <string>
#include <string_view>

#include "storage/file_handle.h"

namespace tomel::authoring {

class TFolderWriter {
 public:
  // Opens `path`, creating it and its parents when missing. The path itself
  // may pass through links; what lies inside it is never followed.
  bool Open(const std::string& path, std::string& error);
  // Opens (creating when missing) the folder `name` inside `parent`; a link
  // there, or anything but a folder, is refused.
  bool OpenSub(const TFolderWriter& parent, const std::string& name, std::string& error);
  // Writes the file `name` inside the folder whole (support/file_write.h); a
  // link at that name is refused.
  bool Write(const std::string& name, std::string_view bytes, unsigned mode, std::string& error) const;

 private:
  TFileHandle folder_;
};

}  // namespace tomel::authoring
