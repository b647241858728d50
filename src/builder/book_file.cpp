/*
 * Produces the bytes that go in front of a book's records. It finds the reader program near the
 * builder, reads it into an image padded with zeros up to BookOffset, or cuts the same front off
 * an existing book's bytes. Each image these functions return is exactly BookOffset bytes long, so
 * the records that follow always start at the same offset.
 */
#include "builder/book_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>

#include "storage/book_store.h"
#include "storage/file_read.h"
#include "support/text_codec.h"

// Where the reader is, relative to the builder: in the build tree, and where
// installing puts them (both set by the build).
#ifndef TOMEL_READER_IN_BUILD_TREE
#define TOMEL_READER_IN_BUILD_TREE "../app/tomel"
#endif
#ifndef TOMEL_READER_FROM_BINDIR
#define TOMEL_READER_FROM_BINDIR "../lib/tomel/tomel"
#endif

namespace tomel::builder {

std::string FindReaderProgram() {
  const std::filesystem::path here = PathBytes(QCoreApplication::applicationDirPath());
  if (here.empty()) return {};
  std::error_code ignored;
  // The build-tree location is tried before the installed one, so a build tree's own reader wins.
  // Only a regular file counts.
  for (const auto& candidate : {here / TOMEL_READER_IN_BUILD_TREE, here / TOMEL_READER_FROM_BINDIR}) {
    if (QFileInfo(PathText(candidate.string())).isFile()) {
      return std::filesystem::weakly_canonical(candidate, ignored).string();
    }
  }
  return {};
}

bool ReadReaderImage(const std::string& path, std::string& image, std::string& error) {
  image.clear();
  const QFileInfo info(PathText(path));
  if (!info.isFile()) {
    error = info.exists() ? "is not a regular file" : "no such file";
    return false;
  }
  // The size is checked before reading, so an oversized file is never read whole. The check after
  // reading catches a file that grew in between.
  if (info.size() > BookOffset) {
    error = "is " + std::to_string(info.size()) + " bytes; a reader program must be at most " +
            std::to_string(BookOffset);
    return false;
  }
  if (!ReadWholeFile(path, image, error)) return false;
  if (image.size() > static_cast<std::size_t>(BookOffset)) {
    error = "grew while it was read";
    image.clear();
    return false;
  }
  image.resize(static_cast<std::size_t>(BookOffset), '\0');
  return true;
}

std::string ImageOfBook(const std::string& bookBytes) {
  std::string image = bookBytes.substr(0, static_cast<std::size_t>(BookOffset));
  image.resize(static_cast<std::size_t>(BookOffset), '\0');
  return image;
}

}  // namespace tomel::builder
