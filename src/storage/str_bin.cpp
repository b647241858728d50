/*
 * Reads and writes TStrBin records. ReadFrame decodes a record's type byte and length, and
 * SkipValue checks that the payload fits in Data and moves Position past it. DecodeValue then
 * copies, unscrambles and, for compressed records, inflates the payload against the shared
 * budget_. ReadRecord chains those two, and ReadName, ReadExact and the typed reads limit how much
 * of a value they take. WriteValue builds a record (compress, then scramble, then frame) and
 * passes it through Append into Pending, which reaches Data at PendingLimit bytes or when Finish
 * appends an empty piece.
 */
#include "storage/str_bin.h"

#include <algorithm>
#include <new>

#include "storage/compression.h"
#include "storage/encodings.h"
#include "storage/messages.h"
#include "storage/scrambling.h"
#include "storage/text_helpers.h"

namespace tomel {
namespace {

// What one type byte means as DecodeType reads it; valid stays false when the byte names no length
// form.
struct TypeBits {
  bool valid = false;
  bool shortLength = false;
  bool compressed = false;
  bool scrambled = false;
};

// Codes 0..3 become one bit each: type 2 gives 0x04 (one-byte length, compressed) and type 3 gives
// 0x08 (four-byte length, compressed). A written byte such as 0x71 (0x10|0x20|0x40|0x01) is used
// as it stands: one-byte length, compressed, scrambled. When both 0x01 and 0x02 are set, the
// one-byte form wins.
TypeBits DecodeType(std::uint8_t type) {
  const unsigned bits = type <= 3 ? (1u << type) : type;
  TypeBits t;
  if (bits & (0x01 | 0x04)) {
    t.valid = t.shortLength = true;
  } else if (bits & (0x02 | 0x08)) {
    t.valid = true;
  }
  t.compressed = (bits & (0x04 | 0x08 | 0x20)) != 0;
  t.scrambled = (bits & 0x40) != 0;
  return t;
}

}  // namespace

void TStrBin::Create() {
  Data.clear();
  Pending.clear();
  Reset();
}

void TStrBin::Reset() {
  LastName.clear();
  Key.clear();
  // Position counts from 1, so 1 names Data's first byte.
  Position = 1;
  budget_.Reset();
}

bool TStrBin::ReadValue(std::string& value, std::string& errorText) {
  return ReadRecord(value, errorText, kMaxValueBytes);
}

bool TStrBin::ReadPrefix(std::size_t most, std::string& value, std::string& errorText) {
  if (!ReadRecord(value, errorText, most)) return false;
  // ReadRecord may deliver one byte past `most`; dropping it makes a longer value look like one of
  // exactly `most` bytes.
  if (value.size() > most) value.resize(most);
  return true;
}

bool TStrBin::ReadRecord(std::string& value, std::string& errorText, std::size_t keep) {
  value.clear();
  TStoredValue stored;
  // SkipValue has already advanced Position when DecodeValue fails.
  return SkipValue(stored, errorText) && DecodeValue(stored, keep, value, errorText);
}

bool TStrBin::ReadFrame(std::string_view bytes, TFrame& frame, std::string& errorText) {
  // Cleared first, so a failed call leaves no fields from an earlier record.
  frame = {};
  if (bytes.empty()) {
    errorText = msg::kDataCorrupt;
    return false;
  }
  const TypeBits type = DecodeType(static_cast<std::uint8_t>(bytes[0]));
  if (!type.valid) {
    errorText = msg::kUnknownFormat;
    return false;
  }
  // Type 0x11 followed by byte 05 gives header 2 and length 5; the four-byte form needs five bytes
  // before its payload.
  frame.header = type.shortLength ? 2 : 5;
  if (bytes.size() < frame.header) {
    errorText = msg::kDataCorrupt;
    return false;
  }
  // The four bytes pass through BytesToCardinal as a signed number, so a stated length of 2^31 or
  // more comes out negative and SkipValue rejects it.
  frame.length = type.shortLength ? std::int64_t{static_cast<std::uint8_t>(bytes[1])}
                                  : std::int64_t{BytesToCardinal(bytes.substr(1, 4))};
  frame.compressed = type.compressed;
  frame.scrambled = type.scrambled;
  return true;
}

// The error text is written only on failure, so a typed read can tell a
// wrongly sized value from a damaged one.
bool TStrBin::SkipValue(TStoredValue& stored, std::string& errorText) {
  stored = {};
  const std::int64_t length = static_cast<std::int64_t>(Data.size());
  // Position must name a byte of Data; Position == size + 1, just past the last record, is a read
  // past the end.
  if (Position < 1 || Position > length) {
    errorText = msg::kDataCorrupt;
    return false;
  }
  TFrame frame;
  if (!ReadFrame(std::string_view(Data).substr(static_cast<std::size_t>(Position - 1)), frame, errorText)) {
    return false;
  }
  const std::int64_t n = frame.length;
  const std::int64_t payloadAt = Position + static_cast<std::int64_t>(frame.header);  // 1-based
  // Worked: Data of 10 bytes, Position 1, header 2, n 20 gives payloadAt 3 and available min(20,
  // 8) = 8, less than 20, so Data corrupt.
  const std::int64_t available = std::max<std::int64_t>(0, std::min(n, length - payloadAt + 1));
  // Position moves on before the checks, so after a failure it points where the damaged record
  // claimed to end.
  Position = payloadAt + std::max<std::int64_t>(n, 0);
  if (n < 0 || available < n) {
    errorText = msg::kDataCorrupt;
    return false;
  }
  // The 0-based offset is one less than the 1-based payloadAt.
  stored.at = static_cast<std::size_t>(payloadAt - 1);
  stored.size = static_cast<std::size_t>(n);
  stored.compressed = frame.compressed;
  stored.scrambled = frame.scrambled;
  return true;
}

bool TStrBin::DecodeValue(const TStoredValue& stored, std::size_t most, std::string& value,
                          std::string& errorText) {
  const auto fail = [&](std::string_view message) {
    value.clear();
    errorText = message;
    return false;
  };
  try {
    value.clear();
    if (stored.size == 0) return true;
    const std::string_view payload = std::string_view(Data).substr(stored.at, stored.size);
    // A record without the scramble flag is shifted with an empty key, which only copies it.
    const std::string_view key = stored.scrambled ? std::string_view(Key) : std::string_view();
    if (!stored.compressed) {
      // A plain value is copied only as far as it is wanted; scrambling shifts
      // byte by byte, so a prefix unscrambles on its own.
      const std::size_t take = std::min(payload.size(), std::min(most, kMaxValueBytes) + 1);
      // Worked: a 300-byte plain payload read with most 4 copies 5 bytes; kMaxValueBytes caps take
      // even when most is larger.
      value.resize(take);
      // Add undoes the subtract that WriteValue applied with the same Key.
      ShiftBytesInto(value.data(), payload.data(), take, key, kShiftAdd);
      return true;
    }
    // The limit is set again for every compressed value, but budget_ keeps what was spent since
    // Reset, so many small values cannot add up past it.
    budget_.SetLimit(InflateLimit != 0 ? InflateLimit : InflateBudget(Data.size()));
    switch (InflateValue(payload, key, most, budget_, value)) {
      case InflateResult::kOk:
      // kTooLarge still counts as success; ReadExact and ReadName tell a long value by its size.
      case InflateResult::kTooLarge:
        return true;
      case InflateResult::kOverBudget:
        return fail(msg::kOutOfMemory);
      case InflateResult::kDamaged:
        break;
    }
    return fail(msg::kDataCorrupt);
  } catch (const std::bad_alloc&) {
    return fail(msg::kOutOfMemory);
  } catch (...) {
    return fail(msg::kDataCorrupt);
  }
}

bool TStrBin::ReadName(std::string& name, std::string& errorText) {
  // With MaxNameBytes as the keep, `name` gets at most 256 bytes; after a failure `name`, and so
  // LastName, is empty, because ReadRecord and DecodeValue clear it.
  const bool ok = ReadRecord(name, errorText, MaxNameBytes);
  LastName = name;
  return ok;
}

bool TStrBin::ReadExact(std::size_t size, std::string& value, std::string& errorText) {
  // Worked: a 3-byte value read as a 2-byte word arrives with 3 bytes and fails here with
  // errorText untouched.
  return ReadRecord(value, errorText, size) && value.size() == size;
}

bool TStrBin::ReadBool(bool& flag, std::string& errorText) {
  std::string value;
  const bool ok = ReadExact(1, value, errorText);
  flag = ok && TextToBool(value);
  return ok;
}

bool TStrBin::ReadWord(std::uint16_t& value, std::string& errorText) {
  std::string bytes;
  const bool ok = ReadExact(2, bytes, errorText);
  value = ok ? static_cast<std::uint16_t>(BytesToWord(bytes, false)) : 0;
  return ok;
}

bool TStrBin::ReadCardinal(std::int32_t& value, std::string& errorText) {
  std::string bytes;
  const bool ok = ReadExact(4, bytes, errorText);
  value = ok ? BytesToCardinal(bytes) : 0;
  return ok;
}

bool TStrBin::ReadDouble(double& value, std::string& errorText) {
  std::string bytes;
  const bool ok = ReadExact(8, bytes, errorText);
  value = ok ? BytesToDouble(bytes) : 0.0;
  return ok;
}

bool TStrBin::AtEnd() const { return UpperCaseAscii(LastName) == EndName; }

bool TStrBin::Append(std::string_view record) {
  try {
    // Records reach Data only once Pending holds PendingLimit bytes or an empty piece arrives.
    return AppendBuffered(Data, Pending, record, PendingLimit);
  } catch (...) {
    return false;
  }
}

bool TStrBin::WriteValue(std::string_view text, std::uint8_t flags, std::string& errorText) {
  try {
    // 0x10 marks a written type; only the compress and scramble bits of flags survive, which are
    // the bits DecodeType reads as 0x20 and 0x40.
    std::uint8_t type = 0x10 | (flags & (kCompress | kScramble));
    std::string payload(text);
    if (!payload.empty() && (flags & kCompress)) {
      // Compression comes before scrambling, the reverse of the order in DecodeValue.
      if (!CompressText(payload, errorText, kBareStream)) return false;
    }
    if (!payload.empty() && (flags & kScramble)) ShiftBytesInPlace(payload, Key, kShiftSubtract);

    std::string record;
    // The length is the payload's after both steps: a 1000-byte text that compresses to 200 bytes
    // gets the one-byte form.
    if (payload.size() <= 255) {
      type |= 0x01;
      record.reserve(2 + payload.size());
      record.push_back(static_cast<char>(type));
      record.push_back(static_cast<char>(payload.size()));
    } else {
      // A longer payload would read back with a negative length.
      if (payload.size() > 0x7FFFFFFF) {
        errorText = msg::kOutOfMemory;
        return false;
      }
      type |= 0x02;
      record.reserve(5 + payload.size());
      record.push_back(static_cast<char>(type));
      record.append(CardinalToBytes(static_cast<std::uint32_t>(payload.size())));
    }
    record.append(payload);
    if (!Append(record)) {
      errorText = msg::kOutOfMemory;
      return false;
    }
    return true;
  } catch (...) {
    errorText = msg::kOutOfMemory;
    return false;
  }
}

bool TStrBin::WriteName(std::string_view name, std::string& errorText) {
  try {
    // LastName changes first, so it holds the name even if the write then fails.
    LastName = name;
  } catch (...) {
    errorText = msg::kOutOfMemory;
    return false;
  }
  return WriteValue(name, 0, errorText);
}

bool TStrBin::WriteBool(bool flag, std::string& errorText) { return WriteValue(BoolToText(flag), 0, errorText); }

bool TStrBin::WriteWord(std::uint16_t value, std::string& errorText) {
  return WriteValue(WordToBytes(value), 0, errorText);
}

bool TStrBin::WriteCardinal(std::uint32_t value, std::string& errorText) {
  return WriteValue(CardinalToBytes(value), 0, errorText);
}

bool TStrBin::WriteDouble(double value, std::string& errorText) {
  return WriteValue(DoubleToBytes(value), 0, errorText);
}

bool TStrBin::Finish(bool writeEndMarker, std::string& errorText) {
  // The end marker goes out as a plain value and leaves LastName alone, unlike WriteName.
  if (writeEndMarker && !WriteValue(EndName, 0, errorText)) return false;
  // The empty piece flushes whatever Pending still holds into Data.
  if (!Append({})) {
    errorText = msg::kOutOfMemory;
    return false;
  }
  return true;
}

}  // namespace tomel
