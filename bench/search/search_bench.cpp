// Find Next through a large book against the work it cannot avoid.
//
// The book has 4000 RTF chapters, about 40 MB, and the phrase stands only near
// the end of the last chapter. BM_FindNext times one Find Next in an
// offscreen viewer, from the first chapter to the hit in the last one.
// The floor is the same run's cost of the unavoidable work without any
// window: loading the book (inflating every chapter), the plain text of every
// chapter, and a plain substring scan of those texts. The search also lets the
// window system run once per chapter and pauses 1 ms there (BM_Pauses times
// that alone). After the run the ratios are printed; the target is
// FindNext <= 2 x floor + 1 ms per chapter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recording_reporter.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "search/chapter_search.h"
#include "search/find_dialog.h"
#include "storage/book_store.h"
#include "viewer/tomel.h"

namespace {

using tomel::TBookStore;

constexpr int kChapters = tomel::MaxChapters;
constexpr std::size_t kChapterBytes = 10000;  // 4000 x 10 kB = 40 MB
const char* const kPhrase = "Quokka Lighthouse";

// An RTF chapter of prose with bold and italic runs, accented and Greek
// letters, and now and then a small table.
std::string MakeChapter(std::mt19937& random, std::size_t size, bool withPhrase) {
  static const char* const kWords[] = {"the", "harbour", "light", "keeper", "walked", "slowly", "along", "quay",
                                       "and", "counted", "boats", "under", "grey", "morning", "sky", "while",
                                       "gulls", "circled", "over", "nets", "drying", "in", "wind", "tide"};
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
      "{\\colortbl;\\red200\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs24 ";
  while (rtf.size() < size) {
    const auto r = random() % 40;
    if (r == 0) {
      rtf += "{\\b ";
      rtf += kWords[random() % std::size(kWords)];
      rtf += "} ";
    } else if (r == 1) {
      rtf += "{\\i\\cf1 caf\\'e9 cr\\'e8me} ";
    } else if (r == 2) {
      rtf += "\\u963?\\u945?\\u955? ";
    } else if (r == 3) {
      rtf += "\\par\n";
    } else if (r == 4 && random() % 8 == 0) {
      rtf += "\\par\\trowd\\cellx2000\\cellx4000 tide\\cell wind\\cell\\row\\pard ";
    } else {
      rtf += kWords[random() % std::size(kWords)];
      rtf += r < 8 ? ", " : " ";
    }
  }
  if (withPhrase) rtf += std::string("\\par the ") + kPhrase + " at last";
  rtf += "\\par}";
  return rtf;
}

struct Fixture {
  std::string file;
  std::size_t textBytes = 0;

