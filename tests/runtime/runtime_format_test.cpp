// The runtime a portable book carries, as written by the authoring code and
// read by the starter: digests, index, trailer, and the two read back together.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "authoring/runtime_writer.h"
#include "runtime/carried_runtime.h"
#include "runtime/runtime_index.h"
#include "runtime/runtime_trailer.h"
#include "runtime/sha256.h"
#include "storage/file_handle.h"

namespace tomel {
namespace {

// Digests `bytes` in one Add and returns lowercase hex. The buffer holds 2 * kSize digits plus the
// terminating NUL that building the string needs.
std::string Hex(const std::string& bytes) {
  TSha256 sha;
  sha.Add(bytes.data(), bytes.size());
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  char hex[2 * TSha256::kSize + 1];
  DigestHex(digest, hex);
  return hex;
}

// These are known-answer vectors: empty input, "abc" and a 448-bit message, then a million 'a'.
TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes, added in pieces that straddle the blocks.
  TSha256 sha;
  // 997 is not a multiple of the 64-byte block, so the piece edges fall at changing offsets within
  // blocks. 1003 pieces add 999991 bytes, and the final Add supplies the last 9.
  const std::string piece(997, 'a');
  std::size_t added = 0;
  for (; added + piece.size() <= 1000000; added += piece.size()) sha.Add(piece.data(), piece.size());
  sha.Add(piece.data(), 1000000 - added);
  unsigned char digest[TSha256::kSize];
  sha.Finish(digest);
  char hex[2 * TSha256::kSize + 1];
  DigestHex(digest, hex);
  EXPECT_STREQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(RuntimeIndex, RefusesWhatLeadsOutsideItsFolderOrItsCaps) {
  const std::string digest(64, 'a');
  // A file record gives a kind, four numbers, a 64-digit digest and a path. As the cases use them,
  // the numbers are the offset and length within the runtime, the file size and the mode.
  const auto line = [&](const std::string& kind, const std::string& numbers, const std::string& path) {
    return "tomel-runtime 1\nqt 6.4.2\nlibc 2.36\nfile " + kind + " " + numbers + " " + digest + " " + path + "\n";
  };
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"a library", line("lib", "0 10 20 644", "lib/libQt6Core.so.6"), true},
      {"a plugin in a sub-folder", line("plugin", "10 10 20 755", "plugins/platforms/libqxcb.so"), true},
      {"an unknown record", "tomel-runtime 1\nlater-field x y\n", true},
      {"no header", "qt 6.4.2\n", false},
      {"another version", "tomel-runtime 2\n", false},
      {"a parent folder", line("lib", "0 10 20 644", "lib/../../.bashrc"), false},
      {"an absolute path", line("lib", "0 10 20 644", "/etc/passwd"), false},
      {"a hidden name", line("lib", "0 10 20 644", "lib/.hidden"), false},
      {"an empty component", line("lib", "0 10 20 644", "lib//libx.so"), false},
      {"the folder itself", line("lib", "0 10 20 644", "lib/"), false},
      {"a plugin under lib/", line("plugin", "0 10 20 644", "lib/libqxcb.so"), false},
      {"a licence outside licenses/", line("doc", "0 10 20 644", "plugins/COPYING"), false},
      {"too deep", line("doc", "0 10 20 644", "licenses/a/b/c/d/e/f"), false},
      {"a space in a name", line("lib", "0 10 20 644", "lib/lib x.so"), false},
      {"data past the runtime", line("lib", "95 10 20 644", "lib/libx.so"), false},
      {"no data at all", line("lib", "0 0 20 644", "lib/libx.so"), false},
      {"a file over its cap", line("lib", "0 10 999999999999 644", "lib/libx.so"), false},
      {"a set-user-id mode", line("lib", "0 10 20 4755", "lib/libx.so"), false},
      {"a number that is none", line("lib", "0 1x 20 644", "lib/libx.so"), false},
      {"a short digest", "tomel-runtime 1\nfile lib 0 10 20 644 abcd lib/libx.so\n", false},
      {"an unknown kind", line("script", "0 10 20 644", "lib/libx.so"), false},
      {"a version with letters", "tomel-runtime 1\nqt 6.4;rm\n", false},
  };
  auto index = std::make_unique<TRuntimeIndex>();
  for (const auto& c : cases) {
    TRuntimeProblem problem;
    // 100 is the runtime size that records are checked against, so offset 95 with length 10
    // reaches 105 and is refused.
    EXPECT_EQ(ParseRuntimeIndex(c.text.data(), c.text.size(), 100, *index, problem), c.accepted) << c.what;
    // Each case starts with a new problem, so an accepted index must leave its text empty and a
    // refusal must fill it.
    EXPECT_EQ(problem.text[0] != '\0', !c.accepted) << c.what << ": a refusal says why";
  }
  std::string many = "tomel-runtime 1\n";
  // i runs from 0 through kMaxRuntimeFiles, which is one record more than the cap.
  for (std::size_t i = 0; i <= kMaxRuntimeFiles; ++i) many += "file doc 0 1 1 644 " + digest + " licenses/x\n";
  TRuntimeProblem problem;
  EXPECT_FALSE(ParseRuntimeIndex(many.data(), many.size(), 100, *index, problem)) << "more files than the cap";
  EXPECT_STREQ(problem.text, "more files than a runtime may hold");
}

