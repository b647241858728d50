// Books made to take the reader's memory: each small on disk, each holding
// far more once inflated. The viewer tests open them under a memory limit and
// the memory benchmark (bench/reader) measures what opening them costs.
//
// Their zlib streams are made without inflating anything this large: one
// piece of deflate blocks for a run of one byte, repeated (a piece decodes to
// the same run wherever it stands once the window holds that byte), with the
// Adler-32 of the whole run computed from the piece's.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/book_store.h"
#include "storage/compression.h"
#include "storage/encodings.h"
#include "storage/scrambling.h"
#include "storage/str_bin.h"

namespace tomel::testing {

// A zlib stream of `size` copies of `byte`, `size` a multiple of 64 KiB.
inline std::string RepeatedByteStream(char byte, std::size_t size) {
  constexpr std::size_t kPiece = 64 << 10;
  const std::string run(kPiece, byte);
  z_stream zs{};
  deflateInit(&zs, 1);
  std::string out(2 * kPiece, '\0');
  const auto deflateRun = [&](int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(run.data()));
    zs.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(kPiece);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, flush);
    return out.substr(0, out.size() - zs.avail_out);
  };
  std::string stream = deflateRun(Z_SYNC_FLUSH);  // header and the first run
  const std::string piece = deflateRun(Z_SYNC_FLUSH);
  std::string end = deflateRun(Z_FINISH);
  deflateEnd(&zs);
  end.resize(end.size() - 4);  // the trailer comes from the whole run
  const uLong pieceSum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(run.data()), kPiece);
  uLong sum = pieceSum;
  for (std::size_t done = kPiece; done < size; done += kPiece) {
    stream += piece;
    sum = adler32_combine(sum, pieceSum, static_cast<z_off_t>(kPiece));
  }
  stream += end;
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<char>((sum >> shift) & 0xFF));
  return stream;
}

// A book whose chapters are the given zlib streams (stored compressed and
// scrambled with the default key, as the writer stores them), behind 414000
// zeros; `padding` bytes of an ignored record stand before the chapters.
// `link` is a zlib stream too, or empty for none.
inline std::string HostileBook(const std::vector<std::string>& chapterStreams, std::size_t padding = 0,
                               const std::string& link = {}) {
  const std::string key = TBookStore().DefaultKey;
  std::string error;
  TStrBin s;
  s.Key = key;
  s.Data.assign(static_cast<std::size_t>(BookOffset), '\0');
  s.WriteName("Tomel 3.1", error);
  s.WriteName("vc", error);
  s.WriteDouble(0, error);
  s.WriteName("ic", error);
  s.WriteCardinal(static_cast<std::uint32_t>(chapterStreams.size()), error);
  const auto raw = [&](std::uint8_t type, const std::string& payload) {
    s.Finish(false, error);
    s.Data += static_cast<char>(type);
    s.Data += CardinalToBytes(static_cast<std::uint32_t>(payload.size()));
    s.Data += payload;
  };
  if (padding > 0) {
    s.WriteName("pad", error);  // an unknown name: its value is read as a name and passed over
    raw(0x12, std::string(padding, '\0'));
  }
  if (!link.empty()) {
    s.WriteName("link", error);
    raw(0x32, link);
  }
  for (std::size_t i = 0; i < chapterStreams.size(); ++i) {
    s.WriteName("i", error);
    s.WriteWord(static_cast<std::uint16_t>(i), error);
    s.WriteCardinal(0, error);
    s.WriteCardinal(0xFFFFFF, error);
    s.WriteValue("Chapter", TStrBin::kCompress | TStrBin::kScramble, error);
    raw(0x72, ShiftBytes(chapterStreams[i], key, kShiftSubtract));
  }
  s.Finish(true, error);
  return s.Data;
}

struct HostileBookCase {
  const char* what;
  // The load's status with half a gigabyte of address space to spare.
  const char* statusUnderLimit;
  std::string (*make)();
};

// The books of the reader's memory model (README, "Memory").
inline const std::vector<HostileBookCase>& HostileBooks() {
  static const std::vector<HostileBookCase> cases = {
      {"one 1000 MiB chapter without a line break, budget lifted by a 33 MiB record", "Out of memory",
       [] { return HostileBook({RepeatedByteStream('a', std::size_t{1000} << 20)}, std::size_t{33} << 20); }},
      {"4000 chapters of 256 KiB, budget lifted by a 33 MiB record", "Out of memory",
       [] {
         return HostileBook(std::vector<std::string>(MaxChapters, RepeatedByteStream('b', 256 << 10)),
                            std::size_t{33} << 20);
       }},
      {"a link of 120 MiB", "OK",
       [] { return HostileBook({RepeatedByteStream('c', 64 << 10)}, 0, RepeatedByteStream('l', 120 << 20)); }},
      {"one chapter of 6 MiB, more than the text box holds", "OK",
       [] { return HostileBook({RepeatedByteStream('d', 6 << 20)}); }},
      {"one line of 4.8 million characters, as much as the text box holds", "OK",
       [] { return HostileBook({RepeatedByteStream('e', 74 * (64 << 10))}); }},
      {"20 MB of RTF changing format every character (3.3 million characters)", "OK",
       [] {
         std::string rtf = "{\\rtf1\\ansi ";
         while (rtf.size() < 19'800'000) rtf += "{\\b x}{\\i y}";
         rtf += "}";
         std::string error;
         CompressText(rtf, error, kBareStream);
         return HostileBook({rtf});
       }},
  };
  return cases;
}

}  // namespace tomel::testing
