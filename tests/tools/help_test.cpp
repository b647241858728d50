// Every command of every tool answers --help, and its parser refuses what it
// does not take.
#include <gtest/gtest.h>

#include <QProcess>

#include <string>

namespace {

// status is the exit code, or -1 when the tool crashed or did not finish in time.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Stdin is closed so a tool that reads input sees end of file instead of blocking; a run over 60
// seconds gives -1 with no output, a crash gives -1 but keeps what was printed.
Outcome Tool(const char* tool, const QStringList& args) {
  QProcess process;
  process.start(QString::fromLatin1(tool), args);
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) return {-1, {}, {}};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

TEST(ToolHelp, EveryCommandAnswersHelpAndChecksItsArguments) {
  // path comes from the build, name is the prefix each tool prints in its messages, and commands
  // are the ones the top-level help must list.
  const struct {
    const char* path;
    const char* name;
    std::vector<const char*> commands;
  } tools[] = {
      {TOMEL_BUILD_TOOL, "tomel-build", {"build", "unpack", "export", "info", "text", "preview", "convert"}},
      {TOMEL_LANG_TOOL, "tomel-lang", {"compile", "dump", "translate", "install"}},
      {TOMEL_PICTURE_TOOL, "tomel-picture", {"encode", "decode"}},
  };
  for (const auto& tool : tools) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}}) {
      const Outcome run = Tool(tool.path, args);
      EXPECT_EQ(run.status, 0) << tool.name;
      // Each command must appear indented by two spaces in the top-level help.
      for (const char* command : tool.commands) EXPECT_NE(run.out.find(std::string("  ") + command), std::string::npos);
    }
    for (const char* command : tool.commands) {
      SCOPED_TRACE(std::string(tool.name) + " " + command);
      const std::string usage = std::string("usage: ") + tool.name + " " + command;
      // Three spellings of command help; the last shows that -h after an operand still wins,
      // giving usage with status 0 and nothing on stderr.
      for (const QStringList& args : {QStringList{command, "--help"}, QStringList{"help", command},
                                      QStringList{command, "some-file", "-h"}}) {
        const Outcome run = Tool(tool.path, args);
        EXPECT_EQ(run.status, 0);
        // rfind at position 0 returns 0 only when the output starts with the usage line.
        EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("-h, --help"), std::string::npos);
        EXPECT_EQ(run.err, "");
      }
      const Outcome bad = Tool(tool.path, {command, "--no-such-option"});
      EXPECT_EQ(bad.status, 1);
      EXPECT_EQ(bad.err, std::string(tool.name) + ": " + command + ": unknown option 'no-such-option' (see " +
                             tool.name + " " + command + " --help)\n");
      // With no operands every command fails; only the common prefix is checked, since what is
      // missing differs per command.
      const Outcome none = Tool(tool.path, {command});
      EXPECT_EQ(none.status, 1);
      EXPECT_NE(none.err.find(std::string(tool.name) + ": " + command + ": missing "), std::string::npos) << none.err;
    }
    const Outcome nothing = Tool(tool.path, {});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.err, std::string(tool.name) + ": no command given (see " + tool.name + " --help)\n");
  }
}

}  // namespace
