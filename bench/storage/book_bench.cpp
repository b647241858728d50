// Reading and writing a large book against zlib alone.
//
// The book has 4000 chapters and about 40 MB of text. The floors are what zlib
// itself needs for the same work: inflating every stored payload, and deflating
// every title and body at level 1. After the run the ratios book/floor are
// printed (CPU time, so that other work on the machine counts less); the
// target is at most 1.2 each way.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

struct Fixture {
  std::unique_ptr<TBookStore> book = std::make_unique<TBookStore>();
  std::string file;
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
    for (int i = 0; i < kChapters; ++i) {
      for (const std::string* text : {&book->Book.Titles[i], &book->Book.Body(i)}) {
        std::string stored = *text;
        std::string error;
        tomel::CompressText(stored, error, tomel::kBareStream);
        payloads.push_back(std::move(stored));
      }
    }
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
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

BENCHMARK(BM_ReadBook)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateKeepFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteBook)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeflateFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();
  std::printf("Book: %d chapters, %.1f MB of text, %.1f MB on disk\n", kChapters,
              static_cast<double>(kTextBytes) / 1e6, static_cast<double>(Shared().file.size() - tomel::BookOffset) / 1e6);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* a, const char* b) {
    const auto x = reporter.seconds.find(a);
    const auto y = reporter.seconds.find(b);
    return x == reporter.seconds.end() || y == reporter.seconds.end() || y->second == 0 ? 0.0 : x->second / y->second;
  };
  std::printf("read / inflate floor:  %.2fx (target <= 1.2x)\n", ratio("BM_ReadBook/min_time:2.000", "BM_InflateFloor/min_time:2.000"));
  std::printf("read / inflate floor keeping the text: %.2fx\n",
              ratio("BM_ReadBook/min_time:2.000", "BM_InflateKeepFloor/min_time:2.000"));
  std::printf("write / deflate floor: %.2fx (target <= 1.2x)\n", ratio("BM_WriteBook/min_time:2.000", "BM_DeflateFloor/min_time:2.000"));
  benchmark::Shutdown();
  return 0;
}
