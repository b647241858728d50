/*
 * Tests the language table that translates interface text: its keys and defaults, TranslateText
 * with its accelerator, line-break and trailing-punctuation rules, Add and its capacity,
 * SpliceAtFirst, and LoadFromData. The files come from RawFile, from WriteLanguageFile and from a
 * committed sample. RawFile builds the file layout byte by byte, so the reader is checked against
 * a separate writer. Damaged variants of that file show which errors leave the table as it was and
 * which reset it. The LanguageFiles fixture covers the shared table behind Translate, GetLanguage
 * and FreeLanguage, which reads the settings file once, and the ReadFile and Sleep hooks used for
 * retries.
 */
#include "support/language.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/encodings.h"
#include "storage/file_read.h"
#include "storage/format_keys.h"
#include "storage/scrambling.h"
#include "support/services.h"

namespace tomel {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A language file written independently of WriteLanguageFile, with free choice of
// the text keys, the count block and the headers.
struct RawFile {
  std::string key1 = "first text key of our own";
  std::string key2 = "2nd";
  // A block set here is written as given, which lets a test store a count block of the wrong size.
  std::string countBlock;  // empty: the count of `pairs`
  std::string name = "Deutsch";
  std::string info[4] = {"one", "two", "three", "four"};
  Pairs pairs;

  // Layout: the 7-byte tag with its zero byte, then counted blocks. The two text keys are shifted
  // by the master keys, and the count and five headers by the first text key, all by subtracting.
  // Then each key and value is shifted by the first and second text key, by adding.
  std::string Bytes() const {
    std::string out("LLF2.0", 6);
    out += '\0';
    // The 4-byte length of this first block sits at offset 7, right after the tag;
    // RefusesDamagedFiles overwrites it there.
    AppendCounted(out, ShiftBytes(key1, format_keys::kLanguageMasterKey1, kShiftSubtract));
    AppendCounted(out, ShiftBytes(key2, format_keys::kLanguageMasterKey2, kShiftSubtract));
    const std::string count =
        countBlock.empty() ? CardinalToBytes(static_cast<std::uint32_t>(pairs.size())) : countBlock;
    AppendCounted(out, ShiftBytes(count, key1, kShiftSubtract));
    // The second info header is stored before the first; the loader maps them back, so Info1 reads
    // "one" and Info2 reads "two".
    for (const std::string& header : {name, info[1], info[0], info[2], info[3]}) {
      AppendCounted(out, ShiftBytes(header, key1, kShiftSubtract));
    }
    for (const auto& [key, value] : pairs) {
      AppendCounted(out, ShiftBytes(key, key1, kShiftAdd));
      AppendCounted(out, ShiftBytes(value, key2, kShiftAdd));
    }
    return out;
  }
};

// Gives "Key i" with "Value i", so ManyPairs(5000) yields Key 0 to Key 4999 and any entry can be
// checked by its number.
Pairs ManyPairs(int count) {
  Pairs pairs;
  for (int i = 0; i < count; ++i) pairs.emplace_back("Key " + std::to_string(i), "Value " + std::to_string(i));
  return pairs;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary and truncating, so the bytes land unchanged and a rewrite replaces older, longer
  // content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(LanguageKeys, HaveTheirFixedLengthsAndArePrintable) {
  const std::pair<std::string_view, std::size_t> keys[] = {
      {format_keys::kLanguageMasterKey1, 43},
      {format_keys::kLanguageMasterKey2, 85},
      {format_keys::kLanguageDefaultTextKey1, 54},
      {format_keys::kLanguageDefaultTextKey2, 51},
  };
  for (const auto& [key, length] : keys) {
    EXPECT_EQ(key.size(), length);
    // Every character must be visible ASCII, strictly between space and DEL.
    for (char c : key) EXPECT_TRUE(c > ' ' && c < 127) << key;
  }
  // A fresh table starts with the master keys, the default text keys and English as its name.
  TLiteLanguage table(false);
  EXPECT_EQ(table.MasterKey1, format_keys::kLanguageMasterKey1);
  EXPECT_EQ(table.MasterKey2, format_keys::kLanguageMasterKey2);
  EXPECT_EQ(table.TextKey1, format_keys::kLanguageDefaultTextKey1);
  EXPECT_EQ(table.TextKey2, format_keys::kLanguageDefaultTextKey2);
  EXPECT_EQ(table.LanguageName, "English");
}

TEST(LanguageTranslate, WithoutEntriesOnlyTheAcceleratorMoves) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Fi&nd what", "Fi&nd what"},
      {"&Find Next", "&Find Next"},
      {"Match &case", "Mat&ch case"},  // the mark goes before the first c or C
      {"Print &All Chapters...", "Print &All Chapters..."},
      {"Save && Exit", "Save & Exit"},  // looked up with one "&", no further mark
      {"Exit &", "Exit "},              // a trailing "&" is lost
      {"...", "..."},
      {"Top\r\nBottom", "Top\r\nBottom"},
      {"Top\nBottom\n", "Top\r\nBottom"},  // a break at the end is dropped
      {"Top\r\rBottom", "Top\r\n\r\nBottom"},
      {"A\n\nB", "A\r\n\r\nB"},
      {"", ""},
  };
  TLiteLanguage table(false);
  for (const auto& c : cases) {
    bool allFound = true;
    // With no entries nothing is found, yet the "&" is taken out and put back before the first
    // match of its letter, ignoring case. "Match &case" marks c, and the first c is in "Match",
    // which gives "Mat&ch case".
    EXPECT_EQ(table.TranslateText(c.text, &allFound), c.shown) << c.text;
    // allFound stays true only for the empty text, which has no line to look up.
    EXPECT_EQ(allFound, std::string_view(c.text).empty()) << c.text;
  }
}

