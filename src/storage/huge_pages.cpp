/*
 * Restarts the program so that its heap uses huge pages. PrepareHugePagesRestart reads the
 * kernel's policy, builds the new GLIBC_TUNABLES with HugePagesTunables and notes the old value in
 * a second variable. RestartWithHugePages then executes the program again, and the new process
 * calls ForgetHugePagesRestart to put the old value back. The note also marks the restarted
 * process, so it never restarts a second time.
 */
#include "storage/huge_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/file_handle.h"

namespace tomel {
namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb=1";
constexpr const char* kPolicyFile = "/sys/kernel/mm/transparent_hugepage/enabled";
// Set only between a restart and ForgetHugePagesRestart: "=VALUE" when
// GLIBC_TUNABLES was VALUE before, "-" when it was unset.
constexpr const char* kTunablesBefore = "TOMEL_STARTER_TUNABLES_BEFORE";
// The longest GLIBC_TUNABLES passed on; a longer one is left as it is.
constexpr std::size_t kMostTunables = 4096;

void Restore(const char* before) {
  if (before[0] == '=') {
    ::setenv(kTunables, before + 1, 1);
  } else {
    ::unsetenv(kTunables);
  }
  ::unsetenv(kTunablesBefore);
}

}  // namespace

bool HugePagesTunables(const char* policy, const char* tunables, char* out, std::size_t outSize) {
  // The kernel brackets the active choice, so the policy text holds "[madvise]" only when that
  // mode is on.
  if (!policy || !std::strstr(policy, "[madvise]")) return false;
  if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb=")) return false;
  const bool joined = tunables && *tunables;
  // A first snprintf with no buffer measures the result: tunables "a=1" give
  // "a=1:glibc.malloc.hugetlb=1", 26 characters that need 27 bytes.
  const int length = std::snprintf(nullptr, 0, "%s%s%s", joined ? tunables : "", joined ? ":" : "", kHugePages);
  if (length < 0 || static_cast<std::size_t>(length) >= outSize) return false;
  std::snprintf(out, outSize, "%s%s%s", joined ? tunables : "", joined ? ":" : "", kHugePages);
  return true;
}

bool PrepareHugePagesRestart() {
  if (std::getenv(kTunablesBefore)) return false;  // this is the restart
  char policy[128] = "";
  const TFileHandle file(::open(kPolicyFile, O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return false;
  const ssize_t got = ::read(file.Get(), policy, sizeof policy - 1);
  if (got <= 0) return false;
  // At most 127 bytes are read, which leaves room for the terminating zero.
  policy[got] = '\0';
  return PrepareHugePagesRestart(policy);
}

bool PrepareHugePagesRestart(const char* policy) {
  if (std::getenv(kTunablesBefore)) return false;  // this is the restart
  const char* tunables = std::getenv(kTunables);
  static char value[kMostTunables];
  static char before[kMostTunables + 1];
  if (!HugePagesTunables(policy, tunables, value, sizeof value)) return false;
  std::snprintf(before, sizeof before, "%s%s", tunables ? "=" : "-", tunables ? tunables : "");
  // The note is set first, so that a failure in setting the tunables can be undone through
  // Restore.
  if (::setenv(kTunablesBefore, before, 1) != 0) return false;
  if (::setenv(kTunables, value, 1) != 0) {
    Restore(before);
    return false;
  }
  return true;
}

void RestartWithHugePages(char** argv) {
  if (!PrepareHugePagesRestart()) return;
  ::execv("/proc/self/exe", argv);
  // execv returns only when it fails, and the environment is then put back.
  ForgetHugePagesRestart();
}

bool ForgetHugePagesRestart() {
  const char* before = std::getenv(kTunablesBefore);
  if (!before) return false;
  // Restore unsets the note, and that may invalidate the string getenv returned, so the string is
  // copied first.
  static char copy[kMostTunables + 1];
  std::snprintf(copy, sizeof copy, "%s", before);
  Restore(copy);
  return true;
}

}  // namespace tomel
