// Translation costs with a full table: the load of a 5000-entry file, a lookup
// that misses (scans every entry) and one that hits the last entry.
#include <benchmark/benchmark.h>

#include <string>

#include "support/language.h"

namespace {

tomel::LanguageFileContents FullTable() {
  tomel::LanguageFileContents contents;
  for (int i = 0; i < tomel::kLanguageCapacity; ++i) {
    contents.Entries.emplace_back("Menu caption number " + std::to_string(i), "Translated caption " + std::to_string(i));
  }
  return contents;
}

void BM_LoadFullFile(benchmark::State& state) {
  const std::string bytes = tomel::WriteLanguageFile(FullTable());
  for (auto _ : state) {
    tomel::TLiteLanguage table(false);
    benchmark::DoNotOptimize(table.LoadFromData(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFullFile);

void BM_TranslateInFullTable(benchmark::State& state, const char* text) {
  tomel::TLiteLanguage table(false);
  table.LoadFromData(tomel::WriteLanguageFile(FullTable()));
  for (auto _ : state) benchmark::DoNotOptimize(table.TranslateText(text));
}
BENCHMARK_CAPTURE(BM_TranslateInFullTable, miss, "Print &All Chapters...");
BENCHMARK_CAPTURE(BM_TranslateInFullTable, last_entry, "Menu caption number 4999");
BENCHMARK_CAPTURE(BM_TranslateInFullTable, same_first_letter_miss, "Menu caption nowhere");

}  // namespace

BENCHMARK_MAIN();
