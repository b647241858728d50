// Telling whether two paths lead to the same file or folder.
//
// Paths are compared by what they lead to, not by their text: symbolic links
// are followed, and the device and inode numbers decide. So "./book",
// "/home/me/book", a link to it and a second hard link all count as one file.
#pragma once

#include <string>

namespace tomel {

// True when both paths exist and lead to the same file (same device and inode
// after following links). False when either cannot be looked up.
bool SameFile(const std::string& a, const std::string& b);

// True when `path` lies inside `folder` or any folder below it, links followed
// on both sides. The last part of `path` need not exist yet; its folder must.
bool LiesInFolder(const std::string& path, const std::string& folder);

// True when `path` names an existing file that, with every link followed (its
// own name's too), lies inside `folder` or any folder below it.
bool FileLiesInFolder(const std::string& path, const std::string& folder);

}  // namespace tomel
