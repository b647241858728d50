// Any bytes may be offered as a language file. Loading must not fail in any
// other way than by its result, and a table that loads translates texts,
// among them its own keys.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tomel::TLiteLanguage table(false);
  if (!table.LoadFromData(bytes)) return 0;
  table.TranslateText("&Open\r\nPassword.\n&Find...,  ");
  for (int i = 0; i < table.Entries.Count && i < 100; ++i) {
    table.TranslateText(table.Entries.Items[static_cast<std::size_t>(i)].Key);
  }
  return 0;
}
