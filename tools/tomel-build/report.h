// What the authoring core reports, as tomel-build reports it: each warning as
// a "tomel-build: warning: ..." line on standard error, and a failure as the
// command's one line (ToolError).
#pragma once

#include <string>

#include "authoring/result.h"
#include "common/tool.h"

namespace tomel::tools {

inline void Check(const authoring::TResult& result) {
  for (const std::string& warning : result.Warnings()) Warn(warning);
  if (!result.Ok()) throw ToolError(result.Subject(), result.Detail());
}

}  // namespace tomel::tools
