// Keeping a book to the files of its own folder.
//
// A manifest names its chapter files, and HTML and Markdown chapters name
// pictures; neither may reach outside the manifest's folder (by "..", by an
// absolute path, or by a link that leads out) unless the author says so.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tomel::tools {

// True when `path`, with every link followed, lies inside `folder`.
bool LiesInside(const std::string& folder, const std::string& path);

// The first local picture that the HTML or Markdown file `sourcePath` (with
// the bytes `source`) refers to and that lies outside `folder`, as the chapter
// conversion would read it; empty when there is none or the file is of
// another kind.
std::string PictureOutside(std::string_view source, const QString& sourcePath, const std::string& folder);

}  // namespace tomel::tools
