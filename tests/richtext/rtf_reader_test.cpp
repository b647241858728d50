/*
 * Tests the RTF reader and the plain-text loader on three levels. The first is the text of short
 * snippets, run as a parameterised suite from kTextCases. The second is the formats and structure
 * left in a QTextDocument: characters, paragraphs, lists, links, bookmarks, tables and pictures.
 * The third is the bounds that keep costly or hostile input within memory and time. Most loads go
 * through Loaded, which also requires PlainText to equal the document's raw text. Bound tests look
 * straight at what rtf::Parse returns, or at ChapterFits, and compare against limit constants from
 * the included headers.
 */
#include "richtext/rtf_reader.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "richtext/chapter_text.h"
#include "richtext/layout_caps.h"
#include "richtext/rtf_parser.h"

namespace tomel::richtext {
namespace {

// The base format that runs naming no font or size fall back to; tests expect 10-point courier new
// wherever the file sets neither.
QTextCharFormat DefaultFormat() {
  QTextCharFormat format;
  format.setFontFamilies({QStringLiteral("courier new")});
  format.setFontPointSize(10);
  return format;
}

// Loads a document and checks the reader's promise: the plain text is the
// document's raw text, character for character.
struct Loaded {
  // Loads, then requires PlainText of the same bytes to equal the raw text. A failure shows the
  // first 200 bytes of the input.
  explicit Loaded(std::string_view bytes) {
    LoadDocument(document, bytes, DefaultFormat());
    text = document.toRawText();
    EXPECT_EQ(text, PlainText(bytes)) << std::string(bytes.substr(0, 200));
  }
  // The character format of the first character of `needle`.
  QTextCharFormat FormatAt(const QString& needle) const {
    // When `needle` is missing, `at` is -1 and the cursor lands at position 0; the EXPECT above
    // reports that case.
    qsizetype at = text.indexOf(needle);
    EXPECT_GE(at, 0) << needle.toStdString();
    // QTextCursor takes a non-const document; the cursor here only reads.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // A cursor reports the format of the character before its position, so one past the match
    // gives the format of the needle's first character.
    cursor.setPosition(static_cast<int>(at) + 1);
    return cursor.charFormat();
  }
  QTextBlockFormat BlockAt(const QString& needle) const {
    // The format of the block that holds the needle's first character.
    return document.findBlock(static_cast<int>(text.indexOf(needle))).blockFormat();
  }
  QTextDocument document;
  QString text;
};

// The separator QTextDocument's raw text uses between paragraphs.
const QChar kPara = QChar::ParagraphSeparator;

struct TextCase {
  const char* name;
  const char* rtf;
  const char16_t* expected;
};

// Text that snippets in the style of each producer give.
const TextCase kTextCases[] = {
    {"plain lines", "one\r\ntwo\rthree\nfour", u"one\u2029two\u2029three\u2029four"},
    {"empty rtf", "{\\rtf1}", u""},
    {"wordpad",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
     "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
     "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello \\b world\\b0 !\\par\r\nSecond line\\par\r\n}\r\n",
     u"Hello world!\u2029Second line"},
    {"trailing empty paragraph kept once", "{\\rtf1 a\\par\\par}", u"a\u2029"},
    {"control symbols", "{\\rtf1 a\\~b\\-c\\_d \\{x\\} \\\\}", u"a\u00A0b\u00ADc\u2011d {x} \\"},
    {"special words", "{\\rtf1 \\bullet\\endash\\emdash\\lquote\\rquote\\ldblquote\\rdblquote}",
     u"\u2022\u2013\u2014\u2018\u2019\u201C\u201D"},
    {"line and tab", "{\\rtf1 a\\line b\\tab c}", u"a\u2028b\tc"},
    {"backslash newline is a paragraph", "{\\rtf1 a\\\nb}", u"a\u2029b"},
    {"literal line ends ignored", "{\\rtf1 a\r\nb}", u"ab"},
    {"starred destination skipped", "{\\rtf1 a{\\*\\foo secret}b}", u"ab"},
    {"known destinations skipped", "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}a}", u"a"},
    {"unknown words ignored", "{\\rtf1 \\foo12 a\\bar b}", u"ab"},
    {"hidden text dropped", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d}", u"abd"},
    {"unicode with skip", "{\\rtf1\\uc1 \\u1046?\\u-3913?}", u"\u0416\u2022"},
    {"unicode skip counts escapes", "{\\rtf1\\uc2 \\u1046\\'81\\'82x}", u"\u0416x"},
    {"uc0", "{\\rtf1\\uc0 \\u1046 x}", u"\u0416x"},
    {"skip stops at group end", "{\\rtf1\\uc3 {\\u1046?}x}", u"\u0416x"},
    {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"},
    {"upr uses the unicode part", "{\\rtf1{\\upr{ansi text}{\\*\\ud{unicode text}}}}", u"unicode text"},
    {"windows-1252 bytes", "{\\rtf1\\ansi \\'e9\\'80\\'93}", u"\u00E9\u20AC\u201C"},
    {"ansicpg 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", u"\u0410\u0431"},
    {"font charset", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset161 Greek;}}\\f1\\'e1\\f0\\'e1}",
     u"\u03B1\u00E1"},
    {"raw 8-bit bytes decoded", "{\\rtf1\\ansi\\ansicpg1250 \xb9}", u"\u0105"},
    {"shift-jis pair", "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0a\\'82\\'a2}",
     u"\u3042a\u3044"},
    {"shift-jis trail as literal", "{\\rtf1\\ansi\\ansicpg932 \\'83A}", u"\u30A2"},
    {"double-byte text in the associated font",
     "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Times;}{\\f1\\fcharset128 Mincho;}}\\f0\\dbch\\af1 \\'82\\'a0\\loch\\'e9}",
     u"\u3042\u00E9"},
    {"gbk", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0}", u"\u4E2D"},
    {"western font in a far-east document",
     "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f1\\fcharset0 Arial;}{\\f2\\fcharset1 Any;}}"
     "\\f0\\'d6\\'d0\\f1\\'93\\'a9\\'94\\f2\\'d6\\'d0}",
     u"\u4E2D\u201C\u00A9\u201D\u4E2D"},
    {"the last run switch picks the font",
     "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f1\\fcharset128 Mincho;}{\\f2\\fcharset0 Century;}}"
     "\\loch\\af2\\hich\\af2\\dbch\\af1 \\'82\\'a0\\hich\\f2 \\'93\\dbch\\f1 \\'82\\'a2"
     "{\\rtlch\\af2\\ltrch \\'82\\'a4}\\plain\\f2\\hich\\af1\\loch\\'a9}",
     u"\u3042\u201C\u3044\u3046\u00A9"},
    {"mac roman", "{\\rtf1\\mac \\'8e\\'d2\\'d3}", u"\u00E9\u201C\u201D"},
    {"mac charsets",
     "{\\rtf1\\mac\\ansicpg10001{\\fonttbl{\\f0\\fcharset78 Osaka;}{\\f1\\fcharset77 Times;}{\\f2\\fcharset89 CY;}"
     "{\\f3\\fcharset88 CE;}{\\f4\\fcharset86 TR;}}\\f0\\'82\\'a0\\'b1\\'fd\\f1\\'fd\\f2\\'8f\\f3\\'88\\f4\\'da}",
     u"\u3042\uFF71\u00A9\u02DD\u041F\u0105\u011E"},
    {"footnotes after the body",
     "{\\rtf1 a{\\super\\chftn}{\\footnote{\\super\\chftn} one}b{\\super *}{\\*\\footnote * two}"
     "c\\chftn{\\footnote\\chftn three{\\footnote nested}\\par more}\\par d}",
     u"a1b*c2\u2029d\u20291 one\u2029* two\u20292three\u2029more"},
    {"hidden footnote dropped", "{\\rtf1 a{\\v\\chftn{\\footnote x}}b}", u"ab"},
    {"big5", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 \\'a4\\'a4}", u"\u4E2D"},
    {"korean", "{\\rtf1\\ansi\\ansicpg949 \\'c7\\'d1}", u"\uD55C"},
    {"symbol font bullet", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}{\\pntext\\f1\\'b7\\tab}\\f0 Item}",
     u"\u2022\tItem"},
    {"wingdings bullets", "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\pntext\\f1\\'d8\\'a7\\tab}x}",
     u"\u27A2\u25AA\tx"},
    // Bullets at U+F000 plus their symbol font's byte, as Word and LibreOffice write them.
    {"symbol bullet as unicode", "{\\rtf1{\\fonttbl{\\f3\\fcharset2 Symbol;}}{\\listtext\\f3 \\u61623\\'b7\\tab}x}",
     u"\u2022\tx"},
    {"wingdings bullets as unicode",
     "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}\\f1\\uc2 \\u61607\\'a7?\\u61656\\'d8?\\u-3844\\'fc?\\u61558\\'76?\\u61608\\'a8?}",
     u"\u25AA\u27A2\u2713\u2756\u25A1"},
    {"private-use bullets in a plain font", "{\\rtf1 \\u61623?\\u61551?\\u61607?\\u61692?\\u57354?}",
     u"\u2022\u25E6\u25AA\u2713\uE00A"},
    {"private-use bullet in a level text",
     "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}}"
     "\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\pard\\ls1 x}",
     u"\u2022\tx"},
    {"listtext", "{\\rtf1{\\listtext\\pard\\plain 1.\\tab}One\\par{\\listtext\\pard\\plain 2.\\tab}Two}",
     u"1.\tOne\u20292.\tTwo"},
    {"old bullets skip pn", "{\\rtf1{\\*\\pn\\pnlvlblt{\\pntxtb B}}{\\pn\\pnlvlbody{\\pntxta .}}x}", u"x"},
    {"field shows result", "{\\rtf1{\\field{\\*\\fldinst{ PAGE }}{\\fldrslt{3}}}}", u"3"},
    {"embedded object shows its result",
     "{\\rtf1 a{\\object\\objemb{\\*\\objclass Equation.3}{\\*\\objdata 0105}{\\result{\\pict\\wmetafile8 00}}}b}",
     u"a\uFFFCb"},
    {"bin skipped", "{\\rtf1 a{\\*\\blob\\bin3 }}}}b}", u"ab"},
    {"page break", "{\\rtf1 a\\page b}", u"a\u2029b"},
    {"nonshppict skipped", "{\\rtf1 a{\\nonshppict{\\pict\\wmetafile8 0102}}b}", u"ab"},
    {"picture is one character", "{\\rtf1 a{\\pict\\wmetafile8\\picw100\\pich100 0102}b}", u"a\uFFFCb"},
    {"text after the document ignored", "{\\rtf1 a}b", u"a"},
    {"structure characters replaced", "{\\rtf1 \\u65533?\\u65532?\\u8233?\\u10?}", u"\uFFFD\uFFFD\u2028\u2028"},
};

class TextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextTest, GivesTheExpectedText) {
  // Loaded also checks PlainText, so each snippet tests both the document and the plain-text path.
  Loaded loaded(GetParam().rtf);
  EXPECT_EQ(loaded.text, QString::fromUtf16(GetParam().expected));
}

// Names the instances after each case's `name`, so a failure names the snippet: "plain lines"
// becomes "plain_lines". The resulting names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Snippets, TextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             // The cast keeps bytes above 127 from reaching isalnum as negative
                             // values.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(RtfFormat, CharacterFormatting) {
  // The colour table's first entry is empty, so \cf1 is red and \highlight2 is blue. \fs40 is in
  // half-points and gives 20 points. No \deff is set, so "plain" keeps DefaultFormat's courier
  // new.
  Loaded d(
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "plain {\\b bold} {\\i italic} {\\ul under}{\\uld dots}{\\ulwave wave} {\\strike struck} "
      "{\\fs40 big} {\\f1 arial} {\\cf1 red} {\\highlight2 marked} {\\super sup} {\\sub sub} "
      "{\\caps caps} {\\b\\plain reset} {\\ul x\\ulnone notunder} {\\up6 raised}}");
  EXPECT_EQ(d.FormatAt("plain").fontPointSize(), 10);
  EXPECT_EQ(d.FormatAt("plain").fontFamilies().toStringList(), QStringList{"courier new"});
  EXPECT_FALSE(d.FormatAt("plain").font().bold());
  EXPECT_TRUE(d.FormatAt("bold").font().bold());
  EXPECT_TRUE(d.FormatAt("italic").fontItalic());
  EXPECT_EQ(d.FormatAt("under").underlineStyle(), QTextCharFormat::SingleUnderline);
  EXPECT_EQ(d.FormatAt("dots").underlineStyle(), QTextCharFormat::DotLine);
  EXPECT_EQ(d.FormatAt("wave").underlineStyle(), QTextCharFormat::WaveUnderline);
  EXPECT_EQ(d.FormatAt("notunder").underlineStyle(), QTextCharFormat::NoUnderline);
  EXPECT_TRUE(d.FormatAt("struck").fontStrikeOut());
  EXPECT_EQ(d.FormatAt("big").fontPointSize(), 20);
  EXPECT_EQ(d.FormatAt("arial").fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(d.FormatAt("red").foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(d.FormatAt("marked").background().color(), QColor(0, 0, 255));
  EXPECT_EQ(d.FormatAt("sup").verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(d.FormatAt("sub").verticalAlignment(), QTextCharFormat::AlignSubScript);
  EXPECT_EQ(d.FormatAt("caps").fontCapitalization(), QFont::AllUppercase);
  EXPECT_FALSE(d.FormatAt("reset").font().bold());
  EXPECT_GT(d.FormatAt("raised").baselineOffset(), 0);

  // A run that names no font takes the file's default font, when it has one.
  Loaded deff("{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Georgia;}}default {\\f0 arial}}");
  EXPECT_EQ(deff.FormatAt("default").fontFamilies().toStringList(), QStringList{"Georgia"});
  EXPECT_EQ(deff.FormatAt("default").fontPointSize(), 10);
}

TEST(RtfFormat, ParagraphFormatting) {
  // Distances are in twips and become pixels at 96 per inch, 15 twips to a pixel. \li1440 gives
  // 96, \ri720 48, \fi-360 -24, \sb240 16 and \sa120 8. \sl360\slmult1 is 360/240 lines, so 150
  // percent. A negative \sl gives a fixed height, and \tqr makes the following tab stop a right
  // tab.
  Loaded d(
      "{\\rtf1\\pard\\qc centred\\par\\pard\\qr\\li1440\\ri720\\fi-360\\sb240\\sa120 right\\par"
      "\\pard\\qj\\sl360\\slmult1\\tx720\\tqr\\tx4320 justified\\par\\pard\\sl-300 exact\\par"
      "{\\pard\\ql grouped\\par}after\\par}");
  EXPECT_EQ(d.BlockAt("centred").alignment(), Qt::AlignHCenter);
  QTextBlockFormat right = d.BlockAt("right");
  EXPECT_EQ(right.alignment(), Qt::AlignRight);
  EXPECT_EQ(right.leftMargin(), 96);
  EXPECT_EQ(right.rightMargin(), 48);
  EXPECT_EQ(right.textIndent(), -24);
  EXPECT_EQ(right.topMargin(), 16);
  EXPECT_EQ(right.bottomMargin(), 8);
  QTextBlockFormat justified = d.BlockAt("justified");
  EXPECT_EQ(justified.alignment(), Qt::AlignJustify);
  EXPECT_EQ(justified.lineHeightType(), QTextBlockFormat::ProportionalHeight);
  EXPECT_EQ(justified.lineHeight(), 150);
  ASSERT_EQ(justified.tabPositions().size(), 2);
  EXPECT_EQ(justified.tabPositions()[0].position, 48);
  EXPECT_EQ(justified.tabPositions()[1].type, QTextOption::RightTab);
  EXPECT_EQ(d.BlockAt("exact").lineHeightType(), QTextBlockFormat::FixedHeight);
  EXPECT_EQ(d.BlockAt("after").alignment(), Qt::AlignLeft);
  // A final paragraph with no \par still takes the paragraph format set for it.
  Loaded last("{\\rtf1 a\\par\\pard\\qc last}");
  EXPECT_EQ(last.BlockAt("last").alignment(), Qt::AlignHCenter);
  // Tab stops count from the page margin in RTF and from the first line's start
  // in the layout; a hanging indent stops its first tab at the left indent.
  Loaded tabs("{\\rtf1\\pard\\li1440\\tx2880 indented\\par\\pard\\fi-360\\li720 hanging\\par}");
  ASSERT_EQ(tabs.BlockAt("indented").tabPositions().size(), 1);
  EXPECT_EQ(tabs.BlockAt("indented").tabPositions()[0].position, 96);
  ASSERT_EQ(tabs.BlockAt("hanging").tabPositions().size(), 1);
  EXPECT_EQ(tabs.BlockAt("hanging").tabPositions()[0].position, 24);
  // \page ends the paragraph and makes the next block start a new page.
  Loaded page("{\\rtf1 a\\page b}");
  EXPECT_EQ(page.BlockAt("b").pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
}

// Paragraphs that name their list with \ls but carry no \listtext show the
// numbers and bullets the list table defines, exactly as the same list written
// with \listtext (as Word writes it) shows them.
TEST(RtfList, ListTableGivesTheListText) {
  // One paragraph to write. An `ls` of 0 writes no \ls or \ilvl, and an empty `listText` writes no
  // \listtext group.
  struct Item {
    int ls;
    int level;
    const char* listText;  // what Word would write in \listtext
    const char* text;
  };
  // Font 3 is a symbol font, charset 2, for the Word bullet case.
  const char* fonts = "{\\fonttbl{\\f0 Arial;}{\\f3\\fcharset2 Symbol;}}";
  // Word's form, starred; LibreOffice's override table is not.
  const char* decimal =
      "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
      "{\\listlevel\\levelnfc4\\levelstartat1\\levelfollow1{\\leveltext\\'04\\'00.\\'01);}}"
      "{\\listlevel\\levelnfc2\\levelstartat1\\levelfollow2{\\leveltext\\'02\\'02-;}}\\listid7}}"
      "{\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}";
  // The items show how the list table is to be read. Level 0 of `decimal` gives "1." then a tab.
  // Level 1 gives letters after the parent number and a space, and level 2 gives roman numerals
  // with nothing after, as each level's \levelfollow asks. The numbering of a deeper level starts
  // again under each new parent. The third Word bullet has empty text but still shows a bullet.
  const struct {
    const char* what;
    std::string table;
    std::vector<Item> items;
  } cases[] = {
      {"Word's bullets in the Symbol font",
       "{\\*\\listtable{\\list\\listtemplateid-1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\levelstartat1"
       "{\\leveltext\\leveltemplateid67698689\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3\\fi-360\\li720}{\\listname ;}"
       "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}",
       {{1, 0, "\\f3 \\'b7\\tab", "First"}, {1, 0, "\\f3 \\'b7\\tab", "Second"}, {1, 0, "\\f3 \\'b7\\tab", ""}}},
      {"LibreOffice's bullets",
       "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc0\\levelstartat0\\levelfollow0"
       "{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}\\f0\\fi-480\\li720}{\\listlevel\\levelnfc23\\levelfollow0"
       "{\\leveltext \\'01\\u8211 ?;}{\\levelnumbers;}\\fi-480\\li1440}\\listid1}}"
       "{\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}",
       {{1, 0, "\\u8226 ?\\tab", "Outer"}, {1, 1, "\\u8211 ?\\tab", "Inner"}, {1, 0, "\\u8226 ?\\tab", "Outer again"}}},
      {"numbers by level, deeper levels starting again", decimal,
       {{1, 0, "1.\\tab", "One"},
        {1, 1, "1.a) ", "One a"},
        {1, 1, "1.b) ", "One b"},
        {1, 2, "i-", "Deep"},
        {1, 0, "2.\\tab", "Two"},
        {1, 1, "2.a) ", "Two a"}}},
      {"numbering goes on across other paragraphs", decimal,
       {{1, 0, "1.\\tab", "One"}, {0, 0, "", "Between"}, {1, 0, "2.\\tab", "Two"}}},
      {"roman and letters from a start, leading zeros",
       "{\\*\\listtable{\\list{\\listlevel\\levelnfc1\\levelstartat3{\\leveltext\\'02\\'00.;}}\\listid1}"
       "{\\list{\\listlevel\\levelnfc3\\levelstartat26{\\leveltext\\'02\\'00);}}\\listid2}"
       "{\\list{\\listlevel\\levelnfc22\\levelstartat9{\\leveltext\\'01\\'00;}}\\listid3}}"
       "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}"
       "{\\listoverride\\listid3\\ls3}}",
       {{1, 0, "III.\\tab", "a"}, {1, 0, "IV.\\tab", "b"}, {2, 0, "Z)\\tab", "c"}, {2, 0, "AA)\\tab", "d"},
        {3, 0, "09\\tab", "e"}, {3, 0, "10\\tab", "f"}}},
      {"an unknown list shows nothing", decimal, {{5, 0, "", "Nothing"}}},
  };
  // Each case is written twice: once with Word's \listtext before each list paragraph, and once
  // with only \ls and \ilvl. The paragraph markup is the same in both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string withListText = std::string("{\\rtf1\\ansi\\deff0") + fonts + c.table;
    std::string withoutListText = withListText;
    for (const Item& item : c.items) {
      std::string paragraph = "\\pard\\plain\\fi-360\\li720";
      if (item.ls > 0) paragraph += "\\ls" + std::to_string(item.ls) + "\\ilvl" + std::to_string(item.level);
      paragraph += std::string(" ") + item.text + "\\par\n";
      if (*item.listText != 0) withListText += std::string("{\\listtext\\pard\\plain ") + item.listText + "}";
      withListText += paragraph;
      withoutListText += paragraph;
    }
    withListText += "}";
    withoutListText += "}";
    Loaded written(withListText);
    Loaded drawn(withoutListText);
    // The text drawn from the list table must equal the text the file's \listtext spells out. This
    // includes "Between", which has no list and does not reset the count, and \ls5, which names no
    // override and shows nothing.
    EXPECT_EQ(drawn.text.toStdU16String(), written.text.toStdU16String());
  }
}

// A list paragraph that gives no indents of its own takes its level's.
TEST(RtfList, LevelIndentsWhenTheParagraphHasNone) {
  // The level gives \fi-360\li720. A paragraph with no indent of its own takes them as 48 and -24
  // px, while \li1440 on the second keeps its own 96 px.
  Loaded loaded(
      "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}\\fi-360\\li720}\\listid1}}"
      "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
      "\\pard\\ls1 Own none\\par\\pard\\ls1\\li1440 Own\\par}");
  EXPECT_EQ(loaded.text, QStringLiteral("1.\tOwn none\u20292.\tOwn"));
  EXPECT_DOUBLE_EQ(loaded.BlockAt(QStringLiteral("Own none")).leftMargin(), 48);
  EXPECT_DOUBLE_EQ(loaded.BlockAt(QStringLiteral("Own none")).textIndent(), -24);
  EXPECT_DOUBLE_EQ(loaded.BlockAt(QStringLiteral("2.\tOwn")).leftMargin(), 96);
}

TEST(RtfFormat, HyperlinkFieldIsALink) {
  // Only the field results show as text. The quoted target keeps its space, and the escaped
  // backslash gives the field's \l switch, which makes a local target "#part2".
  Loaded d(
      "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a b\"}}{\\fldrslt{\\ul site}}} "
      "and {\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt here}} then plain}");
  EXPECT_EQ(d.text, "see site and here then plain");
  QTextCharFormat site = d.FormatAt("site");
  EXPECT_TRUE(site.isAnchor());
  EXPECT_EQ(site.anchorHref(), "https://example.org/a b");
  EXPECT_EQ(d.FormatAt("here").anchorHref(), "#part2");
  EXPECT_FALSE(d.FormatAt("then").isAnchor());
}

TEST(RtfFormat, BookmarksNameTheTextAfterThem) {
  // Both starting names attach to the text after them, and \bkmkend names nothing.
  Loaded d("{\\rtf1 intro\\par{\\*\\bkmkstart part2}{\\*\\bkmkstart alias}{\\*\\bkmkend part2}Part two}");
  EXPECT_EQ(d.text, QString("intro") + kPara + "Part two");
  EXPECT_EQ(d.FormatAt("Part").anchorNames(), (QStringList{"part2", "alias"}));
  // The names sit only on the first character: the "a" of "Part" has none.
  EXPECT_TRUE(d.FormatAt("art two").anchorNames().isEmpty());
}

TEST(RtfTable, RowsAndCellsBecomeATable) {
  // Two rows of two cells at 1440 and 2880 twips. The \par inside the second cell of the first row
  // splits that cell into two paragraphs.
  Loaded d(
      "{\\rtf1 before\\par\\trowd\\cellx1440\\cellx2880\\pard\\intbl a\\cell b\\par b2\\cell\\row"
      "\\trowd\\cellx1440\\cellx2880\\pard\\intbl c\\cell d\\cell\\row\\pard after\\par}");
  QTextTable* table = nullptr;
  // Ends with the cast of the last child frame, which is the table; the cast gives null for a
  // frame that is not a table.
  for (QTextFrame* frame : d.document.rootFrame()->childFrames()) {
    table = qobject_cast<QTextTable*>(frame);
  }
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  // Selects from the cell's first position to its last, so a paragraph break inside the cell comes
  // back as U+2029.
  auto cellText = [&](int r, int c) {
    QTextTableCell cell = table->cellAt(r, c);
    QTextCursor cursor(&d.document);
    cursor.setPosition(cell.firstPosition());
    cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
  };
  EXPECT_EQ(cellText(0, 0), "a");
  EXPECT_EQ(cellText(0, 1), QString("b") + kPara + "b2");
  EXPECT_EQ(cellText(1, 1), "d");
  EXPECT_TRUE(d.text.startsWith("before"));
  EXPECT_TRUE(d.text.endsWith("after"));
  EXPECT_EQ(table->format().columnWidthConstraints().size(), 2);
  // Without border controls the table has no border, while a single \brdrs cell border gives it a
  // border of 1.
  EXPECT_EQ(table->format().border(), 0);
  Loaded ruled("{\\rtf1\\trowd\\clbrdrt\\brdrs\\cellx1000\\pard\\intbl a\\cell\\row}");
  QTextTable* ruledTable = qobject_cast<QTextTable*>(ruled.document.rootFrame()->childFrames().value(0));
  ASSERT_NE(ruledTable, nullptr);
  EXPECT_EQ(ruledTable->format().border(), 1);
}

TEST(RtfTable, WordStyleRowsAndRaggedRows) {
  // Word repeats the row definition after the cells; rows may differ in width.
  Loaded d(
      "{\\rtf1\\trowd\\cellx1000\\pard\\intbl one\\cell{\\trowd\\cellx1000\\row}"
      "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl x\\cell y\\cell z\\cell\\row}");
  // The table takes the three columns of its widest row, so the one-cell first row gets two empty
  // cells, which show as the run of U+FDD0 with nothing between them.
  EXPECT_EQ(d.text, QString(QChar(0xFDD0)) + "one" + QChar(0xFDD0) + QChar(0xFDD0) + QChar(0xFDD0) + "x" +
                        QChar(0xFDD0) + "y" + QChar(0xFDD0) + "z" + QChar(0xFDD1));
  // A file that ends inside a cell, with no \cell, \row or closing brace, still keeps the cell's
  // text.
  Loaded unended("{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell b");
  EXPECT_TRUE(unended.text.contains("b"));
}

TEST(RtfTable, MergedCells) {
  // A header across two columns, and a cell down two rows, the way Word writes them.
  Loaded d(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}"
      "\\trowd\\clcbpat1\\clmgf\\cellx1000\\clmrg\\cellx2000\\clvertalc\\clvmgf\\cellx3000\\pard\\intbl "
      "Head\\cell\\cell Tall\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\pard\\intbl a\\cell b\\cell\\cell\\row"
      "\\trowd\\cellx1000\\clmrg\\cellx2000\\cellx3000\\pard\\intbl c\\cell not empty\\cell d\\cell\\row}");
  QTextTable* table = qobject_cast<QTextTable*>(d.document.rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  // \clmgf starts a merge that the \clmrg after it joins, giving a span of 2. \clvmgf with the
  // \clvmrg below it gives a row span of 2. \clcbpat1 colours the cell with table colour 1, and
  // \clvertalc centres it vertically.
  EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
  EXPECT_EQ(table->cellAt(0, 2).rowSpan(), 2);
  EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 1);
  EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(255, 0, 0));
  EXPECT_EQ(table->cellAt(0, 2).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
  // A continuation that holds text stays a cell of its own.
  EXPECT_EQ(table->cellAt(2, 0).columnSpan(), 1);
  EXPECT_TRUE(d.text.contains("not empty"));
}

// A solid red PNG of the given size, encoded in memory.
QByteArray PngOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The first image format in document order, or an invalid format when there is none.
QTextImageFormat FirstImage(const QTextDocument& document) {
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isImageFormat()) return it.fragment().charFormat().toImageFormat();
    }
  }
  return {};
}

