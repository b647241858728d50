// tomel-build as authors use it: build, info and unpack, and its complaints.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>

#include <filesystem>
#include <fstream>

#include "authoring/manifest.h"
#include "common/sanitizers.h"
#include "common/tool.h"
#include "storage/book_store.h"
#include "storage/file_read.h"

namespace tomel::tools {
namespace {

namespace fs = std::filesystem;

// Result of one tool run: `status` is `QProcess::exitCode`, so a run that crashes or never
// finishes is not told apart here from one that ends with that code. Tests that must rule out an
// abort check `exitStatus` themselves, as the memory test does.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class BuildToolTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so two suites running at once, or two
  // tests of one suite, never share files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tomel-build-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier run with the same pid and test name left behind before the folder
    // is made again.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Every `Build` call passes this file as `--reader`; the round-trip test checks that its 5000
    // bytes open the book unchanged.
    reader_ = Write("reader", std::string(5000, 'R'));
  }
  // `remove_all` deletes the links, pipes and devices the tests plant without following them, so
  // targets outside the folder are not touched.
  void TearDown() override { fs::remove_all(dir_); }

  // `name` may hold subfolders such as `book/ok.txt`; it is joined below `dir_`.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Parent folders are made first, so names like `self/book.json` work. The file is written in
  // binary mode so `\r\n` and NUL bytes stay as given. The temporary stream is closed at the end
  // of its statement, so the file is complete before the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // The error text is discarded; callers compare only the bytes read.
  static std::string Read(const std::string& path) {
    std::string bytes, error;
    ReadWholeFile(path, bytes, error);
    return bytes;
  }

