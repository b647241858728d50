#include "book_commands.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "console.h"
#include "manifest.h"
#include "runtime_gather.h"
#include "runtime_writer.h"
#include "storage/file_read.h"
#include "storage/messages.h"
#include "storage/text_helpers.h"
#include "support/file_identity.h"
#include "support/file_write.h"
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
  bool allowOutside = false;
  bool portable = false;
  bool help = false;
};

// The command line of one command, through QCommandLineParser; `allowed` names
// the options the command takes ("-o", "--reader", ...), besides --help.
Options Parse(const char* command, const Arguments& args, const std::vector<std::string>& allowed) {
  const auto allows = [&](const char* flag) { return std::find(allowed.begin(), allowed.end(), flag) != allowed.end(); };
  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption output(QStringList{"o", "output"}, QString(), "OUT");
  const QCommandLineOption reader("reader", QString(), "PATH");
  const QCommandLineOption passwordStdin("password-stdin");
  const QCommandLineOption askPassword("ask-password");
  const QCommandLineOption json("json");
  const QCommandLineOption allowOutside("allow-outside");
  const QCommandLineOption portable("portable");
  parser.addOption(help);
  if (allows("-o")) parser.addOption(output);
  if (allows("--reader")) parser.addOption(reader);
  if (allows("--password-stdin")) parser.addOption(passwordStdin);
  if (allows("--ask-password")) parser.addOption(askPassword);
  if (allows("--json")) parser.addOption(json);
  if (allows("--allow-outside")) parser.addOption(allowOutside);
  if (allows("--portable")) parser.addOption(portable);
  QStringList list{QStringLiteral("tomel-build %1").arg(QLatin1String(command))};
  for (const std::string& a : args) list << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  if (!parser.parse(list)) throw ToolError("", parser.errorText().toStdString() + " (see --help)");
  Options options;
  options.help = parser.isSet(help);
  if (allows("-o")) options.output = parser.value(output).toLocal8Bit().toStdString();
  if (allows("--reader")) options.reader = parser.value(reader).toLocal8Bit().toStdString();
  options.passwordStdin = allows("--password-stdin") && parser.isSet(passwordStdin);
  options.askPassword = allows("--ask-password") && parser.isSet(askPassword);
  options.json = allows("--json") && parser.isSet(json);
  options.allowOutside = allows("--allow-outside") && parser.isSet(allowOutside);
  options.portable = allows("--portable") && parser.isSet(portable);
  for (const QString& operand : parser.positionalArguments()) options.positional.push_back(operand.toLocal8Bit().toStdString());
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

  // True when the book wanted a password and none could be had: no terminal
  // to ask at, or nothing on standard input.
  bool PasswordMissing() const { return passwordMissing_; }

 private:
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    if (!passwordStdin_ && !StdinIsTerminal()) {
      passwordMissing_ = true;
      return false;
    }
    std::string password = passwordStdin_ ? ReadPasswordFromStdin() : tools::PromptPassword("Password: ");
    passwordMissing_ = password.empty();
    if (passwordMissing_) return false;
    candidates.push_back(std::move(password));
    return true;
  }

  bool passwordStdin_;
  bool passwordMissing_ = false;
};

