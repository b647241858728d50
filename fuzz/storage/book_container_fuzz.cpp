// Feeds arbitrary bytes to the book reader as the record stream after the
// program image, with and without a password prompt that answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/book_store.h"
#include "storage/str_bin.h"

namespace {
struct AnswersPw : tomel::TBookListener {
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    candidates.push_back("pw");
    return true;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The program image is zeros, kept from one input to the next: each input
  // costs a copy of itself, not of the image.
  static std::string file(static_cast<std::size_t>(tomel::BookOffset), '\0');
  file.resize(static_cast<std::size_t>(tomel::BookOffset));
  file.append(input);
  tomel::TBookStore book;
  AnswersPw answers;
  book.SetListener(&answers);
  book.LoadFromData(file);

  // The raw stream, value by value.
  tomel::TStrBin stream;
  stream.Data = input;
  stream.Key = "k";
  std::string value;
  std::string error;
  for (int i = 0; i < 10000 && stream.ReadValue(value, error); ++i) {
  }
  return 0;
}