class LanguageTable : public ::testing::Test {
 protected:
  // Seven entries, among them a key ending in "." and one starting with a byte outside a-z, for
  // the case rules tested below.
  void SetUp() override {
    for (const auto& [key, value] : Pairs{{"Copy All", "Alles kopieren"},
                                          {"Print All Chapters", "Alle Kapitel drucken"},
                                          {"Find", "Suchen"},
                                          {"...", "[more]"},
                                          {"Open.", "never"},
                                          {"\xDC" "ber", "About"},
                                          {"Save & Exit", "Sichern & Ende"}}) {
      // Add returns the entry's index, or -1 when it refuses the entry.
      ASSERT_GE(table.Add(key, value), 0) << key;
    }
  }
  TLiteLanguage table{false};
};

TEST_F(LanguageTable, TranslatesLineByLineAndKeepsAccelerators) {
  // The cases cover case folding, a trailing "..." or ", " that is cut before the lookup and put
  // back after it, a doubled "&" looked up as one, and several lines at once. There a missing line
  // clears allFound, while the lines that are found are still translated.
  const struct {
    const char* text;
    const char* shown;
    bool allFound;
  } cases[] = {
      {"C&opy All", "Alles k&opieren", true},
      {"cOPY aLL", "Alles kopieren", true},
      {"Print &All Chapters...", "&Alle Kapitel drucken...", true},
      {"&Find", "Suchen", true},  // no f in the value: no accelerator
      {"Find, ", "Suchen, ", true},
      {"...", "[more]", true},
      {"Open.", "Open.", false},  // keys ending in "." can never match
      {"\xFC" "ber", "\xFC" "ber", false},  // only a-z ignore case
      {"\xDC" "ber", "About", true},
      {"Save && Exit", "Sichern & Ende", true},
      {"C&opy All\nFind\n", "Alles k&opieren\r\nSuchen", true},
      {"Find\r\nLost", "Suchen\r\nLost", false},
  };
  for (const auto& c : cases) {
    // Starts at the opposite of the expected value, so the check proves TranslateText wrote the
    // flag.
    bool allFound = !c.allFound;
    EXPECT_EQ(table.TranslateText(c.text, &allFound), c.shown) << c.text;
    EXPECT_EQ(allFound, c.allFound) << c.text;
  }
}

TEST_F(LanguageTable, AddReplacesValuesAndRefusesEmptyTexts) {
  const int count = table.Entries.Count;
  // The key matches while ignoring case, so the entry at index 0 gets the new value and keeps its
  // original spelling and upper-case form.
  EXPECT_EQ(table.Add("COPY ALL", "Tout copier"), 0);
  EXPECT_EQ(table.Entries.Count, count);
  EXPECT_EQ(table.Entries.Items[0].Key, "Copy All");
  EXPECT_EQ(table.Entries.Items[0].UpperKey, "COPY ALL");
  // The o mark lands before the first o of the new value: "Tout" becomes "T&out".
  EXPECT_EQ(table.TranslateText("C&opy All"), "T&out copier");

  // An empty key and an empty value are both refused, with the same message.
  EXPECT_EQ(table.Add("", "x"), -1);
  EXPECT_EQ(table.LastError, "Empty");
  EXPECT_EQ(table.Add("x", ""), -1);
  EXPECT_EQ(table.LastError, "Empty");
  EXPECT_EQ(table.IndexOf(""), -1);
  EXPECT_EQ(table.IndexOf("Missing"), -1);
}

