/*
 * Parses, checks and formats the text index of a carried runtime. ParseRuntimeIndex walks the text
 * line by line and splits each line into fields with Fields. It requires the head line first and
 * fills in the Qt and C library versions. Each file record becomes a TRuntimeFile through Digits,
 * HexDigit and RuntimePathAllowed, and the parse stops at the first fault with a short reason.
 * FormatRuntimeIndexHead and FormatRuntimeIndexFile write the same line shapes back, and
 * CompareVersions orders dotted version strings.
 */
#include "runtime/runtime_index.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/sha256.h"

namespace tomel {
namespace {

bool Digits(const char* s, std::size_t n, std::uint64_t& value) {
  // At most 19 digits, so the largest value, 9999999999999999999, still fits in 64 bits.
  if (n == 0 || n > 19) return false;
  value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Version(const char* s, std::size_t n, char (&out)[16]) {
  if (n == 0 || n >= sizeof out) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return false;
  }
  std::memcpy(out, s, n);
  out[n] = '\0';
  return true;
}

// Splits a line into at most `max` space-separated fields.
std::size_t Fields(const char* line, std::size_t n, const char** field, std::size_t* length, std::size_t max) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < n && count < max) {
    const std::size_t start = i;
    while (i < n && line[i] != ' ') ++i;
    field[count] = line + start;
    length[count] = i - start;
    ++count;
    if (i < n) ++i;
  }
  // Text left over once `max` fields are taken yields max + 1, which fails every exact field count
  // the parser asks for.
  return i < n ? max + 1 : count;
}

bool Is(const char* field, std::size_t length, const char* word) {
  return length == std::strlen(word) && std::memcmp(field, word, length) == 0;
}

bool Refuse(TRuntimeProblem& problem, const char* why) {
  SetRuntimeProblem(problem, "%s", why);
  return false;
}

const char* KindName(TRuntimeKind kind) {
  return kind == TRuntimeKind::Library ? "lib" : kind == TRuntimeKind::Plugin ? "plugin" : "doc";
}

// The length of what snprintf wrote, or 0 when it did not fit.
std::size_t Written(int n, std::size_t size) { return n > 0 && static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : 0; }

}  // namespace

