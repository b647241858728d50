// The bytes in front of a book: the reader program's image, then zeros up to
// BookOffset, where the book's records begin.
//
// A new book gets the reader program installed with the builder (or, in a
// build tree, the one built beside it). An opened book keeps the image it
// came with, so saving it unchanged gives the same file.
#pragma once

#include <string>

namespace tomel::builder {

// The reader program built beside this program in a build tree, else where
// installing puts it (relative to the installed builder). Empty when neither
// is there.
std::string FindReaderProgram();

// The reader program at `path` as the front of a book: its bytes, then zeros
// up to BookOffset. False with a one-line reason when it cannot be read, is
// no regular file, or is larger than BookOffset.
bool ReadReaderImage(const std::string& path, std::string& image, std::string& error);

// The front of a book file's bytes: its first BookOffset bytes (all of them,
// padded with zeros, for a shorter file).
std::string ImageOfBook(const std::string& bookBytes);

}  // namespace tomel::builder
