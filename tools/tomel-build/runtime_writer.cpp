/*
 * Builds the runtime a portable book carries and reads back its facts. AppendRuntime deflates each
 * file onto the end of the book's bytes and lists it in a text index: kind, offset from the
 * runtime's start, packed and unpacked size, mode, SHA-256 and path. It then appends the deflated
 * index and a fixed-size trailer with the offsets, sizes and the index's digest. Finally it parses
 * the index the way the reader does. ReadRuntimeFacts takes the same layout apart with
 * ReadCarriedRuntime and copies out its versions, counts, sizes and digest.
 */
#include "runtime_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>

#include "app/starter/runtime_cache.h"
#include "app/starter/sha256.h"
#include "storage/runtime_trailer.h"
#include "tool.h"

namespace tomel::tools {
namespace {

// compressBound gives the largest possible output, so the buffer is sized to it and then cut to
// the size compress2 reports.
std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw ToolError("", "cannot compress the runtime");
  }
  packed.resize(size);
  return packed;
}

// Fills `digest` with the raw bytes and returns the same digest as hex, two characters per byte.
std::string Sha256Hex(const std::string& bytes, unsigned char digest[TSha256::kSize]) {
  TSha256 sha;
  sha.Add(bytes.data(), bytes.size());
  sha.Finish(digest);
  char hex[2 * TSha256::kSize + 1];
  DigestHex(digest, hex);
  return hex;
}

const char* KindName(TRuntimeKind kind) {
  // Any kind other than Library and Plugin is named "doc".
  return kind == TRuntimeKind::Library ? "lib" : kind == TRuntimeKind::Plugin ? "plugin" : "doc";
}

}  // namespace

void AppendRuntime(std::string& book, const std::vector<TRuntimeInput>& files, const std::string& qtVersion,
                   const std::string& libcVersion) {
  TRuntimeTrailer trailer;
  // Offsets in the index are relative to this point, so the first file is at offset 0.
  trailer.runtimeOffset = book.size();
  std::string index = "tomel-runtime 1\nqt " + qtVersion + "\nlibc " + libcVersion + "\n";
  for (const TRuntimeInput& file : files) {
    // Each path is checked before anything of it is appended.
    if (!RuntimePathAllowed(file.path.data(), file.path.size(), file.kind)) {
      throw ToolError(file.path, "not a name a runtime may carry");
    }
    const std::string packed = Deflate(file.bytes);
    unsigned char digest[TSha256::kSize];
    // The offset is taken before `packed` is appended, so it is where this file starts; the hash
    // is of the unpacked bytes.
    index += std::string("file ") + KindName(file.kind) + ' ' + std::to_string(book.size() - trailer.runtimeOffset) +
             ' ' + std::to_string(packed.size()) + ' ' + std::to_string(file.bytes.size()) + ' ' +
             (file.executable ? "755" : "644") + ' ' + Sha256Hex(file.bytes, digest) + ' ' + file.path + '\n';
    book += packed;
  }
  // The index follows the last file, or sits at runtimeOffset when `files` is empty.
  trailer.indexOffset = book.size();
  const std::string packedIndex = Deflate(index);
  trailer.indexPacked = static_cast<std::uint32_t>(packedIndex.size());
  trailer.indexSize = static_cast<std::uint32_t>(index.size());
  // The trailer's digest is of the unpacked index text.
  Sha256Hex(index, trailer.digest);
  book += packedIndex;
  unsigned char tail[kRuntimeTrailerSize];
  WriteRuntimeTrailer(trailer, tail);
  book.append(reinterpret_cast<const char*>(tail), sizeof tail);
  // What the reader will refuse is refused here.
  const auto parsed = std::make_unique<TRuntimeIndex>();
  const char* error = nullptr;
  // The files' span, indexOffset minus runtimeOffset, goes to the parser with the index; a throw
  // here leaves `book` already extended by the whole runtime.
  if (index.size() > kMaxRuntimeIndexBytes ||
      !ParseRuntimeIndex(index.data(), index.size(), trailer.indexOffset - trailer.runtimeOffset, *parsed, error)) {
    throw ToolError("", std::string("the runtime's index would be refused: ") + (error ? error : "too large"));
  }
}

bool ReadRuntimeFacts(const std::string& path, TRuntimeFacts& facts) {
  // A file that will not open reads as carrying no runtime, without an error.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TCarriedRuntime runtime;
  TRuntimeProblem problem;
  const bool carried = ReadCarriedRuntime(fd, runtime, problem);
  if (carried) {
    const TRuntimeIndex& index = *runtime.index;
    facts.qtVersion = index.qtVersion;
    facts.libcVersion = index.libcVersion;
    facts.files = index.count;
    facts.unpackedBytes = index.totalSize;
    struct stat st {};
    ::fstat(fd, &st);
    // File size minus the runtime's start, so the count includes the index and trailer as well as
    // the files.
    facts.packedBytes = static_cast<std::uint64_t>(st.st_size) - runtime.trailer.runtimeOffset;
    char hex[2 * TSha256::kSize + 1];
    DigestHex(runtime.trailer.digest, hex);
    facts.digest = hex;
  }
  // Released and closed on both outcomes, before any throw below.
  ReleaseCarriedRuntime(runtime);
  ::close(fd);
  // No runtime with an empty problem text is simply false; a problem text means a damaged runtime
  // and throws.
  if (!carried && problem.text[0]) throw ToolError(path, problem.text);
  return carried;
}

}  // namespace tomel::tools
