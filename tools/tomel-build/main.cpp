// tomel-build: the authors' tool. Makes books, takes them apart, shows what they hold.
#include <QGuiApplication>

#include <sys/stat.h>

#include <iostream>

#include "storage/huge_pages.h"
#include "tomel-build/book_commands.h"
#include "tomel-build/richtext_commands.h"
#include "common/tool.h"

namespace {

constexpr tomel::tools::TCommand kCommands[] = {
    {"build", "make a book from a folder with a book.json", tomel::tools::RunBuild},
    {"unpack", "write a book's folder: book.json and its chapters", tomel::tools::RunUnpack},
    {"export", "write a book as an EPUB file", tomel::tools::RunExport},
    {"info", "show a book's settings and chapters", tomel::tools::RunInfo},
    {"text", "print a chapter's plain text as the reader holds it", tomel::tools::RunText},
    {"preview", "render a chapter as the reader's pane shows it", tomel::tools::RunPreview},
    {"convert", "turn Markdown, HTML or text into an RTF chapter", tomel::tools::RunConvert},
};

// Qt's notices reach stderr as usual, except the offscreen platform's remark
// that no runtime folder is set, which says nothing to an author.
void QuietQtMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  std::cerr << message.toStdString() << '\n';
}

// Files from this size on are loaded with huge pages. Here a restart loads Qt
// again, about 20 ms, which the faults it saves repay from about 4 MB of book.
constexpr std::uint64_t kHugePagesFrom = std::uint64_t{4} << 20;

// Whether an argument names a file that large.
bool NamesALargeFile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    struct stat st {};
    if (::stat(argv[i], &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) >= kHugePagesFrom) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A large book is loaded as the reader loads it: with huge pages.
  if (!tomel::ForgetHugePagesRestart() && NamesALargeFile(argc, argv)) tomel::RestartWithHugePages(argv);
  // Text layout needs a GUI application, never a display. Qt sees none of our
  // arguments, so none is taken for one of its own options.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQtMessages);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  return tomel::tools::RunTool("tomel-build", "Makes Tomel books from a folder of chapters and takes them apart.",
                               kCommands, argc, argv);
}
