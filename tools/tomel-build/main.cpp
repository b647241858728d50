// tomel-build: the authors' tool. Makes books, takes them apart, shows what they hold.
#include <QCoreApplication>

#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "book_commands.h"
#include "tool_error.h"

namespace {

const char* kHelp =
    "usage: tomel-build COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  build DIR/book.json -o OUT   make a book from a folder\n"
    "  unpack BOOK -o DIR           write a book's folder: book.json and its chapters\n"
    "  info BOOK [--json]           show a book's settings and chapters\n"
    "\n"
    "Run 'tomel-build COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using tomel::tools::Arguments;
  const std::map<std::string, std::function<int(const Arguments&)>> commands = {
      {"build", tomel::tools::RunBuild},
      {"unpack", tomel::tools::RunUnpack},
      {"info", tomel::tools::RunInfo},
  };
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cout << kHelp;
    return argc < 2 ? 1 : 0;
  }
  const auto command = commands.find(argv[1]);
  if (command == commands.end()) {
    std::cerr << "tomel-build: unknown command '" << argv[1] << "' (see --help)\n";
    return 1;
  }
  try {
    return command->second(Arguments(argv + 2, argv + argc));
  } catch (const tomel::tools::ToolError& e) {
    std::cerr << "tomel-build: " << e.what() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "tomel-build: " << e.what() << '\n';
  }
  return 1;
}
