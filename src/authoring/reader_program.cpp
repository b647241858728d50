/*
 * Finds the reader program and read-aloud plugin that go with the running program by trying
 * candidate paths in a fixed order, and builds the BookOffset-byte front of a book. That front
 * comes either from a reader program file or from an existing book's bytes. Inside adds build-tree
 * candidates only when the running program sits in that tree, and FirstPresent returns the first
 * candidate that exists.
 */
#include "authoring/reader_program.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "storage/book_store.h"
#include "speech/read_aloud.h"
#include "storage/file_read.h"

// Where the reader is: the build tree's reader and the build tree itself, and
// where installing puts it relative to the installed programs (all set by the
// build).
#ifndef TOMEL_READER_FROM_BINDIR
#define TOMEL_READER_FROM_BINDIR "../lib/tomel/tomel"
#endif

namespace tomel::authoring {
namespace {

// Whether `program` lies inside the folder `tree`.
bool Inside(const std::filesystem::path& program, const std::filesystem::path& tree) {
  // Compares whole path components, not characters: tree /src/build and program
  // /src/build/bin/tool match through every part of tree, so end reaches tree.end(), while
  // /src/build2/tool differs at the second part and is not inside.
  const auto [end, unused] = std::mismatch(tree.begin(), tree.end(), program.begin(), program.end());
  return end == tree.end();
}

// The first of `candidates` that is a file, as a canonical path; empty for none.
std::string FirstPresent(const std::vector<std::filesystem::path>& candidates) {
  std::error_code ignored;
  for (const std::filesystem::path& candidate : candidates) {
    if (FileIsPresent(candidate.string())) return std::filesystem::weakly_canonical(candidate, ignored).string();
  }
  return {};
}

}  // namespace

std::string FindReaderProgram() {
  std::error_code ignored;
  // The running program's own path, read from Linux's /proc; when it cannot be read no candidate
  // can be formed, so no reader is found.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  if (self.empty()) return {};
  const std::filesystem::path here = self.parent_path();
  std::vector<std::filesystem::path> candidates = {here / "tomel"};
#if defined(TOMEL_BUILD_TREE) && defined(TOMEL_READER_IN_BUILD_TREE)
  if (Inside(self, std::filesystem::weakly_canonical(TOMEL_BUILD_TREE, ignored))) {
    candidates.emplace_back(TOMEL_READER_IN_BUILD_TREE);
  }
#endif
  // Tried last, so a reader beside the program or in the build tree wins over the installed one.
  candidates.push_back(here / TOMEL_READER_FROM_BINDIR);
  return FirstPresent(candidates);
}

std::string FindSpeechPlugin(const std::string& qtPluginFolder) {
  std::error_code ignored;
  std::vector<std::filesystem::path> candidates;
#if defined(TOMEL_BUILD_TREE) && defined(TOMEL_SPEECH_PLUGIN_IN_BUILD_TREE)
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  if (!self.empty() && Inside(self, std::filesystem::weakly_canonical(TOMEL_BUILD_TREE, ignored))) {
    candidates.emplace_back(TOMEL_SPEECH_PLUGIN_IN_BUILD_TREE);
  }
#endif
  if (!qtPluginFolder.empty()) candidates.push_back(std::filesystem::path(qtPluginFolder) / speech::kPluginFile);
  return FirstPresent(candidates);
}

TResult ReadReaderImage(const std::string& path, std::string& image) {
  image.clear();
  const auto tooLarge = [&path](std::uintmax_t size) {
    return TResult::Failure(path, "the reader program is " + std::to_string(size) + " bytes; it must be at most " +
                                      std::to_string(BookOffset));
  };
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The size is checked before reading so that a too-large regular file is refused with its size
    // in the message; a size that cannot be read falls through to the read below, which is bounded
    // to BookOffset bytes.
    if (!error && size > static_cast<std::uintmax_t>(BookOffset)) return tooLarge(size);
  }
  std::string problem;
  if (!ReadInputFile(path, TInputKind::kRegularFile, static_cast<std::size_t>(BookOffset), image, problem)) {
    return TResult::Failure(path, problem);
  }
  // Pads with zeros: a reader shorter than BookOffset fills the start, and the remaining bytes up
  // to BookOffset are zero.
  image.resize(static_cast<std::size_t>(BookOffset), '\0');
  return {};
}

std::string ImageOfBook(const std::string& bookBytes) {
  std::string image = bookBytes.substr(0, static_cast<std::size_t>(BookOffset));
  image.resize(static_cast<std::size_t>(BookOffset), '\0');
  return image;
}

}  // namespace tomel::authoring