  Fixture() {
    TBookStore book;
    std::mt19937 random(1234);
    book.Clear();
    book.Book.Info.AllowFind = true;
    book.Book.Count = kChapters;
    for (int i = 0; i < kChapters; ++i) {
      book.Book.Titles[i] = "Chapter " + std::to_string(i + 1);
      book.Book.Body(i) = MakeChapter(random, kChapterBytes, i == kChapters - 1);
      textBytes += book.Book.Body(i).size();
    }
    book.TemplateData.assign(tomel::BookOffset, '\0');
    book.SaveToData(0, file);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// An offscreen reader holding the book, with the find dialog open.
struct Reader {
  tomel::TTomel viewer;
  Reader() {
    viewer.SetReadOnlyMode(true);
    std::string bytes = Shared().file;
    viewer.LoadFromData(bytes);
    viewer.ViewForm()->resize(800, 600);
    viewer.ViewForm()->show();
    viewer.FindDialog().SetText(QString::fromUtf8(kPhrase));
    viewer.Find();
  }
};

// Made on first use and destroyed before the application object.
std::unique_ptr<Reader> sharedReader;

Reader& SharedReader() {
  if (!sharedReader) sharedReader = std::make_unique<Reader>();
  return *sharedReader;
}

void BM_FindNext(benchmark::State& state) {
  tomel::TTomel& viewer = SharedReader().viewer;
  for (auto _ : state) {
    state.PauseTiming();
    viewer.GoToChapter(0);
    viewer.TextEdit()->Select(0, 0);
    QApplication::processEvents();
    state.ResumeTiming();
    viewer.FindDialog().FindNextButton()->click();
    if (viewer.CurrentChapter() != kChapters - 1 || viewer.TextEdit()->SelLength() == 0) {
      state.SkipWithError("the phrase was not found in the last chapter");
    }
  }
}

void BM_FloorLoad(benchmark::State& state) {
  std::string bytes = Shared().file;
  for (auto _ : state) {
    TBookStore reader;
    reader.ReadOnlyMode = true;
    if (!reader.LoadFromData(bytes)) state.SkipWithError(reader.StatusText.c_str());
    benchmark::DoNotOptimize(reader.Book.Count);
  }
}

struct Loaded {
  TBookStore book;
  std::vector<QString> plain;
  Loaded() {
    std::string bytes = Shared().file;
    book.ReadOnlyMode = true;
    book.LoadFromData(bytes);
    for (int i = 0; i < book.Book.Count; ++i) plain.push_back(tomel::richtext::PlainText(book.Book.Body(i)));
  }
};

Loaded& SharedLoaded() {
  static Loaded loaded;
  return loaded;
}

void BM_FloorPlainText(benchmark::State& state) {
  TBookStore& book = SharedLoaded().book;
  for (auto _ : state) {
    for (int i = 0; i < book.Book.Count; ++i) {
      QString text = tomel::richtext::PlainText(book.Book.Body(i));
      benchmark::DoNotOptimize(text.size());
    }
  }
}

void BM_FloorScan(benchmark::State& state) {
  const std::vector<QString>& plain = SharedLoaded().plain;
  const QString phrase = QString::fromUtf8(kPhrase);
  for (auto _ : state) {
    int found = -1;
    for (std::size_t i = 0; i < plain.size() && found < 0; ++i) {
      if (plain[i].indexOf(phrase) >= 0) found = int(i);
    }
    if (found != kChapters - 1) state.SkipWithError("the scan missed the phrase");
  }
}

// The scan alone over the loaded book, without a viewer and without letting
// the window system run: where Find Next's time goes beyond the pauses.
class BookOnly final : public tomel::search::TSearchTarget {
 public:
  explicit BookOnly(TBookStore& book) : book_(book) {}
  int ChapterCount() const override { return book_.Book.Count; }
  int CurrentChapter() const override { return 0; }
  std::string ChapterTitle(int index) const override { return book_.Book.Titles[index]; }
  const std::string& ChapterBody(int index) const override { return book_.Book.Body(index); }
  tomel::richtext::TRichEdit& VisibleBox() override { return box_; }
  void GoToChapter(int) override {}
  bool IsBusy() const override { return false; }
  void SetBusy(bool) override {}
  void ProcessPending() override {}
  bool Cancelled() const override { return false; }
  void ClearCancelled() override {}

 private:
  TBookStore& book_;
  tomel::richtext::TRichEdit box_;
};

void BM_ScanOnly(benchmark::State& state) {
  BookOnly target(SharedLoaded().book);
  tomel::search::TFindDlg dialog;
  dialog.SetText(QString::fromUtf8(kPhrase));
  if (state.range(0)) dialog.Show();
  for (auto _ : state) {
    if (tomel::search::SearchOtherChapters(target, dialog, 0) != kChapters - 1) {
      state.SkipWithError("the scan missed the phrase");
    }
  }
}

// What the search spends letting the window system run once per chapter.
void BM_Pauses(benchmark::State& state) {
  tomel::TTomel& viewer = SharedReader().viewer;
  for (auto _ : state) {
    for (int i = 0; i < kChapters; ++i) viewer.ProcessPending();
  }
}

BENCHMARK(BM_FindNext)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FloorLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FloorPlainText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FloorScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanOnly)->ArgName("dialogShown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pauses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Book: %d RTF chapters, %.1f MB of RTF, %.1f MB on disk\n", kChapters,
              static_cast<double>(Shared().textBytes) / 1e6,
              static_cast<double>(Shared().file.size() - tomel::BookOffset) / 1e6);
  tomel::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // On a shared machine real time also counts other programs' work; CPU time
  // (which leaves out the pauses' sleeping) shows the work alone.
  for (auto* times : {&reporter.real, &reporter.cpu}) {
    auto& s = *times;
    if (!s.count("BM_FindNext") || !s.count("BM_FloorLoad") || !s.count("BM_FloorPlainText") ||
        !s.count("BM_FloorScan") || !s.count("BM_Pauses")) {
      continue;
    }
    const bool real = times == &reporter.real;
    const double floor = s["BM_FloorLoad"] + s["BM_FloorPlainText"] + s["BM_FloorScan"];
    const double search = s["BM_FindNext"];
    std::printf("%s time: floor (load + plain text + scan) %.3f s, Find Next %.3f s, pauses %.3f s\n",
                real ? "real" : "CPU", floor, search, s["BM_Pauses"]);
    if (real) {
      const double nominal = kChapters * 0.001;
      std::printf("  target: Find Next <= 2 x floor + %d x 1 ms = %.3f s\n", kChapters, 2 * floor + nominal);
      std::printf("  (Find Next - 1 ms per chapter) / floor: %.2fx (target <= 2x)\n", (search - nominal) / floor);
    }
    std::printf("  (Find Next - measured pauses) / floor: %.2fx\n", (search - s["BM_Pauses"]) / floor);
  }
  sharedReader.reset();
  benchmark::Shutdown();
  return 0;
}
