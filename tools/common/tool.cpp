/*
 * Runs one command of a tool and turns every failure into one line on standard error with exit
 * status 1. RunTool stores the tool name in toolName, which ToolName, Warn and the failure
 * messages all read. It then peels the command name off argv, answers the help forms, calls the
 * matching TCommand, flushes standard output, and catches ToolError, memory exhaustion and other
 * std::exception. ReadInput turns the error text from ReadInputFile into a ToolError naming the
 * file.
 */
#include "common/tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>

#include "storage/file_read.h"
#include "storage/messages.h"

namespace tomel::tools {
namespace {

// Holds the default name until RunTool replaces it; being a string_view, it refers to the caller's
// text, which must stay alive.
std::string_view toolName = "tomel";

std::string ToolUsage(std::string_view about, std::span<const TCommand> commands) {
  std::string text = "usage: " + std::string(toolName) + " COMMAND [ARGS]\n\n" + std::string(about);
  if (!about.empty() && about.back() != '\n') text += '\n';
  text += "\nCommands:\n";
  std::size_t width = 0;
  for (const TCommand& command : commands) width = std::max(width, command.name.size());
  for (const TCommand& command : commands) {
    // Each name is padded to the longest name plus two spaces so that the summaries line up in one
    // column.
    text += "  " + std::string(command.name) + std::string(width - command.name.size() + 2, ' ') +
            std::string(command.summary) + "\n";
  }
  text += "\nRun '" + std::string(toolName) + " COMMAND --help' for what a command takes.\n";
  return text;
}

void Fail(std::string_view message) {
  // Standard output is flushed first so that what was already printed appears before the error
  // when both go to one terminal.
  std::cout.flush();
  std::cerr << toolName << ": " << message << std::endl;
}

}  // namespace

std::string_view ToolName() { return toolName; }

void Warn(std::string_view message) {
  std::cout.flush();
  std::cerr << toolName << ": warning: " << message << std::endl;
}

std::string ReadInput(const std::string& path, TInputKind kind, std::size_t limit) {
  std::string bytes;
  std::string error;
  if (!ReadInputFile(path, kind, limit, bytes, error)) throw ToolError(path, error);
  return bytes;
}

int RunTool(std::string_view tool, std::string_view about, std::span<const TCommand> commands, int argc, char** argv) {
  toolName = tool;
  // std::min(argc, 1) skips argv[0] and still gives an empty list when argc is 0.
  Arguments args(argv + std::min(argc, 1), argv + argc);
  if (args.empty()) {
    Fail("no command given (see " + std::string(toolName) + " --help)");
    return 1;
  }
  std::string name = args.front();
  args.erase(args.begin());
  // "help" alone prints the tool's usage; "help build" is rewritten below into "build --help".
  if (name == "--help" || name == "-h" || (name == "help" && args.empty())) {
    std::cout << ToolUsage(about, commands);
    return 0;
  }
  if (name == "help") {  // help COMMAND: the command's own usage
    name = args.front();
    args = {"--help"};
  }
  try {
    for (const TCommand& command : commands) {
      if (command.name != name) continue;
      const int status = command.run(args);
      std::cout.flush();
      // Catches a write that failed, such as to a closed pipe or a full disk, after the command
      // itself returned.
      if (!std::cout) throw ToolError("", "cannot write to the standard output");
      return status;
    }
    // Reached only when no command has the given name.
    throw ToolError("", "unknown command '" + name + "' (see " + std::string(toolName) + " --help)");
  } catch (const ToolError& e) {
    Fail(e.what());
  } catch (const std::bad_alloc&) {
    Fail(msg::kOutOfMemory);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return 1;
}

}  // namespace tomel::tools