  // Runs the `tomel-build` binary named by `TOMEL_BUILD_TOOL`. `input` goes to its standard input,
  // which is then closed, so a tool reading a password to the end of input sees that end and does
  // not wait for more.
  static ToolRun Tool(const QStringList& args, const std::string& input = {}) {
    QProcess process;
    process.start(QStringLiteral(TOMEL_BUILD_TOOL), args);
    // Written before the process is known to have started; `QProcess` buffers it until the child
    // can take it.
    process.write(QByteArray::fromStdString(input));
    process.closeWriteChannel();
    // The result of the wait is not checked: a run still going after 120 seconds is reported with
    // whatever exit code and output `QProcess` holds then.
    process.waitForFinished(120000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }
  // An empty `password` means an unprotected book: `--password-stdin` is added only for a nonempty
  // one. The password is then the whole of standard input, trailing newline included as the caller
  // gives it.
  ToolRun Build(const std::string& manifest, const std::string& out, const std::string& password = {}) const {
    QStringList args{"build", QString::fromStdString(manifest), "-o", QString::fromStdString(out), "--reader",
                     QString::fromStdString(reader_)};
    if (!password.empty()) args << "--password-stdin";
    return Tool(args, password);
  }

  // Per-test folder made in `SetUp` and removed in `TearDown`.
  fs::path dir_;
  std::string reader_;
};

// Builds the sample book, checks how the file is laid out, reads it back with `info`, then unpacks
// and rebuilds it. The rebuilt book must equal the first one byte for byte, so `unpack` keeps
// everything `build` needs and `build` gives the same bytes each time.
TEST_F(BuildToolTest, SampleBookRoundTripsByteForByte) {
  const std::string book = Path("sample");
  // `TOMEL_SAMPLE_BOOK` is the path of a `book.json`; the folder test later takes its parent
  // folder.
  const ToolRun built = Build(TOMEL_SAMPLE_BOOK, book);
  ASSERT_EQ(built.status, 0) << built.err;
  struct stat st {};
  ASSERT_EQ(::stat(book.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and put straight back. The book
  // must carry every permission bit the umask leaves, executable bits included: with umask 022
  // that is 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777u & ~mask);
  const std::string bytes = Read(book);
  // The reader comes first, exactly as given.
  EXPECT_EQ(bytes.substr(0, 5000), std::string(5000, 'R'));
  // Zero bytes fill the space from the end of the reader up to `BookOffset`, where the book's own
  // data begins.
  EXPECT_EQ(bytes.substr(5000, BookOffset - 5000), std::string(BookOffset - 5000, '\0'));

  // `info` pads its labels to one column; the checks below match that padding exactly.
  const ToolRun info = Tool({"info", QString::fromStdString(book)});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Chapters:         4"), std::string::npos) << info.out;
  // The sample book does not allow printing, and `info` says so as "no".
  EXPECT_NE(info.out.find("Allow print:      no"), std::string::npos);
  EXPECT_NE(info.out.find("3. The harbour at dawn"), std::string::npos);

  // The folder `unpack` writes is a complete manifest folder: `folder/book.json` builds again at
  // once.
  ASSERT_EQ(Tool({"unpack", QString::fromStdString(book), "-o", QString::fromStdString(Path("folder"))}).status, 0);
  ASSERT_EQ(Build(Path("folder/book.json"), Path("again")).status, 0);
  EXPECT_EQ(Read(Path("again")), bytes);
}

// A stranger's book may hold terminal escape codes in its texts: info shows
// them escaped, so that printing a book's settings never drives the terminal.
TEST_F(BuildToolTest, InfoShowsControlCharactersEscaped) {
  // A book is made in memory and written as a manifest folder, so the hostile texts reach the
  // built book the way an author's folder would bring them.
  TBookStore store;
  store.Clear();
  store.Book.Count = 1;
  // Holds an escape sequence, a bell, a backslash and the two-byte UTF-8 form of the C1 control
  // U+009B. The expected line shows the backslash doubled and that C1 control as a single `\x9b`,
  // so escaping works on decoded characters rather than on raw bytes.
  store.Book.Titles[0] = "Red\x1b[31m title\x07 back\\slash \xC2\x9B end";
  store.Book.Body(0) = "text";
  store.Book.Info.Link = "http://example.org/\x1b]0;owned\x07";
  ASSERT_TRUE(authoring::WriteBookFolder(store, Path("escapes")).Ok());
  ASSERT_EQ(Build(Path("escapes/book.json"), Path("escapes.book")).status, 0);
  const ToolRun info = Tool({"info", QString::fromStdString(Path("escapes.book"))});
  ASSERT_EQ(info.status, 0) << info.err;
  // No raw escape or bell byte may appear anywhere in the output, not only in the lines checked
  // below.
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find('\x07'), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("1. Red\\x1b[31m title\\x07 back\\\\slash \\x9b end"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Link:             http://example.org/\\x1b]0;owned\\x07"), std::string::npos) << info.out;
}

// Texts in Windows-1252, a body with a NUL byte and a colour with its top byte set must all come
// back exactly through a password-protected build, `info`, `unpack`, a second build and a load by
// the library.
TEST_F(BuildToolTest, PasswordsAndOlderBytesSurvive) {
  // A book as an older tool would have left it: Windows-1252 title and link.
  TBookStore store;
  store.Clear();
  store.Book.Count = 2;
  store.Book.Titles[0] = "Caf\xE9 \x93quoted\x94";
  store.Book.Body(0) = "{\\rtf1 body}";
  store.Book.Titles[1] = "Plain";
  // The length 17 is given so the string keeps the NUL and the bytes after it; built from the
  // literal alone it would stop at the NUL. Counted: "line" 4, CR LF 2, "with " 5, NUL 1, " zero"
  // 5.
  store.Book.Body(1) = std::string("line\r\nwith \0 zero", 17);
  store.Book.Info.Link = "http://example.org/\xE9t\xE9";
  store.Book.Info.EditPasswordOnly = true;
  store.Book.TitleColors[0] = 0x80000005;  // a colour with its top byte set
  ASSERT_TRUE(authoring::WriteBookFolder(store, Path("old")).Ok());

  // The password is given with a trailing newline here; the second build below gives it without
  // one.
  ASSERT_EQ(Build(Path("old/book.json"), Path("locked"), "open sesame\n").status, 0);
  // A wrong password ends with status 1 and a message naming the book's path.
  const ToolRun denied = Tool({"info", QString::fromStdString(Path("locked")), "--password-stdin"}, "wrong\n");
  EXPECT_EQ(denied.status, 1);
  EXPECT_NE(denied.err.find("wrong password"), std::string::npos) << denied.err;
  EXPECT_NE(denied.err.find(Path("locked")), std::string::npos);
  // No password at all is not a wrong one: the tool says how to give it.
  for (const QStringList& args : {QStringList{"info", QString::fromStdString(Path("locked"))},
                                  QStringList{"info", QString::fromStdString(Path("locked")), "--password-stdin"}}) {
    const ToolRun missing = Tool(args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("the book has a password: give it on standard input with --password-stdin"),
              std::string::npos)
        << missing.err;
    // Checks that the missing-password message never uses the word "wrong" anywhere.
    EXPECT_EQ(missing.err.find("wrong"), std::string::npos) << missing.err;
  }

  // With the right password `--json` reports the book as protected and names `windows-1252`, the
  // encoding of the older texts.
  const ToolRun json = Tool({"info", QString::fromStdString(Path("locked")), "--json", "--password-stdin"}, "open sesame\n");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"password\": true"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("windows-1252"), std::string::npos);

  // The password is given here without a newline and still opens the book built with "open
  // sesame\n".
  ASSERT_EQ(Tool({"unpack", QString::fromStdString(Path("locked")), "-o", QString::fromStdString(Path("back")),
                  "--password-stdin"},
                 "open sesame")
                .status,
            0);
  // Rebuilt from the unpacked folder, with the password again without a newline.
  ASSERT_EQ(Build(Path("back/book.json"), Path("locked2"), "open sesame").status, 0);
  // Equal bytes show two things: the trailing newline is no part of the password, and a protected
  // build gives the same bytes each time from the same folder and password.
  EXPECT_EQ(Read(Path("locked2")), Read(Path("locked")));

  // Answers the library's password request with one candidate; returning true lets loading go on
  // and try it.
  struct Answers : TBookListener {
    bool PasswordWanted(std::vector<std::string>& candidates) override {
      candidates.push_back("open sesame");
      return true;
    }
  } answers;
  TBookStore reread;
  reread.SetListener(&answers);
  // `LoadFromFile` asks the listener set above for the password.
  ASSERT_TRUE(reread.LoadFromFile(Path("locked2"))) << reread.StatusText;
  // Compared with the bytes first put in memory, not with any decoded form, so no conversion on
  // the way may change them.
  EXPECT_EQ(reread.Book.Titles[0], store.Book.Titles[0]);
  EXPECT_EQ(reread.Book.Body(1), store.Book.Body(1));
  EXPECT_EQ(reread.Book.Info.Link, store.Book.Info.Link);
  EXPECT_EQ(reread.Book.TitleColors[0], 0x80000005u);
}

// The one-chapter commands: `convert` to RTF, `text` to plain text, `preview` to a PNG picture. A
// Markdown chapter in a manifest is built as the same RTF that `convert` gives.
TEST_F(BuildToolTest, ChapterCommands) {
  const std::string md = Write("notes.md", "# Heading\n\nSome *emphasis* here.\n");
  const ToolRun converted = Tool({"convert", QString::fromStdString(md), "-o", QString::fromStdString(Path("notes.rtf"))});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(Read(Path("notes.rtf")).starts_with("{\\rtf"));

  // `text` prints the chapter with CR LF turned into LF.
  const ToolRun text = Tool({"text", QString::fromStdString(Write("plain.txt", "one\r\ntwo"))});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("one\ntwo"), std::string::npos) << text.out;

  // `--width 300` sets the width of the rendered page.
  const ToolRun preview = Tool({"preview", QString::fromStdString(Path("plain.txt")), "-o",
                                QString::fromStdString(Path("page.png")), "--width", "300"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  // Checked only by the start of the PNG signature.
  EXPECT_TRUE(Read(Path("page.png")).starts_with("\x89PNG"));

  // A Markdown chapter is stored as the RTF it converts to.
  const std::string manifest = Write("book.json", R"({"chapters": [{"title": "N", "file": "notes.md"}]})");
  // The manifest sits in the test folder, so "notes.md" is found next to it.
  ASSERT_EQ(Build(manifest, Path("book")).status, 0);
  TBookStore book;
  ASSERT_TRUE(book.LoadFromFile(Path("book"))) << book.StatusText;
  // The stored body equals `convert`'s output, so `build` and `convert` share one conversion.
  EXPECT_EQ(book.Book.Body(0), Read(Path("notes.rtf")));

  // A missing input file ends with status 1.
  EXPECT_EQ(Tool({"text", QString::fromStdString(Path("missing.txt"))}).status, 1);
}

// Titles and links come back from an unpacked folder exactly as they were.
TEST_F(BuildToolTest, AwkwardBytesSurviveTheManifest) {
  // Each byte string is set as a title and a link, written to a manifest folder and loaded back;
  // all three fields must come back unchanged.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string cases[] = {
      "",
      "plain",
      bom + "Title",
      bom,
      bom + bom,
      "mid" + bom + "dle",
      "caf\xC3\xA9",                  // UTF-8
      "caf\xE9",                      // Windows-1252
      "\x81\x8D\x8F\x90\x9D",          // bytes Windows-1252 leaves undefined
      bom + "caf\xE9",
      std::string("nul\0inside", 10),
      "\xEF\xBF\xBE\xEF\xBF\xBF",         // noncharacters
      "\xED\xA0\x80",                  // an encoded surrogate: not UTF-8
      "\xC0\x80",                      // overlong zero
      "\t\r\n\\\"",
      std::string("\xFF\xFE\0\x01", 4),
  };
  // The folder is removed each round, so no file from an earlier case is loaded instead.
  for (const std::string& bytes : cases) {
    TBookStore original;
    original.Book.Count = 1;
    original.Book.Titles[0] = bytes;
    original.Book.Body(0) = "body";
    original.Book.Info.Link = bytes;
    // With "x" in front, a leading byte-order mark is no longer at the start, so each case is also
    // tried in the middle of a text.
    original.Book.Info.Link2 = "x" + bytes;
    const std::string folder = Path("unpacked");
    fs::remove_all(folder);
    ASSERT_TRUE(authoring::WriteBookFolder(original, folder).Ok());
    TBookStore back;
    // `LoadManifest` reads the folder without building a book, so the manifest's own encoding is
    // what is checked.
    ASSERT_TRUE(authoring::LoadManifest(folder + "/book.json", back).Ok());
    EXPECT_EQ(back.Book.Titles[0], bytes) << ::testing::PrintToString(bytes);
    EXPECT_EQ(back.Book.Info.Link, bytes) << ::testing::PrintToString(bytes);
    EXPECT_EQ(back.Book.Info.Link2, "x" + bytes) << ::testing::PrintToString(bytes);
  }
}

using tomel::testing::kAddressSanitizer;

// Memory running out ends every command with one line and status 1, never
// with an abort; a device is read only up to the input limit.
TEST_F(BuildToolTest, ExhaustedMemoryIsOneLine) {
  // The sanitizer reserves more address space than the limit below allows, so it could not run at
  // all.
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
  // A `.txt` name that leads to an endless device; `text` stops at its 256 MiB input limit with
  // exactly one line.
  fs::create_symlink("/dev/zero", Path("zero.txt"));
  const ToolRun endless = Tool({"text", QString::fromStdString(Path("zero.txt"))});
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.err, "tomel-build: " + Path("zero.txt") + ": is larger than 256 MiB\n");

  // 200 MiB of text needs more than the 600 MiB of address space allowed.
  std::ofstream(Path("big.txt")).close();
  // `resize_file` extends the empty file with zero bytes to 200 MiB, so no data is written here.
  fs::resize_file(Path("big.txt"), std::uintmax_t{200} << 20);
  const QString big = QString::fromStdString(Path("big.txt"));
  const QString out = QString::fromStdString(Path("out"));
  // Each command must fail in the same way under the limit, with one line and status 1.
  for (const QStringList& args : {QStringList{"text", big}, QStringList{"preview", big, "-o", out},
                                  QStringList{"convert", big, "-o", out}}) {
    QProcess process;
    // The modifier runs in the child before the tool starts, so only the tool gets the 600 MiB
    // address-space limit, soft and hard alike, and the test process keeps its own.
    process.setChildProcessModifier([] {
      const rlimit limit{rlim_t{600} << 20, rlim_t{600} << 20};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral(TOMEL_BUILD_TOOL), args);
    ASSERT_TRUE(process.waitForFinished(120000));
    const std::string err = process.readAllStandardError().toStdString();
    // A normal exit rules out an abort or another death by signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << args[0].toStdString();
    EXPECT_EQ(process.exitCode(), 1) << args[0].toStdString();
    EXPECT_EQ(err, "tomel-build: Out of memory\n") << args[0].toStdString();
  }
}

// unpack writes each file whole and never through a link planted in the target
// folder: such a link is refused, and its victim keeps its contents.
TEST_F(BuildToolTest, UnpackNeverWritesThroughLinks) {
  // The sample book gives `unpack` chapters to write.
  ASSERT_EQ(Build(TOMEL_SAMPLE_BOOK, Path("book")).status, 0);
  // The victim lies outside the target folder; its contents must stay "precious".
  const std::string victim = Write("victim.txt", "precious");
  fs::create_directories(Path("elsewhere"));

  fs::create_directories(Path("files/chapters"));
  // A link planted where `unpack` writes the first chapter.
  fs::create_symlink(victim, Path("files/chapters/0001.txt"));
  const ToolRun files = Tool({"unpack", QString::fromStdString(Path("book")), "-o", QString::fromStdString(Path("files"))});
  // The refusal names the linked file. The link stays a link, the victim keeps its bytes and
  // `book.json` is never written.
  EXPECT_EQ(files.status, 1);
  EXPECT_NE(files.err.find("chapters/0001.txt: is a link"), std::string::npos) << files.err;
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(Path("files/chapters/0001.txt")));
  EXPECT_FALSE(fs::exists(Path("files/book.json")));
  // No file with ".tmp" in its name is left behind after the refusal.
  for (const auto& entry : fs::recursive_directory_iterator(Path("files"))) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }

  fs::create_directories(Path("folder"));
  // This time the `chapters` folder itself is a link to another folder.
  fs::create_directory_symlink(Path("elsewhere"), Path("folder/chapters"));
  const ToolRun folder = Tool({"unpack", QString::fromStdString(Path("book")), "-o", QString::fromStdString(Path("folder"))});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("chapters: is a link or not a folder"), std::string::npos) << folder.err;
  // Nothing was written into the linked folder.
  EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
  EXPECT_FALSE(fs::exists(Path("folder/book.json")));
}

