// The commands of tomel-build that make and read books.
#pragma once

#include <string>

#include "common/tool.h"

namespace tomel::tools {

// build MANIFEST -o OUT [--reader PATH] [--password-stdin | --ask-password] [--allow-outside] [--quiet]
int RunBuild(const Arguments& args);
// unpack BOOK -o DIR [--password-stdin]
int RunUnpack(const Arguments& args);
// export BOOK --epub OUT.epub [--password-stdin]
int RunExport(const Arguments& args);
// info BOOK [--json] [--password-stdin]
int RunInfo(const Arguments& args);

// Writes `bytes` whole as the file `path` (support/file_write.h) with the
// permission bits `mode` less the umask. Throws ToolError.
void WriteOutput(const std::string& path, const std::string& bytes, unsigned mode);

// Throws ToolError when `output` is a regular file that is also `input`.
void RefuseInputAsOutput(const std::string& input, const std::string& output);

}  // namespace tomel::tools
