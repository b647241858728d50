// EPUB in and out with a large book: 4000 chapters of about 10 kB of XHTML
// text each (40 MB).
//
// Import: the EPUB made into a book (LoadSourceBook) against building the
// same chapters from a manifest of the same documents as HTML files
// (LoadManifest); target at most 1.5x. Export: the book written as an EPUB
// (WriteEpub) against writing it as a book (SaveToData); target at most 2x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDateTime>
#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "authoring/chapter_sources.h"
#include "authoring/epub_export.h"
#include "authoring/manifest.h"
#include "common/epub_maker.h"
#include "recording_reporter.h"
#include "storage/book_store.h"

namespace {

using tomel::TBookStore;

// The book fills all tomel::MaxChapters chapters; with kChapterBytes each, main reports the
// nominal text size as kChapters * 10000 bytes.
constexpr int kChapters = tomel::MaxChapters;
constexpr std::size_t kChapterBytes = 10000;

// Prose in paragraphs, with a word in bold now and then, as XHTML body.
std::string MakeBody(std::mt19937& random) {
  static const char* const kWords[] = {"the", "harbour", "light", "keeper", "walked", "slowly", "along", "quay",
                                       "and", "counted", "boats", "under", "grey", "morning", "sky", "while",
                                       "gulls", "circled", "over", "nets", "drying", "in", "wind", "tide"};
  std::string text = "<h1>A chapter</h1><p>";
  // The body grows until it reaches kChapterBytes, so it can overshoot by one word and its
  // separator, plus the closing "</p>".
  while (text.size() < kChapterBytes) {
    // Of the 32 outcomes, 0 bolds a freshly drawn word, 1 ends the paragraph after the word, 2
    // adds a comma, and the other 29 add a space.
    const unsigned r = random() % 32;
    if (r == 0) {
      text += "<b>";
      text += kWords[random() % std::size(kWords)];
      text += "</b> ";
    } else {
      text += kWords[random() % std::size(kWords)];
      text += r == 1 ? ".</p><p>" : r == 2 ? ", " : " ";
    }
  }
  return text + "</p>";
}

// Writes each chapter twice into a per-process temporary folder: as a document inside a zipped
// EPUB, and as an HTML file listed in a JSON manifest. It also imports the EPUB once into book,
// which the export and write benchmarks reuse.
struct Fixture {
  std::filesystem::path folder;
  std::string epub;
  std::string manifest;
  TBookStore book;  // the EPUB made into a book

  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("tomel-epub-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "html");
    // A fixed seed gives the same text on every run, so timings from separate runs stay
    // comparable.
    std::mt19937 random(1234);
    tomel::testing::TEpubBook epubBook;
    std::string json = "{\"chapters\": [";
    for (int i = 0; i < kChapters; ++i) {
      const std::string name = "c" + std::to_string(i + 1) + ".xhtml";
      const std::string xhtml = tomel::testing::Xhtml("Chapter " + std::to_string(i + 1), MakeBody(random));
      epubBook.documents.push_back({name, xhtml});
      // The HTML file holds the very XHTML that goes into the EPUB, so both imports parse
      // identical bytes; "c1.xhtml" is written as "c1.xhtml.html".
      std::ofstream(folder / "html" / (name + ".html")) << xhtml;
      // Every entry except the first is preceded by a comma, giving {"chapters": [{"file":
      // "c1.xhtml.html"},{"file": "c2.xhtml.html"}, ...]}.
      json += std::string(i ? "," : "") + "{\"file\": \"" + name + ".html\"}";
    }
    manifest = (folder / "html" / "book.json").string();
    std::ofstream(manifest) << json << "]}";
    epub = (folder / "book.epub").string();
    tomel::testing::WriteZip(epub, epubBook.Entries());
    tomel::authoring::LoadSourceBook(epub, {}, book);
  }
  ~Fixture() {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing from the destructor.
    std::filesystem::remove_all(folder, ignored);
  }
};

// This is built on first use, which is main's printf, before any benchmark runs, so set-up time is
// never measured.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ImportEpub(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration imports into a new, empty store.
    TBookStore store;
    const tomel::authoring::TResult result = tomel::authoring::LoadSourceBook(Shared().epub, {}, store);
    if (!result.Ok()) state.SkipWithError(result.Line().c_str());
  }
}

void BM_BuildFromHtml(benchmark::State& state) {
  for (auto _ : state) {
    TBookStore store;
    const tomel::authoring::TResult result = tomel::authoring::LoadManifest(Shared().manifest, store);
    if (!result.Ok()) state.SkipWithError(result.Line().c_str());
  }
}

void BM_ExportEpub(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes;
    // The timestamp is taken inside the timed loop, so its cost is counted in the export.
    if (!tomel::authoring::WriteEpub(Shared().book, "book", QDateTime::currentDateTimeUtc(), bytes).Ok()) {
      state.SkipWithError("cannot export");
    }
  }
}

void BM_WriteBook(benchmark::State& state) {
  TBookStore& book = Shared().book;
  // The template is set once, outside the timed loop, so SaveToData writes the book behind
  // BookOffset zero bytes.
  book.TemplateData.assign(static_cast<std::size_t>(tomel::BookOffset), '\0');
  for (auto _ : state) {
    std::string bytes;
    if (!book.SaveToData(0, bytes)) state.SkipWithError("cannot write");
  }
}

// CPU time is the whole process's: the export deflates on a second thread.
BENCHMARK(BM_ImportEpub)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
// Process CPU time counts every thread, and each benchmark runs for at least 2 s.
BENCHMARK(BM_BuildFromHtml)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportEpub)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
BENCHMARK(BM_WriteBook)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used unless the caller picked another, so the benchmark runs without
  // a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Calling Shared() here builds the fixture before any benchmark starts.
  std::printf("Book: %d chapters, %.1f MB of XHTML, EPUB of %.1f MB\n", kChapters,
              static_cast<double>(kChapters) * kChapterBytes / 1e6,
              static_cast<double>(std::filesystem::file_size(Shared().epub)) / 1e6);
  tomel::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using tomel::bench::RecordingReporter;
  // Time gives 0 for a benchmark that did not run, for example one left out by a filter.
  const auto at = &RecordingReporter::Time;
  // The ratios are printed only when both denominators ran, which avoids dividing by zero.
  if (at(reporter.cpu, "BM_BuildFromHtml") > 0 && at(reporter.cpu, "BM_WriteBook") > 0) {
    std::printf("EPUB import / build from HTML: %.2fx CPU, %.2fx real (target <= 1.5x)\n",
                at(reporter.cpu, "BM_ImportEpub") / at(reporter.cpu, "BM_BuildFromHtml"),
                at(reporter.real, "BM_ImportEpub") / at(reporter.real, "BM_BuildFromHtml"));
    std::printf("EPUB export / book write: %.2fx CPU, %.2fx real (target <= 2x)\n",
                at(reporter.cpu, "BM_ExportEpub") / at(reporter.cpu, "BM_WriteBook"),
                at(reporter.real, "BM_ExportEpub") / at(reporter.real, "BM_WriteBook"));
  }
  benchmark::Shutdown();
  return 0;
}
