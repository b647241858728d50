// Start-up of the reader against a bare Qt window, in one run, on the X server
// named by DISPLAY (run it under xvfb-run).
//
//   tomel_startup_bench READER BARE_WINDOW SAMPLE_BOOK [RUNS [PORTABLE_BOOK]]
//
// The bare window runs twice: empty, and with one line of text (the first use
// of fonts costs every program with text several milliseconds).
// Builds a book of 4000 chapters (about 40 MB of text) with READER in front,
// then starts each program RUNS times and measures the time from the start of
// the process until its window is mapped and painted (the pixel at the
// window's centre is no longer the root's black), and the peak resident
// memory of the process up to then. Prints medians and the ratios.
//
// With PORTABLE_BOOK (the sample book built with --portable) it also reports
// the runtime's size and starts that book three ways: on this machine's Qt,
// and, with Qt hidden from it (a private mount namespace: run as root), first
// into an empty cache (it unpacks its runtime) and later from a warm one.
//
// Then the books of the memory model (tests/common/hostile_books.h): each is
// opened once, and once its window (the book or an error box) is painted and
// its memory has stopped growing for a second, its peak resident memory is
// printed beside the model's bound for it (README, "Memory"), unless
// TOMEL_BENCH_STARTUP_ONLY is set.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names a type by a macro that would clash with our own names.
#undef Status
#include <fcntl.h>
#include <glob.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/hostile_books.h"
#include "storage/book_store.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A book of 4000 RTF chapters of about 10 KB each.
std::string MakeLargeBook(const std::string& readerPath, std::size_t& textBytes) {
  tomel::TBookStore store;
  std::mt19937 random(42);
  static const char* kWords[] = {"harbour", "lantern", "the", "quietly", "river", "north", "window",
                                 "a", "stone", "evening", "and", "ships", "light", "over", "of"};
  textBytes = 0;
  store.Book.Count = tomel::MaxChapters;
  for (int i = 0; i < tomel::MaxChapters; ++i) {
    std::string body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
    while (body.size() < 10000) {
      for (int w = 0; w < 12; ++w) {
        body += kWords[random() % std::size(kWords)];
        body += ' ';
      }
      body += (random() % 4 == 0) ? "{\\b bold words} \\par " : "\\par ";
    }
    body += "}";
    textBytes += body.size();
    store.Book.Titles[i] = "Chapter " + std::to_string(i + 1);
    store.Book.Body(i) = std::move(body);
    store.Book.PageColors[i] = 0xFFFFFF;
  }
  store.WindowWidth = 800;
  store.WindowHeight = 600;
  store.TemplateData = ReadFile(readerPath);
  store.TemplateData.resize(static_cast<std::size_t>(tomel::BookOffset), '\0');
  std::string out;
  if (!store.SaveToData(0, out)) {
    std::fprintf(stderr, "cannot write the large book: %s\n", store.StatusText.c_str());
    std::exit(1);
  }
  return out;
}

// A mapped top-level window with something painted: any of a few pixels
// around its centre is not the root's black (one pixel alone may be text).
bool Painted(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  if (attributes.width < 50 || attributes.height < 50) return false;
  XImage* image = XGetImage(display, window, attributes.width / 2 - 8, attributes.height / 2 - 8, 16, 16, AllPlanes,
                            ZPixmap);
  if (!image) return false;
  bool painted = false;
  for (int y = 0; y < 16 && !painted; ++y) {
    for (int x = 0; x < 16 && !painted; ++x) painted = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  }
  XDestroyImage(image);
  return painted;
}

bool AnyPainted(Display* display) {
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) found = Painted(display, children[i]);
  if (children) XFree(children);
  return found;
}

struct Sample {
  double ms;
  double peakKb;
};

// Runs in the child before the program starts; false ends the child.
using ChildSetup = std::function<bool()>;