// The book gets the executable bits the umask allows, also over an existing
// target; no command writes its output over its own input.
TEST_F(BuildToolTest, OutputsFollowTheUmaskAndNeverReplaceAnInput) {
  // The existing target starts at 0600, so each build must set its mode anew rather than keep the
  // old one.
  const std::string target = Write("book", "old");
  ::chmod(target.c_str(), 0600);
  // Each umask with the mode it must give, which is 0777 without the masked bits: 077 gives 0700,
  // 022 gives 0755, 027 gives 0750.
  for (const auto& [mask, mode] : {std::pair{077u, 0700u}, std::pair{022u, 0755u}, std::pair{027u, 0750u}}) {
    QProcess process;
    // Copied into the lambda, which runs in the child process.
    const mode_t umaskValue = mask;
    // Sets the umask only in the child before the tool starts.
    process.setChildProcessModifier([umaskValue] { ::umask(umaskValue); });
    process.start(QStringLiteral(TOMEL_BUILD_TOOL), {"build", TOMEL_SAMPLE_BOOK, "-o", QString::fromStdString(target),
                                                     "--reader", QString::fromStdString(reader_)});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << "umask " << std::oct << mask;
  }

  const std::string note = Write("note.md", "# Note\n");
  const std::string manifest = Write("self/book.json", R"({"chapters": [{"file": "a.txt"}]})");
  const std::string chapter = Write("self/a.txt", "text");
  // Each case names as output a file that is also an input of the command: the note, the manifest,
  // a chapter the manifest lists, or the reader.
  const struct {
    QStringList args;
    std::string input;
  } cases[] = {
      {{"convert", QString::fromStdString(note), "-o", QString::fromStdString(note)}, note},
      {{"preview", QString::fromStdString(note), "-o", QString::fromStdString(note)}, note},
      {{"build", QString::fromStdString(manifest), "-o", QString::fromStdString(manifest), "--reader",
        QString::fromStdString(reader_)}, manifest},
      {{"build", QString::fromStdString(manifest), "-o", QString::fromStdString(chapter), "--reader",
        QString::fromStdString(reader_)}, chapter},
      {{"build", QString::fromStdString(manifest), "-o", QString::fromStdString(reader_), "--reader",
        QString::fromStdString(reader_)}, reader_},
  };
  for (const auto& c : cases) {
    // Its bytes before the run; they must be unchanged after the refusal.
    const std::string before = Read(c.input);
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
    // The refusal says which input the output "is also".
    EXPECT_NE(run.err.find("is also"), std::string::npos) << run.err;
    EXPECT_EQ(Read(c.input), before) << c.args.join(' ').toStdString();
  }
}

