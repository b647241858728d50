// Language tables: every text the program shows is written in English and
// passes through Translate, which looks it up line by line in the table loaded
// from the settings folder's "language.ll2".
//
// A language file ("LLF2.0"):
//   the tag "LLF2.0" and a zero byte (the zero within the first 20 bytes),
//   then counted blocks (a signed 32-bit length, then that many bytes):
//     1  new TextKey1       unscrambled by adding MasterKey1
//     2  new TextKey2       unscrambled by adding MasterKey2
//     3  entry count N      adding TextKey1; first four bytes, 1..5000
//     4..8                  adding TextKey1: LanguageName, Info2, Info1, Info3, Info4
//     then N pairs          key: subtracting TextKey1; value: subtracting TextKey2
//   Anything after the N-th pair is ignored. A writer applies the opposite shift.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

class QMenu;

namespace tomel {

inline constexpr std::int32_t kLanguageCapacity = 5000;
inline constexpr std::string_view kLanguageFileTag = "LLF2.0";
inline constexpr const char* kLanguageFileName = "language.ll2";

struct TLiteLanguageItem {
  std::string Key;       // as first added
  std::string Value;     // the translation
  std::string UpperKey;  // Key in ASCII upper case, for lookups
};

// At most kLanguageCapacity entries; those from Count on are never consulted.
struct TLiteLanguageItems {
  std::vector<TLiteLanguageItem> Items;
  std::int32_t Count = 0;
};

class TLiteLanguage {
 public:
  // Sets the master keys and resets; with `load`, also LoadFromSettings.
  explicit TLiteLanguage(bool load);
  ~TLiteLanguage();
  TLiteLanguage(const TLiteLanguage&) = delete;
  TLiteLanguage& operator=(const TLiteLanguage&) = delete;

  std::string LanguageName;
  std::string Info1;
  std::string Info2;
  TLiteLanguageItems Entries;
  std::string TextKey1;
  std::string TextKey2;
  std::string MasterKey1;
  std::string MasterKey2;
  std::string Info3;
  std::string Info4;
  // "File not found", the texts of ReadWholeFile, "Unknown format", "Empty",
  // "Capacity reached" or "Unexpected error"; meaningful after a failure only.
  std::string LastError;

  // The empty English table with the default text keys.
  void Reset();

  // The settings folder (created when missing) followed by "language.ll2";
  // empty when there is no settings folder (no home folder).
  static std::string SettingsFileName();

  // Index of the entry whose key equals `key` in ASCII case; -1 when `key` is
  // empty or absent.
  int IndexOf(std::string_view key) const;

  // Adds an entry, or replaces the value of the entry with that key. Returns its
  // index; -1 with "Empty" when key or value is empty, or with "Capacity
  // reached" when a new key meets a full table.
  int Add(std::string_view key, std::string_view value);

  // Replaces `text` by its translation and returns true when the table has one.
  bool Lookup(std::string& text) const;

  // Finds the first character of `line` equal, in ASCII case, to the first
  // character of `mark`. There `mark` becomes the character after it (empty at
  // the end of the line); mode 0 inserts `insert` before it, mode 1 replaces it
  // by `insert`, other modes change only `mark`. Empty line or mark, or no such
  // character: nothing happens.
  static void SpliceAtFirst(std::string& line, std::string& mark, int mode, std::string_view insert);

  // Translates each line of `text`; trailing ".", "," and spaces are kept out of
  // the lookup, and the accelerator "&" is removed before it and put back before
  // the first occurrence of its letter afterwards. Lines are joined with CR LF.
  // `allFound` (when given) tells whether every line had a translation.
  std::string TranslateText(std::string_view text, bool* allFound = nullptr) const;

  // Parses a language file. A wrong tag leaves the table untouched; any later
  // failure leaves the empty English table. False with LastError on failure.
  bool LoadFromData(std::string_view data);

  // Reads the file and parses it from byte `offset` on (negative counts as 0).
  bool LoadFromFile(const std::string& fileName, std::int64_t offset);

  // Loads SettingsFileName; no file gives the empty table and true. A file in
  // use is tried 10 times, 20 ms apart; failures leave the empty table.
  bool LoadFromSettings();

  // Seams for tests: how files are read and how the retry waits.
  std::function<bool(const std::string&, std::string&, std::string&)> ReadFile;
  std::function<void(int milliseconds)> Sleep;
};

// What a language file holds, for programs that write one.
struct LanguageFileContents {
  std::string LanguageName;
  std::string Info1;
  std::string Info2;
  std::string Info3;
  std::string Info4;
  std::vector<std::pair<std::string, std::string>> Entries;
};

// The bytes of a language file, scrambled with the default text keys, so the
// same contents always give the same bytes. The caller checks that the entries
// are loadable (1 to 5000, none with an empty key or value).
std::string WriteLanguageFile(const LanguageFileContents& contents);

// The translation of `text` in the program's table (GetLanguage); the text
// itself when no table can be had.
std::string Translate(std::string_view text);

// The same at the Qt boundary: bytes go out as UTF-8 and come back through DecodeText.
QString TranslateQ(std::string_view text);

// Translates the caption of `menu` and of every action in its tree, depth first;
// separators and actions whose text is "-" are left alone. Null does nothing.
void TranslateMenu(QMenu* menu);

}  // namespace tomel
