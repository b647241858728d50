/*
 * Implements the tomel-build commands build, unpack, export and info. Build loads a manifest or a
 * single source file and a reader program, sets the password, saves the book behind the reader and
 * writes it as an executable, optionally followed by a Qt runtime. The other three open an
 * existing book through ToolBook, whose listener callback supplies the password and whose Open
 * turns each load status into a ToolError. Before anything is written, each command checks its
 * output path against its inputs with RefuseInputAsOutput.
 */
#include "tomel-build/book_commands.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "authoring/chapter_sources.h"
#include "authoring/epub_export.h"
#include "authoring/manifest.h"
#include "authoring/reader_program.h"
#include "authoring/runtime_gather.h"
#include "authoring/runtime_writer.h"
#include "common/command_line.h"
#include "tomel-build/console.h"
#include "tomel-build/report.h"
#include "storage/file_read.h"
#include "storage/text_helpers.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace tomel::tools {
namespace {

// The password option of the commands that read a book.
constexpr const char* kBookPasswordAbout =
    "read the book's password from standard input\n(otherwise it is asked for at the terminal when needed)";

// A book read by a tool. Its store works in editing mode, so that a book with
// a password always asks for it; the password comes from standard input or
// the terminal, in every form the reader would try.
class ToolBook final : private TBookListener {
 public:
  // Editing mode makes a book with a password ask for it, and the listener routes that request to
  // PasswordWanted during LoadFromFile.
  explicit ToolBook(TPasswordSource source) : source_(source) {
    store_.ReadOnlyMode = false;
    store_.SetListener(this);
  }

  const TBookStore& Store() const { return store_; }

  // Loads the book file `path`. Throws ToolError with the reason it cannot.
  void Open(const std::string& path) {
    ProgressBar progress("Reading");
    // The callback captures the local progress bar by reference, so it is cleared right after
    // loading, before the bar goes out of scope.
    store_.OnProgress = [&](int done, int total) { progress.Update(done, total); };
    const bool loaded = store_.LoadFromFile(path);
    store_.OnProgress = nullptr;
    if (loaded) return;
    switch (store_.Status) {
      case TStatus::kAccessDenied:
        // passwordMissing_, set by PasswordWanted, separates "no password could be had" from "the
        // given password was wrong".
        if (passwordMissing_) {
          throw ToolError(path, "the book has a password: give it on standard input with --password-stdin, "
                                "or run the command at a terminal to be asked for it");
        }
        throw ToolError(path, "wrong password (Access Denied)");
      case TStatus::kUnknownFormat: throw ToolError(path, "not a Tomel book (Unknown format)");
      case TStatus::kDataCorrupt: throw ToolError(path, "the book is damaged (Data corrupt)");
      case TStatus::kFileNotFound:
        // The status is split by what the path actually is, so a folder is named as a folder.
        throw ToolError(path, std::filesystem::is_directory(path) ? "is a folder, not a file" : "file not found");
      case TStatus::kFileInUse:
        throw ToolError(path, std::filesystem::is_regular_file(path) ? "cannot be read (File in use)"
                                                                      : "is not a regular file");
      // Any other status uses the store's own text in lower case, matching the style of the other
      // messages.
      default: throw ToolError(path, LowerCaseAscii(store_.StatusText));
    }
  }

 private:
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    // Without --password-stdin the password is asked for at the terminal (for kNone as well as
    // kTerminal), which is only possible when standard input is a terminal; otherwise the request
    // is declined.
    if (source_ != TPasswordSource::kStdin && !StdinIsTerminal()) {
      passwordMissing_ = true;
      return false;
    }
    const std::string password =
        source_ == TPasswordSource::kStdin ? ReadPasswordFromStdin() : PromptPassword("Password: ");
    // An empty password counts as none given, so the load fails with the "has a password" message
    // rather than "wrong password".
    passwordMissing_ = password.empty();
    if (passwordMissing_) return false;
    // Hands the store the variants of the password that the reader would also try.
    candidates = PasswordCandidates(password);
    return true;
  }