TEST(LanguageCapacity, HoldsExactly5000Entries) {
  TLiteLanguage table(false);
  for (const auto& [key, value] : ManyPairs(kLanguageCapacity)) ASSERT_GE(table.Add(key, value), 0);
  EXPECT_EQ(table.Entries.Count, 5000);
  // At capacity a new key is refused, while a case-insensitive match to the last entry still
  // replaces it at index 4999.
  EXPECT_EQ(table.Add("One more", "x"), -1);
  EXPECT_EQ(table.LastError, "Capacity reached");
  EXPECT_EQ(table.Add("key 4999", "replaced"), 4999);  // replacing still works when full
  EXPECT_EQ(table.TranslateText("Key 4999"), "replaced");
}

// SpliceAtFirst finds the first character of mark in line, ignoring case. Mode 0 puts insert
// before it, mode 1 removes it, and other modes leave line alone. Whenever the character is found,
// mark becomes the one character after the match, or empty at the end of line. An empty line, an
// empty mark or no match changes nothing.
TEST(LanguageSplice, Modes) {
  const struct {
    const char* line;
    const char* mark;
    int mode;
    const char* insert;
    const char* lineAfter;
    const char* markAfter;
  } cases[] = {
      {"Match case", "c", 0, "&", "Mat&ch case", "h"},
      {"Match case", "C", 0, "&", "Mat&ch case", "h"},
      {"a&b", "&", 1, "", "ab", "b"},
      {"ab&", "&", 1, "", "ab", ""},
      {"abc", "x", 0, "&", "abc", "x"},    // not found: nothing changes
      {"abc", "b", 2, "&", "abc", "c"},    // other modes change only the mark
      {"", "a", 0, "&", "", "a"},
      {"abc", "", 0, "&", "abc", ""},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    std::string mark = c.mark;
    TLiteLanguage::SpliceAtFirst(line, mark, c.mode, c.insert);
    EXPECT_EQ(line, c.lineAfter) << c.line << " " << c.mark;
    EXPECT_EQ(mark, c.markAfter) << c.line << " " << c.mark;
  }
}

TEST(LanguageLoad, ReadsAFileWithItsOwnKeys) {
  RawFile file;
  // "FIND" repeats "Find" when case is ignored, so it replaces the value instead of adding a third
  // entry.
  file.pairs = {{"Copy All", "Alles kopieren"}, {"Find", "Suchen"}, {"FIND", "Finden"}};
  TLiteLanguage table(false);
  // Bytes after the last pair are never read.
  ASSERT_TRUE(table.LoadFromData(file.Bytes() + "ignored trailing bytes")) << table.LastError;
  EXPECT_EQ(table.TextKey1, file.key1);
  EXPECT_EQ(table.TextKey2, file.key2);
  EXPECT_EQ(table.LanguageName, "Deutsch");
  EXPECT_EQ(table.Info1, "one");
  EXPECT_EQ(table.Info2, "two");
  EXPECT_EQ(table.Info3, "three");
  EXPECT_EQ(table.Info4, "four");
  EXPECT_EQ(table.Entries.Count, 2);  // a repeated key replaces the value
  // The mark moves from the F of Find to the F of the replacing value, Finden.
  EXPECT_EQ(table.TranslateText("&Find"), "&Finden");
  EXPECT_EQ(table.TranslateText("C&opy All"), "Alles k&opieren");
}