// The trailer fills the last kRuntimeTrailerSize bytes of a 500000-byte file. The accepted case
// has a 100-byte packed index that ends exactly where the trailer begins, so stopping one byte
// short is refused.
TEST(RuntimeTrailer, PointsOnlyInsideTheFileInOrder) {
  const std::uint64_t size = 500000;
  const auto trailer = [](std::uint64_t runtime, std::uint64_t index, std::uint32_t packed, std::uint32_t inflated) {
    TRuntimeTrailer t;
    t.runtimeOffset = runtime;
    t.indexOffset = index;
    t.indexPacked = packed;
    t.indexSize = inflated;
    return t;
  };
  const std::uint64_t end = size - kRuntimeTrailerSize;
  const struct {
    const char* what;
    TRuntimeTrailer trailer;
    bool accepted;
  } cases[] = {
      {"a runtime behind the stream", trailer(420000, end - 100, 100, 400), true},
      {"a runtime where the book begins", trailer(kRuntimeBookOffset, end - 100, 100, 400), false},
      {"an index before the runtime", trailer(420000, 419000, static_cast<std::uint32_t>(end - 419000), 400), false},
      {"an index that stops short of the trailer", trailer(420000, end - 100, 99, 400), false},
      {"an index over its cap", trailer(420000, end - 100, 100, kMaxRuntimeIndexBytes + 1), false},
      {"an empty index", trailer(420000, end, 0, 400), false},
  };
  for (const auto& c : cases) {
    unsigned char bytes[kRuntimeTrailerSize];
    WriteRuntimeTrailer(c.trailer, bytes);
    TRuntimeTrailer read;
    EXPECT_EQ(ParseRuntimeTrailer(bytes, size, read), c.accepted) << c.what;
  }
  unsigned char bytes[kRuntimeTrailerSize];
  WriteRuntimeTrailer(cases[0].trailer, bytes);
  // Flipping a single bit in byte 3 must make the trailer be refused.
  bytes[3] ^= 1;
  TRuntimeTrailer read;
  EXPECT_FALSE(ParseRuntimeTrailer(bytes, size, read)) << "another magic";
}

// A book of `stream` bytes with `files` appended as its runtime, written to a
// file and read back as the starter reads it.
class RuntimeRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tomel-runtime-format-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array; each test gets
    // its own folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Reads the runtime of `book` from a file; false when it carries none.
  bool ReadBack(const std::string& book, TCarriedRuntime& runtime, TRuntimeProblem& problem) {
    const std::string path = folder_ + "/book";
    // The ofstream is a temporary that closes at the end of this statement, so the bytes are on
    // disk before open. trunc drops a longer book left by an earlier call.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << book;
    file_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return ReadCarriedRuntime(file_.Get(), runtime, problem);
  }

  std::string folder_;
  TFileHandle file_;
};

