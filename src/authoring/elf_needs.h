// What a shared object names in its dynamic section: its own soname and the
// sonames it needs. 64-bit little-endian ELF only (the machines we build on).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tomel::authoring {

struct TElfNeeds {
  std::string soname;
  std::vector<std::string> needed;
};

// False when `bytes` is no such ELF file or its dynamic section does not hold.
bool ReadElfNeeds(std::string_view bytes, TElfNeeds& needs);

}  // namespace tomel::authoring
