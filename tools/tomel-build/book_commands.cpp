#include "book_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "console.h"
#include "manifest.h"
#include "storage/file_read.h"
#include "storage/text_helpers.h"
#include "support/paths.h"
#include "support/text_codec.h"
#include "tool_error.h"

namespace tomel::tools {
namespace {

struct Options {
  std::vector<std::string> positional;
  std::string output;
  std::string reader;
  bool passwordStdin = false;
  bool askPassword = false;
  bool json = false;
  bool help = false;
};

Options Parse(const Arguments& args, const std::vector<std::string>& allowed) {
  Options options;
  const auto allows = [&](const std::string& flag) {
    for (const auto& a : allowed) {
      if (a == flag) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw ToolError("", a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if ((a == "-o" || a == "--output") && allows("-o")) {
      options.output = value();
    } else if (a == "--reader" && allows(a)) {
      options.reader = value();
    } else if (a == "--password-stdin" && allows(a)) {
      options.passwordStdin = true;
    } else if (a == "--ask-password" && allows(a)) {
      options.askPassword = true;
    } else if (a == "--json" && allows(a)) {
      options.json = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw ToolError("", "unknown option " + a + " (see --help)");
    } else {
      options.positional.push_back(a);
    }
  }
  return options;
}

// Where installing puts the reader, relative to the installed tool (set by the build).
#ifndef TOMEL_READER_FROM_BINDIR
#define TOMEL_READER_FROM_BINDIR "../lib/tomel/tomel"
#endif

// The project's own reader: beside this tool or in the build tree, else where installing puts it.
std::string DefaultReader() {
  std::error_code ignored;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  if (self.empty()) return {};
  const std::filesystem::path here = self.parent_path();
  for (const auto& candidate : {here / "tomel", here / "../../src/app/tomel", here / TOMEL_READER_FROM_BINDIR}) {
    if (FileIsPresent(candidate.string())) return std::filesystem::weakly_canonical(candidate, ignored).string();
  }
  return {};
}

// A book object for the tools: editing mode, so that a book with a password
// always asks for it, and passwords come from standard input or the terminal.
class ToolBook : public TBookStore, private TBookListener {
 public:
  explicit ToolBook(bool passwordStdin) : passwordStdin_(passwordStdin) {
    ReadOnlyMode = false;
    SetListener(this);
  }

 private:
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    candidates.push_back(passwordStdin_ ? ReadPasswordFromStdin() : tools::PromptPassword("Password: "));
    return true;
  }

  bool passwordStdin_;
};

std::unique_ptr<ToolBook> OpenBook(const std::string& path, bool passwordStdin) {
  auto book = std::make_unique<ToolBook>(passwordStdin);
  ProgressBar progress("Reading");
  book->OnProgress = [&](int done, int total) { progress.Update(done, total); };
  if (!book->LoadFromFile(path)) {
    const std::string& status = book->StatusText;
    if (status == "Unknown format") throw ToolError(path, "not a Tomel book (Unknown format)");
    if (status == "Access Denied") throw ToolError(path, "wrong password (Access Denied)");
    if (status == "Data corrupt") throw ToolError(path, "the book is damaged (Data corrupt)");
    throw ToolError(path, LowerCaseAscii(status));
  }
  book->OnProgress = nullptr;
  return book;
}

std::string Yes(bool b) { return b ? "yes" : "no"; }

void PrintInfo(const TBookStore& book, bool hasPassword) {
  const TTomelInfo& info = book.Book.Info;
  std::cout << "Version:          " << book.Version << '\n'
            << "Password:         " << (hasPassword ? (info.EditPasswordOnly ? "for editing only" : "yes") : "no") << '\n'
            << "Window:           " << book.WindowWidth << " x " << book.WindowHeight << '\n'
            << "List height:      " << info.ListHeight << '\n'
            << "List colour:      " << ColorText(info.ListColor) << '\n'
            << "Window colour:    " << ColorText(info.WindowColor) << '\n'
            << "Link:             " << info.Link << '\n'
            << "Second link:      " << info.Link2 << '\n'
            << "Word wrap:        " << Yes(info.WordWrap) << '\n'
            << "Number chapters:  " << Yes(info.NumberChapters) << '\n'
            << "Allow copy:       " << Yes(info.AllowCopy) << '\n'
            << "Allow print:      " << Yes(info.AllowPrint) << '\n'
            << "Allow find:       " << Yes(info.AllowFind) << '\n'
            << "Chapters:         " << book.Book.Count << '\n';
  for (int i = 0; i < book.Book.Count; ++i) {
    std::cout << "  " << i + 1 << ". " << EncodeText(DecodeText(book.Book.Titles[i])) << '\n';
  }
}

const char* kBuildHelp =
    "usage: tomel-build build DIR/book.json -o OUT [--reader PATH] [--password-stdin | --ask-password]\n"
    "\n"
    "Writes the book described by book.json: the reader program, zeros up to byte\n"
    "414000, then the book. The output is executable.\n"
    "\n"
    "  -o OUT            the book file to write\n"
    "  --reader PATH     the reader program to put in front (at most 414000 bytes);\n"
    "                    defaults to the reader built with this tool\n"
    "  --password-stdin  protect the book with the password read from standard input\n"
    "  --ask-password    protect the book with a password typed at the terminal\n";

const char* kUnpackHelp =
    "usage: tomel-build unpack BOOK -o DIR [--password-stdin]\n"
    "\n"
    "Writes DIR/book.json and one file per chapter (DIR/chapters/0001.rtf, ...).\n"
    "Building DIR again with the same reader and password gives the same book.\n"
    "\n"
    "  -o DIR            the folder to write\n"
    "  --password-stdin  read the book's password from standard input\n"
    "                    (otherwise it is asked for at the terminal when needed)\n";

const char* kInfoHelp =
    "usage: tomel-build info BOOK [--json] [--password-stdin]\n"
    "\n"
    "Shows the book's version, settings, window size and chapter titles.\n"
    "\n"
    "  --json            print the book's manifest as JSON instead\n"
    "  --password-stdin  read the book's password from standard input\n";

}  // namespace

void WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw ToolError(path, "cannot create the file");
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = put > 0;
    if (ok) done += static_cast<std::size_t>(put);
  }
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    throw ToolError(path, "cannot write the file");
  }
}