// Each accepted set of files is appended after kRuntimeBookOffset zero bytes and a stream, read
// back from disk and compared record by record, digest included. Each refused set must leave the
// book unchanged. An executable file becomes mode 0755, and any other file 0644.
TEST_F(RuntimeRoundTrip, WhatIsWrittenReadsBackOrIsRefusedWhole) {
  using Input = authoring::TRuntimeInput;
  const std::string big(300000, 'b');
  const struct {
    const char* what;
    std::vector<Input> files;
    bool accepted;
  } cases[] = {
      {"libraries, a plugin and a licence",
       {{TRuntimeKind::Library, "lib/libQt6Core.so.6", "core", false},
        {TRuntimeKind::Plugin, "plugins/platforms/libqxcb.so", big, true},
        {TRuntimeKind::Document, "licenses/qt6/copyright", "text", false}},
       true},
      {"an empty file", {{TRuntimeKind::Document, "licenses/empty", "", false}}, true},
      {"no file at all", {}, true},
      {"a name that climbs out", {{TRuntimeKind::Library, "lib/../../etc/passwd", "x", false}}, false},
      {"an absolute name", {{TRuntimeKind::Library, "/lib/libc.so.6", "x", false}}, false},
      {"a hidden component", {{TRuntimeKind::Plugin, "plugins/.hidden/libx.so", "x", false}}, false},
      {"a library outside lib/", {{TRuntimeKind::Library, "plugins/libx.so", "x", false}}, false},
      {"a space in a name", {{TRuntimeKind::Library, "lib/lib x.so", "x", false}}, false},
      {"a line break in a name", {{TRuntimeKind::Library, "lib/libx.so\nfile lib", "x", false}}, false},
      {"a name over its cap", {{TRuntimeKind::Document, "licenses/" + std::string(kMaxRuntimePath, 'n'), "x", false}},
       false},
  };
  for (const auto& c : cases) {
    std::string book(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
    book += "the record stream";
    const std::string before = book;
    const authoring::TResult written = authoring::AppendRuntime(book, c.files, "6.4.2", "2.36");
    ASSERT_EQ(written.Ok(), c.accepted) << c.what << ": " << written.Line();
    if (!c.accepted) {
      EXPECT_EQ(book, before) << c.what << ": a refused runtime leaves the book as it was";
      continue;
    }
    TCarriedRuntime runtime;
    TRuntimeProblem problem;
    ASSERT_TRUE(ReadBack(book, runtime, problem)) << c.what << ": " << problem.text;
    // The runtime starts right after the stream, so its offset equals the size of the book before
    // appending.
    EXPECT_EQ(runtime.trailer.runtimeOffset, before.size()) << c.what;
    EXPECT_STREQ(runtime.index->qtVersion, "6.4.2");
    EXPECT_STREQ(runtime.index->libcVersion, "2.36");
    ASSERT_EQ(runtime.index->count, c.files.size()) << c.what;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const TRuntimeFile& file = runtime.index->files[i];
      const Input& input = c.files[i];
      EXPECT_EQ(file.kind, input.kind) << c.what;
      EXPECT_STREQ(file.path, input.path.c_str()) << c.what;
      EXPECT_EQ(file.size, input.bytes.size()) << c.what;
      EXPECT_EQ(file.mode, input.executable ? 0755u : 0644u) << c.what;
      TSha256 sha;
      sha.Add(input.bytes.data(), input.bytes.size());
      unsigned char digest[TSha256::kSize];
      sha.Finish(digest);
      EXPECT_EQ(std::memcmp(file.sha256, digest, sizeof digest), 0) << c.what << ": " << input.path;
    }
    // Called after each successful read, before the next case rewrites the file.
    ReleaseCarriedRuntime(runtime);
  }
}

// CarriedRuntime cuts the runtime out of one book, and AttachRuntime appends it to another book
// with a longer stream. Its size stays the same, while the offset read back becomes the new
// stream's length.
TEST_F(RuntimeRoundTrip, ARuntimeMovedBehindAnotherBookReadsTheSame) {
  std::string book(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
  book += "a short stream";
  ASSERT_TRUE(authoring::AppendRuntime(book, {{TRuntimeKind::Library, "lib/liba.so.1", "a", false}}, "6.4.2", "2.36").Ok());
  std::string runtime = authoring::CarriedRuntime(book);
  ASSERT_FALSE(runtime.empty());
  std::string longer(static_cast<std::size_t>(kRuntimeBookOffset), '\0');
  longer += "a much longer record stream than the first";
  const std::size_t stream = longer.size();
  ASSERT_TRUE(authoring::AttachRuntime(longer, runtime).Ok());
  EXPECT_EQ(authoring::CarriedRuntime(longer).size(), runtime.size());
  TCarriedRuntime read;
  TRuntimeProblem problem;
  ASSERT_TRUE(ReadBack(longer, read, problem)) << problem.text;
  EXPECT_EQ(read.trailer.runtimeOffset, stream);
  EXPECT_STREQ(read.index->files[0].path, "lib/liba.so.1");
  ReleaseCarriedRuntime(read);

  // Damage anywhere in the index is found by its digest or its inflation.
  std::string damaged = longer;
  // The index ends where the trailer begins, so three bytes before the trailer lie inside the
  // packed index.
  damaged[damaged.size() - kRuntimeTrailerSize - 3] ^= 0x40;
  ASSERT_FALSE(ReadBack(damaged, read, problem));
  EXPECT_NE(std::strstr(problem.text, "is damaged"), nullptr) << problem.text;
  // Released after the failed read as well.
  ReleaseCarriedRuntime(read);
}

}  // namespace
}  // namespace tomel