TEST(RtfPicture, PngAtItsGoalSize) {
  // The \nonshppict alternative must be skipped, leaving one U+FFFC. Goal sizes of 1500 and 750
  // twips are 100 and 50 pixels.
  std::string rtf = "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw4\\pich2\\picwgoal1500\\pichgoal750 " +
                    PngOf(4, 2).toHex().toStdString() + "}}{\\nonshppict{\\pict\\wmetafile8 00}}b}";
  Loaded d(rtf);
  EXPECT_EQ(d.text, QString("a") + QChar(0xFFFC) + "b");
  QTextImageFormat image = FirstImage(d.document);
  ASSERT_TRUE(image.isValid());
  EXPECT_EQ(image.width(), 100);
  EXPECT_EQ(image.height(), 50);
  // The shown size comes from the goal, while the stored resource keeps the PNG's own 4 by 2
  // pixels.
  QImage shown = d.document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(4, 2));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
}

TEST(RtfPicture, ReloadingDropsThePictures) {
  std::string rtf = "{\\rtf1{\\pict\\pngblip " + PngOf(2, 2).toHex().toStdString() + "}}";
  QTextDocument document;
  LoadDocument(document, rtf, DefaultFormat());
  // The image resource registered by the first load must be gone once the same document is loaded
  // again.
  QUrl name(FirstImage(document).name());
  ASSERT_FALSE(document.resource(QTextDocument::ImageResource, name).isNull());
  LoadDocument(document, "plain", DefaultFormat());
  EXPECT_TRUE(document.resource(QTextDocument::ImageResource, name).isNull());
  EXPECT_EQ(document.toRawText(), "plain");
}