TEST(LanguageLoad, WriterOutputLoadsBack) {
  LanguageFileContents contents;
  contents.LanguageName = "Fran\xC3\xA7" "ais";
  contents.Info1 = "i1";
  contents.Info2 = "i2";
  // An empty header is accepted, unlike an empty entry.
  contents.Info3 = "";
  contents.Info4 = "i4";
  contents.Entries = ManyPairs(kLanguageCapacity);
  TLiteLanguage table(false);
  ASSERT_TRUE(table.LoadFromData(WriteLanguageFile(contents))) << table.LastError;
  EXPECT_EQ(table.Entries.Count, 5000);
  EXPECT_EQ(table.LanguageName, contents.LanguageName);
  EXPECT_EQ(table.Info1, "i1");
  EXPECT_EQ(table.Info2, "i2");
  EXPECT_EQ(table.Info4, "i4");
  EXPECT_EQ(table.TranslateText("Key 4321"), "Value 4321");
  // The writer is deterministic: the same contents give the same bytes, which KnownAnswer relies
  // on.
  EXPECT_EQ(WriteLanguageFile(contents), WriteLanguageFile(contents));
}

// A language file made once and committed (tests/data/known): every build must
// read it to this content and write the same contents to the same bytes, so a
// changed built-in key cannot orphan the language files already made.
TEST(LanguageLoad, KnownAnswer) {
  std::string bytes;
  std::string error;
  ASSERT_TRUE(ReadWholeFile(std::string(TOMEL_TEST_DATA) + "/known/language.ll2", bytes, error)) << error;
  TLiteLanguage table(false);
  ASSERT_TRUE(table.LoadFromData(bytes)) << table.LastError;
  EXPECT_EQ(table.LanguageName, "Deutsch");
  EXPECT_EQ(table.Info1, "Known answer");
  EXPECT_EQ(table.Entries.Count, 3);
  EXPECT_EQ(table.TranslateText("Open"), "\xC3\x96" "ffnen");
  EXPECT_EQ(table.TranslateText("Password"), "Kennwort");
  EXPECT_EQ(table.TranslateText("Enter password"), "Kennwort eingeben");

  LanguageFileContents contents;
  contents.LanguageName = "Deutsch";
  contents.Info1 = "Known answer";
  contents.Entries = {{"Open", "\xC3\x96" "ffnen"}, {"Password", "Kennwort"}, {"Enter password", "Kennwort eingeben"}};
  EXPECT_TRUE(WriteLanguageFile(contents) == bytes) << "the written bytes differ";
}

TEST(LanguageLoad, RefusesDamagedFiles) {
  RawFile good;
  good.pairs = {{"Find", "Suchen"}, {"Copy", "Kopieren"}};
  // The last pair, Copy and Kopieren, takes 4 + 4 bytes for its key and 4 + 8 for its value.
  // Cutting 20 bytes removes it whole, so the count of two then meets an empty key.
  const std::string bytes = good.Bytes();

  // Copies the good file, applies one change and rebuilds the bytes, so each damaged case differs
  // from the good one in one point.
  auto with = [&good](auto change) {
    RawFile f = good;
    change(f);
    return f.Bytes();
  };
  std::string negativeLength = bytes;
  // Offset 7 holds the length of the first block, the first text key; 0xFFFFFFFF would read as -1
  // if taken as signed.
  negativeLength.replace(7, 4, CardinalToBytes(0xFFFFFFFFu));

  // The cases up to "empty" fail the tag check, which needs exactly LLF2.0 followed by a zero
  // byte. From "tag only" on, the tag passes and the later failure resets the table.
  const struct {
    const char* what;
    std::string data;
    const char* error;
    bool tableKept;  // a wrong tag leaves the table as it was
  } cases[] = {
      {"lower-case tag", "llf2.0" + bytes.substr(6), "Unknown format", true},
      {"other tag", "LLF2.1" + bytes.substr(6), "Unknown format", true},
      {"longer tag", "LLF2.0x" + bytes.substr(6), "Unknown format", true},
      {"zero after byte 20", std::string("LLF2.0") + std::string(14, ' ') + bytes.substr(6), "Unknown format",
       true},
      {"empty", "", "Unknown format", true},
      {"tag only", std::string("LLF2.0\0", 7), "Unknown format", false},
      {"count 0", with([](RawFile& f) { f.pairs.clear(); }), "Unknown format", false},
      {"count 5001", with([](RawFile& f) { f.pairs = ManyPairs(5001); }), "Unknown format", false},
      {"short count block", with([](RawFile& f) { f.countBlock = std::string("\x02\0\0", 3); }),
       "Unknown format", false},
      {"empty key", with([](RawFile& f) { f.pairs[1].first.clear(); }), "Empty", false},
      {"empty value", with([](RawFile& f) { f.pairs[0].second.clear(); }), "Empty", false},
      {"empty first text key", with([](RawFile& f) { f.key1.clear(); }), "Unknown format", false},
      {"empty second text key", with([](RawFile& f) { f.key2.clear(); }), "Unknown format", false},
      {"negative block length", negativeLength, "Unknown format", false},
      {"last byte missing", bytes.substr(0, bytes.size() - 1), "Unknown format", false},
      // Lengths read as 0 at the very end, so a missing pair reads as an empty one.
      {"last pair missing", bytes.substr(0, bytes.size() - 4 - 8 - 4 - 4), "Empty", false},
      {"ends in the headers", bytes.substr(0, 30), "Unknown format", false},
  };
  for (const auto& c : cases) {
    TLiteLanguage table(false);
    // Each load starts from a table holding one entry, so a reset can be seen.
    ASSERT_EQ(table.Add("Before", "Vorher"), 0);
    EXPECT_FALSE(table.LoadFromData(c.data)) << c.what;
    EXPECT_EQ(table.LastError, c.error) << c.what;
    EXPECT_EQ(table.Entries.Count, c.tableKept ? 1 : 0) << c.what;
    if (!c.tableKept) {
      // A reset also restores the English name and the default text key, dropping any keys taken
      // from the damaged file.
      EXPECT_EQ(table.LanguageName, "English") << c.what;
      EXPECT_EQ(table.TextKey1, format_keys::kLanguageDefaultTextKey1) << c.what;
    }
  }
}

