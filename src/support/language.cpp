/*
 * Holds a table of texts and their translations, loaded from a scrambled language file.
 * LoadFromSettings finds the settings file and retries it while it is in use, LoadFromFile reads
 * it, and LoadFromData checks the tag, unscrambles the blocks and fills the table through Add.
 * TranslateText splits a text into lines, strips the access-key "&" and any trailing punctuation,
 * looks each line up by its upper-cased key, and puts both back. Translate, TranslateQ and
 * TranslateMenu go through the language object given by GetLanguage, and WriteLanguageFile
 * produces the block layout that LoadFromData reads.
 */
#include "support/language.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "storage/encodings.h"
#include "storage/file_read.h"
#include "storage/format_keys.h"
#include "storage/messages.h"
#include "storage/scrambling.h"
#include "storage/text_helpers.h"
#include "support/paths.h"
#include "support/services.h"
#include "support/text_codec.h"

namespace tomel {
namespace {

// With 10 tries and a wait between each pair of tries, a settings file that stays in use costs at
// most nine waits of 20 ms.
constexpr int kSettingsTries = 10;
constexpr int kSettingsRetryMs = 20;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTrailingPunctuation(char c) { return c == '.' || c == ',' || c == ' '; }

// Splits like a string list given a text: lines end at CR, LF or CR LF; a break
// at the very end starts no further line, and an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // Example: "a\r\nb\n" gives "a" and "b"; "\n\n" gives two empty lines.
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    lines.push_back(text.substr(start, pos - start));
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

void DefaultSleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

// Reading and sleeping go through members set here, so that both can be replaced on an instance.
TLiteLanguage::TLiteLanguage(bool load)
    : MasterKey1(format_keys::kLanguageMasterKey1),
      MasterKey2(format_keys::kLanguageMasterKey2),
      ReadFile(&ReadWholeFile),
      Sleep(&DefaultSleep) {
  Reset();
  if (load) LoadFromSettings();
}

TLiteLanguage::~TLiteLanguage() { ForgetLanguage(this); }

void TLiteLanguage::Reset() {
  LanguageName = "English";
  Info1.clear();
  Info2.clear();
  // Only the count is reset; items beyond it stay allocated, and Add overwrites them.
  Entries.Count = 0;
  TextKey1 = format_keys::kLanguageDefaultTextKey1;
  TextKey2 = format_keys::kLanguageDefaultTextKey2;
}

std::string TLiteLanguage::SettingsFileName() {
  const std::string folder = MakerFolder("Settings");
  return folder.empty() ? std::string() : folder + kLanguageFileName;
}

int TLiteLanguage::IndexOf(std::string_view key) const {
  if (key.empty()) return -1;
  // Keys compare with ASCII case folding only, so "open" matches "OPEN", while bytes above 127
  // must match exactly.
  const std::string upper = UpperCaseAscii(key);
  for (std::int32_t i = 0; i < Entries.Count; ++i) {
    const std::string& candidate = Entries.Items[static_cast<std::size_t>(i)].UpperKey;
    // UpperKey is never empty, because Add refuses empty keys, so comparing first characters is a
    // cheap filter before the full comparison.
    if (candidate[0] == upper[0] && candidate == upper) return i;
  }
  return -1;
}

int TLiteLanguage::Add(std::string_view key, std::string_view value) {
  LastError = msg::kUnexpectedError;
  try {
    if (key.empty() || value.empty()) {
      LastError = msg::kEmpty;
      return -1;
    }
    const int found = IndexOf(key);
    if (found >= 0) {
      // A repeated key keeps its first spelling and its index; only the value changes.
      Entries.Items[static_cast<std::size_t>(found)].Value = value;
      return found;
    }
    if (Entries.Count >= kLanguageCapacity) {
      LastError = msg::kCapacityReached;
      return -1;
    }
    const auto at = static_cast<std::size_t>(Entries.Count);
    // The vector grows only when the count reaches its size, so a reload reuses the items that
    // Reset left in place.
    if (Entries.Items.size() <= at) Entries.Items.resize(at + 1);
    TLiteLanguageItem& item = Entries.Items[at];
    item.Key = key;
    item.Value = value;
    item.UpperKey = UpperCaseAscii(key);
    return Entries.Count++;
  } catch (...) {
    return -1;
  }
}

bool TLiteLanguage::Lookup(std::string& text) const {
  const int at = IndexOf(text);
  if (at < 0) return false;
  text = Entries.Items[static_cast<std::size_t>(at)].Value;
  return true;
}

void TLiteLanguage::SpliceAtFirst(std::string& line, std::string& mark, int mode, std::string_view insert) {
  if (line.empty() || mark.empty()) return;
  const char upper = UpperAscii(mark[0]);
  const char lower = LowerAscii(mark[0]);
  // Both cases of the mark's first character are searched, so an "&" mark finds only "&", while a
  // letter finds either case.
  const std::size_t k = line.find_first_of(std::string{upper, lower});
  if (k == std::string::npos) return;
  // The mark becomes the character after the hit, or empty when the hit ends the line; mode 0
  // inserts before the hit, mode 1 replaces it, and any other mode only updates the mark.
  mark = line.substr(k + 1, 1);
  if (mode == 0) {
    line.insert(k, insert);
  } else if (mode == 1) {
    line.replace(k, 1, insert);
  }
}

std::string TLiteLanguage::TranslateText(std::string_view text, bool* allFound) const {
  bool found = true;
  std::string result;
  try {
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      std::string line(lines[n]);
      // Trailing dots, commas and spaces are set aside and added back after the lookup, so "Save
      // as..." is looked up as "Save as"; a line made only of them is looked up whole.
      std::size_t cut = line.size();
      while (cut > 0 && IsTrailingPunctuation(line[cut - 1])) --cut;
      std::string suffix;
      if (cut > 0) {
        suffix = line.substr(cut);
        line.resize(cut);
      }
      std::string mark = "&";
      // Example: "&Save" is looked up as "Save" and the mark becomes "S"; for the translation
      // "Speichern" the "&" goes before its first "S" or "s", giving "&Speichern". Without an "&"
      // the mark stays "&" and nothing is put back.
      SpliceAtFirst(line, mark, 1, "");
      // A line that is not found stays as it was, but clears the all-found flag.
      if (!Lookup(line)) found = false;
      if (mark != "&") SpliceAtFirst(line, mark, 0, "&");
      result += line;
      result += suffix;
      // Lines are joined by CR LF, whatever broke them, and a break at the very end is dropped:
      // "Hi\n" becomes "Hi".
      if (n + 1 < lines.size()) result += "\r\n";
    }
  } catch (...) {
    found = false;
  }
  if (allFound != nullptr) *allFound = found;
  return result;
}

bool TLiteLanguage::LoadFromData(std::string_view data) {
  LastError = msg::kUnknownFormat;
  // The tag must end at a zero byte within the first 20 bytes.
  const std::size_t zero = data.substr(0, std::min<std::size_t>(data.size(), 20)).find('\0');
  if (zero == std::string_view::npos || data.substr(0, zero) != kLanguageFileTag) return false;

  Reset();
  try {
    const std::string_view blocks = data.substr(zero + 1);
    std::int64_t position = 1;
    std::string block;
    // Reads the next block and unscrambles it; false ends the load.
    auto next = [&](const std::string& key, int mode) {
      LastError = msg::kUnknownFormat;
      // A block that cannot be taken from what remains ends the load as an unknown format.
      if (!TakeCounted(position, blocks, block)) return false;
      block = ShiftBytes(block, key, mode);
      return true;
    };

    // An empty text key would leave every later block unscrambled: refused.
    bool ok = next(MasterKey1, kShiftAdd) && !block.empty();
    if (ok) TextKey1 = block;
    ok = ok && next(MasterKey2, kShiftAdd) && !block.empty();
    if (ok) TextKey2 = block;
    std::int32_t count = 0;
    ok = ok && next(TextKey1, kShiftAdd);
    // The count must lie between 1 and kLanguageCapacity, so a file with no entries fails to load.
    if (ok) count = BytesToCardinal(block);
    ok = ok && count >= 1 && count <= kLanguageCapacity;
    // Headers are read in this fixed order, the same order in which WriteLanguageFile writes them.
    std::string* const headers[] = {&LanguageName, &Info2, &Info1, &Info3, &Info4};
    for (std::string* header : headers) {
      ok = ok && next(TextKey1, kShiftAdd);
      if (ok) *header = block;
    }
    std::string key;
    for (std::int32_t i = 0; ok && i < count; ++i) {
      ok = next(TextKey1, kShiftSubtract);
      if (ok) key = block;
      // Each entry's key is unscrambled with the first text key and its value with the second; an
      // empty key or value, or a full table, makes Add fail and ends the load.
      ok = ok && next(TextKey2, kShiftSubtract) && Add(key, block) >= 0;
    }
    if (ok) return true;
  } catch (const std::bad_alloc&) {
    LastError = msg::kOutOfMemory;
  } catch (...) {
    LastError = msg::kUnexpectedError;
  }
  // Any failure leaves the defaults rather than a half-loaded table.
  Reset();
  return false;
}

bool TLiteLanguage::LoadFromFile(const std::string& fileName, std::int64_t offset) {
  LastError = msg::kFileNotFound;
  try {
    if (!FileIsPresent(fileName)) return false;
    std::string data;
    if (!ReadFile(fileName, data, LastError)) return false;
    // The offset is clamped into the data: a negative one reads from the start, and one past the
    // end leaves nothing, which fails as an unknown format.
    const auto skip = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(data.size())));
    return LoadFromData(std::string_view(data).substr(skip));
  } catch (...) {
    LastError = msg::kUnexpectedError;
    return false;
  }
}