TEST(RtfPicture, DibAndBinAndPlaceholder) {
  // A 2x1 24-bit DIB: header, then one row padded to 8 bytes (blue, then green pixel).
  std::string dib;
  // Appends `v` little-endian in `bytes` bytes. The eleven calls below make a 40-byte header:
  // 4+4+4+2+2+4+4 plus four more fields of 4.
  auto put = [&](uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) dib += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  put(40, 4); put(2, 4); put(1, 4); put(1, 2); put(24, 2); put(0, 4); put(8, 4);
  put(0, 4); put(0, 4); put(0, 4); put(0, 4);
  dib += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
  // \bin N takes the N bytes after the space as raw data. The header holds zero bytes, which
  // std::string keeps.
  std::string rtf = "{\\rtf1{\\pict\\dibitmap0\\picw2\\pich1\\bin" + std::to_string(dib.size()) + " " + dib + "}}";
  Loaded d(rtf);
  QTextImageFormat image = FirstImage(d.document);
  QImage shown = d.document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
  ASSERT_EQ(shown.size(), QSize(2, 1));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(1, 0), QColor(Qt::green));

  // A metafile becomes a placeholder box at its stated size: 2540 by 1270 become 96 by 48 pixels,
  // so 2540 units make one inch at 96 pixels per inch.
  Loaded meta("{\\rtf1{\\pict\\wmetafile8\\picw2540\\pich1270 0102}}");
  QTextImageFormat box = FirstImage(meta.document);
  EXPECT_EQ(box.width(), 96);
  EXPECT_EQ(box.height(), 48);
}

