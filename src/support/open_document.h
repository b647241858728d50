// Handing a file or an address to the desktop.
//
// Web and e-mail addresses (any text with a URL scheme such as "http:",
// "https:" or "mailto:") go to the desktop's handler for that scheme; a
// "mailto:" address keeps only its addresses, "subject" and "body". A
// program is started directly, detached, with `arguments` as its argument
// vector (no shell, no quoting) and its own folder as working directory. Any
// other file is opened with the desktop's default application for its type.
#pragma once

#include <string>
#include <vector>

namespace tomel {

// True unless the request itself failed; what the started program or handler
// then does is not examined.
bool OpenDocument(const std::string& target, const std::vector<std::string>& arguments = {});

}  // namespace tomel
