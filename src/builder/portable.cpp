#include "builder/portable.h"

#include <exception>

#include "runtime_gather.h"
#include "runtime_writer.h"
#include "storage/runtime_trailer.h"

namespace tomel::builder {
namespace {

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The trailer at the end of `file`, whose runtime begins at its runtimeOffset.
bool TrailerOf(const std::string& file, TRuntimeTrailer& trailer) {
  return file.size() >= kRuntimeTrailerSize &&
         ParseRuntimeTrailer(Bytes(file) + file.size() - kRuntimeTrailerSize, file.size(), trailer);
}

}  // namespace

bool CanCarryRuntime() { return true; }

std::string CarriedRuntime(const std::string& bookBytes) {
  TRuntimeTrailer trailer;
  if (!TrailerOf(bookBytes, trailer)) return {};
  return bookBytes.substr(static_cast<std::size_t>(trailer.runtimeOffset));
}

bool AttachRuntime(std::string& bookBytes, std::string& runtime, std::string& error) {
  try {
    if (runtime.empty()) {
      // Gathered behind a stand-in book, so that it is read back like any other.
      static const std::string gathered = [] {
        std::string book(static_cast<std::size_t>(kRuntimeBookOffset) + 1, '\0');
        const tools::TGatheredRuntime qt = tools::GatherQtRuntime();
        tools::AppendRuntime(book, qt.files, qt.qtVersion, qt.libcVersion);
        return CarriedRuntime(book);
      }();
      runtime = gathered;
    }
    // The runtime's offsets count from its start; only the trailer says where
    // that is in the file.
    if (runtime.size() < kRuntimeTrailerSize) {
      error = "the book's runtime is damaged";
      return false;
    }
    const unsigned char* stored = Bytes(runtime) + runtime.size() - kRuntimeTrailerSize;
    TRuntimeTrailer trailer;
    if (!ParseRuntimeTrailer(stored, runtime_detail::ReadLittle(stored + 16, 8) + runtime.size(), trailer)) {
      error = "the book's runtime is damaged";
      return false;
    }
    const std::uint64_t start = bookBytes.size();
    trailer.indexOffset = start + (trailer.indexOffset - trailer.runtimeOffset);
    trailer.runtimeOffset = start;
    bookBytes.append(runtime, 0, runtime.size() - kRuntimeTrailerSize);
    unsigned char moved[kRuntimeTrailerSize];
    WriteRuntimeTrailer(trailer, moved);
    bookBytes.append(reinterpret_cast<const char*>(moved), sizeof moved);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace tomel::builder
