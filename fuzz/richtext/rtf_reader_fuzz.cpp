// Fuzz target for the RTF reader. Any input must load without fault, and the
// plain text must be the document's text.
#include "richtext/rtf_reader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input_limit.h"

namespace {

// Inputs of at most 2 KiB: a document's header, tables and a few paragraphs.
constexpr std::size_t kMaxInput = 2048;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "rtf_reader_fuzz";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
  }
}

void Check(std::string_view input) {
  QTextDocument document;
  tomel::richtext::LoadDocument(document, input, QTextCharFormat());
  if (document.toRawText() != tomel::richtext::PlainText(input)) {
    std::fprintf(stderr, "plain text differs from the document's text\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tomel::fuzz::LimitInputs(argc, argv, kMaxInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureApplication();
  const std::string_view bytes(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));
  Check(bytes);
  // Also as RTF when it is not, so that the interpreter sees every input.
  if (!bytes.starts_with("{\\rtf")) Check("{\\rtf1 " + std::string(bytes));
  return 0;
}
