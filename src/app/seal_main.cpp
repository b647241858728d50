// tomel-seal FILE: seals a linked reader image in place (a build step).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/self_check.h"
#include "storage/book_store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tomel-seal READER\n");
    return 2;
  }
  std::string image;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tomel-seal: %s: cannot read\n", argv[1]);
      return 1;
    }
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Unoptimised and sanitizer builds are too large to carry a book; they stay
  // unsealed (and tomel-build refuses them), which must not stop the build.
  if (image.size() > static_cast<std::size_t>(tomel::BookOffset)) {
    std::printf("tomel-seal: %s is %zu bytes, more than a book allows; left unsealed\n", argv[1], image.size());
    return 0;
  }
  std::string error;
  if (!tomel::SealImage(image, error)) {
    std::fprintf(stderr, "tomel-seal: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "tomel-seal: %s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