  TBookStore store_;
  TPasswordSource source_;
  bool passwordMissing_ = false;
};

// "yes", "no" or "for editing only", as info and build tell it.
std::string PasswordText(const TBookStore& book, bool hasPassword) {
  return hasPassword ? (book.Book.Info.EditPasswordOnly ? "for editing only" : "yes") : "no";
}

std::string Yes(bool b) { return b ? "yes" : "no"; }

// A book's text for a terminal: its characters as UTF-8, each control
// character (which could move the cursor, recolour or retitle the terminal)
// shown escaped as \xHH or \u{HHHH} instead, and a backslash as "\\".
std::string TerminalText(std::string_view bytes) {
  const QString text = DecodeText(bytes);
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('\\')) {
      shown += QStringLiteral("\\\\");
    } else if (c.category() == QChar::Other_Control) {
      const ushort code = c.unicode();
      shown += code < 0x100 ? QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'))
                            : QStringLiteral("\\u{%1}").arg(code, 4, 16, QLatin1Char('0'));
    } else {
      shown += c;
    }
  }
  return EncodeText(shown);
}

void PrintInfo(const TBookStore& book, bool hasPassword) {
  const TTomelInfo& info = book.Book.Info;
  std::cout << "Version:          " << book.Version << '\n'
            << "Password:         " << PasswordText(book, hasPassword) << '\n';
  // The book's own texts, when it has them.
  for (const auto& [label, text] : {std::pair{"Title:            ", &info.Meta.Title},
                                    std::pair{"Author:           ", &info.Meta.Author},
                                    std::pair{"Language:         ", &info.Meta.Language},
                                    std::pair{"Description:      ", &info.Meta.Description}}) {
    // Each of the four metadata lines is printed only when that text is non-empty.
    if (!text->empty()) std::cout << label << TerminalText(*text) << '\n';
  }
  if (!info.Face.Empty()) {
    // An empty family is shown as "the default", and a size of 0 points is left out.
    std::cout << "Face:             " << (info.Face.Family.empty() ? "the default" : TerminalText(info.Face.Family));
    if (info.Face.Points != 0) std::cout << ", " << info.Face.Points << " points";
    std::cout << '\n';
  }
  std::cout
            << "Window:           " << book.WindowWidth << " x " << book.WindowHeight << '\n'
            << "List height:      " << info.ListHeight << '\n'
            << "List colour:      " << authoring::ColorText(info.ListColor) << '\n'
            << "Window colour:    " << authoring::ColorText(info.WindowColor) << '\n'
            << "Link:             " << TerminalText(info.Link) << '\n'
            << "Second link:      " << TerminalText(info.Link2) << '\n'
            << "Word wrap:        " << Yes(info.WordWrap) << '\n'
            << "Number chapters:  " << Yes(info.NumberChapters) << '\n'
            << "Allow copy:       " << Yes(info.AllowCopy) << '\n'
            << "Allow print:      " << Yes(info.AllowPrint) << '\n'
            << "Allow find:       " << Yes(info.AllowFind) << '\n'
            << "Chapters:         " << book.Book.Count << '\n';
  // Titles are indexed from 0 but numbered from 1 on screen.
  for (int i = 0; i < book.Book.Count; ++i) {
    std::cout << "  " << i + 1 << ". " << TerminalText(book.Book.Titles[i]) << '\n';
  }
}

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  // Decimal megabytes with one decimal: 10500000 bytes gives "10.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Whether the book carries a Qt runtime (tomel-build build --portable), and what it is.
void PrintRuntime(const std::optional<authoring::TRuntimeFacts>& runtime) {
  if (!runtime) {
    std::cout << "Runtime:          none (the reader's machine needs Qt 6)\n";
    return;
  }
  std::cout << "Runtime:          Qt " << runtime->qtVersion << ", " << Megabytes(runtime->packedBytes) << " ("
            << Megabytes(runtime->unpackedBytes) << " unpacked, " << runtime->files << " files)\n"
            << "Runtime needs:    GNU C library " << runtime->libcVersion << " or newer\n";
}

