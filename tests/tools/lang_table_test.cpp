/*
 * Tests ParseTable, which reads a tab-separated table text into LanguageFileContents and reports
 * success, a single error and any warnings through ParseResult, and FormatTable, which writes
 * contents back as table text. The cases cover headers, backslash escapes, errors that name the
 * file and line, the 5000-entry limit, warnings for keys that are never looked up, and a
 * format-then-parse round trip that must give back the same contents.
 */
#include "tomel-lang/lang_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tomel::lang {
namespace {

TEST(LangTable, ReadsHeadersEntriesAndEscapes) {
  // A BOM, CRLF endings, blank and space-only lines and a missing final newline are all accepted;
  // a leading backslash escapes # and @, and only the first real tab splits, so "Tab\there"
  // becomes a key with a tab while "x<TAB>y" stays whole.
  const std::string text =
      "\xEF\xBB\xBF# a comment\r\n"
      "@name\tDeutsch\r\n"
      "@info3\tthird\r\n"
      "\r\n"
      "   \n"
      "Copy All\tAlles kopieren\n"
      "\\#1\tNummer\\teins\\\\\n"
      "\\@home\tC:\\temp and C:\\\\new\n"
      "Tab\\there\tx\ty\n"
      "...\t[mehr]";
  LanguageFileContents contents;
  const ParseResult result = ParseTable(text, "de.txt", contents);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(contents.LanguageName, "Deutsch");
  EXPECT_EQ(contents.Info3, "third");
  // A header not given reads as empty.
  EXPECT_EQ(contents.Info1, "");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Copy All", "Alles kopieren"},
      {"#1", "Nummer\teins\\"},
      {"@home", "C:\temp and C:\\new"},
      {"Tab\there", "x\ty"},
      {"...", "[mehr]"},
  };
  EXPECT_EQ(contents.Entries, expected);
}

TEST(LangTable, ErrorsNameTheFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"# nothing\n\n", "t.txt: no entries; a language file needs at least one"},
      {"A\tB\nno tab here\n", "t.txt:2: expected the English text, a tab and the translation"},
      {"\tvalue\n", "t.txt:1: the English text is empty"},
      {"A\tB\nkey\t\r\n", "t.txt:2: the translation is empty"},
      {"Copy\tKopieren\n# x\ncOPY\tKopie\n", "t.txt:3: \"cOPY\" is already on line 1"},
      {"@name\tA\n@name\tB\n", "t.txt:2: header @name is already on line 1"},
      {"@language\tDeutsch\n", "t.txt:1: unknown header \"@language\" (known: @name, @info1 to @info4)"},
  };
  for (const auto& c : cases) {
    LanguageFileContents contents;
    const ParseResult result = ParseTable(c.text, "t.txt", contents);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error, c.error) << c.text;
  }
}

TEST(LangTable, CapacityAndWarnings) {
  std::string text;
  // Exactly 5000 entries are accepted; the 5001st fails on its own line.
  for (int i = 0; i < 5000; ++i) text += "Key " + std::to_string(i) + "\tValue\n";
  LanguageFileContents contents;
  EXPECT_TRUE(ParseTable(text, "t.txt", contents).ok);
  EXPECT_EQ(contents.Entries.size(), 5000u);
  const ParseResult full = ParseTable(text + "One more\tx\n", "t.txt", contents);
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.error, "t.txt:5001: more than 5000 entries");

  const ParseResult warned = ParseTable("Open.\tx\n...\ty\nTwo\\nlines\tz\n", "t.txt", contents);
  ASSERT_TRUE(warned.ok);
  ASSERT_EQ(warned.warnings.size(), 2u);
  EXPECT_EQ(warned.warnings[0], "t.txt:1: \"Open.\" ends in \".\", \",\" or a space and is never looked up");
  EXPECT_EQ(warned.warnings[1], "t.txt:3: the English text holds a line break and is never looked up");
}

TEST(LangTable, FormatReadsBackUnchanged) {
  LanguageFileContents contents;
  contents.LanguageName = "Fran\xC3\xA7" "ais";
  contents.Info2 = "with\ttab";
  contents.Info4 = "\\";
  // Leading #, @ and space, backslashes, CR LF and raw high bytes must all be escaped by
  // FormatTable so that ParseTable returns them unchanged.
  contents.Entries = {{"#hash", "v"}, {"@at", "w\\n"}, {" lead", "trail "}, {"back\\slash\r\n", "\xE9t\xE9"},
                      {"Save & Exit", "x"}};
  LanguageFileContents back;
  const ParseResult result = ParseTable(FormatTable(contents), "t.txt", back);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(back.LanguageName, contents.LanguageName);
  // Info1 was never set and must come back empty rather than as something written by the
  // formatter.
  EXPECT_EQ(back.Info1, "");
  EXPECT_EQ(back.Info2, contents.Info2);
  EXPECT_EQ(back.Info4, contents.Info4);
  EXPECT_EQ(back.Entries, contents.Entries);
}

}  // namespace
}  // namespace tomel::lang
