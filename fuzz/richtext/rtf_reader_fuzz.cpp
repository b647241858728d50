// Fuzz target for the RTF reader. Any input must load without fault, and the
// plain text must be the document's text.
#include "richtext/rtf_reader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "rtf_reader_fuzz";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
  }
}

void Check(std::string_view bytes) {
  // Also as RTF when it is not: the interpreter sees every input.
  std::string rtf = bytes.starts_with("{\\rtf") ? std::string(bytes) : "{\\rtf1 " + std::string(bytes);
  for (const std::string& input : {std::string(bytes), rtf}) {
    QTextDocument document;
    tomel::richtext::LoadDocument(document, input, QTextCharFormat());
    if (document.toRawText() != tomel::richtext::PlainText(input)) {
      std::fprintf(stderr, "plain text differs from the document's text\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureApplication();
  Check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