QJsonValue RuntimeJson(const std::optional<authoring::TRuntimeFacts>& runtime) {
  // Gives null rather than leaving the key out, so "runtime" is always present in info --json.
  if (!runtime) return QJsonValue::Null;
  QJsonObject json;
  json.insert("qt", QString::fromStdString(runtime->qtVersion));
  json.insert("libc", QString::fromStdString(runtime->libcVersion));
  // The counts are cast to qint64 so that QJsonValue stores them as integers.
  json.insert("files", static_cast<qint64>(runtime->files));
  json.insert("bytes", static_cast<qint64>(runtime->packedBytes));
  json.insert("unpackedBytes", static_cast<qint64>(runtime->unpackedBytes));
  json.insert("digest", QString::fromStdString(runtime->digest));
  return json;
}

// The one line build prints: what was written and what the book allows.
std::string Summary(const std::string& output, const TBookStore& book, std::size_t bytes) {
  const TTomelInfo& info = book.Book.Info;
  std::string allows;
  for (const auto& [allowed, what] : {std::pair{info.AllowCopy, "copy"}, std::pair{info.AllowPrint, "print"},
                                      std::pair{info.AllowFind, "find"}}) {
    // Joins the allowed actions with commas: all three give "copy, print, find", and none gives
    // "nothing" below.
    if (allowed) allows += (allows.empty() ? "" : ", ") + std::string(what);
  }
  // For example "wrote book: 1 chapter, 420000 bytes, password: no, allows: copy".
  return "wrote " + output + ": " + std::to_string(book.Book.Count) +
         (book.Book.Count == 1 ? " chapter, " : " chapters, ") + std::to_string(bytes) +
         " bytes, password: " + PasswordText(book, !book.Password.empty()) +
         ", allows: " + (allows.empty() ? "nothing" : allows);
}

// True when `path` is where standard output goes.
bool IsStandardOutput(const std::string& path) {
  // Compares device and inode, so "-o /dev/stdout" while standard output goes to a file matches
  // that file. It is false when either stat fails, for example when the path does not exist.
  struct stat out {};
  struct stat st {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &st) == 0 && out.st_dev == st.st_dev &&
         out.st_ino == st.st_ino;
}

}  // namespace

void WriteOutput(const std::string& path, const std::string& bytes, unsigned mode) {
  std::string error;
  // The error text from WriteWholeFile becomes a ToolError that names the path.
  if (!WriteWholeFile(path, bytes, mode, error)) throw ToolError(path, error);
}

void RefuseInputAsOutput(const std::string& input, const std::string& output) {
  struct stat st {};
  // Only an existing regular file is checked: a new path cannot be an input, and something that is
  // not a regular file, such as a pipe or a terminal, is never refused here.
  if (::stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode) && SameFile(input, output)) {
    throw ToolError(output, "is also an input (" + input + "); choose another output");
  }
}

