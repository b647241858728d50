// The commands of tomel-build that make and read books.
#pragma once

#include <string>
#include <vector>

namespace tomel::tools {

using Arguments = std::vector<std::string>;

// tomel-build build DIR/book.json -o OUT [--reader PATH] [--password-stdin | --ask-password] [--allow-outside]
int RunBuild(const Arguments& args);
// tomel-build unpack BOOK -o DIR [--password-stdin]
int RunUnpack(const Arguments& args);
// tomel-build info BOOK [--json] [--password-stdin]
int RunInfo(const Arguments& args);

// Writes `bytes` whole as the file `path` (support/file_write.h) with the
// permission bits `mode` less the umask. Throws ToolError.
void WriteOutput(const std::string& path, const std::string& bytes, unsigned mode);

// Throws ToolError when `output` names the same file as `input`.
void RefuseInputAsOutput(const std::string& input, const std::string& output);

}  // namespace tomel::tools
