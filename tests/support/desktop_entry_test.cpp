/*
 * Checks the desktop-entry helpers. ExecArgument quotes one Exec argument, ApplicationEntry builds
 * an entry's keys, EntryIcon picks an icon from what the XDG data folders hold, EntryFileFor names
 * entry files, and WriteApplicationEntry writes them. Two local helpers read entries back.
 * ReadExecArgument undoes the quoting, so each case checks the exact written text and also a round
 * trip. KeyOf pulls one key's value out of an entry's lines. The icon test points XDG_DATA_HOME
 * and XDG_DATA_DIRS at a scratch tree and puts both back at the end, and the written-entry test
 * runs the external desktop-file-validate program on each file.
 */
#include "support/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tomel {
namespace {

namespace fs = std::filesystem;

// How a desktop reads one quoted Exec argument back: string escapes first,
// then the quoting rule, then "%%" as "%". Empty on anything malformed.
std::string ReadExecArgument(const std::string& value) {
  // Two passes in order: the first undoes the string escapes of the whole value, and the second
  // applies the quoting rule to that result. So the written a\\\\b (four backslashes) becomes a\\b
  // after the first pass and a\b after the second.
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    // A backslash as the last character escapes nothing, so the value is malformed.
    if (++i == value.size()) return {};
    switch (value[i]) {
      case 's': unescaped += ' '; break;
      case 'n': unescaped += '\n'; break;
      case 't': unescaped += '\t'; break;
      case 'r': unescaped += '\r'; break;
      case '\\': unescaped += '\\'; break;
      // Any escape letter other than these five makes the whole value malformed rather than being
      // kept.
      default: return {};
    }
  }
  // After unescaping, the value must be one double-quoted word, at least the two quotes
  // themselves. A bare or half-quoted value gives empty, and so does "" with nothing inside.
  if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return {};
  std::string argument;
  // The bound i + 1 < size leaves the closing quote out of the walk, and each lookahead at ++i
  // lands at most on that closing quote.
  for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
    char c = unescaped[i];
    // Inside the quotes these three characters may only appear behind a backslash.
    if (c == '"' || c == '`' || c == '$') return {};  // must have been escaped
    if (c == '\\') {
      c = unescaped[++i];
      // Only the four characters the quoting rule escapes may follow a backslash; any other pair
      // is refused.
      if (c != '"' && c != '`' && c != '$' && c != '\\') return {};
    } else if (c == '%') {
      // A lone percent sign starts a field code the desktop would expand, so only %% is accepted,
      // read as one %; 100%% gives 100%.
      if (unescaped[++i] != '%') return {};  // a field code
    }
    argument += c;
  }
  return argument;
}