int RunBuild(const Arguments& args) {
  const Options options = Parse(args, {"-o", "--reader", "--password-stdin", "--ask-password"});
  if (options.help) {
    std::cout << kBuildHelp;
    return 0;
  }
  if (options.positional.size() != 1 || options.output.empty()) throw ToolError("", "usage: tomel-build build DIR/book.json -o OUT (see --help)");
  if (options.passwordStdin && options.askPassword) throw ToolError("", "give either --password-stdin or --ask-password");

  const std::string readerPath = options.reader.empty() ? DefaultReader() : options.reader;
  if (readerPath.empty()) throw ToolError("", "no reader program found: name one with --reader PATH");
  std::string reader;
  std::string error;
  if (!ReadWholeFile(readerPath, reader, error)) throw ToolError(readerPath, LowerCaseAscii(error));
  if (reader.size() > static_cast<std::size_t>(BookOffset)) {
    throw ToolError(readerPath, "the reader program is " + std::to_string(reader.size()) +
                                    " bytes; it must be at most " + std::to_string(BookOffset));
  }

  TBookStore book;
  LoadManifest(options.positional[0], book);
  std::string password;
  if (options.passwordStdin) password = ReadPasswordFromStdin();
  if (options.askPassword) {
    password = PromptPassword("Password: ");
    if (PromptPassword("Again: ") != password) throw ToolError("", "the passwords differ");
  }
  if ((options.passwordStdin || options.askPassword) && password.empty()) throw ToolError("", "the password is empty");
  if (password.find('\0') != std::string::npos) throw ToolError("", "the password holds a zero byte");
  book.SetPassword(password);

  reader.resize(static_cast<std::size_t>(BookOffset), '\0');
  book.TemplateData = std::move(reader);
  std::string output;
  {
    ProgressBar progress("Writing");
    book.OnProgress = [&](int done, int total) { progress.Update(done, total); };
    if (!book.SaveToData(0, output)) throw ToolError(options.output, "cannot make the book (" + book.StatusText + ")");
  }
  WriteFileAtomically(options.output, output, 0755);
  return 0;
}

int RunUnpack(const Arguments& args) {
  const Options options = Parse(args, {"-o", "--password-stdin"});
  if (options.help) {
    std::cout << kUnpackHelp;
    return 0;
  }
  if (options.positional.size() != 1 || options.output.empty()) throw ToolError("", "usage: tomel-build unpack BOOK -o DIR (see --help)");
  const auto book = OpenBook(options.positional[0], options.passwordStdin);
  WriteBookFolder(*book, options.output);
  return 0;
}

int RunInfo(const Arguments& args) {
  const Options options = Parse(args, {"--json", "--password-stdin"});
  if (options.help) {
    std::cout << kInfoHelp;
    return 0;
  }
  if (options.positional.size() != 1) throw ToolError("", "usage: tomel-build info BOOK (see --help)");
  const auto book = OpenBook(options.positional[0], options.passwordStdin);
  // In editing mode every book with a password asks for it.
  const bool hasPassword = !book->Password.empty();
  if (options.json) {
    QJsonObject json = ManifestJson(*book, {});
    json.insert("version", QString::fromStdString(book->Version));
    json.insert("password", hasPassword);
    json.insert("chapterCount", book->Book.Count);
    std::cout << QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
  } else {
    PrintInfo(*book, hasPassword);
  }
  return 0;
}

}  // namespace tomel::tools
