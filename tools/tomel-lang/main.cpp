// tomel-lang: makes, shows, tries out and installs language files.

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lang_table.h"
#include "storage/file_read.h"
#include "storage/messages.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/language.h"
#include "support/paths.h"

namespace {

using tomel::LanguageFileContents;
using tomel::TLiteLanguage;

constexpr const char* kUsage =
    "Usage:\n"
    "  tomel-lang compile TABLE -o FILE.ll2   make a language file from a table text\n"
    "  tomel-lang dump FILE.ll2               print a language file as a table text\n"
    "  tomel-lang translate [--file FILE.ll2] TEXT...\n"
    "                                         show texts as the reader would show them\n"
    "                                         (without --file: in English)\n"
    "  tomel-lang install FILE.ll2            check a language file and put it into the\n"
    "                                         reader's settings folder\n"
    "  tomel-lang --help                      this text\n"
    "\n"
    "A table text is UTF-8, one entry per line: the English text, a tab, the\n"
    "translation. Lines starting with # are comments; empty lines are ignored.\n"
    "Optional headers, each on its own line: @name<TAB>language name, and\n"
    "@info1 to @info4<TAB>text. In texts, \\t \\r \\n \\\\ stand for a tab, CR, LF and\n"
    "a backslash; write \\# or \\@ for an English text starting with # or @.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tomel-lang: %s\n", message.c_str());
  return 1;
}

int UsageError(const std::string& message) {
  return Fail(message + " (see tomel-lang --help)");
}

void WriteOut(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

// Loads a language file, or says why it cannot.
bool Load(const std::string& fileName, TLiteLanguage& table, std::string& error) {
  if (table.LoadFromFile(fileName, 0)) return true;
  error = fileName + ": " + table.LastError;
  return false;
}

// The command line of one command through QCommandLineParser: the values of
// `options` and the operands, or false with a usage error already reported.
bool ParseCommand(const char* command, const std::vector<std::string>& args, const QList<QCommandLineOption>& options,
                  QCommandLineParser& parser) {
  parser.addOptions(options);
  QStringList list{QStringLiteral("tomel-lang")};
  for (const std::string& arg : args) list << QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size()));
  if (parser.parse(list)) return true;
  UsageError(std::string(command) + ": " + parser.errorText().toStdString());
  return false;
}

std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

int Compile(const std::vector<std::string>& args) {
  QCommandLineParser parser;
  const QCommandLineOption outputOption(QStringList{"o", "output"}, QString(), QStringLiteral("FILE.ll2"));
  if (!ParseCommand("compile", args, {outputOption}, parser)) return 1;
  const QStringList operands = parser.positionalArguments();
  if (operands.size() > 1) return UsageError("compile: unexpected argument \"" + Local(operands[1]) + "\"");
  const std::string table = operands.isEmpty() ? std::string() : Local(operands[0]);
  const std::string output = Local(parser.value(outputOption));
  if (table.empty()) return UsageError("compile: no table given");
  if (output.empty()) return UsageError("compile: no output file given (-o FILE.ll2)");

  if (tomel::SameFile(table, output)) return Fail(output + ": is also the input; choose another output");
  std::string text;
  std::string error;
  if (!tomel::ReadWholeFile(table, text, error)) return Fail(table + ": " + error);
  LanguageFileContents contents;
  const tomel::lang::ParseResult parsed = tomel::lang::ParseTable(text, table, contents);
  for (const std::string& warning : parsed.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  if (!parsed.ok) return Fail(parsed.error);

  const std::string bytes = tomel::WriteLanguageFile(contents);
  TLiteLanguage check(false);
  if (!check.LoadFromData(bytes)) return Fail(table + ": the language file would not load: " + check.LastError);

  if (!tomel::WriteWholeFile(output, bytes, tomel::kPlainFileMode, error)) return Fail(output + ": " + error);
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("dump: give exactly one language file");
  TLiteLanguage table(false);
  std::string error;
  if (!Load(args[0], table, error)) return Fail(error);
  WriteOut(tomel::lang::FormatTable(tomel::lang::ContentsOf(table)));
  return 0;
}

int Translate(const std::vector<std::string>& args) {
  QCommandLineParser parser;
  const QCommandLineOption fileOption(QStringLiteral("file"), QString(), QStringLiteral("FILE.ll2"));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  if (!ParseCommand("translate", args, {fileOption}, parser)) return 1;
  TLiteLanguage table(false);
  if (parser.isSet(fileOption)) {
    std::string error;
    if (!Load(Local(parser.value(fileOption)), table, error)) return Fail(error);
  }
  std::vector<std::string> texts;
  for (const QString& text : parser.positionalArguments()) texts.push_back(Local(text));
  if (texts.empty()) return UsageError("translate: no text given");
  for (const std::string& text : texts) {
    WriteOut(table.TranslateText(text));
    WriteOut("\n");
  }
  return 0;
}

int Install(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("install: give exactly one language file");
  TLiteLanguage table(false);
  std::string error;
  if (!Load(args[0], table, error)) return Fail(error);
  const std::string target = TLiteLanguage::SettingsFileName();
  if (target.empty()) return Fail("no settings folder: set HOME or XDG_CONFIG_HOME to an absolute path");
  if (!tomel::TPaths().CopyFileTo(args[0], target)) return Fail(target + ": cannot copy the language file there");
  std::printf("installed %s (%s, %d entries) as %s\n", args[0].c_str(), table.LanguageName.c_str(),
              table.Entries.Count, target.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (command == "compile") return Compile(args);
    if (command == "dump") return Dump(args);
    if (command == "translate") return Translate(args);
    if (command == "install") return Install(args);
  } catch (const std::bad_alloc&) {
    return Fail(std::string(tomel::msg::kOutOfMemory));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return UsageError("unknown command \"" + command + "\"");
}
