// Speed of writing and reading text pictures: a 256 x 256 picture of 64
// colours, the largest table the format has.
#include <benchmark/benchmark.h>

#include <QImage>

#include <string>

#include "pictures/text_picture.h"

namespace {

// Fills 4 x 4 blocks with colour index (x/4 + 3*(y/4)) % 64; at x=8, y=4 the index is 2+3=5,
// giving 0xFF0F1923. At size 25 only indices 0..24 occur, which is 25 colours.
QImage Sample(int size) {
  QImage image(size, size, QImage::Format_BGR888);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned index = static_cast<unsigned>((x / 4 + y / 4 * 3) % 64);
      image.setPixel(x, y, 0xFF000000u | (index * 0x030507u));
    }
  }
  return image;
}

void BM_SaveToText(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  tomel::TTextPicture picture;
  picture.Assign(Sample(size));
  picture.SetLineStyle(2);
  for (auto _ : state) benchmark::DoNotOptimize(picture.SaveToText());
  // Counting pixels as items makes the report give pixels per second.
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_SaveToText)->Arg(25)->Arg(256);

void BM_LoadFromText(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  tomel::TTextPicture picture;
  picture.Assign(Sample(size));
  picture.SetLineStyle(2);
  // The text is encoded once, outside the loop; each iteration then loads it into a new picture.
  const std::string text = picture.SaveToText();
  for (auto _ : state) {
    tomel::TTextPicture loaded;
    benchmark::DoNotOptimize(loaded.LoadFromText(text));
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_LoadFromText)->Arg(25)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