bool RuntimePathAllowed(const char* path, std::size_t length, TRuntimeKind kind) {
  const char* root = kind == TRuntimeKind::Library ? "lib/" : kind == TRuntimeKind::Plugin ? "plugins/" : "licenses/";
  const std::size_t rootLength = std::strlen(root);
  // A path must name something below its root: "lib/" alone, or a path longer than
  // kMaxRuntimePath, is refused.
  if (length <= rootLength || length > kMaxRuntimePath || std::memcmp(path, root, rootLength) != 0) return false;
  std::size_t component = 0;
  int depth = 0;
  for (std::size_t i = 0; i <= length; ++i) {
    if (i == length || path[i] == '/') {
      // Depth counts the root as well: "lib/a/b" reaches 3, so at most five names sit below the
      // root. "lib//x" and a trailing slash each end an empty component.
      if (component == 0 || ++depth > 6) return false;  // empty component, or too deep
      component = 0;
      continue;
    }
    const char c = path[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '+' || c == '-' || (c == '.' && component > 0);
    if (!plain) return false;  // so "." and ".." and hidden names never pass
    ++component;
  }
  return true;
}

bool ParseRuntimeIndex(const char* text, std::size_t size, std::uint64_t dataSize, TRuntimeIndex& index,
                       TRuntimeProblem& problem) {
  index.count = 0;
  index.totalSize = 0;
  index.qtVersion[0] = index.libcVersion[0] = '\0';
  bool headed = false;
  std::size_t at = 0;
  while (at < size) {
    const char* line = text + at;
    // The last line may lack a newline; at then steps one past size, which ends the loop.
    const char* end = static_cast<const char*>(std::memchr(line, '\n', size - at));
    const std::size_t n = end ? static_cast<std::size_t>(end - line) : size - at;
    at += n + 1;
    const char* field[9];
    std::size_t length[9];
    const std::size_t count = Fields(line, n, field, length, 8);
    if (!headed) {
      if (count != 2 || !Is(field[0], length[0], "tomel-runtime") || !Is(field[1], length[1], "1")) {
        return Refuse(problem, "not a runtime index of a known version");
      }
      headed = true;
      continue;
    }
    // Blank lines and lines starting with a space are passed over.
    if (count == 0 || length[0] == 0) continue;
    if (Is(field[0], length[0], "qt") || Is(field[0], length[0], "libc")) {
      // Only "qt" and "libc" get here, so the first letter picks the destination.
      char(&out)[16] = field[0][0] == 'q' ? index.qtVersion : index.libcVersion;
      if (count != 2 || !Version(field[1], length[1], out)) {
        return Refuse(problem, "a version that is no version");
      }
      continue;
    }
    if (!Is(field[0], length[0], "file")) continue;
    if (count != 8) {
      return Refuse(problem, "a file record with the wrong number of fields");
    }
    if (index.count == kMaxRuntimeFiles) {
      return Refuse(problem, "more files than a runtime may hold");
    }
    TRuntimeFile& file = index.files[index.count];
    if (Is(field[1], length[1], "lib")) {
      file.kind = TRuntimeKind::Library;
    } else if (Is(field[1], length[1], "plugin")) {
      file.kind = TRuntimeKind::Plugin;
    } else if (Is(field[1], length[1], "doc")) {
      file.kind = TRuntimeKind::Document;
    } else {
      return Refuse(problem, "a file of an unknown kind");
    }
    std::uint64_t mode = 0;
    if (!Digits(field[2], length[2], file.offset) || !Digits(field[3], length[3], file.packed) ||
        !Digits(field[4], length[4], file.size) || !Digits(field[5], length[5], mode)) {
      return Refuse(problem, "a file record with a number that is no number");
    }
    // The mode is read as decimal digits and stored below as the octal permission bits they spell.
    if (mode != 644 && mode != 755) {
      return Refuse(problem, "a file mode other than 644 or 755");
    }
    file.mode = mode == 755 ? 0755 : 0644;
    // Checking offset against dataSize first keeps dataSize - offset from wrapping; e.g. dataSize
    // 1000 and offset 900 allow packed up to 100.
    if (file.packed == 0 || file.offset > dataSize || file.packed > dataSize - file.offset) {
      return Refuse(problem, "a file that lies outside the runtime");
    }
    // With each file capped at 256 MiB and the total at 1 GiB, the sum cannot overflow.
    if (file.size > kMaxRuntimeFileBytes || index.totalSize + file.size > kMaxRuntimeBytes) {
      return Refuse(problem, "a file larger than a runtime may hold");
    }
    if (length[6] != 64) {
      return Refuse(problem, "a digest of the wrong length");
    }
    for (std::size_t i = 0; i < 32; ++i) {
      const int high = HexDigit(field[6][2 * i]);
      const int low = HexDigit(field[6][2 * i + 1]);
      if (high < 0 || low < 0) {
        return Refuse(problem, "a digest that is not hexadecimal");
      }
      file.sha256[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (!RuntimePathAllowed(field[7], length[7], file.kind)) {
      return Refuse(problem, "a path that may lead outside the runtime's folder");
    }
    std::memcpy(file.path, field[7], length[7]);
    file.path[length[7]] = '\0';
    index.totalSize += file.size;
    ++index.count;
  }
  // A text without even a head line, including an empty one, is refused.
  if (!headed) {
    return Refuse(problem, "an empty runtime index");
  }
  return true;
}

std::size_t FormatRuntimeIndexHead(const char* qtVersion, const char* libcVersion, char* out, std::size_t size) {
  // Written turns a negative snprintf result (an error) or one of at least size (a cut line) into
  // 0.
  return Written(std::snprintf(out, size, "tomel-runtime 1\nqt %s\nlibc %s\n", qtVersion, libcVersion), size);
}

std::size_t FormatRuntimeIndexFile(const TRuntimeFile& file, char* out, std::size_t size) {
  char hex[2 * TSha256::kSize + 1];
  DigestHex(file.sha256, hex);
  return Written(std::snprintf(out, size, "file %s %" PRIu64 " %" PRIu64 " %" PRIu64 " %s %s %s\n", KindName(file.kind),
                               file.offset, file.packed, file.size, file.mode == 0755 ? "755" : "644", hex, file.path),
                 size);
}

int CompareVersions(const char* a, const char* b) {
  // Compares number by number. For "2.36" against "2.4", 2 equals 2, the dots are stepped over,
  // then 36 > 4 gives 1. A missing part counts as 0, so "2.4" equals "2.4.0".
  while (*a || *b) {
    unsigned long x = 0, y = 0;
    while (*a >= '0' && *a <= '9') x = x * 10 + static_cast<unsigned long>(*a++ - '0');
    while (*b >= '0' && *b <= '9') y = y * 10 + static_cast<unsigned long>(*b++ - '0');
    if (x != y) return x < y ? -1 : 1;
    if (*a == '.') ++a;
    if (*b == '.') ++b;
    // Any other character is skipped one at a time, so every pass moves each unfinished string on.
    if (*a && !(*a >= '0' && *a <= '9')) ++a;
    if (*b && !(*b >= '0' && *b <= '9')) ++b;
  }
  return 0;
}

}  // namespace tomel