bool TLiteLanguage::LoadFromSettings() {
  try {
    const std::string path = SettingsFileName();
    // No settings folder or no file means the English defaults, counted as success.
    if (path.empty() || !FileIsPresent(path)) {
      Reset();
      return true;
    }
    for (int attempt = 1; attempt <= kSettingsTries; ++attempt) {
      if (LoadFromFile(path, 0)) return true;
      // Only a file in use is retried; any other failure, or the last try, ends the loop.
      if (LastError != msg::kFileInUse || attempt == kSettingsTries) break;
      Sleep(kSettingsRetryMs);
    }
  } catch (...) {
    LastError = msg::kUnexpectedError;
  }
  Reset();
  return false;
}

std::string WriteLanguageFile(const LanguageFileContents& contents) {
  // The file always uses the default text keys, themselves stored scrambled by the master keys, so
  // its later blocks decode with the keys the loader reads back.
  const std::string key1(format_keys::kLanguageDefaultTextKey1);
  const std::string key2(format_keys::kLanguageDefaultTextKey2);
  std::string out(kLanguageFileTag);
  out += '\0';
  // Each block is stored with the shift opposite to the one that reads it.
  AppendCounted(out, ShiftBytes(key1, format_keys::kLanguageMasterKey1, kShiftSubtract));
  AppendCounted(out, ShiftBytes(key2, format_keys::kLanguageMasterKey2, kShiftSubtract));
  AppendCounted(out, ShiftBytes(CardinalToBytes(static_cast<std::uint32_t>(contents.Entries.size())), key1,
                                kShiftSubtract));
  for (const std::string* header :
       {&contents.LanguageName, &contents.Info2, &contents.Info1, &contents.Info3, &contents.Info4}) {
    AppendCounted(out, ShiftBytes(*header, key1, kShiftSubtract));
  }
  for (const auto& [key, value] : contents.Entries) {
    // Entries are shifted the way the loader reverses with its subtracting shift, the opposite of
    // the header blocks.
    AppendCounted(out, ShiftBytes(key, key1, kShiftAdd));
    AppendCounted(out, ShiftBytes(value, key2, kShiftAdd));
  }
  return out;
}

std::string Translate(std::string_view text) {
  try {
    const TLiteLanguage* language = GetLanguage();
    // Without a language object, or when translating throws, the text comes back unchanged.
    return language != nullptr ? language->TranslateText(text) : std::string(text);
  } catch (...) {
    return std::string(text);
  }
}

QString TranslateQ(std::string_view text) { return DecodeText(Translate(text)); }

namespace {

void TranslateActions(const QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    // A "-" text is left as it stands, and a submenu's own entries are translated in turn.
    if (text != QStringLiteral("-")) action->setText(TranslateQ(EncodeText(text)));
    if (action->menu() != nullptr) TranslateActions(*action->menu());
  }
}

}  // namespace

void TranslateMenu(QMenu* menu) {
  if (menu == nullptr) return;
  const QString title = menu->title();
  // The title is translated first, then every action below it.
  if (!title.isEmpty() && title != QStringLiteral("-")) menu->setTitle(TranslateQ(EncodeText(title)));
  TranslateActions(*menu);
}

}  // namespace tomel
