// Unpacking the runtime a portable book carries into the user's cache, once.
//
// The runtime of digest D lives in CACHE/tomel/runtime/D/ (CACHE is
// $XDG_CACHE_HOME, else ~/.cache): the files of its index, the index itself
// ("index") and a stamp ("stamp") that records each file's inode, size and
// change times as they were when its digest was last verified.
//
// The cache is used only where nobody but the user can have written it: the
// root, the folder above it and everything in a runtime's folder belong to
// the user and nobody else may write them (the cache folder above may also be
// a sticky one, such as a shared /tmp), and nothing in it is a link. A
// runtime folder that fails this is replaced; a root that fails it is not
// used at all, and the runtime is unpacked afresh into a private temporary
// folder for that one start.
//
// A start finds the folder ready when its index is the book's and every file
// still matches its stamp; a file that does not is verified again by its
// SHA-256, and the folder is replaced when any digest differs or a file is
// missing. A runtime is unpacked into a new folder beside the others
// (".unpack-XXXXXX"), checked file by file against its digest and only then
// renamed into place, so a start never sees half a runtime: of two starts
// that unpack at once, one rename wins and the other uses the winner's.
//
// Plain C++ on the C library and zlib, for the starter. Reading the runtime
// from the book: runtime/carried_runtime.h.
#pragma once

#include <cstddef>

#include "runtime/carried_runtime.h"
#include "runtime/runtime_problem.h"

namespace tomel {

// The cache folder that holds runtimes: $XDG_CACHE_HOME/tomel/runtime when
// that is an absolute path, else $HOME/.cache/tomel/runtime. False when
// neither is known.
bool RuntimeCacheRoot(char* path, std::size_t size);

// Finds the runtime's folder under `root`, or unpacks it there; `folder` then
// names it. False with `problem` set when it can be neither found nor made.
// When the root may not be trusted the folder is a private temporary one,
// and `temporary` (when given) is set: remove it with RemoveRuntimeFolder once
// the runtime is no longer used.
bool ReadyRuntime(const TCarriedRuntime& runtime, const char* root, char* folder, std::size_t size,
                  TRuntimeProblem& problem, bool* temporary = nullptr);

// Removes a runtime folder and everything in it, following no links.
void RemoveRuntimeFolder(const char* folder);

// Whether the runtime's folder is ready as it stands (index, stamp and, for
// files that changed, their digests). Restamps files whose digests still hold.
bool RuntimeFolderReady(const TCarriedRuntime& runtime, const char* folder);

}  // namespace tomel