int RunBuild(const Arguments& args) {
  TCommandLine line("build", "MANIFEST",
                    "Writes the book that MANIFEST describes (a book.json, or a folder holding\n"
                    "one): the reader program, zeros up to byte 414000, then the book. The book\n"
                    "is executable (as far as the umask allows). On success one line tells the\n"
                    "file, its chapters, size, password and what the book allows its readers.\n"
                    "MANIFEST may also be one source file that becomes the whole book: an EPUB\n"
                    "(a chapter per document, with its title, author and language), or a\n"
                    "word-processor file (.docx, .odt, .doc, .fodt, through LibreOffice).\n");
  line.TakeOperands(1, 1);
  line.TakeOutput("OUT", "the book file to write");
  line.TakeValue("reader", "PATH",
                 "the reader program to put in front (at most 414000 bytes);\n"
                 "defaults to the reader installed or built with this tool");
  line.TakePassword("protect the book with the password read from standard input",
                    "protect the book with a password typed at the terminal");
  line.TakeFlag("allow-outside",
                "take chapter files and pictures from outside the manifest's\n"
                "folder too (by \"..\", an absolute path or a link)");
  line.TakeFlag("portable",
                "carry this machine's Qt 6 runtime behind the book (about\n"
                "10 MB), so that it opens on a desktop without Qt 6 too");
  line.TakeFlag("split-headings", "a word-processor file gives one chapter per Heading 1\n(otherwise one chapter)");
  line.TakeFlag("quiet", "print nothing on success");
  // false means the usage was printed for --help, which counts as success.
  if (!line.Parse(args)) return 0;
  std::string manifest;
  Check(authoring::ManifestPathFor(line.Operands()[0], manifest));
  // A manifest path that names a chapter-type file, such as an EPUB or a word-processor file, is
  // imported as the whole book instead of being read as a manifest.
  const bool oneSource = authoring::IsChapterFileName(manifest);
  const std::string& out = line.Output();

  // --reader overrides the search; an empty value or a failed search both reach the error below.
  const std::string readerPath = line.IsSet("reader") ? line.Value("reader") : authoring::FindReaderProgram();
  if (readerPath.empty()) throw ToolError("", "no reader program found: name one with --reader PATH");
  std::string reader;
  Check(authoring::ReadReaderImage(readerPath, reader));

  // These clashes are checked before the book is loaded, so they fail before any work is done.
  RefuseInputAsOutput(manifest, out);
  RefuseInputAsOutput(readerPath, out);
  TBookStore book;
  std::vector<std::string> chapters;
  if (oneSource) {
    authoring::TImportOptions options;
    options.allowOutside = line.IsSet("allow-outside");
    options.splitHeadings = line.IsSet("split-headings");
    Check(authoring::LoadSourceBook(manifest, options, book));
  } else {
    Check(authoring::LoadManifest(manifest, book, line.IsSet("allow-outside"), &chapters));
  }
  // chapters is filled only on the manifest path; a single source book leaves it empty, and the
  // manifest check above already covers that source.
  for (const std::string& chapter : chapters) RefuseInputAsOutput(chapter, out);
  std::string password;
  if (line.PasswordSource() == TPasswordSource::kStdin) password = ReadPasswordFromStdin();
  // The password is typed twice and both entries must match.
  if (line.PasswordSource() == TPasswordSource::kTerminal) {
    password = PromptPassword("Password: ");
    if (PromptPassword("Again: ") != password) throw ToolError("", "the passwords differ");
  }
  // An empty password is refused from either source; with no password flag the password stays
  // empty and the book gets none.
  if (line.PasswordSource() != TPasswordSource::kNone && password.empty()) throw ToolError("", "the password is empty");
  if (password.find('\0') != std::string::npos) throw ToolError("", "the password holds a zero byte");
  book.SetPassword(password);

  // The reader bytes become the front of the book's data; reader is not used after the move.
  book.TemplateData = std::move(reader);
  std::string output;
  {
    // The progress bar lives only for the duration of the save.
    ProgressBar progress("Writing");
    book.OnProgress = [&](int done, int total) { progress.Update(done, total); };
    if (!book.SaveToData(0, output)) throw ToolError(out, "cannot make the book (" + book.StatusText + ")");
  }
  // The runtime is appended to the saved bytes, after the book data.
  if (line.IsSet("portable")) {
    authoring::TGatheredRuntime runtime;
    Check(authoring::GatherQtRuntime(runtime));
    Check(authoring::AppendRuntime(output, runtime.files, runtime.qtVersion, runtime.libcVersion));
  }
  // Executable as far as the umask allows, like any program a linker writes.
  WriteOutput(out, output, kProgramFileMode);
  // When -o names the file that standard output goes to, the summary goes to standard error so
  // that it is not written into the book.
  if (!line.IsSet("quiet")) {
    // Never into the book itself when the book went to the standard output.
    (IsStandardOutput(out) ? std::cerr : std::cout) << Summary(out, book, output.size()) << '\n';
  }
  return 0;
}

