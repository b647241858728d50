// The commands of tomel-build that make and read books.
#pragma once

#include <string>
#include <vector>

namespace tomel::tools {

using Arguments = std::vector<std::string>;

// tomel-build build DIR/book.json -o OUT [--reader PATH] [--password-stdin | --ask-password]
int RunBuild(const Arguments& args);
// tomel-build unpack BOOK -o DIR [--password-stdin]
int RunUnpack(const Arguments& args);
// tomel-build info BOOK [--json] [--password-stdin]
int RunInfo(const Arguments& args);

// Writes `bytes` to `path` through a temporary file in the same folder, renamed
// over the target at the end, with the given permission bits. Throws ToolError.
void WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode);

}  // namespace tomel::tools