TEST(RtfMalformed, RecoversWhatItCan) {
  const std::string cases[] = {
      "{\\rtf1 unclosed {\\b bold",
      "{\\rtf1 a}}}}b",
      "{\\rtf1 a\\",
      "{\\rtf1 a\\'",
      "{\\rtf1 a\\'4",
      "{\\rtf1 \\u",
      "{\\rtf1 \\fs999999999999999999999 big\\li-99999999999999 x}",
      "{\\rtf1 \\bin999999999 abc}",
      "{\\rtf1 \\bin-5 abc}",
      "{\\rtf1 {\\pict\\pngblip 89504e47zz}}",
      "{\\rtf1 {\\pict\\jpegblip\\picwgoal99999999\\pichgoal99999999 00}}",
      "{\\rtf1 {\\pict\\dibitmap0 28000000ffffff7fffffff7f01002000}}",
      "{\\rtf1 \\cell\\row\\cell\\cell\\row\\intbl\\par}",
      "{\\rtf1 \\trowd" + std::string(500, 'x') + "\\cellx1\\row}",
      "{\\rtf1 {\\fonttbl{\\f0\\fcharset128 J;}}\\f0 \\'82",
      "{\\rtf1 {\\field{\\fldinst{\\field{\\fldinst x}{\\fldrslt y}}}{\\fldrslt z}}}",
      "{\\rtf1 \\ansicpg0 \\ansicpg999999 \\'e9}",
      "{\\rtf1 \\uc99999 \\u65 xyz}",
      std::string("{\\rtf1 a\0b}", 10),
  };
  // Each case only has to load; Loaded still checks that the plain text agrees with the document.
  for (const std::string& rtf : cases) {
    Loaded d(rtf);
    EXPECT_FALSE(d.text.isNull());
  }
  // Groups left open at the end keep their text, with no format change needed to show it.
  Loaded unclosed("{\\rtf1 unclosed {\\b bold");
  EXPECT_EQ(unclosed.text, "unclosed bold");
}

