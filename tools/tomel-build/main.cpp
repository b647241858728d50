// tomel-build: the authors' tool. Makes books, takes them apart, shows what they hold.
#include <QGuiApplication>

#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <string>

#include "book_commands.h"
#include "richtext_commands.h"
#include "storage/messages.h"
#include "tool_error.h"

namespace {

const char* kHelp =
    "usage: tomel-build COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  build DIR/book.json -o OUT   make a book from a folder\n"
    "  unpack BOOK -o DIR           write a book's folder: book.json and its chapters\n"
    "  info BOOK [--json]           show a book's settings and chapters\n"
    "  text CHAPTER                 print a chapter's plain text as the reader holds it\n"
    "  preview CHAPTER -o PAGE.png  render a chapter as the reader's pane shows it\n"
    "  convert IN -o OUT.rtf        turn Markdown, HTML or text into RTF\n"
    "\n"
    "Run 'tomel-build COMMAND --help' for a command's options.\n";

// Qt's notices reach stderr as usual, except the offscreen platform's remark
// that no runtime folder is set, which says nothing to an author.
void QuietQtMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  std::cerr << message.toStdString() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  // Text layout needs a GUI application, never a display. Qt sees none of our
  // arguments, so none is taken for one of its own options.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQtMessages);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  using tomel::tools::Arguments;
  // The chapter commands take argv with their own name first.
  const std::map<std::string, int (*)(int, char**)> chapterCommands = {
      {"text", tomel::RunTextCommand},
      {"preview", tomel::RunPreviewCommand},
      {"convert", tomel::RunConvertCommand},
  };
  const std::map<std::string, std::function<int(const Arguments&)>> commands = {
      {"build", tomel::tools::RunBuild},
      {"unpack", tomel::tools::RunUnpack},
      {"info", tomel::tools::RunInfo},
  };
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cout << kHelp;
    return argc < 2 ? 1 : 0;
  }
  // Every command runs under the same handler: a failure, memory running out
  // included, ends it with one line and status 1.
  try {
    if (const auto chapter = chapterCommands.find(argv[1]); chapter != chapterCommands.end()) {
      return chapter->second(argc - 1, argv + 1);
    }
    const auto command = commands.find(argv[1]);
    if (command == commands.end()) {
      std::cerr << "tomel-build: unknown command '" << argv[1] << "' (see --help)\n";
      return 1;
    }
    return command->second(Arguments(argv + 2, argv + argc));
  } catch (const tomel::tools::ToolError& e) {
    std::cerr << "tomel-build: " << e.what() << '\n';
  } catch (const std::bad_alloc&) {
    std::cerr << "tomel-build: " << tomel::msg::kOutOfMemory << '\n';
  } catch (const std::exception& e) {
    std::cerr << "tomel-build: " << e.what() << '\n';
  }
  return 1;
}
