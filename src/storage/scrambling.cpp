#include "storage/scrambling.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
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

void ShiftBytesInPlace(std::string& out, std::string_view key, int mode) {
  if (key.empty() || mode < kShiftAdd || mode > kShiftSubtractPrintable) return;
  std::size_t k = 0;
  for (char& c : out) {
    const int d = static_cast<std::uint8_t>(c);
    const int kb = static_cast<std::uint8_t>(key[k]);
    if (++k == key.size()) k = 0;
    int r = d;
    switch (mode) {
      case kShiftAdd: r = d + kb; if (r > 255) r -= 256; break;
      case kShiftSubtract: r = d - kb; if (r < 0) r += 256; break;
      case kShiftAddPrintable: r = d + kb; if (r > 255) r -= 242; break;
      case kShiftSubtractPrintable: r = d - kb; if (r < 14) r += 242; break;
    }
    c = static_cast<char>(r & 0xFF);
  }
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
