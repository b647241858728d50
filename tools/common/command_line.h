// The command line of one command of a tool, on QCommandLineParser.
//
// A command says what it takes, then parses the arguments after its name:
//
//   TCommandLine line("build", "MANIFEST", "Writes the book that MANIFEST describes.");
//   line.TakeOperands(1, 1);
//   line.TakeOutput("OUT", "the book file to write");
//   line.TakeFlag("quiet", "print nothing when the book is made");
//   if (!line.Parse(args)) return 0;  // --help was answered
//
// Every command answers -h and --help with its usage on standard output. An
// unknown option, an option without its value, a missing -o, or too few or
// too many operands throw ToolError with one line that ends in "(see --help)".
// Arguments are bytes: operands and values come back exactly as given, file
// names that are not UTF-8 included. "--" ends the options.
#pragma once

#include <QCommandLineParser>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool.h"

namespace tomel::tools {

enum class TPasswordSource { kNone, kStdin, kTerminal };

class TCommandLine {
 public:
  static constexpr int kAny = -1;

  // `operands` names the operands in the usage line ("MANIFEST", "TEXT...");
  // `about` tells what the command does (lines end in "\n" where they break).
  TCommandLine(std::string_view command, std::string_view operands, std::string_view about);
  ~TCommandLine();
  TCommandLine(const TCommandLine&) = delete;
  TCommandLine& operator=(const TCommandLine&) = delete;

  // The command takes `least` to `most` operands (kAny: no upper bound).
  void TakeOperands(int least, int most);
  // -o, --output VALUE, which the command cannot do without.
  void TakeOutput(std::string_view valueName, std::string_view about);
  // --name without a value.
  void TakeFlag(std::string_view name, std::string_view about);
  // --name VALUE.
  void TakeValue(std::string_view name, std::string_view valueName, std::string_view about);
  // --password-stdin, and --ask-password when `askAbout` is given; the two
  // exclude each other.
  void TakePassword(std::string_view stdinAbout, std::string_view askAbout = {});

  // Parses the arguments after the command's name: true when the command is
  // to run, false when it printed its usage for --help.
  bool Parse(const Arguments& args);

  const std::vector<std::string>& Operands() const { return operands_; }
  const std::string& Output() const { return output_; }
  bool IsSet(std::string_view name) const;
  // The option's value; empty when it is not given.
  std::string Value(std::string_view name) const;
  TPasswordSource PasswordSource() const;

  // The usage text that --help prints.
  std::string Usage() const;

 private:
  struct Entry;
  [[noreturn]] void Refuse(const std::string& problem) const;
  const Entry* Find(std::string_view name) const;

  std::string command_;
  std::string operandNames_;
  std::string about_;
  int least_ = 0;
  int most_ = 0;
  bool takesOutput_ = false;
  std::vector<std::unique_ptr<Entry>> entries_;
  QCommandLineParser parser_;
  std::vector<std::string> operands_;
  std::string output_;
};

}  // namespace tomel::tools