std::unique_ptr<ToolBook> OpenBook(const std::string& path, bool passwordStdin) {
  auto book = std::make_unique<ToolBook>(passwordStdin);
  ProgressBar progress("Reading");
  book->OnProgress = [&](int done, int total) { progress.Update(done, total); };
  if (!book->LoadFromFile(path)) {
    const TStatus status = book->Status;
    if (status == TStatus::kAccessDenied && book->PasswordMissing()) {
      throw ToolError(path, "the book has a password: give it on standard input with --password-stdin, "
                            "or run the command at a terminal to be asked for it");
    }
    if (status == TStatus::kUnknownFormat) throw ToolError(path, "not a Tomel book (Unknown format)");
    if (status == TStatus::kAccessDenied) throw ToolError(path, "wrong password (Access Denied)");
    if (status == TStatus::kDataCorrupt) throw ToolError(path, "the book is damaged (Data corrupt)");
    throw ToolError(path, LowerCaseAscii(book->StatusText));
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

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Whether the book carries a Qt runtime (tomel-build build --portable), and what it is.
void PrintRuntime(const std::optional<TRuntimeFacts>& runtime) {
  if (!runtime) {
    std::cout << "Runtime:          none (the reader's machine needs Qt 6)\n";
    return;
  }
  std::cout << "Runtime:          Qt " << runtime->qtVersion << ", " << Megabytes(runtime->packedBytes) << " ("
            << Megabytes(runtime->unpackedBytes) << " unpacked, " << runtime->files << " files)\n"
            << "Runtime needs:    GNU C library " << runtime->libcVersion << " or newer\n";
}

QJsonValue RuntimeJson(const std::optional<TRuntimeFacts>& runtime) {
  if (!runtime) return QJsonValue::Null;
  QJsonObject json;
  json.insert("qt", QString::fromStdString(runtime->qtVersion));
  json.insert("libc", QString::fromStdString(runtime->libcVersion));
  json.insert("files", static_cast<qint64>(runtime->files));
  json.insert("bytes", static_cast<qint64>(runtime->packedBytes));
  json.insert("unpackedBytes", static_cast<qint64>(runtime->unpackedBytes));
  json.insert("digest", QString::fromStdString(runtime->digest));
  return json;
}

const char* kBuildHelp =
    "usage: tomel-build build DIR/book.json -o OUT [--reader PATH] [--password-stdin | --ask-password]\n"
    "                         [--allow-outside] [--portable]\n"
    "\n"
    "Writes the book described by book.json: the reader program, zeros up to byte\n"
    "414000, then the book. The output is executable (as far as the umask allows).\n"
    "\n"
    "  -o OUT            the book file to write\n"
    "  --reader PATH     the reader program to put in front (at most 414000 bytes);\n"
    "                    defaults to the reader built with this tool\n"
    "  --password-stdin  protect the book with the password read from standard input\n"
    "  --ask-password    protect the book with a password typed at the terminal\n"
    "  --allow-outside   take chapter files and pictures from outside DIR too (by\n"
    "                    \"..\", an absolute path or a link); refused otherwise\n"
    "  --portable        carry this machine's Qt 6 runtime behind the book (about\n"
    "                    10 MB), so that it opens on a desktop without Qt 6 too\n";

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
    "Shows the book's version, settings, window size and chapter titles, and\n"
    "whether it carries a Qt runtime (its Qt version and size).\n"
    "\n"
    "  --json            print the book's manifest as JSON instead\n"
    "  --password-stdin  read the book's password from standard input\n";

}  // namespace

void WriteOutput(const std::string& path, const std::string& bytes, unsigned mode) {
  std::string error;
  if (!WriteWholeFile(path, bytes, mode, error)) throw ToolError(path, error);
}

void RefuseInputAsOutput(const std::string& input, const std::string& output) {
  if (SameFile(input, output)) throw ToolError(output, "is also an input (" + input + "); choose another output");
}

int RunBuild(const Arguments& args) {
  const Options options =
      Parse("build", args, {"-o", "--reader", "--password-stdin", "--ask-password", "--allow-outside", "--portable"});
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

  RefuseInputAsOutput(options.positional[0], options.output);
  RefuseInputAsOutput(readerPath, options.output);
  TBookStore book;
  for (const std::string& chapter : LoadManifest(options.positional[0], book, options.allowOutside)) {
    RefuseInputAsOutput(chapter, options.output);
  }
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
  if (options.portable) {
    const TGatheredRuntime runtime = GatherQtRuntime();
    AppendRuntime(output, runtime.files, runtime.qtVersion, runtime.libcVersion);
  }
  // Executable as far as the umask allows, like any program a linker writes.
  WriteOutput(options.output, output, kProgramFileMode);
  return 0;
}

int RunUnpack(const Arguments& args) {
  const Options options = Parse("unpack", args, {"-o", "--password-stdin"});
  if (options.help) {
    std::cout << kUnpackHelp;
    return 0;
  }
  if (options.positional.size() != 1 || options.output.empty()) throw ToolError("", "usage: tomel-build unpack BOOK -o DIR (see --help)");
  const auto book = OpenBook(options.positional[0], options.passwordStdin);
  WriteBookFolder(*book, options.output, options.positional[0]);
  return 0;
}

int RunInfo(const Arguments& args) {
  const Options options = Parse("info", args, {"--json", "--password-stdin"});
  if (options.help) {
    std::cout << kInfoHelp;
    return 0;
  }
  if (options.positional.size() != 1) throw ToolError("", "usage: tomel-build info BOOK (see --help)");
  const auto book = OpenBook(options.positional[0], options.passwordStdin);
  std::optional<TRuntimeFacts> runtime(std::in_place);
  if (!ReadRuntimeFacts(options.positional[0], *runtime)) runtime.reset();
  // In editing mode every book with a password asks for it.
  const bool hasPassword = !book->Password.empty();
  if (options.json) {
    QJsonObject json = ManifestJson(*book, {});
    json.insert("version", QString::fromStdString(book->Version));
    json.insert("password", hasPassword);
    json.insert("chapterCount", book->Book.Count);
    json.insert("runtime", RuntimeJson(runtime));
    std::cout << QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
  } else {
    PrintInfo(*book, hasPassword);
    PrintRuntime(runtime);
  }
  return 0;
}

}  // namespace tomel::tools
