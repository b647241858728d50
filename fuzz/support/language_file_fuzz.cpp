// Any bytes may be offered as a language file. Loading must not fail in any
// other way than by its result, and a table that loads translates texts,
// among them its own keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input_limit.h"
#include "support/language.h"

namespace {

// Inputs of at most 4 KiB: a table of a few dozen entries.
constexpr std::size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tomel::fuzz::LimitInputs(argc, argv, kMaxInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));
  tomel::TLiteLanguage table(false);
  if (!table.LoadFromData(bytes)) return 0;
  table.TranslateText("&Open\r\nPassword.\n&Find...,  ");
  for (int i = 0; i < table.Entries.Count && i < 100; ++i) {
    table.TranslateText(table.Entries.Items[static_cast<std::size_t>(i)].Key);
  }
  return 0;
}
