// What went wrong with a carried runtime: the one way the runtime's code (and
// the starter that stands on it) reports a failure. A function that can fail
// returns false and fills a TRuntimeProblem; its header says whether the text
// is a whole sentence for the user or the short reason a caller puts in one.
// Plain C++ without the C++ library, for the starter.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace tomel {

struct TRuntimeProblem {
  bool noSpace = false;  // the disk (or the user's quota) is full
  char text[1024] = {};
};

// Sets `problem.text` from a printf format, cut to fit.
__attribute__((format(printf, 2, 3))) inline void SetRuntimeProblem(TRuntimeProblem& problem, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(problem.text, sizeof problem.text, format, args);
  va_end(args);
}

}  // namespace tomel