// 100000 nested groups: the reader has to bound its nesting, yet still keep the "x" at the bottom
// and the "b" after the groups close.
TEST(RtfMalformed, DeepNestingIsBounded) {
  std::string deep = "{\\rtf1 a";
  for (int i = 0; i < 100000; ++i) deep += "{\\b ";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "}";
  deep += "b}";
  Loaded d(deep);
  EXPECT_EQ(d.text, "axb");
}

// 1000 columns at 10-twip steps, one "c" in each cell. Then 5000 groups cycle through 2000 font
// sizes, and every "x" must survive.
TEST(RtfMalformed, ManyColumnsAndFormatsStayBounded) {
  std::string wide = "{\\rtf1\\trowd";
  for (int i = 0; i < 1000; ++i) wide += "\\cellx" + std::to_string(i * 10 + 10);
  wide += "\\pard\\intbl ";
  for (int i = 0; i < 1000; ++i) wide += "c\\cell ";
  wide += "\\row}";
  Loaded d(wide);
  EXPECT_EQ(d.text.count('c'), 1000);
  std::string formats = "{\\rtf1 ";
  for (int i = 0; i < 5000; ++i) formats += "{\\fs" + std::to_string(i % 2000 + 2) + " x}";
  formats += "}";
  Loaded f(formats);
  EXPECT_EQ(f.text.count(QLatin1Char('x')), 5000);
}

}  // namespace
}  // namespace tomel::richtext

