/*
 * Packs runtime files onto the end of a book and reads such a runtime back. Append deflates each
 * file into one data block and writes an index line per file with its offset into that block,
 * sizes and SHA-256. It then adds the deflated index and a fixed-size trailer saying where the
 * runtime and its index begin. CarriedRuntime cuts the runtime off a book, and AttachRuntime puts
 * such a cut runtime onto another book by rewriting only the trailer's offsets.
 */
#include "authoring/runtime_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <memory>

#include "authoring/failure.h"
#include "authoring/runtime_gather.h"
#include "runtime/carried_runtime.h"
#include "runtime/runtime_trailer.h"
#include "runtime/sha256.h"
#include "storage/file_handle.h"

namespace tomel::authoring {
namespace {

constexpr const char* kDamaged = "the book's runtime is damaged";

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string Deflate(const std::string& bytes) {
  // compressBound gives the largest output compress2 can produce; compress2 then lowers size to
  // what it used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw TFailure("", "cannot compress the runtime");
  }
  packed.resize(size);
  return packed;
}

void Sha256(const std::string& bytes, unsigned char digest[TSha256::kSize]) {
  TSha256 sha;
  sha.Add(bytes.data(), bytes.size());
  sha.Finish(digest);
}

// The index's line for a file, as the starter reads it.
std::string IndexLine(const TRuntimeFile& file) {
  char line[kMaxRuntimePath + 256];
  const std::size_t length = FormatRuntimeIndexFile(file, line, sizeof line);
  if (length == 0) throw TFailure(file.path, "not a name a runtime may carry");
  return std::string(line, length);
}

void Append(std::string& book, const std::vector<TRuntimeInput>& files, const std::string& qtVersion,
            const std::string& libcVersion) {
  TRuntimeTrailer trailer;
  // The runtime starts where the book ends now; the file offsets below count from the start of the
  // data block, not from the start of the book.
  trailer.runtimeOffset = book.size();
  char head[128];
  const std::size_t headLength = FormatRuntimeIndexHead(qtVersion.c_str(), libcVersion.c_str(), head, sizeof head);
  if (headLength == 0) throw TFailure("", "the runtime's versions are too long");
  std::string index(head, headLength);
  std::string data;
  for (const TRuntimeInput& input : files) {
    if (input.path.size() > kMaxRuntimePath || !RuntimePathAllowed(input.path.data(), input.path.size(), input.kind)) {
      throw TFailure(input.path, "not a name a runtime may carry");
    }
    const std::string packed = Deflate(input.bytes);
    TRuntimeFile file;
    file.kind = input.kind;
    file.offset = data.size();
    file.packed = packed.size();
    file.size = input.bytes.size();
    file.mode = input.executable ? 0755 : 0644;
    Sha256(input.bytes, file.sha256);
    input.path.copy(file.path, input.path.size());
    index += IndexLine(file);
    data += packed;
  }
  // The index follows the data directly: a 2000-byte book with 50000 bytes of packed files gets
  // runtimeOffset 2000 and indexOffset 52000.
  trailer.indexOffset = trailer.runtimeOffset + data.size();
  const std::string packedIndex = Deflate(index);
  trailer.indexPacked = static_cast<std::uint32_t>(packedIndex.size());
  trailer.indexSize = static_cast<std::uint32_t>(index.size());
  Sha256(index, trailer.digest);
  // What the reader will refuse is refused here.
  const auto parsed = std::make_unique<TRuntimeIndex>();
  TRuntimeProblem problem;
  if (index.size() > kMaxRuntimeIndexBytes) throw TFailure("", "the runtime's index would be refused: too large");
  // The index is parsed with data.size() as the bound for its offsets before anything is appended,
  // so any refusal throws with book left unchanged.
  if (!ParseRuntimeIndex(index.data(), index.size(), data.size(), *parsed, problem)) {
    throw TFailure("", std::string("the runtime's index would be refused: ") + problem.text);
  }
  unsigned char tail[kRuntimeTrailerSize];
  WriteRuntimeTrailer(trailer, tail);
  book.reserve(book.size() + data.size() + packedIndex.size() + sizeof tail);
  book += data;
  book += packedIndex;
  book.append(reinterpret_cast<const char*>(tail), sizeof tail);
}

// The trailer at the end of `file`, whose runtime begins at its runtimeOffset.
bool TrailerOf(const std::string& file, TRuntimeTrailer& trailer) {
  return file.size() >= kRuntimeTrailerSize &&
         ParseRuntimeTrailer(Bytes(file) + file.size() - kRuntimeTrailerSize, file.size(), trailer);
}

// This machine's Qt runtime, gathered once per run behind a stand-in book, so
// that it is read back like any other.
const std::string& GatheredRuntime() {
  // Built on first use; if gathering throws, the static stays uninitialised and the next call
  // gathers again. The zero-filled book is kRuntimeBookOffset + 1 bytes long, and CarriedRuntime
  // keeps only what Append added after it.
  static const std::string gathered = [] {
    TGatheredRuntime qt;
    const TResult found = GatherQtRuntime(qt);
    if (!found.Ok()) throw TFailure(found.Subject(), found.Detail());
    std::string book(static_cast<std::size_t>(kRuntimeBookOffset) + 1, '\0');
    Append(book, qt.files, qt.qtVersion, qt.libcVersion);
    return CarriedRuntime(book);
  }();
  return gathered;
}

}  // namespace

