#include "storage/scrambling.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "storage/format_keys.h"
#include "storage/text_helpers.h"

namespace tomel {
namespace {

std::mt19937& RandomSource() {
  static std::mt19937 generator(
      static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

int RandomBelow(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(RandomSource()); }

int SealMode(int variant) { return variant == 0 ? kShiftAddPrintable : kShiftAdd; }
int OpenMode(int variant) { return variant == 0 ? kShiftSubtractPrintable : kShiftSubtract; }

}  // namespace

std::string ShiftBytes(std::string_view text, std::string_view key, int mode) {
  std::string out(text);
  ShiftBytesInPlace(out, key, mode);
  return out;
}

namespace {

// Sixteen bytes at a time through the compiler's vector types: the same
// machine code at every optimisation level.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// One mode as a byte operation and as the same operation on sixteen lanes.
// Modes 2 and 3 work on the wrapped sum or difference: an add that carried
// past 255 gets 14 back (d + k - 242), a subtract that borrowed below 0 or
// ended below 14 gets 242 more (d - k + 242).
template <int kMode>
struct Shift {
  static unsigned char One(unsigned char d, unsigned char k) {
    const unsigned char sum = static_cast<unsigned char>(d + k);
    const unsigned char difference = static_cast<unsigned char>(d - k);
    if constexpr (kMode == kShiftAdd) return sum;
    if constexpr (kMode == kShiftSubtract) return difference;
    if constexpr (kMode == kShiftAddPrintable) return static_cast<unsigned char>(sum + (sum < d ? 14 : 0));
    if constexpr (kMode == kShiftSubtractPrintable) {
      return static_cast<unsigned char>(difference + (d < k || difference < 14 ? 242 : 0));
    }
  }
  static Bytes16 Lanes(Bytes16 d, Bytes16 k) {
    const Bytes16 sum = d + k;
    const Bytes16 difference = d - k;
    if constexpr (kMode == kShiftAdd) return sum;
    if constexpr (kMode == kShiftSubtract) return difference;
    // A true lane compares as all ones.
    if constexpr (kMode == kShiftAddPrintable) return sum + ((Bytes16)(sum < d) & 14);
    if constexpr (kMode == kShiftSubtractPrintable) {
      return difference + ((Bytes16)((d < k) | (difference < 14)) & 242);
    }
  }
};

// The key repeated to at least this many bytes, so that the inner loop runs
// in whole vectors whatever the key's length.
constexpr std::size_t kPatternBytes = 256;

template <int kMode>
void ShiftRun(char* out, const char* in, std::size_t size, std::string_view key) {
  // A short key is repeated into a pattern of whole key lengths; a long one
  // serves as it is.
  unsigned char repeated[kPatternBytes + 16];
  const unsigned char* pattern = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t period = key.size();
  if (period < kPatternBytes) {
    const std::size_t copies = kPatternBytes / period;
    for (std::size_t c = 0; c < copies; ++c) std::memcpy(repeated + c * period, key.data(), period);
    period *= copies;
    pattern = repeated;
  }
  std::size_t done = 0;
  while (done < size) {
    const std::size_t run = std::min(period, size - done);
    unsigned char* to = reinterpret_cast<unsigned char*>(out + done);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(in + done);
    std::size_t i = 0;
    for (; i + 16 <= run; i += 16) {
      Bytes16 d;
      Bytes16 k;
      std::memcpy(&d, from + i, 16);
      std::memcpy(&k, pattern + i, 16);
      d = Shift<kMode>::Lanes(d, k);
      std::memcpy(to + i, &d, 16);
    }
    for (; i < run; ++i) to[i] = Shift<kMode>::One(from[i], pattern[i]);
    done += run;
  }
}

}  // namespace

void ShiftBytesInto(char* out, const char* in, std::size_t size, std::string_view key, int mode) {
  if (key.empty()) mode = -1;
  switch (mode) {
    case kShiftAdd: return ShiftRun<kShiftAdd>(out, in, size, key);
    case kShiftSubtract: return ShiftRun<kShiftSubtract>(out, in, size, key);
    case kShiftAddPrintable: return ShiftRun<kShiftAddPrintable>(out, in, size, key);
    case kShiftSubtractPrintable: return ShiftRun<kShiftSubtractPrintable>(out, in, size, key);
    default:
      if (out != in && size > 0) std::memmove(out, in, size);
  }
}

void ShiftBytesInPlace(std::string& text, std::string_view key, int mode) {
  ShiftBytesInto(text.data(), text.data(), text.size(), key, mode);
}

std::string MakeMessageKey() {
  const std::string_view alphabet = format_keys::kEnvelopeAlphabet;
  const int length = 10 + RandomBelow(41);
  std::string key(static_cast<std::size_t>(length), '\0');
  for (char& c : key) c = alphabet[static_cast<std::size_t>(RandomBelow(50))];
  return key;
}

std::string SealText(std::string_view text, int variant) {
  if (text.empty()) return {};
  const std::string messageKey = MakeMessageKey();
  std::string result(1, static_cast<char>(messageKey.size() + 14));
  result += ShiftBytes(messageKey, format_keys::kEnvelopeMasterKey, SealMode(variant));
  result += ShiftBytes(text, messageKey, SealMode(variant));
  if (variant == 0) ReplaceAll(result, "'", "''");
  return result;
}

std::string OpenText(std::string_view sealed, int variant) {
  if (sealed.empty()) return {};
  std::string data(sealed);
  if (variant == 0) ReplaceAll(data, "''", "'");
  const int n = static_cast<std::uint8_t>(data[0]) - 14;
  if (n < 0) return {};
  const std::string_view rest = std::string_view(data).substr(1);
  const std::string_view header = rest.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), rest.size()));
  const std::string_view body = rest.substr(header.size());
  const std::string messageKey = ShiftBytes(header, format_keys::kEnvelopeMasterKey, OpenMode(variant));
  return ShiftBytes(body, messageKey, OpenMode(variant));
}

double PasswordDigest(std::string_view password) {
  double sum = 0.0;
  double position = 0.0;
  const std::size_t count = std::min<std::size_t>(password.size(), 256);
  for (std::size_t i = 0; i < count; ++i) {
    position += 1.0;
    sum += position * position * position * position * static_cast<std::uint8_t>(password[i]);
  }
  return sum;
}

}  // namespace tomel