// Chapter files come from the manifest's folder only, unless the author
// passes --allow-outside; so do the pictures of HTML chapters, which are
// otherwise replaced by a placeholder with a warning.
TEST_F(BuildToolTest, ManifestStaysInsideItsFolder) {
  // The secret file lies in the test folder, outside the book's folder `book`.
  const std::string secret = Write("secret.txt", "secret");
  Write("book/ok.txt", "fine");
  // A 4x4 picture. In RTF it shows as `\picw4`, while the placeholder for a picture not taken
  // shows as `\picw24`.
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(Path("outside.png"))));
  ASSERT_TRUE(picture.save(QString::fromStdString(Path("book/inside.png"))));
  fs::create_directories(Path("book/chapters"));
  // A link inside the book folder that leads outside it; it is refused like a path that leads
  // outside.
  fs::create_symlink(secret, Path("book/chapters/a.txt"));
  // An absolute path to a picture outside the folder.
  Write("book/outside.html", "<p>x<img src=\"" + Path("outside.png") + "\"></p>");
  // A relative path that leads out of the folder through "..".
  Write("book/sneaky.html", "<p>x<img src=\"../outside.png\"></p>");
  Write("book/inside.html", "<p>x<img src=\"inside.png\"></p>");
  // An empty `refusal` means the book is built; an empty `warning` means the standard error must
  // stay empty.
  const struct {
    std::string file;
    std::string refusal;  // empty: built
    std::string warning;  // empty: none
  } cases[] = {
      {"ok.txt", "", ""},
      {"inside.html", "", ""},
      {"../secret.txt", "lies outside the book's folder", ""},
      {secret, "lies outside the book's folder", ""},
      {"chapters/a.txt", "lies outside the book's folder", ""},
      {"outside.html", "", "the picture " + Path("outside.png") + " lies outside"},
      {"sneaky.html", "", "the picture " + Path("outside.png") + " lies outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The chapter path is pasted into the JSON as it is; none of these paths holds a quote or a
    // backslash.
    const std::string manifest = Write("book/book.json", R"({"chapters": [{"file": ")" + c.file + R"("}]})");
    const ToolRun run = Build(manifest, Path("out"));
    // A refusal ends with status 1, gives the reason and points to `--allow-outside`.
    if (!c.refusal.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--allow-outside"), std::string::npos) << run.err;
    } else {
      ASSERT_EQ(run.status, 0) << run.err;
      if (c.warning.empty()) {
        // Standard error is entirely empty, not just free of warnings.
        EXPECT_EQ(run.err, "");
      } else {
        // A warning names the chapter file, then what was wrong with its picture.
        EXPECT_NE(run.err.find("warning: " + Path("book/" + c.file) + ": " + c.warning), std::string::npos) << run.err;
      }
      if (c.file.ends_with(".html")) {
        TBookStore book;
        ASSERT_TRUE(book.LoadFromFile(Path("out")));
        // The real picture gives `\picw4`; one refused with a warning gives the placeholder.
        EXPECT_NE(book.Book.Body(0).find(c.warning.empty() ? "\\picw4" : "\\picw24"), std::string::npos);
      }
    }
    // With the flag everything is taken as it is.
    const ToolRun allowed = Tool({"build", QString::fromStdString(manifest), "-o", QString::fromStdString(Path("out")),
                                  "--reader", QString::fromStdString(reader_), "--allow-outside"});
    // With the flag no case warns, a linked chapter reads through to "secret", and every HTML
    // picture is the real one.
    ASSERT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(allowed.err, "");
    TBookStore book;
    ASSERT_TRUE(book.LoadFromFile(Path("out")));
    if (c.file.ends_with(".txt")) {
      EXPECT_EQ(book.Book.Body(0), c.file == "ok.txt" ? "fine" : "secret");
    } else {
      EXPECT_NE(book.Book.Body(0).find("\\picw4"), std::string::npos);
    }
  }
}

