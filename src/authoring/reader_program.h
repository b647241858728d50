// The reader program, and the bytes in front of a book: the reader's image,
// then zeros up to BookOffset, where the book's records begin.
//
// A book gets the reader program built or installed with the program that
// makes or saves it (tomel-build, the builder): the one lookup both use.
#pragma once

#include <string>

#include "authoring/result.h"

namespace tomel::authoring {

// The reader program that goes with the running program: "tomel" beside it,
// else the one built beside it when it runs from a build tree, else where
// installing puts it (../lib/tomel/tomel from the program's folder). Empty
// when none of them is there.
std::string FindReaderProgram();

// The read-aloud plugin that goes with the running program, which a portable
// book carries: the one built beside it when it runs from a build tree, else
// the installed one in `qtPluginFolder` (tomel/tomel-speech.so). Empty when
// neither is there: the plugin is optional.
std::string FindSpeechPlugin(const std::string& qtPluginFolder);

// The reader program at `path` as the front of a book: its bytes, then zeros
// up to BookOffset. Fails, naming the file, when it cannot be read, is no
// regular file, or is larger than BookOffset.
TResult ReadReaderImage(const std::string& path, std::string& image);

// The front of a book file's bytes: its first BookOffset bytes (all of them,
// padded with zeros, for a shorter file).
std::string ImageOfBook(const std::string& bookBytes);

}  // namespace tomel::authoring
