// TStrBin: a sequence of byte strings ("values") as one byte string of tagged
// records, and back.
//
// Record layout (numbers little-endian):
//   type byte T | length n: 1 byte (0..255) or 4 bytes (signed 32-bit) | n payload bytes
// Type bytes as written: 0x10, plus 0x20 when the payload is compressed, 0x40 when
// it is scrambled, and 0x01 for the one-byte length (payload <= 255 bytes after
// compression and scrambling) or 0x02 for the four-byte length.
// Type bytes as read: 0..3 are older codes standing for the single bit 1 << T;
// otherwise bits 0x01|0x04 mean a one-byte length, else 0x02|0x08 a four-byte
// length, else the type is invalid; 0x04|0x08|0x20 mean compressed, 0x40
// scrambled; 0x10 and 0x80 are ignored.
//
// A value is compressed (zlib, level 1) before it is scrambled (ShiftBytes
// subtract with Key) on writing, and unscrambled (add) before it is decompressed
// on reading. Empty values keep their flags but run neither step.
//
// Every operation reports failure by its result and never throws. Operations
// with an error-text argument write the message there on failure (and may write
// into it on success), so callers look at it only after a false result:
//   "Data corrupt"    a read past the end, a length that runs past the end or is
//                     negative, or a payload that does not decompress;
//   "Unknown format"  a type byte that names no length form (Position unchanged);
//   "Out of memory"   compression or appending failed, or the values read so far
//                     would inflate to more than InflateLimit, by default
//                     InflateBudget (compression.h) of the stream's size.
//
// Compressed values count against that budget together, from the last Reset
// on, so no stream asks for more memory than a fixed multiple of its own size.
// Names and numbers are short: ReadName and ReadExact inflate and copy no more
// of a value than they need to tell it apart.
//
// A reader that wants many large values may first only find them (SkipValue)
// and decode them later, on several threads at once (DecodeValue).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/compression.h"

namespace tomel {

class TStrBin {
 public:
  static constexpr std::uint8_t kCompress = 0x20;
  static constexpr std::uint8_t kScramble = 0x40;
  static constexpr std::size_t PendingLimit = 1000;
  static constexpr std::string_view EndName = "*END*";
  // The longest name ReadName delivers whole.
  static constexpr std::size_t MaxNameBytes = 255;

  std::string Key;       // key of values carrying the scramble flag
  std::string LastName;  // the last name read with ReadName or written with WriteName
  std::string Pending;   // records written but not yet moved into Data
  std::string Data;      // the stream's bytes: the whole input, or the output so far
  std::int64_t Position = 1;  // 1-based index in Data of the next record's type byte
  // The most bytes that the values read since the last Reset may inflate to,
  // all together; 0 stands for InflateBudget of Data's size.
  std::size_t InflateLimit = 0;

  // Where a value lies in Data and how it is stored; found by SkipValue.
  struct TStoredValue {
    std::size_t at = 0;  // 0-based offset of the payload in Data
    std::size_t size = 0;
    bool compressed = false;
    bool scrambled = false;
  };

  // How one record is framed: its type byte and length, then its payload.
  struct TFrame {
    std::size_t header = 0;   // bytes of type and length: 2 or 5
    std::int64_t length = 0;  // the payload's stated length; negative in a damaged record
    bool compressed = false;
    bool scrambled = false;
  };
  // Reads the frame of the record whose type byte starts `bytes`, as every
  // read does. False when the type byte names no length form ("Unknown
  // format") or `bytes` ends within the length ("Data corrupt").
  static bool ReadFrame(std::string_view bytes, TFrame& frame, std::string& errorText);

  TStrBin() { Create(); }

  // Empties Data and Pending, then Reset.
  void Create();
  // Empties LastName and Key, sets Position to 1 and restores the full
  // inflate budget.
  void Reset();

  // Reads the record at Position and advances past it. After a failure the
  // position may already have moved: the stream is then no longer usable.
  bool ReadValue(std::string& value, std::string& errorText);
  // ReadValue that keeps at most `most` bytes of the value and inflates no
  // more of it than that.
  bool ReadPrefix(std::size_t most, std::string& value, std::string& errorText);
  // Reads the record at Position as ReadValue does, but only finds its
  // payload and advances past it: nothing is copied, unscrambled or inflated.
  bool SkipValue(TStoredValue& stored, std::string& errorText);
  // Delivers a value found by SkipValue as ReadValue would have, but at most
  // `most` + 1 bytes of it (enough to tell that it is longer than `most`). Several threads may decode at once (into
  // different strings) while nothing else uses the stream; Key and Data must
  // not change meanwhile.
  bool DecodeValue(const TStoredValue& stored, std::size_t most, std::string& value, std::string& errorText);
  // ReadValue, then LastName := whatever `name` holds, success or not. A value
  // longer than MaxNameBytes is no name: `name` gets only its first
  // MaxNameBytes + 1 bytes, so it equals no name and costs no memory.
  bool ReadName(std::string& name, std::string& errorText);
  // ReadValue, true only when the value has exactly `size` bytes; a length
  // mismatch leaves errorText untouched. Reads at most size + 1 bytes of it.
  bool ReadExact(std::size_t size, std::string& value, std::string& errorText);
  // Typed reads; on failure the output is false, 0 or 0.0.
  bool ReadBool(bool& flag, std::string& errorText);
  bool ReadWord(std::uint16_t& value, std::string& errorText);
  bool ReadCardinal(std::int32_t& value, std::string& errorText);
  bool ReadDouble(double& value, std::string& errorText);
  // True when LastName, with ASCII letters in capitals, is "*END*".
  bool AtEnd() const;

  // Appends one record; of `flags` only kCompress and kScramble count.
  bool WriteValue(std::string_view text, std::uint8_t flags, std::string& errorText);
  // LastName := name, then WriteValue without flags.
  bool WriteName(std::string_view name, std::string& errorText);
  bool WriteBool(bool flag, std::string& errorText);
  bool WriteWord(std::uint16_t value, std::string& errorText);
  bool WriteCardinal(std::uint32_t value, std::string& errorText);
  bool WriteDouble(double value, std::string& errorText);
  // Writes "*END*" when asked (LastName unchanged), then moves Pending into Data.
  bool Finish(bool writeEndMarker, std::string& errorText);

 private:
  bool Append(std::string_view record);
  // ReadValue that delivers at most keep + 1 bytes of the value: enough to tell
  // that it is longer than `keep`.
  bool ReadRecord(std::string& value, std::string& errorText, std::size_t keep);

  TInflateBudget budget_;  // bytes inflated since the last Reset
};

}  // namespace tomel
