#include "tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>

#include "storage/file_handle.h"
#include "storage/messages.h"

namespace tomel::tools {
namespace {

std::string_view toolName = "tomel";

std::string ToolUsage(std::string_view about, std::span<const TCommand> commands) {
  std::string text = "usage: " + std::string(toolName) + " COMMAND [ARGS]\n\n" + std::string(about);
  if (!about.empty() && about.back() != '\n') text += '\n';
  text += "\nCommands:\n";
  std::size_t width = 0;
  for (const TCommand& command : commands) width = std::max(width, command.name.size());
  for (const TCommand& command : commands) {
    text += "  " + std::string(command.name) + std::string(width - command.name.size() + 2, ' ') +
            std::string(command.summary) + "\n";
  }
  text += "\nRun '" + std::string(toolName) + " COMMAND --help' for what a command takes.\n";
  return text;
}

void Fail(std::string_view message) {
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
  // Without O_NONBLOCK a FIFO would wait here for a writer before its type is known.
  TFileHandle file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) throw ToolError(path, errno == ENOENT ? "file not found" : std::strerror(errno));
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) throw ToolError(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw ToolError(path, "is a folder, not a file");
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && (kind == TInputKind::kRegularFile || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))) {
    throw ToolError(path, "is not a regular file");
  }
  const std::string tooLarge = "is larger than " + std::to_string(limit >> 20) + " MiB";
  if (regular && static_cast<std::uintmax_t>(st.st_size) > limit) throw ToolError(path, tooLarge);
  // A pipe is read blocking: its writer may come later.
  if (!regular) ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  std::string bytes;
  if (regular) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(file.Get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ToolError(path, std::strerror(errno));
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) throw ToolError(path, tooLarge);
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}

int RunTool(std::string_view tool, std::string_view about, std::span<const TCommand> commands, int argc, char** argv) {
  toolName = tool;
  Arguments args(argv + std::min(argc, 1), argv + argc);
  if (args.empty()) {
    Fail("no command given (see " + std::string(toolName) + " --help)");
    return 1;
  }
  std::string name = args.front();
  args.erase(args.begin());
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
      if (!std::cout) throw ToolError("", "cannot write to the standard output");
      return status;
    }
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