// Matches only lines that begin with key=, so asking for Exec never picks up a TryExec line. Gives
// the value of the first such line, or empty when no line matches.
std::string KeyOf(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// Characters outside quote, backquote, dollar, backslash and percent pass unchanged inside the
// quotes, as the it's;|&<>*?#()~ case shows. A real newline or tab comes out as the \n or \t
// string escape.
TEST(DesktopEntryTest, ExecArgumentsReadBackAsWritten) {
  const struct {
    std::string argument;
    std::string written;
  } cases[] = {
      {"/books/Rain", R"("/books/Rain")"},
      {"/my books/Rain", R"("/my books/Rain")"},
      {"/books/\"Rain\"", R"("/books/\\"Rain\\"")"},
      {"/books/$HOME", R"("/books/\\$HOME")"},
      {"/books/`id`", R"("/books/\\`id\\`")"},
      {"/books/a\\b", R"("/books/a\\\\b")"},
      {"/books/100% %f", R"("/books/100%% %%f")"},
      {"/books/it's;|&<>*?#()~", R"("/books/it's;|&<>*?#()~")"},
      {"/books/line\nbreak\ttab", R"("/books/line\nbreak\ttab")"},
      {"/b\xC3\xBC" "cher/R\xC3\xA9gen", "\"/b\xC3\xBC" "cher/R\xC3\xA9gen\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::string written = ExecArgument(c.argument);
    EXPECT_EQ(written, c.written);
    // Reading the written form back must give the exact argument, which checks the quoting and
    // ReadExecArgument against each other.
    EXPECT_EQ(ReadExecArgument(written), c.argument);
  }
  // What an entry cannot carry.
  EXPECT_EQ(ExecArgument("/books/\xFF"), "");
  // A control character with none of the string escapes also gives an empty result, never a partly
  // written one.
  EXPECT_EQ(ExecArgument(std::string("/books/a\x01") + "b"), "");
}

// The name goes into Name as given, quotes included. The path is quoted in Exec but plain in
// TryExec, and Icon follows whatever EntryIcon picks.
TEST(DesktopEntryTest, ApplicationEntryKeys) {
  const std::string entry = ApplicationEntry("Rain \"and\" Sun", "/home/me/my books/Rain");
  // rfind at position 0 returns 0 only when the group header starts the entry.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_EQ(KeyOf(entry, "Type"), "Application");
  EXPECT_EQ(KeyOf(entry, "Name"), "Rain \"and\" Sun");
  EXPECT_EQ(ReadExecArgument(KeyOf(entry, "Exec")), "/home/me/my books/Rain");
  EXPECT_EQ(KeyOf(entry, "TryExec"), "/home/me/my books/Rain");
  EXPECT_EQ(KeyOf(entry, "Icon"), EntryIcon());
  EXPECT_EQ(KeyOf(entry, "StartupWMClass"), "tomel");
  EXPECT_EQ(KeyOf(entry, "Terminal"), "false");

  // A Windows-1252 name becomes UTF-8; a control character a space.
  EXPECT_EQ(KeyOf(ApplicationEntry("Caf\xE9\x01X", "/b"), "Name"), "Caf\xC3\xA9 X");
  // Paths the entry cannot name.
  EXPECT_EQ(ApplicationEntry("Rain", "relative/Rain"), "");
  // ApplicationEntry refuses by returning an empty entry, both for a relative path and for a path
  // ExecArgument cannot write.
  EXPECT_EQ(ApplicationEntry("Rain", "/books/\xFF"), "");
}

// The book icon where the icon theme has it; a theme's generic document icon
// on a machine without the package.
TEST(DesktopEntryTest, IconExistsWithOrWithoutThePackage) {
  // The pid in the folder name keeps parallel runs of the test apart.
  const fs::path root = fs::temp_directory_path() / ("tomel-icons-" + std::to_string(::getpid()));
  // qEnvironmentVariable returns empty for an unset variable, so XDG_DATA_HOME is put back as
  // set-but-empty. XDG_DATA_DIRS is read with qgetenv, whose null result lets an unset variable be
  // unset again.
  const std::string savedHome = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
  const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
  const struct {
    const char* what;
    const char* file;  // below the data folder, empty for none
    bool inHome;       // $XDG_DATA_HOME, else one of $XDG_DATA_DIRS
    const char* icon;
  } cases[] = {
      {"nowhere", "", true, "x-office-document"},
      {"installed", "icons/hicolor/48x48/apps/tomel.png", false, "tomel"},
      {"scalable, in the user's data", "icons/hicolor/scalable/apps/tomel.svg", true, "tomel"},
      {"a pixmap", "pixmaps/tomel.xpm", false, "tomel"},
      {"another theme only", "icons/Adwaita/48x48/apps/tomel.png", false, "x-office-document"},
      {"another program's icon", "icons/hicolor/48x48/apps/tomelx.png", false, "x-office-document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty tree so an icon file from an earlier case cannot change the
    // outcome.
    fs::remove_all(root);
    fs::create_directories(root / "home");
    // root/other is named first in XDG_DATA_DIRS but never made, so the lookup has to get past a
    // missing folder to reach system.
    fs::create_directories(root / "system");
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "other").string().append(":").append((root / "system").string()).c_str(), 1);
    // An empty file name leaves both data folders bare, which is the nowhere case.
    if (*c.file != 0) {
      const fs::path file = root / (c.inHome ? "home" : "system") / c.file;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "icon";
    }
    EXPECT_EQ(EntryIcon(), c.icon);
    // A freshly built entry's Icon key must follow the same choice as EntryIcon.
    EXPECT_EQ(KeyOf(ApplicationEntry("Rain", "/books/Rain"), "Icon"), c.icon);
  }
  ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
  // A null QByteArray means the variable was unset before the test, so it is unset rather than set
  // to empty.
  if (savedDirs.isNull()) {
    ::unsetenv("XDG_DATA_DIRS");
  } else {
    ::setenv("XDG_DATA_DIRS", savedDirs.constData(), 1);
  }
  fs::remove_all(root);
}

// A space and a colon each become an underscore, so My Story: part 1 becomes My_Story__part_1.
TEST(DesktopEntryTest, EntryFileNames) {
  const std::string a = EntryFileFor("/apps/", "/books/My Story: part 1");
  EXPECT_EQ(a.rfind("/apps/tomel-My_Story__part_1-", 0), 0u) << a;
  // After the dash come 8 characters that depend on the path, then the 8-character .desktop
  // suffix.
  EXPECT_EQ(a.size(), std::string("/apps/tomel-My_Story__part_1-").size() + 8 + 8);
  EXPECT_EQ(a.substr(a.size() - 8), ".desktop");
  // The same path always gives the same file; another path another one.
  EXPECT_EQ(EntryFileFor("/apps", "/books/My Story: part 1"), a);
  // The same file name in another folder changes the 8 path-dependent characters.
  EXPECT_NE(EntryFileFor("/apps/", "/other/My Story: part 1"), a);
  // Long names are cut.
  const std::string longName = EntryFileFor("/apps/", "/books/" + std::string(100, 'x'));
  // A 100-character name is cut to 40 characters. The last 17 characters are the dash, the 8
  // path-dependent ones and .desktop (1 + 8 + 8).
  EXPECT_EQ(longName, "/apps/tomel-" + std::string(40, 'x') + longName.substr(longName.size() - 17));
}

TEST(DesktopEntryTest, WrittenEntriesAreValid) {
  const fs::path folder = fs::temp_directory_path() / ("tomel-entries-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // These paths hold a quote, dollar, backquote, percent, backslash, non-ASCII text and a newline,
  // each of which Exec has to escape or carry.
  const std::string programs[] = {
      "/home/me/Rain",
      "/home/me/my books/Tom's \"best\" $book `now` 100%\\1",
      "/home/me/b\xC3\xBC" "cher/line\nbreak",
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string file = EntryFileFor((folder / "applications").string(), program);
    // The entry's name is the last part of the program path.
    ASSERT_TRUE(WriteApplicationEntry(file, fs::path(program).filename().string(), program));
    // stat follows the path to the written file. The 0444 mask checks the read bit for owner,
    // group and others together.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0444, 0444u);  // the desktop reads it as any user
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {QString::fromStdString(file)});
    // waitForStarted fails when the program cannot be run at all, which would otherwise look like
    // a failed validation.
    ASSERT_TRUE(validate.waitForStarted()) << "desktop-file-validate is missing: scripts/bootstrap installs it";
    ASSERT_TRUE(validate.waitForFinished());
    const QString output = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    // A nonzero exit code fails the case, and so does the word error anywhere in the merged
    // output.
    EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
  }
  EXPECT_FALSE(WriteApplicationEntry((folder / "bad.desktop").string(), "Bad", "/books/\xFF"));
  // A refused entry leaves no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(folder / "bad.desktop"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tomel
