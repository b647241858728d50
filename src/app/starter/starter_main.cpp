// The reader image's program: the starter. It needs nothing but the C library
// and the dynamic loader (zlib is linked in), so it runs on any Linux desktop:
//   0. a large book starts it again at once, with huge pages (huge_pages.h);
//   1. the self-check over the whole image (starter and the reader it carries);
//   2. the Qt reader, inflated from the image into memory and loaded on the
//      machine's own Qt 6 when it has one;
//   3. otherwise, when the book carries a Qt runtime, that runtime, unpacked
//      once into the user's cache, and the reader on it;
//   4. otherwise a message that says what to install.
// The reader's own error box reports a failed self-check whenever Qt runs;
// the starter reports it only when no Qt can be had.
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/starter/image_check.h"
#include "app/starter/notice.h"
#include "app/starter/reader_loader.h"
#include "app/starter/reader_start.h"
#include "app/starter/runtime_cache.h"
#include "runtime/carried_runtime.h"
#include "storage/file_handle.h"
#include "storage/huge_pages.h"

static_assert(tomel::kImageLimit == tomel::kRuntimeBookOffset);

// The reader's shared object, compressed, as the build put it into the image (reader_payload.cpp).
extern "C" const unsigned char tomel_reader_payload[];
extern "C" const unsigned char tomel_reader_payload_end[];

namespace tomel {
namespace {

// Set only by the starter for itself, when it starts again to leave a Qt of
// the machine's that cannot show a window; never seen by the reader.
constexpr const char* kCarriedOnly = "TOMEL_STARTER_CARRIED_RUNTIME";
constexpr const char* kNoQt = "This book needs the Qt 6 libraries to open, and this computer does not have them.";
constexpr const char* kNoPlatform =
    "This book needs the Qt 6 libraries to open, and the window-system plugins of this computer's Qt 6 are "
    "missing.";
constexpr const char* kFileInUse = "File in use";

char g_head[kImageLimit];

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Shows "LEAD\n\nFOLLOW" (FOLLOW may be empty) and, when given, the detail in brackets.
int Fail(const char* program, const char* lead, const char* follow = "", const char* detail = "") {
  static char text[4096];
  std::snprintf(text, sizeof text, "%s%s%s%s%s%s", lead, *follow ? "\n\n" : "", follow, *detail ? "\n\n(" : "", detail,
                *detail ? ")" : "");
  ShowNotice(program, text);
  return EXIT_FAILURE;
}

// The stored bytes of the book in the open program file: those after byte
// 414000 and before a runtime the book carries.
std::uint64_t BookBytes(int fd) {
  std::uint64_t size = 0;
  TRuntimeTrailer trailer;
  const std::uint64_t end = ReadRuntimeTrailer(fd, size, trailer) ? trailer.runtimeOffset : size;
  return end > kImageLimit ? end - kImageLimit : 0;
}

int Run(void* reader, TReaderStart& start) {
  const auto entry = reinterpret_cast<TReaderMain>(::dlsym(reader, kReaderEntry));
  if (!entry) return -1;
  return entry(&start);
}

int Start(int argc, char** argv) {
  const char* program = BaseName(argc > 0 && argv[0] ? argv[0] : "tomel");
  const bool restarted = ForgetHugePagesRestart();
  const TFileHandle bookFile(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  const int book = bookFile.Get();
  // A large book starts again at once, with huge pages for its text.
  if (!restarted && book >= 0 && BookBytes(book) >= kHugePagesFrom) RestartWithHugePages(argv);

  const bool carriedOnly = std::getenv(kCarriedOnly) != nullptr;
  ::unsetenv(kCarriedOnly);
  const TImageCheck check = book < 0 ? TImageCheck::Unreadable : CheckImage(book, g_head);
  TReaderStart start{kReaderStartVersion, argc, argv, static_cast<int>(check), nullptr, 0};

  bool damaged = false;
  const int readerFd = InflateReader(tomel_reader_payload,
                                     static_cast<std::size_t>(tomel_reader_payload_end - tomel_reader_payload), damaged);
  if (readerFd < 0) {
    if (damaged) return Fail(program, kImageAltered.data());
    return Fail(program, "The reader cannot start: no memory file can be made for it.");
  }

  // The machine's own Qt 6 first: it gets the security updates and knows the user's theme.
  char loaderError[1024] = "";
  if (!carriedOnly) {
    if (void* reader = OpenReader(readerFd, loaderError, sizeof loaderError)) {
      const int status = Run(reader, start);
      if (!start.noPlatform) return status;
      std::snprintf(loaderError, sizeof loaderError, "Qt found no platform plugin");
    }
  }
  if (check != TImageCheck::Intact) {
    return Fail(program, check == TImageCheck::Altered ? kImageAltered.data() : kFileInUse);
  }

  TCarriedRuntime runtime;
  TRuntimeProblem problem;
  if (!ReadCarriedRuntime(book, runtime, problem)) {
    if (problem.text[0]) return Fail(program, problem.text, kInstallQt);
    return Fail(program, start.noPlatform ? kNoPlatform : kNoQt, kInstallQt, loaderError);
  }
  if (start.noPlatform) {
    // The machine's Qt is loaded and cannot be unloaded cleanly: start again on the book's own.
    ::setenv(kCarriedOnly, "1", 1);
    ::execv("/proc/self/exe", argv);
    return Fail(program, kNoPlatform, kInstallQt, "the book's own runtime could not be started");
  }
  const char* libc = ::gnu_get_libc_version();
  if (CompareVersions(libc, runtime.index->libcVersion) < 0) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "This book carries a Qt runtime that needs the GNU C library %s or newer; this computer has %s.",
                  runtime.index->libcVersion, libc);
    return Fail(program, text, kInstallQt);
  }
  char root[4096];
  if (!RuntimeCacheRoot(root, sizeof root)) {
    return Fail(program, "The Qt runtime this book carries has nowhere to go: neither XDG_CACHE_HOME nor HOME is set.",
                kInstallQt);
  }
  char folder[4096];
  bool temporary = false;
  if (!ReadyRuntime(runtime, root, folder, sizeof folder, problem, &temporary)) {
    return Fail(program, problem.text, kInstallQt);
  }

  char plugins[4200];
  std::snprintf(plugins, sizeof plugins, "%s/plugins", folder);
  void* reader = nullptr;
  if (!PreloadRuntime(folder, *runtime.index, loaderError, sizeof loaderError) ||
      !(reader = OpenReader(readerFd, loaderError, sizeof loaderError))) {
    if (temporary) RemoveRuntimeFolder(folder);
    return Fail(program, "The Qt runtime this book carries does not load on this computer.", kInstallQt, loaderError);
  }
  ReleaseCarriedRuntime(runtime);
  start.pluginFolder = plugins;
  const int status = Run(reader, start);
  // A runtime unpacked for this start alone goes with it.
  if (temporary) RemoveRuntimeFolder(folder);
  if (start.noPlatform) return Fail(program, kNoPlatform, kInstallQt);
  return status;
}

}  // namespace
}  // namespace tomel

int main(int argc, char** argv) { return tomel::Start(argc, argv); }
