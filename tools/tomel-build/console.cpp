/*
 * Reads passwords and draws a progress bar for the command-line tools. ReadPasswordFromStdin takes
 * piped input whole. PromptPassword needs a terminal, turns echo off around a single getline and
 * then restores the saved settings. ProgressBar stays silent unless stderr is a terminal and waits
 * 300 ms before its first draw. After that it redraws at most every 50 ms, and its destructor
 * erases the line it drew.
 */
#include "tomel-build/console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>

#include "common/tool.h"

namespace tomel::tools {

std::string ReadPasswordFromStdin() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  // Only one trailing line break is dropped, so "pw\n\n" gives "pw\n"; a CR is removed only when
  // it comes right before that LF.
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string PromptPassword(const std::string& prompt) {
  if (!StdinIsTerminal()) throw ToolError("", "a password is needed: give it on standard input with --password-stdin");
  std::cerr << prompt << std::flush;
  termios saved{};
  // When the settings cannot be read, echo is left as it is and there is nothing to restore
  // afterwards.
  const bool haveTerminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  // Puts back the settings saved before echo was turned off; TCSAFLUSH also drops any input typed
  // but not yet read.
  if (haveTerminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so this newline moves later output off the prompt line.
  std::cerr << '\n';
  return password;
}

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), enabled_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
  // A carriage return followed by ESC [K erases the bar, so later output starts on a clean line.
  if (drawn_) std::cerr << "\r\033[K" << std::flush;
}

void ProgressBar::Update(int done, int total) {
  if (!enabled_ || total <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::milliseconds(300)) return;
  // The final call (done equal to total) skips the 50 ms limit, so the bar is shown full whenever
  // it was drawn at all.
  if (drawn_ && done < total && now - lastDraw_ < std::chrono::milliseconds(50)) return;
  lastDraw_ = now;
  constexpr int kWidth = 30;
  // The product is taken in long long so kWidth * done cannot overflow; for example done 7 of
  // total 20 gives 210 / 20 = 10 filled cells.
  const int filled = static_cast<int>(static_cast<long long>(kWidth) * done / total);
  std::cerr << '\r' << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << done << '/' << total
            << std::flush;
  drawn_ = true;
}

}  // namespace tomel::tools
