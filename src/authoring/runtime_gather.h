// The Qt 6 runtime a portable book carries, gathered from the machine that
// builds it: the Qt libraries the reader links, the platform plugins (xcb,
// and Wayland's where this machine has them), the input-method, printing and
// picture plugins, every library they need that a GTK 3 desktop lacks, and
// the licence texts of the packages all of these come from. With them, when
// it is built or installed, the read-aloud plugin, Qt's text-to-speech and the
// speech engines' plugins that need nothing more (runtime_gather.cpp).
#pragma once

#include <string>
#include <vector>

#include "authoring/runtime_writer.h"

namespace tomel::authoring {

struct TGatheredRuntime {
  std::vector<TRuntimeInput> files;  // libraries in the order they load, then plugins, then licences
  std::string qtVersion;
  std::string libcVersion;  // the C library of this machine: the oldest the runtime runs on
};

// Fails when a part is missing (no xcb plugin, a library that cannot be
// found) or the licence texts cannot be found (they come from the Debian
// package database, dpkg-query).
// The read-aloud plugin carried is the one FindSpeechPlugin finds; none
// when it finds none.
TResult GatherQtRuntime(TGatheredRuntime& runtime);
// The same with the read-aloud plugin at `speechPlugin`; empty carries none.
TResult GatherQtRuntime(TGatheredRuntime& runtime, const std::string& speechPlugin);

// Whether a GTK 3 desktop has the library of this soname, so that a runtime
// need not carry it.
bool DesktopHasLibrary(const std::string& soname);

// `libraries` (soname -> bytes) in an order in which each comes after the
// others of the set that it needs; fails for a library that is no ELF shared
// object, or libraries that need each other in a circle.
TResult LoadOrder(const std::vector<std::pair<std::string, std::string>>& libraries, std::vector<std::string>& order);

}  // namespace tomel::authoring