namespace tomel::richtext {
namespace {

TEST(RtfFormat, FootnoteMarksAreSuperscript) {
  // The two spaces after the note's \chftn: the first ends the control word and the second is
  // text, giving "1 Note." in its own paragraph after the body.
  Loaded d("{\\rtf1 Text\\chftn{\\footnote\\pard\\plain\\chftn  Note.} more.}");
  EXPECT_EQ(d.text, QString("Text1 more.") + kPara + "1 Note.");
  // The number in the body and the number that opens the note are superscript, and the note's own
  // text is not.
  EXPECT_EQ(d.FormatAt("1 more").verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(d.FormatAt("1 Note").verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(d.FormatAt("Note").verticalAlignment(), QTextCharFormat::AlignNormal);
}

// Files that would take the reader's memory or time stay within bounds.
TEST(RtfBounds, OneLinkTargetPerField) {
  // One field whose target is 3000 characters long, followed by 500 result groups.
  std::string rtf = "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://example.org/" + std::string(3000, 'a') + "\"}";
  for (int i = 0; i < 500; ++i) rtf += "{\\fldrslt r}";
  rtf += "}}";
  // However many results the field has, Parse keeps one link for it.
  EXPECT_EQ(rtf::Parse(rtf).links.size(), 1u);
  Loaded d(rtf);
  EXPECT_EQ(d.text, QString(500, QLatin1Char('r')));
  EXPECT_EQ(d.FormatAt("rr").anchorHref().size(), 19 + 3000);
}

// 50 pictures with goal sizes of 61440 twips, 4096 pixels at 15 twips a pixel, and one of 300 by
// 150, that is 20 by 10. None holds real image data, so each becomes a placeholder.
TEST(RtfBounds, PlaceholdersShareSmallImages) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 50; ++i) rtf += "{\\pict\\picwgoal61440\\pichgoal61440 00}";
  rtf += "{\\pict\\picwgoal300\\pichgoal150 00}}";
  Loaded d(rtf);
  std::set<QString> names;
  for (QTextBlock block = d.document.begin(); block != d.document.end(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextImageFormat image = it.fragment().charFormat().toImageFormat();
      if (!image.isValid()) continue;
      names.insert(image.name());
      const QImage drawn = d.document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
      // A placeholder image drawn is at most 256 pixels on a side, whatever its shown size.
      EXPECT_LE(std::max(drawn.width(), drawn.height()), 256);
      EXPECT_GE(image.width(), 20);  // shown at its own size, 4096 or 20 pixels wide
    }
  }
  // Placeholders of the same kind share one image: 51 pictures give only 2 names.
  EXPECT_EQ(names.size(), 2u);
}

TEST(RtfBounds, DecodedPicturesHaveABudget) {
  // A white 4096 by 4096 RGB32 image: 4 bytes a pixel, so 64 MiB when decoded.
  QImage big(4096, 4096, QImage::Format_RGB32);
  big.fill(Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  big.save(&buffer, "PNG");
  const std::string hex = png.toHex().toStdString();
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 5; ++i) rtf += "{\\pict\\pngblip " + hex + "}";
  rtf += "}";
  QTextDocument document;
  LoadDocument(document, rtf, DefaultFormat());
  int full = 0;
  // All five pictures sit in the first block, so walking its fragments reaches each one.
  for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
    QTextImageFormat image = it.fragment().charFormat().toImageFormat();
    const QImage drawn = document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
    if (drawn.width() == 4096) ++full;
  }
  EXPECT_EQ(full, 4);  // 64 MiB each: the fifth goes past 256 MiB
}

TEST(RtfBounds, LongRunsGetAPlaceToWrap) {
  std::string rtf = "{\\rtf1 ";
  // 2500 letters with no place to wrap, split into 2500 one-letter runs alternating bold and
  // italic.
  for (int i = 0; i < 1250; ++i) rtf += "{\\b x}{\\i y}";
  rtf += " end " + std::string(999, 'z') + "}";
  Loaded d(rtf);
  const QString run = QString("xy").repeated(1250);
  // A zero-width space goes after the 1000th and the 2000th letter. The 999 "z" that follow " end
  // " stay unmarked, as the space ended the run before them.
  EXPECT_EQ(d.text, run.left(1000) + QChar(0x200B) + run.mid(1000, 1000) + QChar(0x200B) + run.mid(2000) + " end " +
                        QString(999, QLatin1Char('z')));
  // The mark before position 2000 is followed by an "x", which is bold.
  EXPECT_EQ(d.FormatAt(QString(QChar(0x200B)) + "x").fontWeight(), QFont::Bold);  // that of the character after it
}

TEST(RtfBounds, LineEndsPastTheLimitReadAsSpaces) {
  std::string rtf = "{\\rtf1 ";
  // 100100 paragraphs, then \line, \cell and two \par past the limit.
  for (int i = 0; i < 100100; ++i) rtf += "x\\par ";
  rtf += "\\line\\cell\\par\\par end}";
  const rtf::Document doc = rtf::Parse(rtf, {true});
  // 100000 line ends give 100001 blocks.
  EXPECT_EQ(doc.blocks.size(), 100001u);
  const QString text = PlainText(rtf);
  EXPECT_EQ(text.count(QChar::ParagraphSeparator), 100000);
  // Breaks past the limit become spaces, so the last paragraphs run into "x x x" before "end".
  EXPECT_TRUE(text.endsWith(QString("x x x end"))) << text.right(20).toStdString();
}

// Each distinct format is kept once, however the text returns to it, and
// past the limit of distinct formats new ones give way to the one before.
TEST(RtfBounds, DistinctFormatsAreBounded) {
  // 20000 groups cycle through 40 sizes. The formats are kept once each: 40 plus the format the
  // text starts in, 41.
  std::string cycling = "{\\rtf1 ";
  for (int i = 0; i < 20000; ++i) cycling += "{\\fs" + std::to_string(20 + 2 * (i % 40)) + " x}";
  cycling += "}";
  EXPECT_EQ(rtf::Parse(cycling).formats.size(), 41u);
  std::string distinct = "{\\rtf1 ";
  // Sizes of 1 to 3276 half-points, combined with bold and italic, give more distinct formats than
  // kMaxFormats.
  for (std::size_t i = 0; i < kMaxFormats + 100; ++i) {
    // Sizes up to 1638 points, plain, bold, italic and both.
    distinct += "{\\fs" + std::to_string(1 + i % 3276) + ((i / 3276) % 2 ? "\\b" : "") + ((i / 6552) % 2 ? "\\i" : "") +
                " x}";
  }
  distinct += "}";
  // Parse stops at kMaxFormats distinct formats, but the text after the limit is kept.
  EXPECT_EQ(rtf::Parse(distinct).formats.size(), kMaxFormats);
  const Loaded d(distinct);
  EXPECT_EQ(d.text.count(QLatin1Char('x')), int(kMaxFormats) + 100);

  // Changes of format past their limit: the text keeps the format before it.
  std::string changes = "{\\rtf1 ";
  // Each "{\\b x}{\\i y}" pair is two format changes, so this runs 20 changes past
  // kMaxFormatChanges.
  for (std::uint32_t i = 0; i < kMaxFormatChanges / 2 + 10; ++i) changes += "{\\b x}{\\i y}";
  changes += "}";
  const Loaded c(changes);
  EXPECT_EQ(c.text.count(QLatin1Char('y')), int(kMaxFormatChanges / 2 + 10));
  // Counts the fragments of each block, one for each run of one format.
  std::size_t fragments = 0;
  for (QTextBlock b = c.document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) ++fragments;
  }
  // One more for each paragraph, whose text begins in a format of its own.
  EXPECT_LE(fragments, kMaxFormatChanges + std::size_t(c.document.blockCount()));
  // Fragments stop well short of the 2 per pair a change each time would give, yet there are more
  // than half the limit.
  EXPECT_GT(fragments, kMaxFormatChanges / 2);
}

