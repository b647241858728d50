// Reading and writing a large book against zlib alone.
//
// The book has 4000 chapters and about 40 MB of text. The floors are what zlib
// itself needs for the same work: inflating every stored payload, and deflating
// every title and body at level 1. After the run the ratios book/floor are
// printed (CPU time, so that other work on the machine counts less); the
// target is at most 1.2 each way.
//
// Loading the book from its file has a floor of its own, run in the same
// process: a loader in plain C that reads the file, walks the records,
// unscrambles and inflates every value into one reused buffer. The book's
// load (LoadFromFile, on one thread and on as many as it takes) is held to at
// most 1.15 times that floor's CPU time. The peak memory of each, in a fresh
// process of its own, is printed after the ratios.
//
// Most of the load's time above the floor is the first touch of the 40 MB of
// text it keeps (the floor keeps none): page faults, in pages of 4 KB. The
// reader opens a book this large with huge pages (storage/huge_pages.h),
// so where the kernel gives them on request the two loads are run once more
// in a process of their own that has them, and that ratio is printed too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/huge_pages.h"
#include "recording_reporter.h"
#include "storage/book_store.h"
#include "storage/compression.h"
#include "storage/scrambling.h"

namespace {

using tomel::TBookStore;

constexpr int kChapters = tomel::MaxChapters;
constexpr std::size_t kChapterBytes = 10000;  // 4000 x 10 kB = 40 MB
constexpr std::int64_t kTextBytes = kChapters * std::int64_t{kChapterBytes};

// Prose-like text: words drawn from a small vocabulary, with punctuation.
std::string MakeText(std::mt19937& random, std::size_t size) {
  static const char* const kWords[] = {"the", "harbour", "light", "keeper", "walked", "slowly", "along", "quay",
                                       "and", "counted", "boats", "under", "grey", "morning", "sky", "while",
                                       "gulls", "circled", "over", "nets", "drying", "in", "wind", "tide"};
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    text += kWords[random() % std::size(kWords)];
    const unsigned r = random() % 16;
    text += r == 0 ? ". " : r == 1 ? ", " : r == 2 ? "\r\n" : " ";
  }
  text.resize(size);
  return text;
}

struct Fixture;
Fixture& Shared();

struct Fixture {
  std::unique_ptr<TBookStore> book = std::make_unique<TBookStore>();
  std::string file;
  std::string path;  // the book as a file, for the loads from disk
  std::vector<std::string> payloads;  // the stored (deflated) titles and bodies

