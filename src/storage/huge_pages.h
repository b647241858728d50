// Huge pages for the heap of a process that opens a large book.
//
// Opening a book inflates every chapter, and a large book's text is tens of
// megabytes that the process touches for the first time. In pages of 4 KB
// each first touch is a page fault: a 40 MB book costs ten thousand of them,
// as much CPU time as inflating the book. In pages of 2 MB it costs twenty.
//
// Where the kernel gives its transparent huge pages only to memory that asks
// for them (/sys/kernel/mm/transparent_hugepage/enabled reads "[madvise]"),
// the GNU C library asks for them for its heap when GLIBC_TUNABLES holds
// glibc.malloc.hugetlb=1 (glibc 2.35 and later; older ones ignore it). It
// reads that setting only as a program starts, so a process that wants huge
// pages starts itself again, once, with the setting added. The started
// process puts GLIBC_TUNABLES back as it was first, so that the programs it
// starts in turn (links, Send To) run as they would have.
//
// This code runs in the starter, before any C++ runtime library is loaded: it
// uses the C library only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tomel {

// Books whose stored bytes reach this are opened with huge pages. The
// starter's restart costs about 3 ms; below this the faults it saves are fewer.
inline constexpr std::uint64_t kHugePagesFrom = std::uint64_t{2} << 20;

// The GLIBC_TUNABLES that a restart would run with, into `out` (`outSize`
// bytes with the terminating zero): the current value (`tunables`, null when
// unset) with glibc.malloc.hugetlb=1 added. False, and `out` untouched, when
// no restart would help: the kernel's policy (`policy`, the first line of the
// file above) is not "[madvise]", the tunables already name the setting, or
// the result does not fit.
bool HugePagesTunables(const char* policy, const char* tunables, char* out, std::size_t outSize);

// Prepares the environment for a restart with huge pages and tells whether it
// did: GLIBC_TUNABLES as above, and a note of its value before. The kernel's
// policy is read from its file, or given as that file's text (`policy`).
bool PrepareHugePagesRestart();
bool PrepareHugePagesRestart(const char* policy);

// Starts this program again from /proc/self/exe with `argv`, with huge pages,
// when PrepareHugePagesRestart says it helps. Returns only when it did not
// restart; the environment is then as it was.
void RestartWithHugePages(char** argv);

// In a restarted process, before it starts any thread: puts GLIBC_TUNABLES
// back as it was before the restart and forgets the note. Tells whether this
// process is such a restart.
bool ForgetHugePagesRestart();

}  // namespace tomel
