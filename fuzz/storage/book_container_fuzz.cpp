// Feeds arbitrary bytes to the book reader as the record stream after the
// program image, with a password prompt that answers, and value by value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_limit.h"
#include "storage/book_store.h"
#include "storage/str_bin.h"

namespace {

// Inputs of at most 4 KiB, whose values inflate to at most 1 MiB together: a
// few bytes of zlib stream can stand for megabytes of zeros, and inflating
// them would take most of each run.
constexpr std::size_t kMaxInput = 4096;
constexpr std::size_t kInflateLimit = 1 << 20;

struct AnswersPw : tomel::TBookListener {
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    candidates.push_back("pw");
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tomel::fuzz::LimitInputs(argc, argv, kMaxInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), std::min(size, kMaxInput));

  // The program image is zeros, kept from one input to the next: each input
  // costs a copy of itself, not of the image.
  static std::string file(static_cast<std::size_t>(tomel::BookOffset), '\0');
  file.resize(static_cast<std::size_t>(tomel::BookOffset));
  file.append(input);
  tomel::TBookStore book;
  AnswersPw answers;
  book.SetListener(&answers);
  book.InflateLimit = kInflateLimit;
  book.LoadFromData(file);

  // The raw stream, value by value.
  tomel::TStrBin stream;
  stream.Data = input;
  stream.Key = "k";
  stream.InflateLimit = kInflateLimit;
  std::string value;
  std::string error;
  for (int i = 0; i < 10000 && stream.ReadValue(value, error); ++i) {
  }
  return 0;
}
