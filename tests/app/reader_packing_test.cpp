// The reader as the image carries it: filtered, deflated, and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/seal.h"
#include "app/starter/call_targets.h"
#include "app/starter/reader_loader.h"
#include "storage/file_handle.h"

namespace tomel {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string Filtered(std::string bytes, bool encode) {
  // Works in place on the copy. With encode true, the four-byte field after each 0xE8 or 0xE9
  // opcode becomes an absolute target; with false it is turned back.
  FilterCallTargets(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), encode);
  return bytes;
}

TEST(CallTargets, AbsoluteWhenSealedAndBackExactly) {
  // A call at 2 to 16 bytes further: its target, 2 + 5 + 16 = 23, is stored.
  EXPECT_EQ(Filtered(Bytes({0x90, 0x90, 0xE8, 16, 0, 0, 0, 0x90}), true),
            Bytes({0x90, 0x90, 0xE8, 23, 0, 0, 0, 0x90}));
  // Two calls to one function from different places store the same target.
  const std::string twoCalls = Filtered(Bytes({0xE8, 5, 0, 0, 0, 0xE8, 0, 0, 0, 0}), true);
  // Bytes 1 to 4 and 6 to 9 are the two fields. A call at 0 with 5 gives 0 + 5 + 5 = 10, and a
  // call at 5 with 0 gives 5 + 5 + 0 = 10.
  EXPECT_EQ(twoCalls.substr(1, 4), twoCalls.substr(6, 4));

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::vector<Case> cases = {
      {"empty", ""},
      {"an opcode with fewer than four bytes after it", Bytes({0x90, 0xE8, 1, 2, 3})},
      {"opcodes inside a field", Bytes({0xE8, 0xE8, 0xE9, 0xE8, 0xE9, 0xE8, 0xE9, 0xE9, 0xE8, 0xE9, 0xE8})},
      {"a backward jump wraps", Bytes({0xE9, 0xF0, 0xFF, 0xFF, 0xFF})},
      {"a field that overflows", Bytes({0x00, 0xE8, 0xFF, 0xFF, 0xFF, 0x7F, 0xE9, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"noise", noise},
  };
  for (const Case& c : cases) {
    // Only the round trip is checked here: encoding then decoding must give back every byte, even
    // for fields that wrap or overflow and for opcodes lying inside another field.
    EXPECT_EQ(Filtered(Filtered(c.bytes, true), false), c.bytes) << c.what;
  }
}

TEST(CallTargets, APackedReaderInflatesToItsBytes) {
  std::string reader(200000, '\0');
  for (std::size_t i = 0; i < reader.size(); ++i) {
    // Every 97th byte is a call opcode, so the packed reader carries many filtered fields.
    reader[i] = static_cast<char>(i % 97 == 0 ? 0xE8 : (i * 31) >> 5);
  }
  std::string packed;
  ASSERT_TRUE(PackReader(reader, packed));
  // Starts true, so the check below shows that InflateReader cleared it.
  bool damaged = true;
  TFileHandle file(InflateReader(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(), damaged));
  ASSERT_GE(file.Get(), 0);
  EXPECT_FALSE(damaged);
  // One byte more than the reader, so a pread that returns exactly reader.size() shows the
  // inflated file ends where the reader does.
  std::string back(reader.size() + 1, '\0');
  EXPECT_EQ(::pread(file.Get(), back.data(), back.size(), 0), static_cast<ssize_t>(reader.size()));
  back.resize(reader.size());
  EXPECT_EQ(back, reader);
}

}  // namespace
}  // namespace tomel
