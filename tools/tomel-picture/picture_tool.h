// The command line of tomel-picture, usable without a process of its own.
#pragma once

#include <string>
#include <vector>

namespace tomel::picturetool {

// Runs the tool on `args` (without the program name), writing normal output
// to `out` and messages to `err`. Returns the process exit code: 0 on
// success, 1 on any error.
int Run(const std::vector<std::string>& args, std::string& out, std::string& err);

// The smallest colour depth (1..6) whose table holds `colors` colours; 6 when
// none does.
int DepthForColors(int colors);

}  // namespace tomel::picturetool
