// Books that carry the Qt runtime (as `tomel-build build --portable` makes
// them), so that they open on desktops without Qt: behind the record stream
// the runtime's files, its index and a trailer (storage/runtime_trailer.h).
#pragma once

#include <string>

namespace tomel::builder {

// Whether this build can make books that carry the runtime.
bool CanCarryRuntime();

// The runtime a book file's bytes carry, as it stands behind the record
// stream: files, index and trailer. Empty when the book carries none (or a
// trailer that does not hold together).
std::string CarriedRuntime(const std::string& bookBytes);

// Appends a runtime to a book's bytes, which end with the record stream:
// `runtime` as CarriedRuntime gives it, its trailer moved to where the
// runtime now begins (an unchanged book so keeps its bytes), or, when empty,
// this machine's Qt runtime, gathered once per run and left in `runtime`.
// False with a one-line reason when it cannot.
bool AttachRuntime(std::string& bookBytes, std::string& runtime, std::string& error);

}  // namespace tomel::builder