TResult AppendRuntime(std::string& book, const std::vector<TRuntimeInput>& files, const std::string& qtVersion,
                      const std::string& libcVersion) {
  TResult result;
  Guarded(result, [&] { Append(book, files, qtVersion, libcVersion); });
  return result;
}

TResult ReadRuntimeFacts(const std::string& path, bool& carried, TRuntimeFacts& facts) {
  carried = false;
  const TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A file that cannot be opened is reported as carrying no runtime, without a failure.
  if (!file.IsOpen()) return {};
  TCarriedRuntime runtime;
  TRuntimeProblem problem;
  carried = ReadCarriedRuntime(file.Get(), runtime, problem);
  if (carried) {
    const TRuntimeIndex& index = *runtime.index;
    facts.qtVersion = index.qtVersion;
    facts.libcVersion = index.libcVersion;
    facts.files = index.count;
    facts.unpackedBytes = index.totalSize;
    struct stat st {};
    ::fstat(file.Get(), &st);
    // Counts the packed files, the packed index and the trailer: everything from the runtime's
    // start to the end of the file.
    facts.packedBytes = static_cast<std::uint64_t>(st.st_size) - runtime.trailer.runtimeOffset;
    char hex[2 * TSha256::kSize + 1];
    DigestHex(runtime.trailer.digest, hex);
    facts.digest = hex;
  }
  ReleaseCarriedRuntime(runtime);
  // A read that fails with no problem text is not a failure: carried stays false and the result is
  // Ok.
  if (!carried && problem.text[0]) return TResult::Failure(path, problem.text);
  return {};
}

std::string CarriedRuntime(const std::string& bookBytes) {
  TRuntimeTrailer trailer;
  // Empty for a book without a valid trailer; otherwise everything from the runtime's start to the
  // end, trailer included.
  if (!TrailerOf(bookBytes, trailer)) return {};
  return bookBytes.substr(static_cast<std::size_t>(trailer.runtimeOffset));
}

TResult AttachRuntime(std::string& bookBytes, std::string& runtime) {
  TResult result;
  Guarded(result, [&] {
    // With no runtime given, this machine's is used, and the caller's string receives it.
    if (runtime.empty()) runtime = GatheredRuntime();
    // The runtime's offsets count from its start; only the trailer says where
    // that is in the file.
    if (runtime.size() < kRuntimeTrailerSize) throw TFailure("", kDamaged);
    const unsigned char* stored = Bytes(runtime) + runtime.size() - kRuntimeTrailerSize;
    TRuntimeTrailer trailer;
    // The runtime no longer sits inside its book, so the file size the parser checks against is
    // rebuilt from the 8-byte little-endian field at trailer byte 16 plus the runtime's length.
    if (!ParseRuntimeTrailer(stored, runtime_detail::ReadLittle(stored + 16, 8) + runtime.size(), trailer)) {
      throw TFailure("", kDamaged);
    }
    const std::uint64_t start = bookBytes.size();
    // Offsets shift to the new start: a runtime taken from offset 1000 with its index at 5000,
    // appended to a 300-byte book, gets runtimeOffset 300 and indexOffset 4300.
    trailer.indexOffset = start + (trailer.indexOffset - trailer.runtimeOffset);
    trailer.runtimeOffset = start;
    // Everything but the old trailer is copied, and the rewritten trailer follows it.
    bookBytes.append(runtime, 0, runtime.size() - kRuntimeTrailerSize);
    unsigned char moved[kRuntimeTrailerSize];
    WriteRuntimeTrailer(trailer, moved);
    bookBytes.append(reinterpret_cast<const char*>(moved), sizeof moved);
  });
  return result;
}

}  // namespace tomel::authoring
