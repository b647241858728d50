// The corpus: RTF written by LibreOffice, AbiWord and pandoc, and hand-written
// files in the style of WordPad, rich edit controls and Word. Each NAME.rtf has
// NAME.expected.txt, LibreOffice's own text conversion of it, made once with
//   soffice --headless --infilter="Rich Text Format" --convert-to 'txt:Text (encoded):UTF8' NAME.rtf
//
// LibreOffice refuses truncated-libreoffice.rtf and malformed-recoverable.rtf;
// their expectations were written by hand from what the files hold, as were
// those of the files made for single cases: a font's character set against a
// Far-East document code page (word-ansicpg932-western, richedit-ansicpg950-
// western), Mac RTF (mac-japanese, mac-roman) and footnotes (word-footnotes,
// whose notes LibreOffice's text would leave out), and small hostile files
// that once took the reader's memory or time (hostile-*: pictures at the
// largest size, a field with many results, a long run without a place to wrap,
// which gets a zero-width space).
//
// Both texts are normalised before they are compared, because the two programs
// lay the same characters out differently:
// - LibreOffice ends every paragraph, table cell and line break with LF; the
//   document has U+2029 between paragraphs, U+2028 for a line break, and
//   U+FDD0/U+FDD1 around table cells. All of them become LF.
// - LibreOffice indents list labels and follows them with a space where the
//   file's list text has a tab: runs of spaces and tabs become one space, and
//   lines are trimmed.
// - Pictures are U+FFFC in the document and nothing in LibreOffice's text:
//   U+FFFC is dropped. The byte-order mark LibreOffice writes is dropped.
// - Empty lines are dropped: LibreOffice keeps a final empty paragraph that the
//   reader does not, and tables end differently in the two layouts.
// Where LibreOffice shows something other than what the file holds, kAccepted
// below names the difference and why the reader's text is the one wanted.
#include "richtext/rtf_reader.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tomel::richtext {
namespace {

QStringList Normalise(QString text) {
  text.remove(QChar(0xFEFF));
  text.remove(QChar(0xFFFC));
  for (QChar& c : text) {
    switch (c.unicode()) {
      case 0x2029: case 0x2028: case 0xFDD0: case 0xFDD1: case '\r': c = u'\n'; break;
      case '\t': c = u' '; break;
      default: break;
    }
  }
  QStringList lines;
  for (const QString& line : text.split(u'\n')) {
    QString simple = line.simplified();
    if (!simple.isEmpty()) lines.append(simple);
  }
  return lines;
}

struct Accepted {
  const char* file;
  const char16_t* libreOffice;  // in LibreOffice's normalised text
  const char16_t* reader;       // what the reader shows instead
};

const Accepted kAccepted[] = {
    // LibreOffice numbers lists from their list definitions; the reader shows the
    // list text the file holds, which AbiWord leaves blank for numbers and
    // LibreOffice's own export writes as an en dash for a second-level bullet.
    {"abiword-html.rtf", u"1. Numbered one\n2. Numbered two", u"Numbered one\nNumbered two"},
    {"libreoffice-docx.rtf", u"\u25E6 nested bullet", u"\u2013 nested bullet"},
    // AbiWord writes list paragraphs inside their \listtext groups; LibreOffice
    // drops them, and the table after them.
    {"abiword-odt.rtf", u"A block quote with a link.\n",
     u"A block quote with a link.\nbullet one\nbullet two\nnested bullet\nfirst\nsecond\n"
     u"Name\nValue\na\n1\nb\n2\n"},
    // LibreOffice's text shows Wingdings list bullets as plain bullets; the
    // reader shows the Unicode characters the Wingdings glyphs stand for.
    {"wordpad-formatting.rtf", u"\u2022 Arrow bullet\n\u2022 Tick bullet",
     u"\u27A2 Arrow bullet\n\u2713 Tick bullet"},
    // LibreOffice shows both halves of \upr; the Unicode half replaces the other.
    {"upr-unicode.rtf", u"Ansi versionUnicode", u"Unicode"},
    // LibreOffice recomputes page numbers and shows hidden text; the reader shows
    // a field's stored result and hides hidden text.
    {"word-fields.rtf", u"Page 0", u"Page 1"},
    {"word-fields.rtf", u"Secret hidden words", u"Secret"},
    // LibreOffice's text leaves the notes out; the reader shows them after the body.
    {"word-fields.rtf", u"A note1 in the text.\n", u"A note1 in the text.\n1 The footnote text.\n"},
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList CorpusFiles() {
  QDir dir(QStringLiteral(TOMEL_TEST_DATA "/richtext"));
  QStringList files;
  for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
    files.append(dir.filePath(name));
  }
  return files;
}

TEST(RtfCorpus, PlainTextMatchesLibreOffice) {
  const QStringList files = CorpusFiles();
  ASSERT_GE(files.size(), 10);
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    QByteArray rtf = ReadAll(path);
    QString expectedPath = path.chopped(4) + QStringLiteral(".expected.txt");
    ASSERT_TRUE(QFile::exists(expectedPath));
    QStringList expected = Normalise(QString::fromUtf8(ReadAll(expectedPath)));
    QString want = expected.join(u'\n') + u'\n';
    for (const Accepted& a : kAccepted) {
      if (path.endsWith(QLatin1Char('/') + QLatin1String(a.file))) {
        QString from = QString::fromUtf16(a.libreOffice);
        EXPECT_TRUE(want.contains(from)) << "stale accepted difference: " << from.toStdString();
        want.replace(from, QString::fromUtf16(a.reader));
      }
    }
    QStringList actual = Normalise(PlainText(std::string_view(rtf.constData(), size_t(rtf.size()))));
    EXPECT_EQ((actual.join(u'\n') + u'\n').toStdString(), want.toStdString());
  }
}

TEST(RtfCorpus, PlainTextIsTheDocumentText) {
  for (const QString& path : CorpusFiles()) {
    SCOPED_TRACE(path.toStdString());
    QByteArray rtf = ReadAll(path);
    std::string_view bytes(rtf.constData(), size_t(rtf.size()));
    QTextDocument document;
    LoadDocument(document, bytes, QTextCharFormat());
    EXPECT_EQ(document.toRawText(), PlainText(bytes));
  }
}

}  // namespace
}  // namespace tomel::richtext
