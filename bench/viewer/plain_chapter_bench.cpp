// How long the reader takes to show a large plain-text chapter: a 4 MB text
// of short lines (about 360,000 of them) and, for comparison, 4 MB of long
// paragraphs, each put into the viewer's text pane as the reader does when
// the chapter is chosen, until the pane has been painted once.
//
//   build/release/bench/viewer/tomel_plain_chapter_bench
//
// The budget: at most 0.3 s for the short lines (BM_ShowPlainChapter/0 fails
// with an error in its report when it takes longer); the long paragraphs are
// laid out by Qt as the pane is shown and take about twice that, reported
// without a budget.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <string>

#include "storage/book_model.h"
#include "viewer/tomel.h"

namespace {

constexpr double kBudgetSeconds = 0.3;
constexpr std::size_t kChapterBytes = 4u << 20;

std::string ShortLines() {
  std::string text;
  text.reserve(kChapterBytes + 64);
  for (int i = 0; text.size() < kChapterBytes; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

std::string LongParagraphs() {
  std::string text;
  text.reserve(kChapterBytes + 4096);
  const std::string sentence = "The storm came at night, and the captain kept watch until dawn. ";
  while (text.size() < kChapterBytes) {
    for (int s = 0; s < 40; ++s) text += sentence;
    text += "\r\n";
  }
  return text;
}

void BM_ShowPlainChapter(benchmark::State& state) {
  tomel::TTomel viewer;
  viewer.SetReadOnlyMode(true);
  tomel::TTomelItems& book = viewer.Book;
  book.Count = 2;
  book.Titles[0] = "Before";
  book.Body(0) = "A short chapter.";
  book.Titles[1] = "Large";
  book.Body(1) = state.range(0) == 0 ? ShortLines() : LongParagraphs();
  book.PageColors[0] = book.PageColors[1] = 0xFFFFFF;
  viewer.RebuildList();
  viewer.ApplySettings();
  QWidget* window = viewer.ViewForm();
  window->resize(720, 540);
  window->show();
  viewer.ShowChapter(0);
  QApplication::processEvents();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    viewer.ShowChapter(1);
    window->repaint();
    QApplication::processEvents();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    viewer.ShowChapter(0);
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) == 0 ? "short lines" : "long paragraphs");
  state.counters["seconds"] = seconds;
  if (state.range(0) == 0 && seconds > kBudgetSeconds) {
    static std::string error;
    error = "over 0.3 s to show the chapter: " + std::to_string(seconds) + " s";
    state.SkipWithError(error.c_str());
  }
}

BENCHMARK(BM_ShowPlainChapter)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