// Each test gets an empty settings folder below the run's private config home.
class LanguageFiles : public ::testing::Test {
 protected:
  // Removing the settings file and freeing the shared table give each test no file and make the
  // next Translate load again.
  void SetUp() override {
    settingsFile_ = TLiteLanguage::SettingsFileName();
    std::filesystem::remove(settingsFile_);
    FreeLanguage(GetLanguage());
  }
  // Clears both again, so no test's table or file reaches the next test.
  void TearDown() override {
    std::filesystem::remove(settingsFile_);
    FreeLanguage(GetLanguage());
  }
  static std::string File(const Pairs& pairs) {
    RawFile f;
    f.pairs = pairs;
    return f.Bytes();
  }
  std::string settingsFile_;
};

TEST_F(LanguageFiles, SettingsFileIsInTheMakersSettingsFolder) {
  // Relies on XDG_CONFIG_HOME being set for the test run; the next check shows the settings folder
  // already exists.
  const std::string expected = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vorak Enterprises/Settings/language.ll2";
  EXPECT_EQ(settingsFile_, expected);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(expected).parent_path()));
}

TEST_F(LanguageFiles, LoadFromFileWithOffset) {
  const std::string path = settingsFile_ + ".other";
  WriteFile(path, "JUNK" + File({{"Find", "Suchen"}}));
  TLiteLanguage table(false);
  // Offset 4 skips the four junk bytes in front of the tag.
  EXPECT_TRUE(table.LoadFromFile(path, 4)) << table.LastError;
  EXPECT_EQ(table.TranslateText("Find"), "Suchen");
  EXPECT_FALSE(table.LoadFromFile(path, -3));  // counts as 0: the junk is read as the tag
  EXPECT_EQ(table.LastError, "Unknown format");
  // An offset past the end leaves nothing to read, so the load fails.
  EXPECT_FALSE(table.LoadFromFile(path, 1000));
  std::filesystem::remove(path);
  EXPECT_FALSE(table.LoadFromFile(path, 0));
  EXPECT_EQ(table.LastError, "File not found");
}

TEST_F(LanguageFiles, NoSettingsFileMeansEnglish) {
  TLiteLanguage table(false);
  ASSERT_EQ(table.Add("Find", "Suchen"), 0);
  // A missing settings file is no error: the table is emptied and true is returned.
  EXPECT_TRUE(table.LoadFromSettings());
  EXPECT_EQ(table.Entries.Count, 0);
  // Translate uses the shared table, loaded from no file, so only the accelerator moves.
  EXPECT_EQ(Translate("Match &case"), "Mat&ch case");
}