  Fixture() {
    std::mt19937 random(1234);
    book->Clear();
    book->Book.Count = kChapters;
    for (int i = 0; i < kChapters; ++i) {
      book->Book.Titles[i] = "Chapter " + std::to_string(i + 1);
      book->Book.Body(i) = MakeText(random, kChapterBytes);
    }
    book->TemplateData.assign(tomel::BookOffset, '\0');
    book->SaveToData(0, file);
    char name[] = "/tmp/tomel-book-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      close(fd);
      path = name;
      std::ofstream(path, std::ios::binary) << file;
    }
    for (int i = 0; i < kChapters; ++i) {
      for (const std::string* text : {&book->Book.Titles[i], &book->Book.Body(i)}) {
        std::string stored = *text;
        std::string error;
        tomel::CompressText(stored, error, tomel::kBareStream);
        payloads.push_back(std::move(stored));
      }
    }
  }
  ~Fixture() {
    if (!path.empty()) std::remove(path.c_str());
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// --- The plain C loader ---

struct CLoad {
  unsigned char* file;
  size_t size;
  unsigned char* piece;  // one unscrambled payload
  size_t pieceSize;
  unsigned char* out;    // one inflated value
  size_t outSize;
  z_stream zs;
};

static int CInflate(struct CLoad* c, const unsigned char* in, size_t n) {
  inflateReset(&c->zs);
  c->zs.next_in = (Bytef*)in;
  c->zs.avail_in = (uInt)n;
  size_t used = 0;
  for (;;) {
    if (used == c->outSize) {
      c->outSize *= 2;
      c->out = (unsigned char*)realloc(c->out, c->outSize);
    }
    c->zs.next_out = c->out + used;
    c->zs.avail_out = (uInt)(c->outSize - used);
    const int rc = inflate(&c->zs, Z_NO_FLUSH);
    used = c->outSize - c->zs.avail_out;
    if (rc == Z_STREAM_END) return 1;
    if (rc != Z_OK) return 0;
  }
}

// Reads the book file whole, then walks every record from byte 414000 to the
// end marker: unscrambles scrambled payloads (adding the key byte by byte) and
// inflates compressed ones. Returns the number of values, -1 on failure.
static long CLoadBook(const char* path, const unsigned char* key, size_t keySize) {
  struct CLoad c;
  memset(&c, 0, sizeof c);
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  fstat(fd, &st);
  c.size = (size_t)st.st_size;
  c.file = (unsigned char*)malloc(c.size);
  size_t done = 0;
  while (done < c.size) {
    const ssize_t got = read(fd, c.file + done, c.size - done);
    if (got <= 0) break;
    done += (size_t)got;
  }
  close(fd);
  c.pieceSize = 1 << 16;
  c.piece = (unsigned char*)malloc(c.pieceSize);
  c.outSize = 1 << 16;
  c.out = (unsigned char*)malloc(c.outSize);
  inflateInit(&c.zs);
  long values = 0;
  size_t at = 414000;
  while (at < done) {
    const unsigned t = c.file[at];
    const unsigned bits = t <= 3 ? 1u << t : t;
    size_t n;
    size_t payload;
    if (bits & 0x05) {
      n = c.file[at + 1];
      payload = at + 2;
    } else if (bits & 0x0A) {
      n = (size_t)c.file[at + 1] | (size_t)c.file[at + 2] << 8 | (size_t)c.file[at + 3] << 16 |
          (size_t)c.file[at + 4] << 24;
      payload = at + 5;
    } else {
      values = -1;
      break;
    }
    const unsigned char* p = c.file + payload;
    if (n > 0 && (bits & 0x40)) {
      if (n > c.pieceSize) {
        c.pieceSize = n;
        c.piece = (unsigned char*)realloc(c.piece, n);
      }
      size_t k = 0;
      for (size_t i = 0; i < n; ++i) {
        c.piece[i] = (unsigned char)(p[i] + key[k]);
        if (++k == keySize) k = 0;
      }
      p = c.piece;
    }
    if (n > 0 && (bits & 0x2C) && !CInflate(&c, p, n)) {
      values = -1;
      break;
    }
    ++values;
    at = payload + n;
    if (n == 5 && memcmp(c.file + payload, "*END*", 5) == 0) break;
  }
  inflateEnd(&c.zs);
  free(c.out);
  free(c.piece);
  free(c.file);
  return values;
}

long CLoadShared() {
  static const std::string key = TBookStore().DefaultKey;
  return CLoadBook(Shared().path.c_str(), reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

void BM_LoadFile(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    TBookStore reader;
    if (!reader.LoadFromFile(f.path)) state.SkipWithError(reader.StatusText.c_str());
    benchmark::DoNotOptimize(reader.Book.Count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChapters *
                          static_cast<std::int64_t>(kChapterBytes));
}

void BM_LoadFloorC(benchmark::State& state) {
  for (auto _ : state) {
    if (CLoadShared() < 0) state.SkipWithError("the plain C loader failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChapters *
                          static_cast<std::int64_t>(kChapterBytes));
}

// Peak memory of one load in a process of its own: this program again, with
// --peak=book or --peak=floor and the file, printing its VmHWM.
long PeakKb(const char* what) {
  const std::string command = std::string("/proc/") + std::to_string(getpid()) + "/exe --peak=" + what + " " +
                              Shared().path;
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long kb = -1;
  if (std::fscanf(child, "%ld", &kb) != 1) kb = -1;
  return pclose(child) == 0 ? kb : -1;
}

// The process's peak resident memory so far, from /proc/self/status.
long HighWaterKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

int RunPeak(const std::string& what, const char* path) {
  bool ok = false;
  if (what == "floor") {
    const std::string key = TBookStore().DefaultKey;
    ok = CLoadBook(path, reinterpret_cast<const unsigned char*>(key.data()), key.size()) >= 0;
  } else {
    TBookStore reader;
    ok = reader.LoadFromFile(path);
  }
  std::printf("%ld\n", HighWaterKb());
  return ok ? 0 : 1;
}

void BM_ReadBook(benchmark::State& state) {
  Fixture& f = Shared();
  std::string file = f.file;
  for (auto _ : state) {
    TBookStore reader;
    if (!reader.LoadFromData(file)) state.SkipWithError(reader.StatusText.c_str());
    benchmark::DoNotOptimize(reader.Book.Count);
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void BM_InflateFloor(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<unsigned char> out(kChapterBytes + 64);
  for (auto _ : state) {
    for (const std::string& p : f.payloads) {
      uLongf size = static_cast<uLongf>(out.size());
      uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(p.data()), static_cast<uLong>(p.size()));
      benchmark::DoNotOptimize(size);
    }
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

// The same, keeping every result in a string of its own as a reader must; zlib
// is even told each result's size in advance.
void BM_InflateKeepFloor(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    std::vector<std::string> kept(f.payloads.size());
    for (std::size_t i = 0; i < f.payloads.size(); ++i) {
      const std::string& p = f.payloads[i];
      kept[i].resize(i % 2 ? kChapterBytes : 64);
      uLongf size = static_cast<uLongf>(kept[i].size());
      uncompress(reinterpret_cast<Bytef*>(kept[i].data()), &size, reinterpret_cast<const Bytef*>(p.data()),
                 static_cast<uLong>(p.size()));
      kept[i].resize(size);
    }
    benchmark::DoNotOptimize(kept.data());
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void BM_WriteBook(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    std::string out;
    if (!f.book->SaveToData(0, out)) state.SkipWithError(f.book->StatusText.c_str());
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void BM_DeflateFloor(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<unsigned char> out(compressBound(kChapterBytes) + 64);
  for (auto _ : state) {
    for (int i = 0; i < kChapters; ++i) {
      for (const std::string* text : {&f.book->Book.Titles[i], &f.book->Book.Body(i)}) {
        uLongf size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text->data()), static_cast<uLong>(text->size()), 1);
        benchmark::DoNotOptimize(size);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kTextBytes);
}

// CPU time of every thread of the process, since the load inflates on several.
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_LoadFloorC)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_ReadBook)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateKeepFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteBook)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeflateFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// The loads again, in a process of their own with huge pages.
void RunLoadsWithHugePages() {
  if (!tomel::PrepareHugePagesRestart()) return;
  std::fflush(stdout);
  const std::string command = std::string("/proc/") + std::to_string(getpid()) + "/exe --benchmark_filter=^BM_Load";
  if (std::system(command.c_str()) != 0) std::printf("the loads with huge pages failed\n");
  tomel::ForgetHugePagesRestart();
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], "--peak=", 7) == 0) return RunPeak(argv[1] + 7, argv[2]);
  const bool hugePages = tomel::ForgetHugePagesRestart();
  benchmark::Initialize(&argc, argv);
  Shared();
  if (hugePages) std::printf("With huge pages for the heap, as the reader opens a large book:\n");
  std::printf("Book: %d chapters, %.1f MB of text, %.1f MB on disk\n", kChapters,
              static_cast<double>(kTextBytes) / 1e6, static_cast<double>(Shared().file.size() - tomel::BookOffset) / 1e6);
  tomel::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using tomel::bench::RecordingReporter;
  const auto ratio = [&](const char* a, const char* b) { return RecordingReporter::Ratio(reporter.cpu, a, b); };
  std::printf("load / plain C floor: %.2fx CPU (target <= 1.15x), %.2fx wall\n",
              ratio("BM_LoadFile", "BM_LoadFloorC"), RecordingReporter::Ratio(reporter.real, "BM_LoadFile", "BM_LoadFloorC"));
  if (hugePages) {
    benchmark::Shutdown();
    return 0;
  }
  std::printf("read / inflate floor:  %.2fx (target <= 1.2x)\n", ratio("BM_ReadBook", "BM_InflateFloor"));
  std::printf("read / inflate floor keeping the text: %.2fx\n",
              ratio("BM_ReadBook", "BM_InflateKeepFloor"));
  std::printf("write / deflate floor: %.2fx (target <= 1.2x)\n", ratio("BM_WriteBook", "BM_DeflateFloor"));
  std::printf("peak memory of one load: book %.1f MB, plain C floor %.1f MB\n", static_cast<double>(PeakKb("book")) / 1024.0,
              static_cast<double>(PeakKb("floor")) / 1024.0);
  RunLoadsWithHugePages();
  benchmark::Shutdown();
  return 0;
}
