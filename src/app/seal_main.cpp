// tomel-seal: the build's steps on the reader image; never installed.
//   tomel-seal --pack READER.so OUT   compresses the Qt reader for the starter to carry
//   tomel-seal --filter READER.so OUT filters it only, for another deflater
//   tomel-seal IMAGE                  seals the linked reader image in place
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "app/seal.h"
#include "app/starter/image_check.h"

namespace {

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool WriteFile(const char* path, const std::string& bytes, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int Pack(const char* readerPath, const char* outPath, bool deflate) {
  std::string reader;
  std::string packed;
  if (!ReadFile(readerPath, reader) || reader.empty()) {
    std::fprintf(stderr, "tomel-seal: %s: cannot read\n", readerPath);
    return 1;
  }
  if (!deflate) {
    packed = tomel::FilterReader(std::move(reader));
  } else if (!tomel::PackReader(reader, packed)) {
    std::fprintf(stderr, "tomel-seal: %s: cannot compress\n", readerPath);
    return 1;
  }
  if (!WriteFile(outPath, packed, std::ios::trunc)) {
    std::fprintf(stderr, "tomel-seal: %s: cannot write\n", outPath);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--pack") == 0) return Pack(argv[2], argv[3], true);
  if (argc == 4 && std::strcmp(argv[1], "--filter") == 0) return Pack(argv[2], argv[3], false);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tomel-seal IMAGE | tomel-seal --pack|--filter READER.so OUT\n");
    return 2;
  }
  std::string image;
  if (!ReadFile(argv[1], image)) {
    std::fprintf(stderr, "tomel-seal: %s: cannot read\n", argv[1]);
    return 1;
  }
  // Unoptimised and sanitizer builds are too large to carry a book; they stay
  // unsealed (and tomel-build refuses them), which must not stop the build.
  if (image.size() > tomel::kImageLimit) {
    std::printf("tomel-seal: %s is %zu bytes, more than a book allows; left unsealed\n", argv[1], image.size());
    return 0;
  }
  std::string error;
  if (!tomel::SealImage(image, error)) {
    std::fprintf(stderr, "tomel-seal: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!WriteFile(argv[1], image, std::ios::in | std::ios::out)) {
    std::fprintf(stderr, "tomel-seal: %s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