int RunUnpack(const Arguments& args) {
  TCommandLine line("unpack", "BOOK",
                    "Writes DIR/book.json and one file per chapter (DIR/chapters/0001.rtf, ...).\n"
                    "Building DIR again with the same reader and password gives the same book.\n"
                    "A link inside DIR is refused, never written through.\n");
  line.TakeOperands(1, 1);
  line.TakeOutput("DIR", "the folder to write");
  line.TakePassword(kBookPasswordAbout);
  if (!line.Parse(args)) return 0;
  // The password source decides how ToolBook answers a password request while the book opens.
  ToolBook book(line.PasswordSource());
  book.Open(line.Operands()[0]);
  Check(authoring::WriteBookFolder(book.Store(), line.Output(), line.Operands()[0]));
  return 0;
}

int RunExport(const Arguments& args) {
  TCommandLine line("export", "BOOK",
                    "Writes the book as an EPUB 3 file for phones and e-readers: a document per\n"
                    "chapter, the chapter titles as its table of contents (also as an NCX for\n"
                    "EPUB 2 readers), the colours as CSS, pictures as PNG files, links between\n"
                    "chapters, and the book's title, author, language and description.\n");
  line.TakeOperands(1, 1);
  line.TakeValue("epub", "OUT.epub", "the EPUB file to write");
  line.TakePassword(kBookPasswordAbout);
  if (!line.Parse(args)) return 0;
  // Export takes its output through --epub rather than -o, so the presence of a non-empty value is
  // checked here, with the tool name written into the message.
  if (!line.IsSet("epub") || line.Value("epub").empty()) {
    throw ToolError("", "export: missing --epub OUT.epub (see tomel-build export --help)");
  }
  const std::string& in = line.Operands()[0];
  const std::string out = line.Value("epub");
  // The clash is checked before the book is opened.
  RefuseInputAsOutput(in, out);
  ToolBook book(line.PasswordSource());
  book.Open(in);
  // completeBaseName drops only the last suffix: "dir/my.book.exe" gives "my.book". That name and
  // the file's modification time are passed to WriteEpub.
  const QFileInfo info(PathText(in));
  std::string bytes;
  Check(authoring::WriteEpub(book.Store(), PathBytes(info.completeBaseName()), info.lastModified(), bytes));
  WriteOutput(out, bytes, kPlainFileMode);
  return 0;
}

int RunInfo(const Arguments& args) {
  TCommandLine line("info", "BOOK",
                    "Shows the book's version, settings, window size and chapter titles, and\n"
                    "whether it carries a Qt runtime (its Qt version and size).\n");
  line.TakeOperands(1, 1);
  line.TakeFlag("json", "print the book's settings as JSON instead");
  line.TakePassword(kBookPasswordAbout);
  if (!line.Parse(args)) return 0;
  ToolBook book(line.PasswordSource());
  book.Open(line.Operands()[0]);
  const TBookStore& store = book.Store();
  // The facts are constructed in place so that ReadRuntimeFacts can fill them; they are dropped
  // when the book carries no runtime, so both outputs then report none.
  std::optional<authoring::TRuntimeFacts> runtime(std::in_place);
  bool carried = false;
  Check(authoring::ReadRuntimeFacts(line.Operands()[0], carried, *runtime));
  if (!carried) runtime.reset();
  // In editing mode every book with a password asks for it.
  const bool hasPassword = !store.Password.empty();
  if (line.IsSet("json")) {
    // The manifest form of the book's settings, with version, password, chapter count and runtime
    // added on top.
    QJsonObject json = authoring::ManifestJson(store, {});
    json.insert("version", QString::fromStdString(store.Version));
    json.insert("password", hasPassword);
    json.insert("chapterCount", store.Book.Count);
    json.insert("runtime", RuntimeJson(runtime));
    std::cout << QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
  } else {
    PrintInfo(store, hasPassword);
    PrintRuntime(runtime);
  }
  return 0;
}

}  // namespace tomel::tools
