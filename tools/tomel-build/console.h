// Terminal helpers for the tools: passwords and progress.
#pragma once

#include <chrono>
#include <string>

namespace tomel::tools {

// All of standard input, less one trailing line break (LF or CR LF).
std::string ReadPasswordFromStdin();

// True when standard input is a terminal.
bool StdinIsTerminal();

// Asks on the terminal with echo off. Throws ToolError when there is no terminal.
std::string PromptPassword(const std::string& prompt);

// A progress bar on stderr, drawn only when stderr is a terminal and the work
// has run for more than a moment.
class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(int done, int total);

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace tomel::tools
