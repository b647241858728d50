// Books that carry the Qt runtime, so that they open on desktops without Qt.
//
// The one seam between the builder and the packer that adds the runtime to a
// book; until this build has that packer, no book carries one.
#pragma once

#include <string>

namespace tomel::builder {

// Whether this build can make books that carry the runtime.
bool CanCarryRuntime();

// Whether a book file's bytes carry the runtime.
bool CarriesRuntime(const std::string& bookBytes);

// Adds the runtime to a book's bytes (the reader image and the records as
// written). False with a one-line reason when it cannot.
bool AttachRuntime(std::string& bookBytes, std::string& error);

}  // namespace tomel::builder
