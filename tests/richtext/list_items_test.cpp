// A list saved in a chapter is a list again when the chapter is edited.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include <gtest/gtest.h>

#include <string>

#include "richtext/list_items.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace tomel::richtext {
namespace {

// Each paragraph as "style/indent:text", "-" for one in no list; list items of
// one list share a letter.
QString ListsOf(const QTextDocument& doc) {
  QString out;
  QList<const QTextList*> seen;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (const QTextList* list = block.textList()) {
      if (!seen.contains(list)) seen.append(list);
      out += QStringLiteral("%1%2/%3:").arg(QChar(char16_t(u'A' + seen.indexOf(list)))).arg(-list->format().style())
                 .arg(list->format().indent());
    } else {
      out += QStringLiteral("-:");
    }
    out += block.text() + u'\n';
  }
  return out;
}

QString Editable(const std::string& rtf) {
  QTextDocument doc;
  LoadDocument(doc, rtf, QTextCharFormat());
  MakeListsEditable(doc);
  return ListsOf(doc);
}

struct ListCase {
  const char* name;
  const char* rtf;
  const char* expected;  // ListsOf's text
};

// Styles: 1 disc, 2 circle, 3 square, 4 decimal, 5 lower and 6 upper letters.
const ListCase kCases[] = {
    {"word bullets with symbol font",
     "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f3\\fcharset2 Symbol;}}"
     "{\\listtext\\f3 \\u61623\\'b7\\tab}\\li720\\fi-360 one\\par{\\listtext\\f3 \\u61623\\'b7\\tab}two\\par\\pard after}",
     "A1/1:one\nA1/1:two\n-:after\n"},
    {"old numbering with pntext",
     "{\\rtf1{\\pntext 1.\\tab}\\li720\\fi-360 one\\par{\\pntext 2.\\tab}two\\par{\\pntext 3)\\tab}three}",
     "A4/1:one\nA4/1:two\nA4/1:three\n"},
    {"nested levels by indent",
     "{\\rtf1\\li600 {\\listtext a.\\tab}x\\par\\li1200 {\\listtext o\\tab}y\\par\\li600 {\\listtext b.\\tab}z}",
     "A5/1:x\nB2/2:y\nA5/1:z\n"},
    {"a list that does not count from one stays text",
     "{\\rtf1{\\listtext 3.\\tab}three\\par{\\listtext 4.\\tab}four}", "-:3.\tthree\n-:4.\tfour\n"},
    {"a gap in the numbers starts no new list",
     "{\\rtf1{\\listtext 1.\\tab}one\\par{\\listtext 3.\\tab}three}", "A4/1:one\n-:3.\tthree\n"},
    {"other text stays", "{\\rtf1 \\u10146?\\tab arrow\\par 1.5\\tab kg\\par No tab 1.}",
     "-:\u27A2\tarrow\n-:1.5\tkg\n-:No tab 1.\n"},
    {"a plain paragraph ends the list",
     "{\\rtf1{\\listtext \\u9642?\\tab}a\\par mid\\par{\\listtext \\u9642?\\tab}b}", "A3/1:a\n-:mid\nB3/1:b\n"},
};

class ListItemsTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListItemsTest, BecomeListsOfTheirStyle) {
  EXPECT_EQ(Editable(GetParam().rtf), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Chapters, ListItemsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ListCase>& p) {
                           std::string name;
                           for (const char* c = p.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

// What the writer saves reads back as the same lists, indents included, and
// the reader shows the markers as text.
TEST(ListItemsTest, WrittenListsComeBack) {
  QTextDocument original;
  QTextCursor cursor(&original);
  cursor.insertText(QStringLiteral("intro"));
  const QTextListFormat::Style styles[] = {QTextListFormat::ListDisc, QTextListFormat::ListDecimal,
                                           QTextListFormat::ListSquare, QTextListFormat::ListUpperAlpha};
  for (const auto style : styles) {
    QTextListFormat format;
    format.setStyle(style);
    format.setIndent(style == QTextListFormat::ListSquare ? 2 : 1);
    cursor.insertBlock();
    cursor.createList(format);
    cursor.insertText(QStringLiteral("first"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("second"));
  }
  const std::string rtf = WriteRtf(original);
  QTextDocument shown;
  LoadDocument(shown, rtf, QTextCharFormat());
  EXPECT_TRUE(shown.toRawText().contains(QStringLiteral("\u2022\tfirst"))) << rtf;
  EXPECT_TRUE(shown.toRawText().contains(QStringLiteral("2.\tsecond"))) << rtf;
  EXPECT_EQ(Editable(rtf), ListsOf(original)) << rtf;
}

// A numbered list that starts past one (a word processor's \levelstartat)
// stays as its numbers, as text, through an edit and a save: the list an
// editor could continue would number it from one.
TEST(ListItemsTest, AListStartingPastOneKeepsItsNumbers) {
  QTextDocument doc;
  LoadDocument(doc, "{\\rtf1\\li720\\fi-360{\\listtext 5.\\tab}five\\par{\\listtext 6.\\tab}six}", QTextCharFormat());
  MakeListsEditable(doc);
  const std::string rtf = WriteRtf(doc);
  EXPECT_EQ(Editable(rtf), QStringLiteral("-:5.\tfive\n-:6.\tsix\n")) << rtf;
}

}  // namespace
}  // namespace tomel::richtext
