// The chapters that cost the reader's text pane the most, each at the size
// where the pane still shows it, opened as the reader opens a book (offscreen).
//
// Each case is a book of one chapter of one kind of text, as large as the
// pane shows (5,000,000 characters, a little less in bytes). The reader's main
// window is made on the book file and shown; then the event loop runs until
// it has nothing left to do (the pane lays a long chapter out piece by piece
// in the background). Figures per case:
//   shown_s    from the start until the pane has painted the chapter;
//   idle_s     until the layout in the background is done;
//   stall_s    the longest the event loop was busy at one go: how long a
//              click or a key could wait while the chapter is laid out;
//   shown_cpu_s, stall_cpu_s  the same in this thread's processor time, which
//              other programs on a shared machine do not stretch;
//   peak_MB    peak resident memory of the process in that time.
// The rule: shown and stall at most 2 s of processor time (the wall-clock
// figures say what a loaded, shared machine makes of them), and the peak within the README's memory model (about 220 MB
// of plain text at the limit, 130 bytes a character for RTF that changes
// format at every character, on top of the reader's own 35 MB). A case over
// the time rule fails with an error in the report.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextDocument>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/form1.h"
#include "common/scripted_modal.h"
#include "richtext/rich_edit.h"
#include "storage/book_store.h"
#include "support/modal.h"
#include "viewer/tomel.h"