// A picture that is no regular file inside the folder, or is too large, never
// holds a command up: it becomes the placeholder, with one warning each.
TEST_F(BuildToolTest, PicturesThatCannotBeTakenBecomePlaceholders) {
  // Four pictures that cannot be taken: a named pipe that would block anyone opening it, an
  // endless device, a 17 MiB file that counts as too large, and a file outside the book folder.
  fs::create_directories(Path("book"));
  ASSERT_EQ(::mkfifo(Path("book/pipe.png").c_str(), 0600), 0);
  std::ofstream(Path("book/huge.png")).close();
  // The file is extended with zero bytes, so its size is above the picture limit without any real
  // picture data.
  fs::resize_file(Path("book/huge.png"), std::uintmax_t{17} << 20);
  Write("outside.png", "x");
  const std::string pictures[] = {Path("book/pipe.png"), "/dev/zero", Path("book/huge.png"), Path("outside.png")};
  std::string html = "<p>pictures:";
  for (const std::string& picture : pictures) html += "<img src=\"" + picture + "\">";
  Write("book/chapter.html", html + "</p>");
  // The Markdown chapter refers to the pipe and the device too, so both kinds of chapter are
  // checked.
  Write("book/notes.md", "![pipe](pipe.png) ![zero](/dev/zero)\n");
  const std::string manifest =
      Write("book/book.json", R"({"chapters": [{"file": "chapter.html"}, {"file": "notes.md"}]})");
  // The build still succeeds; each bad picture only warns.
  const ToolRun built = Build(manifest, Path("out"));
  ASSERT_EQ(built.status, 0) << built.err;
  for (const std::string& picture : pictures) {
    // Every picture is named in some warning.
    EXPECT_NE(built.err.find("the picture " + picture), std::string::npos) << picture << "\n" << built.err;
  }
  TBookStore book;
  ASSERT_TRUE(book.LoadFromFile(Path("out")));
  for (int i = 0; i < 2; ++i) {
    const std::string& body = book.Book.Body(i);
    std::size_t placeholders = 0;
    // Counts the placeholders by their `\picw24` marks: four in the HTML chapter, two in the
    // Markdown one.
    for (std::size_t at = body.find("\\picw24"); at != std::string::npos; at = body.find("\\picw24", at + 1)) ++placeholders;
    EXPECT_EQ(placeholders, i == 0 ? 4u : 2u) << i;
  }
  const ToolRun converted = Tool({"convert", QString::fromStdString(Path("book/chapter.html")), "-o",
                                  QString::fromStdString(Path("chapter.rtf"))});
  EXPECT_EQ(converted.status, 0) << converted.err;
  // `convert` alone gives exactly four lines, one warning per picture.
  EXPECT_EQ(std::count(converted.err.begin(), converted.err.end(), '\n'), 4) << converted.err;
}

// A manifest with only one chapter file gets the library's defaults: a window width of 300, word
// wrap on and copying off.
TEST_F(BuildToolTest, ManifestDefaults) {
  const std::string manifest = Write("min/book.json", R"({"chapters": [{"file": "a.txt"}]})");
  Write("min/a.txt", "text");
  TBookStore store;
  ASSERT_TRUE(authoring::LoadManifest(manifest, store).Ok());
  EXPECT_EQ(store.Book.Count, 1);
  EXPECT_EQ(store.Book.Info.ListHeight, DefaultListHeight);
  EXPECT_EQ(store.Book.Info.ListColor, DefaultListColor);
  EXPECT_TRUE(store.Book.Info.WordWrap);
  EXPECT_FALSE(store.Book.Info.AllowCopy);
  EXPECT_EQ(store.WindowWidth, 300);
  EXPECT_EQ(store.Book.Body(0), "text");
  TColorRef color = 0;
  // "#102030" reads as red 0x10, green 0x20, blue 0x30. These are stored with red in the lowest
  // byte, giving 0x302010, and `ColorText` writes it back the same way.
  ASSERT_TRUE(authoring::ParseColor("#102030", color));
  EXPECT_EQ(color, 0x302010u);
  EXPECT_EQ(authoring::ColorText(color), "#102030");
  // Checks that a colour without "#" is refused.
  EXPECT_FALSE(authoring::ParseColor("102030", color));
  // Checks that a colour with a letter that is not a hexadecimal digit is refused.
  EXPECT_FALSE(authoring::ParseColor("#10203G", color));
}

