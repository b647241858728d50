// Failures of the command-line tools: one line naming the file and the problem.
#pragma once

#include <stdexcept>
#include <string>

namespace tomel::tools {

class ToolError : public std::runtime_error {
 public:
  ToolError(const std::string& file, const std::string& problem)
      : std::runtime_error(file.empty() ? problem : file + ": " + problem) {}
};

}  // namespace tomel::tools
