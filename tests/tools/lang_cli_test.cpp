// The tomel-lang command line, run as a separate process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// status stays -1 when the process does not finish within 30 seconds.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test runs the tool in its own temporary folder named by process id and test name, with a
// config subfolder standing in for the user's configuration.
class LangCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tomel-lang-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes leftovers from an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Tool(const QStringList& args) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(dir_.string()));
    process.start(TOMEL_LANG_EXE, args);
    Outcome run;
    // On a timeout the outcome keeps status -1 and empty output.
    if (!process.waitForFinished(30000)) return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static QString Q(const std::string& s) { return QString::fromStdString(s); }
  void Write(const std::string& name, const std::string& text) const {
    // Binary mode writes the bytes as given, so CR, tabs and UTF-8 reach the tool unchanged.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

// A comment, two headers and three entries; the escape is split from "ffnen" because a hex escape
// would otherwise swallow the following hex letters.
const char* const kTable =
    "# German\n"
    "@name\tDeutsch\n"
    "@info1\tfor the tests\n"
    "Copy All\tAlles kopieren\n"
    "Print All Chapters\tAlle Kapitel drucken\n"
    "Open\t\xC3\x96" "ffnen\n";

// Compiling the dump must give a byte-identical file, so dump emits text that compile reads back
// to the same headers and entries in the same order.
TEST_F(LangCli, CompileDumpCompileIsStable) {
  Write("de.txt", kTable);
  Outcome run = Tool({"compile", Q(Path("de.txt")), "-o", Q(Path("a.ll2"))});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Tool({"dump", Q(Path("a.ll2"))});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("@name\tDeutsch\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Open\t\xC3\x96" "ffnen\n"), std::string::npos) << run.out;
  Write("dump.txt", run.out);
  run = Tool({"compile", Q(Path("dump.txt")), "-o", Q(Path("b.ll2"))});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read(Path("a.ll2")), Read(Path("b.ll2")));
  // The explicit length 7 makes the comparison include the trailing NUL of the magic.
  EXPECT_EQ(Read(Path("a.ll2")).substr(0, 7), std::string("LLF2.0\0", 7));
}

TEST_F(LangCli, TranslateShowsTextsAsTheReaderWould) {
  Write("de.txt", kTable);
  ASSERT_EQ(Tool({"compile", Q(Path("de.txt")), "-o", Q(Path("de.ll2"))}).status, 0);
  // Ampersands and the trailing "..." are carried over onto the translation, and "Find", absent
  // from the table, is printed unchanged.
  Outcome run = Tool({"translate", "--file", Q(Path("de.ll2")), "C&opy All", "Print &All Chapters...", "&Open", "Find"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Alles k&opieren\n&Alle Kapitel drucken...\n\xC3\x96" "ffnen\nFind\n");
  // Without --file the tool still translates; this pins the exact result, which differs only in
  // where the ampersand stands.
  run = Tool({"translate", "Match &case"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Mat&ch case\n");
}

TEST_F(LangCli, InstallChecksTheFileFirst) {
  const std::string target = Path("config/Vorak Enterprises/Settings/language.ll2");
  // The file starts with the magic but is not a valid language file, so install must reject it
  // before anything is copied to the target.
  Write("bad.ll2", "LLF2.0 but not really");
  Outcome run = Tool({"install", Q(Path("bad.ll2"))});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tomel-lang: " + Path("bad.ll2") + ": not a language file (Unknown format)\n");
  EXPECT_FALSE(fs::exists(target));

  Write("de.txt", kTable);
  ASSERT_EQ(Tool({"compile", Q(Path("de.txt")), "-o", Q(Path("de.ll2"))}).status, 0);
  run = Tool({"install", Q(Path("de.ll2"))});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read(target), Read(Path("de.ll2")));
}

TEST_F(LangCli, CompileNeverWritesOverItsTable) {
  Write("table.txt", "Open\tOuvrir\n");
  // Output naming the input is refused, and the table keeps its bytes.
  const Outcome same = Tool({"compile", Q(Path("table.txt")), "-o", Q(Path("table.txt"))});
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("is also the input"), std::string::npos) << same.err;
  EXPECT_EQ(Read(Path("table.txt")), "Open\tOuvrir\n");
}

TEST_F(LangCli, BadInputFailsWithOneLine) {
  Write("broken.txt", "Copy\tKopieren\nno tab\n");
  Write("empty.txt", "");
  const struct {
    QStringList args;
    std::string error;
  } cases[] = {
      {{}, "tomel-lang: no command given (see tomel-lang --help)\n"},
      {{"frobnicate"}, "tomel-lang: unknown command 'frobnicate' (see tomel-lang --help)\n"},
      {{"compile", Q(Path("broken.txt")), "-o", Q(Path("x.ll2"))},
       "tomel-lang: " + Path("broken.txt") + ":2: expected the English text, a tab and the translation\n"},
      {{"compile", Q(Path("empty.txt")), "-o", Q(Path("x.ll2"))},
       "tomel-lang: " + Path("empty.txt") + ": no entries; a language file needs at least one\n"},
      {{"compile", Q(Path("missing.txt")), "-o", Q(Path("x.ll2"))},
       "tomel-lang: " + Path("missing.txt") + ": file not found\n"},
      {{"compile", Q(Path("broken.txt"))},
       "tomel-lang: compile: missing -o FILE.ll2 (see tomel-lang compile --help)\n"},
      {{"dump", Q(Path("broken.txt"))}, "tomel-lang: " + Path("broken.txt") + ": not a language file (Unknown format)\n"},
      {{"translate"}, "tomel-lang: translate: missing TEXT... (see tomel-lang translate --help)\n"},
      {{"translate", "--file", Q(Path("missing.ll2")), "x"},
       "tomel-lang: " + Path("missing.ll2") + ": file not found\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = Tool(c.args);
    EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
  // None of the failing compiles may leave x.ll2 behind, not even a partial one.
  EXPECT_FALSE(fs::exists(Path("x.ll2")));

  const Outcome help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("A table text is UTF-8"), std::string::npos);
}

}  // namespace