// Hides this machine's Qt 6 from the calling process and its children: a
// private mount namespace in which every Qt library reads as empty and the
// plugin folders are empty. Needs root (or CAP_SYS_ADMIN).
bool HideQt() {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const auto each = [](const char* pattern, const std::function<bool(const char*)>& mask) {
    glob_t found{};
    bool ok = true;
    if (glob(pattern, 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) ok = mask(found.gl_pathv[i]) && ok;
    }
    globfree(&found);
    return ok;
  };
  const auto library = [](const char* path) {
    struct stat st {};
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    return mount("/dev/null", path, nullptr, MS_BIND, nullptr) == 0;
  };
  const auto folder = [](const char* path) { return mount("tmpfs", path, "tmpfs", 0, nullptr) == 0; };
  return each("/usr/lib/*/libQt6*", library) && each("/usr/lib64/libQt6*", library) &&
         each("/usr/lib/*/qt6/plugins", folder) && each("/usr/lib64/qt6/plugins", folder);
}

// Times from the moment the program starts (the child's close-on-exec pipe
// closes), so that what the child sets up first is not counted.
Sample RunOnce(Display* display, const std::string& program, const char* argument, const ChildSetup& setup = {}) {
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return {-1, 0};
  const pid_t pid = fork();
  if (pid == 0) {
    if (setup && !setup()) _exit(126);
    execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(started[1]);
  char ignored;
  while (read(started[0], &ignored, 1) > 0) {
  }
  close(started[0]);
  const auto start = Clock::now();
  double ms = -1;
  while (std::chrono::duration<double>(Clock::now() - start).count() < 30) {
    if (AnyPainted(display)) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the window go
  return {ms, static_cast<double>(usage.ru_maxrss)};
}

Sample Median(Display* display, const std::string& program, int runs, const char* argument = nullptr,
              const std::function<ChildSetup(int run)>& setup = {}) {
  std::vector<double> times;
  std::vector<double> peaks;
  for (int i = 0; i < runs; ++i) {
    const Sample s = RunOnce(display, program, argument, setup ? setup(i) : ChildSetup());
    times.push_back(s.ms);
    peaks.push_back(s.peakKb);
  }
  std::sort(times.begin(), times.end());
  std::sort(peaks.begin(), peaks.end());
  return {times[times.size() / 2], peaks[peaks.size() / 2]};
}

double FileMb(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return static_cast<double>(info.st_size) / 1e6;
}

// The portable book: its runtime's size, and its starts with and without Qt.
void Portable(Display* display, const std::string& portable, const std::string& sample, const Sample& sampleBook,
              int runs, const std::string& folder) {
  std::printf("portable book: %.2f MB, %.2f MB over the plain book (the runtime it carries)\n", FileMb(portable),
              FileMb(portable) - FileMb(sample));
  const Sample withQt = Median(display, portable, runs);
  std::printf("  with Qt             %8.1f ms  %7.1f MB   %.2fx the sample book\n", withQt.ms, withQt.peakKb / 1024.0,
              withQt.ms / sampleBook.ms);
  const pid_t probe = fork();
  if (probe == 0) _exit(HideQt() ? 0 : 1);
  int status = 1;
  waitpid(probe, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("  without Qt: not measured (hiding Qt needs root)\n");
    return;
  }
  const auto withCache = [](std::string cache) {
    return [cache] { return HideQt() && setenv("XDG_CACHE_HOME", cache.c_str(), 1) == 0; };
  };
  const Sample first = Median(display, portable, runs, nullptr, [&](int run) {
    return withCache(folder + "/first-" + std::to_string(run));
  });
  const Sample later = Median(display, portable, runs, nullptr, [&](int) { return withCache(folder + "/warm"); });
  std::printf("  without Qt, first   %8.1f ms  %7.1f MB   (unpacks its runtime; goal at most 1500 ms)\n", first.ms,
              first.peakKb / 1024.0);
  std::printf("  without Qt, later   %8.1f ms  %7.1f MB   %.2fx the sample book with Qt\n", later.ms,
              later.peakKb / 1024.0, later.ms / sampleBook.ms);
  if (std::getenv("TOMEL_BENCH_KEEP")) return;
  for (int run = 0; run < runs; ++run) std::filesystem::remove_all(folder + "/first-" + std::to_string(run));
  std::filesystem::remove_all(folder + "/warm");
}

// The peak resident memory of a running process, from its own accounting.
long HighWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Opens a book, waits for a painted window and for its memory to stay put
// for a second, and gives its peak resident memory.
long PeakOfBook(Display* display, const std::string& program) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto start = Clock::now();
  bool painted = false;
  long peak = 0;
  auto steady = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - start).count() < 120) {
    painted = painted || AnyPainted(display);
    const long now = HighWaterKb(pid);
    if (now < 0) break;  // it has ended
    if (now != peak) {
      peak = now;
      steady = Clock::now();
    }
    if (painted && std::chrono::duration<double>(Clock::now() - steady).count() > 1.0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return peak;
}

void MeasureHostileBooks(Display* display, const std::string& reader, const std::string& folder) {
  std::string image = ReadFile(reader);
  image.resize(static_cast<std::size_t>(tomel::BookOffset), '\0');
  std::printf("books of the memory model: peak resident memory when opened\n");
  for (const auto& c : tomel::testing::HostileBooks()) {
    const std::string path = folder + "/hostile-book";
    {
      std::string book = c.make();
      book.replace(0, image.size(), image);
      std::ofstream(path, std::ios::binary) << book;
      chmod(path.c_str(), 0755);
    }
    struct stat info {};
    stat(path.c_str(), &info);
    const long peakKb = PeakOfBook(display, path);
    std::printf("  %-80s file %6.1f MB  peak %7.1f MB\n", c.what, static_cast<double>(info.st_size) / 1e6,
                static_cast<double>(peakKb) / 1024.0);
    unlink(path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tomel_startup_bench READER BARE_WINDOW SAMPLE_BOOK [RUNS [PORTABLE_BOOK]]\n");
    return 2;
  }
  const std::string reader = argv[1];
  const std::string bare = argv[2];
  const std::string sample = argv[3];
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display (run under xvfb-run)\n");
    return 2;
  }
  char folder[] = "/tmp/tomel-startup-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string large = std::string(folder) + "/large-book";
  std::size_t textBytes = 0;
  {
    const std::string bytes = MakeLargeBook(reader, textBytes);
    std::ofstream(large, std::ios::binary) << bytes;
    chmod(large.c_str(), 0755);
  }
  struct stat info{};
  stat(large.c_str(), &info);
  const double fileMb = static_cast<double>(info.st_size) / 1e6;

  const Sample bareSample = Median(display, bare, runs);
  const Sample bareText = Median(display, bare, runs, "--text");
  const Sample sampleBook = Median(display, sample, runs);
  const Sample largeBook = Median(display, large, runs);
  std::printf("medians of %d runs: start to first painted window, peak resident memory\n", runs);
  std::printf("  bare Qt window      %8.1f ms  %7.1f MB\n", bareSample.ms, bareSample.peakKb / 1024.0);
  std::printf("  bare window, text   %8.1f ms  %7.1f MB   %.2fx the bare window\n", bareText.ms,
              bareText.peakKb / 1024.0, bareText.ms / bareSample.ms);
  std::printf("  sample book         %8.1f ms  %7.1f MB   %.2fx the bare window\n", sampleBook.ms,
              sampleBook.peakKb / 1024.0, sampleBook.ms / bareSample.ms);
  std::printf("  4000 chapters       %8.1f ms  %7.1f MB   %.2fx the bare window\n", largeBook.ms,
              largeBook.peakKb / 1024.0, largeBook.ms / bareSample.ms);
  const double extraMb = (largeBook.peakKb - bareSample.peakKb) / 1024.0;
  const double allowedMb = 1.3 * (fileMb + static_cast<double>(textBytes) / 1e6);
  std::printf("  large book: file %.1f MB, text %.1f MB; memory above the bare window %.1f MB "
              "(target at most 1.3 x (file + text) = %.1f MB)\n",
              fileMb, static_cast<double>(textBytes) / 1e6, extraMb, allowedMb);
  if (argc > 5) Portable(display, argv[5], sample, sampleBook, runs, folder);
  if (!std::getenv("TOMEL_BENCH_STARTUP_ONLY")) MeasureHostileBooks(display, reader, folder);
  if (!std::getenv("TOMEL_BENCH_KEEP")) unlink(large.c_str());
  if (!std::getenv("TOMEL_BENCH_KEEP")) rmdir(folder);
  XCloseDisplay(display);
  return 0;
}
