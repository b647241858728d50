// The builder with a large book, against tomel-build's work on the same book.
//
// The book has 4000 chapters of about 10 kB of RTF each (40 MB of text).
// tomel-build's part is what its commands do with a book file: read it
// (LoadFromFile in editing mode) and write it (SaveToData behind the reader
// image, then the file written whole). The builder's part is opening the file
// in its window (the chapter list filled, the first chapter shown) and saving
// it. The target is at most 1.3x; chapter switches stay under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builder/builder_window.h"
#include "recording_reporter.h"
#include "richtext/rich_edit.h"
#include "storage/book_store.h"
#include "support/file_write.h"
#include "common/scripted_modal.h"
#include "support/modal.h"
#include "viewer/tomel.h"

namespace {

using tomel::BookOffset;
using tomel::TBookStore;

constexpr int kChapters = tomel::MaxChapters;
constexpr std::size_t kChapterBytes = 10000;

// Prose in paragraphs, with a word in bold now and then, as RTF.
std::string MakeChapter(std::mt19937& random) {
  static const char* const kWords[] = {"the", "harbour", "light", "keeper", "walked", "slowly", "along", "quay",
                                       "and", "counted", "boats", "under", "grey", "morning", "sky", "while",
                                       "gulls", "circled", "over", "nets", "drying", "in", "wind", "tide"};
  std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
  while (text.size() < kChapterBytes) {
    const unsigned r = random() % 32;
    if (r == 0) {
      text += "{\\b ";
      text += kWords[random() % std::size(kWords)];
      text += "} ";
    } else {
      text += kWords[random() % std::size(kWords)];
      text += r == 1 ? ".\\par " : r == 2 ? ", " : " ";
    }
  }
  return text + "\\par}";
}

struct Fixture {
  std::filesystem::path folder;
  std::string book;    // the book file
  std::string output;  // where both save
  std::string reader;  // a stand-in reader program

  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("tomel-builder-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    book = (folder / "Large Book").string();
    output = (folder / "Saved Book").string();
    reader = (folder / "reader").string();
    std::string error;
    tomel::WriteWholeFile(reader, "reader image", tomel::kProgramFileMode, error);
    std::mt19937 random(1234);
    TBookStore store;
    store.Book.Count = kChapters;
    for (int i = 0; i < kChapters; ++i) {
      store.Book.Titles[i] = "Chapter " + std::to_string(i + 1);
      store.Book.Body(i) = MakeChapter(random);
    }
    store.TemplateData.assign(static_cast<std::size_t>(BookOffset), '\0');
    std::string bytes;
    store.SaveToData(0, bytes);
    tomel::WriteWholeFile(book, bytes, tomel::kProgramFileMode, error);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// One window for all runs; it goes before the application does (main).
std::unique_ptr<tomel::builder::TBuilderWindow> sharedWindow;

tomel::builder::TBuilderWindow& Window() {
  if (!sharedWindow) {
    tomel::builder::TBuilderOptions options;
    options.readerProgram = Shared().reader;
    options.settingsFile = QString::fromStdString((Shared().folder / "builder.ini").string());
    options.recoveryFolder = QString::fromStdString((Shared().folder / "recovery").string());
    sharedWindow = std::make_unique<tomel::builder::TBuilderWindow>(options);
    sharedWindow->show();
  }
  return *sharedWindow;
}

void BM_ToolLoadWrite(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    TBookStore store;
    store.ReadOnlyMode = false;
    if (!store.LoadFromFile(f.book)) state.SkipWithError(store.StatusText.c_str());
    store.TemplateData.assign(static_cast<std::size_t>(BookOffset), '\0');
    std::string bytes;
    std::string error;
    if (!store.SaveToData(0, bytes) || !tomel::WriteWholeFile(f.output, bytes, tomel::kProgramFileMode, error)) {
      state.SkipWithError("cannot write");
    }
  }
}

void BM_BuilderOpenSave(benchmark::State& state) {
  Fixture& f = Shared();
  tomel::builder::TBuilderWindow& window = Window();
  for (auto _ : state) {
    if (!window.Open(f.book) || !window.SaveTo(f.output)) state.SkipWithError("cannot open or save");
    QApplication::processEvents();
  }
}

// Showing one chapter, then another, as a click in the list does.
void BM_SwitchChapters(benchmark::State& state) {
  tomel::builder::TBuilderWindow& window = Window();
  if (!window.Open(Shared().book)) state.SkipWithError("cannot open");
  tomel::TTomel& viewer = window.Viewer();
  const bool edit = state.range(0) != 0;
  int next = 1000;
  for (auto _ : state) {
    // With an edit, leaving the chapter stores it first.
    if (edit) viewer.TextEdit()->insertPlainText(QStringLiteral("x"));
    viewer.GoToChapter(next);
    QApplication::processEvents();  // the pane is laid out and painted
    next = next == 1000 ? 3000 : 1000;
  }
}

// The recovery copy of the changed book, which the builder writes at most
// every 30 s while the author types: the time the window does not answer.
void BM_KeepRecoveryCopy(benchmark::State& state) {
  tomel::builder::TBuilderWindow& window = Window();
  if (!window.Open(Shared().book)) state.SkipWithError("cannot open");
  window.Viewer().TextEdit()->insertPlainText(QStringLiteral("x"));
  for (auto _ : state) {
    if (!window.Recovery().Keep()) state.SkipWithError("cannot keep the copy");
  }
}

BENCHMARK(BM_ToolLoadWrite)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BuilderOpenSave)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SwitchChapters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepRecoveryCopy)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tomel::TScriptedModal modal;  // any question is answered, never waited on
  tomel::ScopedModal scope(modal);
  std::printf("Book: %d chapters, %.1f MB of text, %.1f MB on disk\n", kChapters,
              static_cast<double>(kChapters) * kChapterBytes / 1e6,
              static_cast<double>(std::filesystem::file_size(Shared().book) - BookOffset) / 1e6);
  tomel::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  using tomel::bench::RecordingReporter;
  const auto at = &RecordingReporter::Time;
  const char* const kTool = "BM_ToolLoadWrite";
  const char* const kBuilder = "BM_BuilderOpenSave";
  if (at(reporter.cpu, kTool) > 0 && at(reporter.real, kTool) > 0) {
    std::printf("builder open+save / tomel-build load+write: %.2fx CPU, %.2fx real (target <= 1.3x)\n",
                at(reporter.cpu, kBuilder) / at(reporter.cpu, kTool), at(reporter.real, kBuilder) / at(reporter.real, kTool));
  }
  std::printf("chapter switch: %.1f ms, after an edit %.1f ms, real time (target < 50 ms)\n",
              1000 * at(reporter.real, "BM_SwitchChapters/0"), 1000 * at(reporter.real, "BM_SwitchChapters/1"));
  if (!modal.messages.empty()) std::printf("unexpected message: %s\n", modal.messages.front().text.toStdString().c_str());
  sharedWindow.reset();
  benchmark::Shutdown();
  return 0;
}