TEST_F(LanguageFiles, TranslateUsesTheSettingsFileLoadedOnce) {
  WriteFile(settingsFile_, File({{"Find", "Suchen"}}));
  EXPECT_EQ(Translate("Find"), "Suchen");
  WriteFile(settingsFile_, File({{"Find", "Trouver"}}));
  EXPECT_EQ(Translate("Find"), "Suchen");  // not reloaded while the table lives
  // Deleting the table directly, not through FreeLanguage, also clears the getter, so the next
  // Translate reads the rewritten file.
  delete GetLanguage();                     // the getter forgets a destroyed table
  EXPECT_EQ(Translate("Find"), "Trouver");
}

TEST_F(LanguageFiles, DamagedSettingsFileMeansEnglish) {
  // The empty value makes the file invalid; the shared table is still created, only without
  // entries.
  WriteFile(settingsFile_, File({{"Find", ""}}));
  EXPECT_EQ(Translate("&Find"), "&Find");
  ASSERT_NE(GetLanguage(), nullptr);
  EXPECT_EQ(GetLanguage()->Entries.Count, 0);
}

TEST_F(LanguageFiles, FileInUseIsTriedTenTimes) {
  WriteFile(settingsFile_, File({{"Find", "Suchen"}}));
  // "File in use" is retried for up to ten reads, with a 20 ms wait between reads. Two failures
  // give three reads and two waits, and nine failures still load on the tenth read. Any other
  // error stops after the first read.
  const struct {
    const char* what;
    int failures;        // reads that fail before one succeeds
    const char* error;   // what the failing reads report
    bool loaded;
    int reads;
    int waits;
  } cases[] = {
      {"always in use", 100, "File in use", false, 10, 9},
      {"in use twice", 2, "File in use", true, 3, 2},
      {"in use nine times", 9, "File in use", true, 10, 9},
      {"other failure", 100, "Out of memory", false, 1, 0},
  };
  for (const auto& c : cases) {
    TLiteLanguage table(false);
    int reads = 0;
    std::vector<int> waits;
    // Fails the first c.failures reads with the chosen error, then reads the real file; Sleep only
    // records each wait.
    table.ReadFile = [&](const std::string& name, std::string& contents, std::string& error) {
      if (reads++ < c.failures) {
        error = c.error;
        return false;
      }
      return ReadWholeFile(name, contents, error);
    };
    table.Sleep = [&waits](int ms) { waits.push_back(ms); };
    EXPECT_EQ(table.LoadFromSettings(), c.loaded) << c.what;
    EXPECT_EQ(reads, c.reads) << c.what;
    EXPECT_EQ(waits, std::vector<int>(static_cast<std::size_t>(c.waits), 20)) << c.what;
    EXPECT_EQ(table.TranslateText("Find"), c.loaded ? "Suchen" : "Find") << c.what;
  }
}

TEST_F(LanguageFiles, TranslateMenuWalksTheTree) {
  // The "-" entry checks that an action whose text is a dash is left as it is.
  WriteFile(settingsFile_,
            File({{"Copy All", "Alles kopieren"}, {"More", "Mehr"}, {"Print", "Imprimer"}, {"-", "never"}}));
  QMenu menu;
  QAction* copyAll = menu.addAction("C&opy All");
  QAction* separator = menu.addSeparator();
  QAction* dash = menu.addAction("-");
  QMenu* more = menu.addMenu("&More");
  QAction* print = more->addAction("&Print...");
  // Recurses into the submenu; the second call shows a null menu is accepted.
  TranslateMenu(&menu);
  TranslateMenu(nullptr);
  EXPECT_EQ(copyAll->text(), "Alles k&opieren");
  EXPECT_TRUE(separator->isSeparator());
  EXPECT_EQ(separator->text(), "");
  EXPECT_EQ(dash->text(), "-");
  EXPECT_EQ(more->title(), "&Mehr");
  // The p mark goes before the first p of Imprimer, and the "..." is kept.
  EXPECT_EQ(print->text(), "Im&primer...");
}

TEST_F(LanguageFiles, ScreenTextDecodesUtf8ElseWindows1252) {
  // The first value is valid UTF-8. The second holds a lone byte above 127 that is not valid
  // UTF-8, so that text is read as Windows-1252.
  WriteFile(settingsFile_, File({{"Open", "\xC3\x96" "ffnen"}, {"Close", "Schlie\xDF" "en"}}));
  EXPECT_EQ(TranslateQ("Open"), QString::fromUtf8("\xC3\x96" "ffnen"));
  EXPECT_EQ(TranslateQ("Close"), QString::fromUtf8("Schlie\xC3\x9F" "en"));
}

}  // namespace
}  // namespace tomel
