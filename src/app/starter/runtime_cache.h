// Unpacking the runtime a portable book carries into the user's cache, once.
//
// The runtime of digest D lives in CACHE/tomel/runtime/D/ (CACHE is
// $XDG_CACHE_HOME, else ~/.cache): the files of its index, the index itself
// ("index") and a stamp ("stamp") that records each file's inode, size and
// change times as they were when its digest was last verified.
//
// A start finds the folder ready when its index is the book's and every file
// still matches its stamp; a file that does not is verified again by its
// SHA-256, and the folder is replaced when any digest differs or a file is
// missing. A runtime is unpacked into a new folder beside the others
// (".unpack-XXXXXX"), checked file by file against its digest and only then
// renamed into place, so a start never sees half a runtime: of two starts
// that unpack at once, one rename wins and the other uses the winner's.
//
// Plain C++ on the C library and zlib, for the starter.
#pragma once

#include <cstddef>

#include "app/starter/runtime_index.h"
#include "storage/runtime_trailer.h"

namespace tomel {

// A book's runtime, read and checked from the open book file.
struct TCarriedRuntime {
  int bookFd = -1;
  TRuntimeTrailer trailer;
  char* indexText = nullptr;  // owned (malloc); the inflated index
  std::size_t indexSize = 0;
  TRuntimeIndex* index = nullptr;  // owned (malloc)
};

// What went wrong, for the user: `text` is a whole sentence or two.
struct TRuntimeProblem {
  bool noSpace = false;
  char text[1024] = {};
};

// The size of the open regular file `fd` (0 for anything else) and, when it
// carries a runtime, the trailer at its end; false when it carries none.
bool ReadRuntimeTrailer(int fd, std::uint64_t& fileSize, TRuntimeTrailer& trailer);

// Reads the trailer, the index and its digest from the book file `fd`. False
// when the book carries no runtime; false with `problem.text` set when it
// carries a damaged one.
bool ReadCarriedRuntime(int fd, TCarriedRuntime& runtime, TRuntimeProblem& problem);
void ReleaseCarriedRuntime(TCarriedRuntime& runtime);

// The cache folder that holds runtimes: $XDG_CACHE_HOME/tomel/runtime when
// that is an absolute path, else $HOME/.cache/tomel/runtime. False when
// neither is known.
bool RuntimeCacheRoot(char* path, std::size_t size);

// Finds the runtime's folder under `root`, or unpacks it there; `folder` then
// names it. False with `problem` set when it can be neither found nor made.
bool ReadyRuntime(const TCarriedRuntime& runtime, const char* root, char* folder, std::size_t size,
                  TRuntimeProblem& problem);

// Whether the runtime's folder is ready as it stands (index, stamp and, for
// files that changed, their digests). Restamps files whose digests still hold.
bool RuntimeFolderReady(const TCarriedRuntime& runtime, const char* folder);

}  // namespace tomel
