// tomel-lang: makes, shows, tries out and installs language files.
#include <iostream>
#include <string>
#include <string_view>

#include "common/command_line.h"
#include "tomel-lang/lang_table.h"
#include "support/file_identity.h"
#include "support/file_write.h"
#include "support/language.h"
#include "common/tool.h"

namespace {

using tomel::LanguageFileContents;
using tomel::TLiteLanguage;
using namespace tomel::tools;

// Shared by compile's help and the tool's own help.
constexpr const char* kTableText =
    "A table text is UTF-8, one entry per line: the English text, a tab, the\n"
    "translation. Lines starting with # are comments; empty lines are ignored.\n"
    "Optional headers, each on its own line: @name<TAB>language name, and\n"
    "@info1 to @info4<TAB>text. In texts, \\t \\r \\n \\\\ stand for a tab, CR, LF and\n"
    "a backslash; write \\# or \\@ for an English text starting with # or @.\n";

// Writes with an explicit size, so every byte goes out as it is and no newline is added.
void WriteOut(std::string_view bytes) { std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }

// The language file `path`, checked as the reader loads it, and its bytes.
std::string LoadLanguageFile(const std::string& path, TLiteLanguage& table) {
  // Returns the bytes it checked, so install writes exactly what loaded.
  std::string bytes = ReadInput(path, TInputKind::kAny);
  if (!table.LoadFromData(bytes)) throw ToolError(path, "not a language file (" + table.LastError + ")");
  return bytes;
}

int Compile(const Arguments& args) {
  TCommandLine line("compile", "TABLE", std::string("Makes a language file from a table text.\n\n") + kTableText);
  line.TakeOperands(1, 1);
  line.TakeOutput("FILE.ll2", "the language file to write");
  if (!line.Parse(args)) return 0;
  const std::string& table = line.Operands()[0];
  const std::string& output = line.Output();
  // Refused before reading, so the table text can never be replaced by the file made from it.
  if (tomel::SameFile(table, output)) throw ToolError(output, "is also the input; choose another output");
  const std::string text = ReadInput(table, TInputKind::kAny);
  LanguageFileContents contents;
  const tomel::lang::ParseResult parsed = tomel::lang::ParseTable(text, table, contents);
  // Warnings are printed even when the parse then fails.
  for (const std::string& warning : parsed.warnings) Warn(warning);
  // The error already starts with "FILE:LINE: ", so no file name is added.
  if (!parsed.ok) throw ToolError("", parsed.error);

  const std::string bytes = tomel::WriteLanguageFile(contents);
  // The new bytes are loaded by a fresh table before anything is written, so a file the reader
  // would refuse is never written.
  TLiteLanguage check(false);
  if (!check.LoadFromData(bytes)) throw ToolError(table, "the language file would not load: " + check.LastError);
  std::string error;
  if (!tomel::WriteWholeFile(output, bytes, tomel::kPlainFileMode, error)) throw ToolError(output, error);
  return 0;
}

int Dump(const Arguments& args) {
  TCommandLine line("dump", "FILE.ll2", "Prints a language file as a table text, the form compile takes.\n");
  line.TakeOperands(1, 1);
  if (!line.Parse(args)) return 0;
  TLiteLanguage table(false);
  LoadLanguageFile(line.Operands()[0], table);
  WriteOut(tomel::lang::FormatTable(tomel::lang::ContentsOf(table)));
  return 0;
}

int Translate(const Arguments& args) {
  TCommandLine line("translate", "TEXT...",
                    "Shows each TEXT as the reader would show it: translated by the language file\n"
                    "given, else in English, with its & accelerator kept. A text that starts\n"
                    "with \"-\" goes after \"--\".\n");
  line.TakeOperands(1, TCommandLine::kAny);
  line.TakeValue("file", "FILE.ll2", "the language file to translate with");
  if (!line.Parse(args)) return 0;
  TLiteLanguage table(false);
  // Without --file the table is left empty, and each text comes out in English as the help says.
  if (line.IsSet("file")) LoadLanguageFile(line.Value("file"), table);
  for (const std::string& text : line.Operands()) {
    // Each result is printed on its own line, in operand order.
    WriteOut(table.TranslateText(text));
    WriteOut("\n");
  }
  return 0;
}

int Install(const Arguments& args) {
  TCommandLine line("install", "FILE.ll2",
                    "Checks a language file and puts it into the reader's settings folder, where\n"
                    "every book on this account finds it.\n");
  line.TakeOperands(1, 1);
  if (!line.Parse(args)) return 0;
  const std::string& file = line.Operands()[0];
  TLiteLanguage table(false);
  const std::string bytes = LoadLanguageFile(file, table);
  const std::string target = TLiteLanguage::SettingsFileName();
  // An empty name means SettingsFileName found no folder.
  if (target.empty()) throw ToolError("", "no settings folder: set HOME or XDG_CONFIG_HOME to an absolute path");
  std::string error;
  if (!tomel::WriteWholeFile(target, bytes, tomel::kPlainFileMode, error)) throw ToolError(target, error);
  // The name is shown only when set, giving for example "(Deutsch, 120 entries)" or "(120
  // entries)".
  const std::string name = table.LanguageName.empty() ? std::string() : table.LanguageName + ", ";
  std::cout << "installed " << file << " (" << name << table.Entries.Count << " entries) as " << target << '\n';
  return 0;
}

// RunTool dispatches on these names and shows each description in its help.
constexpr TCommand kCommands[] = {
    {"compile", "make a language file from a table text", Compile},
    {"dump", "print a language file as a table text", Dump},
    {"translate", "show texts as the reader would show them", Translate},
    {"install", "check a language file and put it into the reader's settings folder", Install},
};

}  // namespace

int main(int argc, char** argv) {
  return RunTool("tomel-lang", std::string("Makes, shows, tries out and installs the reader's language files.\n\n") +
                                   kTableText,
                 kCommands, argc, argv);
}