namespace {

constexpr double kMostSeconds = 2.0;
// The event loop counts as idle once it has had nothing to do for this long.
constexpr qint64 kQuietMs = 200;

// A little below the pane's 5,000,000 characters, in bytes, so that every case
// shows; TOMEL_BENCH_CHAPTER_BYTES sets another size.
std::size_t ChapterBytes() {
  static const std::size_t bytes = [] {
    const QByteArray given = qgetenv("TOMEL_BENCH_CHAPTER_BYTES");
    return given.isEmpty() ? std::size_t{4'900'000} : static_cast<std::size_t>(given.toULongLong());
  }();
  return bytes;
}

std::string Repeated(const std::string& head, const std::string& piece, const std::string& tail = {}) {
  std::string out = head;
  while (out.size() + piece.size() + tail.size() <= ChapterBytes()) out += piece;
  return out + tail;
}

struct Case {
  const char* name;
  std::function<std::string()> make;
};

const Case kCases[] = {
    {"plain_prose", [] { return Repeated("", "The storm came at night, and the captain kept watch until dawn.\r\n"); }},
    {"plain_short_lines", [] { return Repeated("", "ab\n"); }},
    {"plain_empty_lines", [] { return Repeated("", "\n"); }},
    {"plain_no_breaks", [] { return Repeated("", "a"); }},
    // Latin and Hebrew letters in turn, without a space: a change of direction at every character.
    {"plain_bidi", [] { return Repeated("", "a\xD7\x90"); }},
    {"plain_bidi_words", [] { return Repeated("", "ab \xD7\x90\xD7\x91 "); }},
    // One letter carrying every combining acute accent after it.
    {"plain_combining", [] { return Repeated("e", "\xCC\x81"); }},
    // Letters each with an accent as a combining mark, as text in decomposed form has them.
    {"plain_decomposed", [] { return Repeated("", "e\xCC\x81"); }},
    {"plain_tabs", [] { return Repeated("", "\t"); }},
    {"plain_mixed_scripts", [] { return Repeated("", "a\xCE\xB1\xD0\xB0\xD7\x90\xE4\xB8\x80\xD8\xA8"); }},
    {"rtf_line_ends", [] { return Repeated("{\\rtf1\\ansi ", "\\line ", "}"); }},
    {"rtf_paragraph_ends", [] { return Repeated("{\\rtf1\\ansi ", "\\par ", "}"); }},
    {"rtf_no_breaks", [] { return Repeated("{\\rtf1\\ansi ", "a", "}"); }},
    // A format change at every character, alternating two formats.
    {"rtf_format_changes", [] { return Repeated("{\\rtf1\\ansi ", "{\\b x}{\\i y}", "}"); }},
    // Colours that differ at every character and whose values add up to the
    // same at each: text colour i and background 4095 - i of a table where
    // colour i has the value i (colliding hashes in Qt's table of formats).
    {"rtf_colours",
     [] {
       std::string head = "{\\rtf1\\ansi{\\colortbl;";
       for (int i = 0; i < 4096; ++i) {
         head += "\\red0\\green" + std::to_string(i / 256) + "\\blue" + std::to_string(i % 256) + ";";
       }
       head += "}";
       std::string out = head;
       for (int i = 0; out.size() + 40 < ChapterBytes(); ++i) {
         out += "\\cf" + std::to_string(i % 4096 + 1) + "\\cb" + std::to_string(4096 - i % 4096) + " x";
       }
       return out + "}";
     }},
    {"rtf_footnotes", [] { return Repeated("{\\rtf1\\ansi ", "x{\\footnote\\chftn y}", "}"); }},
};

// This thread's processor time, in seconds.
double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The process's peak resident memory since the last reset, in MB.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

void ResetPeak() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Counts paint events of the text pane.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

void BM_Chapter(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tomel-chapter-bench-" + std::to_string(::getpid()));
  {
    tomel::TBookStore store;
    store.Book.Count = 1;
    store.Book.Titles[0] = c.name;
    store.Book.Body(0) = c.make();
    store.Book.Info.WordWrap = true;
    store.WindowWidth = 800;
    store.WindowHeight = 600;
    store.TemplateData.assign(static_cast<std::size_t>(tomel::BookOffset), '\0');
    std::string bytes;
    store.SaveToData(0, bytes);
    std::ofstream(file, std::ios::binary) << bytes;
  }
  double shown = 0, idle = 0, stall = 0, peak = 0, shownCpu = 0, stallCpu = 0;
  bool tooLarge = false;
  for (auto _ : state) {
    ResetPeak();
    tomel::TScriptedModal modal;
    tomel::ScopedModal scope(modal);
    PaintCounter counter;
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = CpuSeconds();
    tomel::TForm1Options options;
    options.bookPath = file.string();
    options.endProcess = [](int) {};
    tomel::TForm1 form(options);
    form.show();
    tomel::richtext::TRichEdit* pane = form.Viewer() ? form.Viewer()->TextEdit() : nullptr;
    if (!pane) {
      state.SkipWithError("the book did not open");
      break;
    }
    pane->viewport()->installEventFilter(&counter);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Until the pane has painted, then until nothing is left to do: the
    // layout in the background works on a timer, so quiet means quiet for
    // longer than its interval.
    QElapsedTimer quiet;
    quiet.start();
    while (counter.paints == 0 || quiet.elapsed() < kQuietMs) {
      QElapsedTimer step;
      step.start();
      const double stepCpu = CpuSeconds();
      if (dispatcher->processEvents(QEventLoop::AllEvents)) {
        stall = std::max(stall, double(step.nsecsElapsed()) / 1e9);
        stallCpu = std::max(stallCpu, CpuSeconds() - stepCpu);
        idle = double(clock.nsecsElapsed()) / 1e9;
        quiet.restart();
      } else {
        ::usleep(1000);
      }
      if (counter.paints > 0 && shown == 0) {
        shown = double(clock.nsecsElapsed()) / 1e9;
        shownCpu = CpuSeconds() - cpuStart;
      }
    }
    peak = PeakMegabytes();
    tooLarge = pane->toPlainText().startsWith(QLatin1String("This chapter is too large to show"));
  }
  std::filesystem::remove(file);
  state.counters["shown_s"] = shown;
  state.counters["idle_s"] = idle;
  state.counters["stall_s"] = stall;
  state.counters["peak_MB"] = peak;
  state.counters["shown_cpu_s"] = shownCpu;
  state.counters["stall_cpu_s"] = stallCpu;
  state.counters["too_large"] = tooLarge ? 1 : 0;
  if (shownCpu > kMostSeconds || stallCpu > kMostSeconds) {
    // The figures still go into the report, with the error.
    static std::string error;
    error = "over 2 s before the chapter answers: shown " + std::to_string(shown) + " s (" +
            std::to_string(shownCpu) + " s processor), longest stall " + std::to_string(stall) + " s (" +
            std::to_string(stallCpu) + " s processor), " + std::to_string(peak) + " MB";
    state.SkipWithError(error.c_str());
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int64_t c = 0; c < int64_t(std::size(kCases)); ++c) b->Args({c});
}

BENCHMARK(BM_Chapter)->ArgNames({"case"})->Apply(Cases)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