TEST_F(BuildToolTest, BadInputGetsOneClearLine) {
  Write("ok.txt", "x");
  std::string many = R"({"chapters": [)";
  // Runs from 0 to `MaxChapters` inclusive, so the list holds one chapter more than allowed.
  for (int i = 0; i <= MaxChapters; ++i) many += std::string(i ? "," : "") + R"({"file": "ok.txt"})";
  many += "]}";
  const struct {
    const char* what;
    std::string manifest;
    std::string expected;
  } cases[] = {
      {"bad JSON", "{\"chapters\": [\n", "invalid JSON at line 2"},
      {"wrong type", R"({"wordWrap": "yes"})", "wordWrap: expected true or false"},
      {"bad colour", R"({"listColor": "red"})", "listColor: expected a colour"},
      {"too many chapters", many, "at most 4000"},
      {"missing chapter file", R"({"chapters": [{"file": "nowhere.txt"}]})", "nowhere.txt: file not found"},
      {"unsupported chapter", R"({"chapters": [{"file": "ok.pages"}]})", "must be .rtf, .txt, .md, .html, .epub"},
      {"chapter without file", R"({"chapters": [{"title": "t"}]})", "chapters[0].file"},
      {"bad encoding", R"({"link": "x", "linkEncoding": "ebcdic"})", "linkEncoding"},
      {"bad hex", R"({"link": "4G", "linkEncoding": "hex"})", "link: expected pairs of hexadecimal digits"},
      {"no chapters", "{}", "chapters: missing; a book needs at least one chapter"},
      {"empty chapter list", R"({"chapters": []})", "chapters: the list is empty"},
      {"password in the manifest", R"({"password": "x", "chapters": [{"file": "ok.txt"}]})",
       "password: unknown field: a book's password is never written in book.json; give it to tomel-build build "
       "with --password-stdin or --ask-password"},
      {"unknown field", R"({"linkLabel": "x", "chapters": [{"file": "ok.txt"}]})",
       "linkLabel: unknown field; the nearest known one is \"link\""},
      {"field in the wrong case", R"({"chapters": [{"file": "ok.txt", "titlecolor": "#000000"}]})",
       "chapters[0].titlecolor: unknown field; the nearest known one is \"titleColor\""},
      {"unknown window field", R"({"window": {"width": 10, "hieght": 5}, "chapters": [{"file": "ok.txt"}]})",
       "window.hieght: unknown field; the nearest known one is \"height\""},
      {"negative window", R"({"window": {"width": 640, "height": -5}, "chapters": [{"file": "ok.txt"}]})",
       "window.height: -5: expected pixels, at least 1"},
      {"negative list height", R"({"listHeight": -1, "chapters": [{"file": "ok.txt"}]})",
       "listHeight: -1: expected pixels, at least 0"},
      {"face size too small", R"({"faceSize": 5, "chapters": [{"file": "ok.txt"}]})",
       "faceSize: 5: expected points from 6 to 72"},
      {"face size too large", R"({"faceSize": 200, "chapters": [{"file": "ok.txt"}]})",
       "faceSize: 200: expected points from 6 to 72"},
      {"face size as text", R"({"faceSize": "12", "chapters": [{"file": "ok.txt"}]})", "faceSize: expected a whole number"},
      {"face with a control character", R"({"face": "Serif\u001b[31m", "chapters": [{"file": "ok.txt"}]})",
       "face: a font family name holds no control characters"},
      {"face too long", R"({"face": ")" + std::string(200, 'f') + R"(", "chapters": [{"file": "ok.txt"}]})",
       "face: 200 bytes: a font family name has at most 128"},
  };
  // The file exists, so the "unsupported chapter" case is refused for its extension, not because
  // the file is missing.
  Write("ok.pages", "x");
  for (const auto& c : cases) {
    // Each case writes over the same `book.json`.
    const std::string manifest = Write("book.json", c.manifest);
    const ToolRun run = Build(manifest, Path("out"));
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << ": " << run.err;
    // Exactly one line on standard error, and no output file is left behind.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_FALSE(fs::exists(Path("out"))) << c.what;
  }

  const ToolRun missing = Build(Path("absent.json"), Path("out"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("absent.json: file not found"), std::string::npos) << missing.err;

  // A reader one byte longer than the space before `BookOffset` is refused, and the message gives
  // the limit in bytes.
  Write("big-reader", std::string(BookOffset + 1, 'R'));
  const ToolRun big = Tool({"build", QString::fromStdString(Write("book.json", "{}")), "-o",
                        QString::fromStdString(Path("out")), "--reader", QString::fromStdString(Path("big-reader"))});
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("at most 414000"), std::string::npos) << big.err;

  // The reader is no book, so `info` refuses it.
  const ToolRun notABook = Tool({"info", QString::fromStdString(reader_)});
  EXPECT_EQ(notABook.status, 1);
  EXPECT_NE(notABook.err.find("not a Tomel book"), std::string::npos) << notABook.err;

  // Checks that an unknown command ends with status 1.
  EXPECT_EQ(Tool({"frobnicate"}).status, 1);
}

// Values the reader adjusts are built as written, with a warning that says what
// the reader does with them.
TEST_F(BuildToolTest, ValuesTheReaderAdjustsAreWarnedAbout) {
  // The chapter file every manifest below refers to.
  Write("ok.txt", "x");
  const struct {
    std::string fields;
    std::string warning;
  } cases[] = {
      {R"("window": {"width": 100000, "height": 500})",
       "window.width: 100000 pixels is more than any screen shows; the reader fits the window to the screen"},
      {R"("window": {"width": 100, "height": 300})",
       "window.width: 100 pixels: the reader opens its window at least 320 x 240"},
      {R"("listHeight": 5)", "listHeight: 5 pixels: the reader raises it to 10 and shows at least 93"},
      {R"("listHeight": 50)", "listHeight: 50 pixels: the reader shows at least 93"},
      {R"("listHeight": 400)",
       "listHeight: 400 pixels: the reader keeps the list 84 pixels shorter than the window (300)"},
      {R"("link": "ftp://example.com/")",
       "link: not an http:, https: or mailto: address; the reader opens it as http://ftp://example.com/"},
      {R"("link2": "www.example.com")",
       "link2: not an http:, https: or mailto: address; the reader opens it as http://www.example.com"},
      {R"("link2": "author@example.com")",
       "link2: not an http:, https: or mailto: address; the reader opens it as mailto:author@example.com"},
  };
  // Each case adds its fields in front of the chapter list; the build succeeds, and standard error
  // holds exactly that one warning line naming the manifest.
  for (const auto& c : cases) {
    const std::string manifest = Write("book.json", "{" + c.fields + R"(, "chapters": [{"file": "ok.txt"}]})");
    const ToolRun run = Build(manifest, Path("out"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tomel-build: warning: " + manifest + ": " + c.warning + "\n");
  }
}

// build takes the folder as well as its book.json, and says in one line what
// it made, unless told to be quiet.
TEST_F(BuildToolTest, BuildTakesAFolderAndSaysWhatItMade) {
  // The folder that holds the sample `book.json`.
  const std::string folder = fs::path(TOMEL_SAMPLE_BOOK).parent_path().string();
  // Given a folder, `build` reads the `book.json` inside it.
  const ToolRun built = Build(folder, Path("book"), "secret");
  ASSERT_EQ(built.status, 0) << built.err;
  // The summary goes to standard output; its byte count must equal the size of the written file.
  EXPECT_EQ(built.out, "wrote " + Path("book") + ": 4 chapters, " + std::to_string(fs::file_size(Path("book"))) +
                           " bytes, password: yes, allows: copy, find\n");
  // With `--quiet` nothing goes to either output.
  const ToolRun quiet = Tool({"build", QString::fromStdString(folder), "-o", QString::fromStdString(Path("book")),
                              "--reader", QString::fromStdString(reader_), "--quiet"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");

  // A folder without `book.json` is refused.
  fs::create_directories(Path("empty"));
  const ToolRun empty = Build(Path("empty"), Path("book"));
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find(Path("empty") + ": a folder without a book.json"), std::string::npos) << empty.err;
}

// An output that exists and is not a regular file is written through (a
// device, a pipe someone reads, the standard output) or refused (a pipe that
// nobody reads): never replaced.
TEST_F(BuildToolTest, OutputsThatAreNotRegularFilesAreNeverReplaced) {
  const std::string note = Write("note.md", "# Note\n");
  // Making a device needs privilege, so the device cases run only where `mknod` succeeds.
  const bool devices = ::mknod(Path("device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;  // a null device
  // A link to the device must be written through too, and stay a link.
  fs::create_symlink(Path("device"), Path("device-link"));
  // No process ever opens this pipe for reading.
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // `build` takes the sample manifest and the reader; `convert` and `preview` take the note.
  const auto commandFor = [&](const std::string& command, const std::string& out) {
    QStringList args{QString::fromStdString(command)};
    args << QString::fromStdString(command == "build" ? std::string(TOMEL_SAMPLE_BOOK) : note) << "-o"
         << QString::fromStdString(out);
    if (command == "build") args << "--reader" << QString::fromStdString(reader_);
    return args;
  };
  for (const std::string command : {"build", "convert", "preview"}) {
    SCOPED_TRACE(command);
    // The pipe with no reader is refused, and stays a pipe.
    const ToolRun pipe = Tool(commandFor(command, Path("pipe")));
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.err.find(Path("pipe") + ": is a pipe that nobody reads"), std::string::npos) << pipe.err;
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
    if (devices) {
      // The device and the link to it are written through, and both stay what they were.
      for (const std::string& target : {Path("device"), Path("device-link")}) {
        const ToolRun device = Tool(commandFor(command, target));
        EXPECT_EQ(device.status, 0) << device.err;
        EXPECT_TRUE(fs::is_character_file(Path("device")));
        EXPECT_TRUE(fs::is_symlink(Path("device-link")));
      }
    }
    // The standard output is written through; build's line then goes to the error output.
    const ToolRun out = Tool(commandFor(command, "/dev/stdout"));
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_GT(out.out.size(), command == "build" ? static_cast<std::size_t>(BookOffset) : 8u);
    if (command == "build") {
      EXPECT_NE(out.err.find("wrote /dev/stdout: 4 chapters"), std::string::npos) << out.err;
    }
  }
  // The test folder itself as output is refused as a folder.
  const ToolRun folder = Tool(commandFor("convert", dir_.string()));
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find(": is a folder"), std::string::npos) << folder.err;
}

}  // namespace
}  // namespace tomel::tools

namespace tomel::tools {
namespace {

// A book's own title, author, language and description: set in the
// manifest, shown by info, kept by unpack, and absent from books without them.
TEST_F(BuildToolTest, BookTextsFromTheManifestToInfoAndBack) {
  // The description holds a newline, which `info` must show escaped.
  const std::string manifest = Write("meta/book.json", R"({
    "title": "Der Process", "author": "Franz Kafka", "language": "de-AT",
    "description": "Jemand musste Josef K. verleumdet haben.\nZweite Zeile.",
    "chapters": [{"title": "Verhaftung", "file": "one.txt"}]})");
  Write("meta/one.txt", "Text.");
  ASSERT_EQ(Build(manifest, Path("meta.book")).status, 0);
  const ToolRun info = Tool({"info", QString::fromStdString(Path("meta.book"))});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Title:            Der Process\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Author:           Franz Kafka\n"), std::string::npos);
  EXPECT_NE(info.out.find("Language:         de-AT\n"), std::string::npos);
  // The newline in the description shows as `\x0a`, so each text stays on one line.
  EXPECT_NE(info.out.find("Description:      Jemand musste Josef K. verleumdet haben.\\x0aZweite Zeile.\n"),
            std::string::npos);
  // Unpacking and building again give the same bytes, so `unpack` keeps the book's own texts.
  ASSERT_EQ(Tool({"unpack", QString::fromStdString(Path("meta.book")), "-o", QString::fromStdString(Path("out"))}).status, 0);
  ASSERT_EQ(Build(Path("out/book.json"), Path("again.book")).status, 0);
  EXPECT_EQ(Read(Path("again.book")), Read(Path("meta.book")));

  // No texts: info says nothing of them, and the manifest gains no fields.
  const std::string plain = Write("plain/book.json", R"({"chapters": [{"title": "One", "file": "one.txt"}]})");
  Write("plain/one.txt", "Text.");
  ASSERT_EQ(Build(plain, Path("plain.book")).status, 0);
  const ToolRun none = Tool({"info", QString::fromStdString(Path("plain.book"))});
  // Checks that `info` prints no Title line for a book without a title.
  EXPECT_EQ(none.out.find("Title:"), std::string::npos) << none.out;
  ASSERT_EQ(Tool({"unpack", QString::fromStdString(Path("plain.book")), "-o", QString::fromStdString(Path("plainout"))}).status, 0);
  // The chapter's title is the last "title" key in the unpacked manifest, so no book-level "title"
  // field follows it.
  EXPECT_EQ(Read(Path("plainout/book.json")).find("\"title\": \"One\""), Read(Path("plainout/book.json")).rfind("\"title\""));

  // A language that is no tag is taken, with a warning.
  const std::string odd = Write("odd/book.json", R"({"language": "German", "chapters": [{"file": "one.txt"}]})");
  Write("odd/one.txt", "Text.");
  // A language that is no tag is still built, with a warning that quotes it.
  const ToolRun warned = Build(odd, Path("odd.book"));
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("language: \"German\" is not a language tag"), std::string::npos) << warned.err;
}

// The face of the book's new text: set in the manifest, the face its Markdown
// and HTML chapters start from, shown by info and kept by unpack.
TEST_F(BuildToolTest, TheBooksFaceFromTheManifestToInfoAndBack) {
  // The face applies to the Markdown chapter; the plain text chapter is there to show that it
  // stays plain.
  const std::string manifest = Write("face/book.json", R"({"face": "DejaVu Serif", "faceSize": 14,
    "chapters": [{"title": "One", "file": "one.md"}, {"title": "Two", "file": "two.txt"}]})");
  Write("face/one.md", "Words of *one*.\n");
  Write("face/two.txt", "Plain two.");
  ASSERT_EQ(Build(manifest, Path("face.book")).status, 0);
  const ToolRun info = Tool({"info", QString::fromStdString(Path("face.book"))});
  ASSERT_EQ(info.status, 0) << info.err;
  // The face and its size in points on one line.
  EXPECT_NE(info.out.find("Face:             DejaVu Serif, 14 points\n"), std::string::npos) << info.out;
  ASSERT_EQ(Tool({"unpack", QString::fromStdString(Path("face.book")), "-o", QString::fromStdString(Path("faceout"))}).status, 0);
  // The Markdown chapter unpacks as RTF that names the face. Its size is in half points, so 14
  // points gives `\fs28`.
  const std::string one = Read(Path("faceout/chapters/0001.rtf"));
  EXPECT_NE(one.find("DejaVu Serif;"), std::string::npos) << one;
  EXPECT_NE(one.find("\\fs28"), std::string::npos) << one;
  EXPECT_EQ(Read(Path("faceout/chapters/0002.txt")), "Plain two.") << "a plain chapter stays plain";
  // Building from the unpacked folder gives the same bytes again.
  ASSERT_EQ(Build(Path("faceout/book.json"), Path("again.book")).status, 0);
  EXPECT_EQ(Read(Path("again.book")), Read(Path("face.book")));
}

// An EPUB becomes a book without a manifest; a book goes out as an EPUB, and
// one with a password only with its password.
TEST_F(BuildToolTest, EpubInAndOut) {
  const std::string book = Path("sample");
  // The sample book is built with a password, so export must ask for it.
  ASSERT_EQ(Build(TOMEL_SAMPLE_BOOK, book, "secret").status, 0);
  // Export without the password is refused, and no EPUB file is made.
  const ToolRun refused = Tool({"export", QString::fromStdString(book), "--epub", QString::fromStdString(Path("s.epub"))});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the book has a password"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("s.epub")));
  const ToolRun wrong = Tool({"export", QString::fromStdString(book), "--epub", QString::fromStdString(Path("s.epub")),
                              "--password-stdin"}, "guess");
  EXPECT_NE(wrong.err.find("wrong password"), std::string::npos) << wrong.err;
  const ToolRun exported = Tool({"export", QString::fromStdString(book), "--epub", QString::fromStdString(Path("s.epub")),
                                 "--password-stdin"}, "secret");
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Per ZIP and EPUB, the first entry is `mimetype`, stored uncompressed, after a 30-byte local
  // header. So the 8 bytes of its name and its 20 bytes of contents make the 28 bytes that follow.
  EXPECT_EQ(Read(Path("s.epub")).substr(30, 28), "mimetypeapplication/epub+zip");
  // Checks that export without `--epub` is refused and the message names the missing option.
  const ToolRun missing = Tool({"export", QString::fromStdString(book)});
  EXPECT_NE(missing.err.find("missing --epub"), std::string::npos) << missing.err;

  // And back: the EPUB is a book of the same chapters.
  const ToolRun built = Tool({"build", QString::fromStdString(Path("s.epub")), "-o", QString::fromStdString(Path("back")),
                              "--reader", QString::fromStdString(reader_)});
  ASSERT_EQ(built.status, 0) << built.err;
  const ToolRun info = Tool({"info", QString::fromStdString(Path("back"))});
  EXPECT_NE(info.out.find("Chapters:         4"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("3. The harbour at dawn"), std::string::npos) << info.out;
  // The book built from the EPUB carries the title "sample".
  EXPECT_NE(info.out.find("Title:            sample"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace tomel::tools