// A note takes a paragraph of its own: notes count against the limit of line
// ends, and those past it are passed over.
TEST(RtfBounds, FootnotesCountAgainstLineEnds) {
  std::string rtf = "{\\rtf1 ";
  // 60000 paragraphs, then 60000 notes with a \par inside each, so notes and body together pass
  // kMaxLineEnds.
  for (int i = 0; i < 60000; ++i) rtf += "x\\par ";
  for (int i = 0; i < 60000; ++i) rtf += "y{\\footnote\\chftn n\\par m}";
  rtf += "}";
  const rtf::Document doc = rtf::Parse(rtf, {true});
  // Line ends, and the ends of paragraphs grown past their length limit.
  EXPECT_LE(doc.blocks.size(), kMaxLineEnds + 1 + doc.text.size() / kMaxParagraph);
  const Loaded d(rtf);
  // The loaded document has one block for each block Parse returned.
  EXPECT_EQ(d.document.blockCount(), int(doc.blocks.size()));
  // All 60000 "y" in the body are kept, while only some of the notes are: the notes past the limit
  // are dropped.
  EXPECT_EQ(d.text.count(QLatin1Char('y')), 60000);
  const qsizetype notes = d.text.count(QLatin1Char('n'));
  EXPECT_GT(notes, 10000);
  EXPECT_LE(notes, 40000);
}

// Plain text is bounded as RTF is: the text a document holds for each kind
// of costly plain text, and whether the box shows it at all.
TEST(PlainBounds, CostlyTextIsBounded) {
  // `piece` repeated `times` times, reserved up front because some cases are large.
  const auto repeated = [](const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // A combining acute accent; "\xCC\x81" below is its UTF-8 form.
  const QString mark = QStringLiteral("\u0301");
  const struct {
    const char* name;
    std::string bytes;
    std::function<void(const Loaded&)> check;
    bool fits;
  } cases[] = {
      {"short lines past the limit of line ends", repeated("ab\r\n", kMaxLineEnds + 50),
       [](const Loaded& d) {
         // Lines past the limit of line ends run into the last block, separated by spaces.
         EXPECT_EQ(d.document.blockCount(), int(kMaxLineEnds) + 1);
         EXPECT_TRUE(d.text.endsWith(QStringLiteral("ab ab ab ")));
       },
       true},
      {"one line without a place to wrap", std::string(25000, 'a'),
       [](const Loaded& d) {
         // 25000 unbroken letters get 24 wrap marks.
         EXPECT_EQ(d.text.count(QChar(kWrapMark)), 24);
         // Paragraphs end at a mark once they pass their length.
         EXPECT_EQ(d.document.blockCount(), 3);
         for (QTextBlock b = d.document.begin(); b.isValid(); b = b.next()) {
           // No block may grow past a paragraph's length plus one unbroken run and two more
           // characters.
           EXPECT_LE(b.length(), int(kMaxParagraph + kMaxUnbroken + 2));
         }
       },
       true},
      {"prose in one long line", repeated("word ", 5000),
       [](const Loaded& d) {
         // "word " repeated 5000 times gives 25000 characters that already have spaces to wrap at,
         // so no marks are added. The length limit still splits it into 3 paragraphs, the first
         // ending on a whole "word ".
         EXPECT_EQ(d.text.count(QChar(kWrapMark)), 0);
         EXPECT_EQ(d.document.blockCount(), 3);
         EXPECT_TRUE(d.document.begin().text().endsWith(QStringLiteral("word ")));
       },
       true},
      {"tabs past their limit", std::string(kMaxTabs + 10, '\t'),
       [](const Loaded& d) {
         // Tabs past kMaxTabs become spaces: the 10 extra tabs become 10 spaces.
         EXPECT_EQ(d.text.count(QLatin1Char('\t')), int(kMaxTabs));
         EXPECT_EQ(d.text.count(QLatin1Char(' ')), 10);
       },
       true},
      {"a letter under a stack of marks", "e" + repeated("\xCC\x81", 100) + " e\xCC\x81",
       [&mark](const Loaded& d) { EXPECT_EQ(d.text, "e" + mark.repeated(int(kMaxMarks)) + " e" + mark); }, true},
      {"characters outside the basic plane keep their halves together", repeated("\xF0\x9F\x98\x80", 1500),
       [](const Loaded& d) {
         // 1500 emoji are 3000 UTF-16 units. The 2 marks fall between characters, never between
         // the two halves of one.
         EXPECT_EQ(d.text.count(QChar(kWrapMark)), 2);
         QString text = d.text;
         EXPECT_EQ(text.remove(QChar(kWrapMark)), QStringLiteral("\U0001F600").repeated(1500));
       },
       true},
      {"a change of direction at every letter", repeated("a\xD7\x90", kMaxScriptChanges),
       [](const Loaded&) {}, false},
      {"right-to-left words among left-to-right ones", repeated("ab \xD7\x90\xD7\x91 ", kMaxScriptChanges / 4),
       [](const Loaded&) {}, true},
      {"one script in a long text", repeated("\xD7\x90\xD7\x91\xD7\x92 ", 100000), [](const Loaded&) {}, true},
  };
  // Only chapters that ChapterFits accepts are loaded and checked. The case with a change of
  // direction at each letter is rejected and not loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ChapterFits is asked with a limit of 5,000,000.
    EXPECT_EQ(ChapterFits(c.bytes, 5'000'000), c.fits);
    if (!c.fits) continue;
    const Loaded loaded(c.bytes);
    c.check(loaded);
  }
}

}  // namespace
}  // namespace tomel::richtext
