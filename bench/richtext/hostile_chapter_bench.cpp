// What a chapter can cost the rich-text box, per byte of RTF, on the files
// that once took the reader's memory or time, next to plain prose.
//
// Each case builds an RTF file of the given size from one repeated piece, then
// loads it into a QTextDocument and lays it out 640 pixels wide, as the
// reader's pane does. Two figures per case:
//   ns_per_byte    time to load and lay out, per input byte;
//   heap_per_byte  heap the loaded, laid-out document holds, per input byte.
// Both are held to the budgets below; a case over its budget fails with an
// error in the report. Three sizes of each case show the cost stays linear:
// the figures per byte of the larger ones stay near (or below) the smaller's.
//
// The budgets:
// - heap: at most 200 bytes a byte of input. Prose costs about 12 bytes a
//   byte. A paragraph costs about 600 bytes, so four bytes of "\par" cost the
//   most (about 150 a byte); a document keeps at most 100,000 paragraph, cell
//   and line ends (about 60 MB), so this figure falls for larger files.
//   Decoded pictures hold at most 256 MiB a document, and a placeholder is
//   drawn at most 256 x 256 pixels, shared by size.
// - time: at most 5,000 ns a byte (5 s a megabyte) on this project's
//   machines, shared as they are; prose runs at about 500 ns a byte, runs
//   that change format at every character at about 2,500.
#include "richtext/rtf_reader.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <malloc.h>

#include <chrono>
#include <string>

namespace {

constexpr double kMaxHeapPerByte = 200;
constexpr double kMaxNsPerByte = 5000;

struct Case {
  const char* name;
  const char* head;   // after "{\rtf1\ansi "
  const char* piece;  // repeated up to the size
};

const Case kCases[] = {
    {"prose", "", "The storm came at night, and the captain kept watch until dawn.\\par "},
    {"placeholders", "", "{\\pict\\picwgoal61440\\pichgoal61440 00}"},
    {"field_results", "{\\field{\\*\\fldinst HYPERLINK \"http://example.org/", "{\\fldrslt x}"},
    {"alternating_runs", "", "{\\b x}{\\i y}"},
    {"paragraph_ends", "", "\\par"},
    {"line_ends", "", "\\line "},
    {"tall_lines", "\\fs3276\\sb31680 ", "x\\par "},
};

std::string Build(const Case& c, size_t size) {
  std::string rtf = std::string("{\\rtf1\\ansi ") + c.head;
  if (std::string_view(c.head).starts_with("{\\field")) rtf += std::string(4000, 'a') + "\"}";
  const std::string piece = c.piece;
  while (rtf.size() + piece.size() < size) rtf += piece;
  return rtf + "}";
}

// Bytes malloc has handed out, large (mapped) blocks included.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_HostileChapter(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::string rtf = Build(c, size_t(state.range(1)) << 10);
  state.SetLabel(c.name);
  double seconds = 0;
  double held = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    {
      QTextDocument document;
      tomel::richtext::LoadDocument(document, rtf, QTextCharFormat());
      document.setTextWidth(640);
      benchmark::DoNotOptimize(document.size());
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      held = std::max(held, double(HeapInUse()) - double(before));
    }
  }
  const double bytes = double(rtf.size());
  const double nsPerByte = seconds * 1e9 / double(state.iterations()) / bytes;
  const double heapPerByte = held / bytes;
  state.counters["ns_per_byte"] = nsPerByte;
  state.counters["heap_per_byte"] = heapPerByte;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rtf.size()));
  if (heapPerByte > kMaxHeapPerByte) state.SkipWithError("over the heap budget per input byte");
  if (nsPerByte > kMaxNsPerByte) state.SkipWithError("over the time budget per input byte");
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int64_t c = 0; c < int64_t(std::size(kCases)); ++c) {
    for (int64_t kibibytes : {256, 1024, 4096}) b->Args({c, kibibytes});
  }
}

BENCHMARK(BM_HostileChapter)->ArgNames({"case", "KiB"})->Apply(Cases)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
