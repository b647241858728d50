// The one way the command-line tools run a command and report its failure.
//
// Every command of tomel-build, tomel-lang and tomel-picture is a function of
// its arguments. It prints what it was asked for on standard output, warnings
// through Warn, and fails by throwing ToolError. RunTool catches it, as it
// catches memory running out, and prints one line on standard error:
//   tomel-build: book.json: chapters[2].file: file not found
// with exit status 1.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_read.h"

namespace tomel::tools {

// A failure: the file it concerns (may be empty) and what went wrong.
class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& file, const std::string& problem)
      : std::runtime_error(file.empty() ? problem : file + ": " + problem) {}
};

using Arguments = std::vector<std::string>;

struct TCommand {
  std::string_view name;
  std::string_view summary;     // one line in the tool's --help
  int (*run)(const Arguments&);  // the arguments after the command's name; returns the exit status
};

// Runs the command that argv[1] names with the arguments after it. "--help"
// or "-h" prints the tool's usage ("help COMMAND" a command's). `about` is
// the paragraph under the usage line.
int RunTool(std::string_view tool, std::string_view about, std::span<const TCommand> commands, int argc, char** argv);

// The tool's name as RunTool was given it ("tomel-build").
std::string_view ToolName();

// "tool: warning: message" on standard error.
void Warn(std::string_view message);

using ::tomel::TInputKind;

// The whole of the input file `path` (storage/file_read.h). Throws ToolError
// naming the file: not found, a folder, not a regular file, more than `limit`
// bytes, or the reason reading failed.
std::string ReadInput(const std::string& path, TInputKind kind, std::size_t limit = kMaxInputBytes);

}  // namespace tomel::tools
