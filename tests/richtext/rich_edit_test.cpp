/*
 * Drives a TRichEdit through the calls and key presses a text pane makes. It covers the defaults
 * at construction, loading bytes as plain text or RTF, saving RTF, selection arithmetic, copying
 * in three clipboard formats, the key filter, the length limit, read-only behaviour, pasting and
 * search. The fixture owns one TestBox per test and either calls its public methods or sends
 * synthetic key presses through Type, so the box's own key handling runs. The search test compares
 * FindText with FindPhrase over PlainText, so the box's text and the plain-text path must agree
 * position for position.
 */
#include "richtext/rich_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "richtext/rtf_reader.h"
#include "richtext/text_find.h"

namespace tomel::richtext {
namespace {

// The box with its paste entry points open to the tests.
class TestBox : public TRichEdit {
 public:
  using TRichEdit::canInsertFromMimeData;
  using TRichEdit::insertFromMimeData;
};

class RichEditTest : public ::testing::Test {
 protected:
  // Sends only a KeyPress, with no release, and sendEvent delivers it synchronously, so the box's
  // key handling and any key filter have run when Type returns. Tests that type a character pass
  // it as `text` as well as the key code.
  void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&box_, &press);
  }

  // A TestBox rather than a TRichEdit, so tests can call the protected paste entry points directly
  // instead of going through the clipboard.
  TestBox box_;
};

TEST_F(RichEditTest, StartsAsTheTextPaneExpects) {
  // The pane's defaults: a five-million character limit, word wrap on, an empty document, and
  // plain 10-point courier new in the palette's window-text colour.
  EXPECT_EQ(box_.MaxLength(), 5'000'000);
  EXPECT_TRUE(box_.WordWrap());
  EXPECT_EQ(box_.TextLength(), 0);
  const QTextCharFormat format = box_.DefaultCharFormat();
  EXPECT_EQ(format.font().family(), QStringLiteral("courier new"));
  EXPECT_EQ(format.font().pointSize(), 10);
  EXPECT_FALSE(format.font().bold());
  EXPECT_FALSE(format.font().italic());
  EXPECT_EQ(format.foreground().color(), QApplication::palette().color(QPalette::WindowText));
}

TEST_F(RichEditTest, LoadsPlainTextInTheDefaultFormat) {
  QTextCharFormat format = box_.DefaultCharFormat();
  format.setForeground(QColor(1, 2, 3));
  box_.SetDefaultCharFormat(format);
  // Each of CRLF, lone CR and lone LF ends one paragraph, giving four blocks. TextLength counts
  // each separator as one character: 3 + 1 + 3 + 1 + 5 + 1 + 4 = 18.
  ASSERT_TRUE(box_.LoadFromBytes("one\r\ntwo\rthree\nfour"));
  EXPECT_EQ(box_.document()->blockCount(), 4);
  EXPECT_EQ(box_.Text(), QStringLiteral("one\u2029two\u2029three\u2029four"));
  EXPECT_EQ(box_.TextLength(), 18);
  QTextCursor cursor(box_.document());
  // The cursor reports the format of the character before its position. Position 6 follows "tw" of
  // "two", a character loaded as plain text, which must carry the custom default format set above.
  cursor.setPosition(6);
  EXPECT_EQ(cursor.charFormat().font().family(), QStringLiteral("courier new"));
  EXPECT_EQ(cursor.charFormat().font().pointSize(), 10);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(1, 2, 3));
  const QTextBlockFormat block = cursor.blockFormat();
  EXPECT_EQ(block.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(block.indent(), 0);
  EXPECT_EQ(cursor.currentList(), nullptr);
  EXPECT_EQ(box_.SelStart(), 0);
  EXPECT_EQ(box_.SelLength(), 0);
}

TEST_F(RichEditTest, LoadingIsNotAChangeButEditingIs) {
  int changes = 0;
  // Counts each emission of Changed. Loading and Clear must emit none and must leave the document
  // unmodified with nothing to undo, so a freshly opened chapter is not marked as edited.
  QObject::connect(&box_, &TRichEdit::Changed, [&changes] { ++changes; });
  box_.LoadFromBytes("some text");
  box_.Clear();
  box_.LoadFromBytes("other text");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(box_.document()->isModified());
  EXPECT_FALSE(box_.document()->isUndoAvailable());
  box_.SetSelStart(5);
  box_.textCursor().insertText(QStringLiteral("x"));
  // Only at least one emission is required, since a single insertion may emit Changed more than
  // once. Inserting at 5 in "other text" puts the x after "other".
  EXPECT_GE(changes, 1);
  EXPECT_EQ(box_.Text(), QStringLiteral("otherx text"));
}

TEST_F(RichEditTest, SavesRtfThatStartsWithTheHeader) {
  box_.LoadFromBytes("plain body");
  // The saved bytes must pass IsRtf and name the default font in the font table.
  const std::string rtf = box_.SaveToBytes();
  EXPECT_TRUE(IsRtf(rtf));
  EXPECT_NE(rtf.find("courier new;"), std::string::npos);
  EXPECT_NE(rtf.find("plain body"), std::string::npos);
}

TEST_F(RichEditTest, SelectionStartAndLengthFollowTheRules) {
  box_.LoadFromBytes("0123456789");
  // Select takes a start and a length. SetSelLength keeps the start, while SetSelStart collapses
  // the selection to a caret.
  box_.Select(2, 3);
  EXPECT_EQ(box_.SelStart(), 2);
  EXPECT_EQ(box_.SelLength(), 3);
  EXPECT_EQ(box_.SelText(), QStringLiteral("234"));
  box_.SetSelLength(5);  // keeps the start
  EXPECT_EQ(box_.SelStart(), 2);
  EXPECT_EQ(box_.SelText(), QStringLiteral("23456"));
  box_.SetSelStart(4);  // collapses
  EXPECT_EQ(box_.SelStart(), 4);
  EXPECT_EQ(box_.SelLength(), 0);
  // The length is clipped to the text: 10 characters from 8 leave 2.
  box_.Select(8, 100);  // limited to the text
  EXPECT_EQ(box_.SelLength(), 2);
  // A negative start is clamped to 0 and the length of 2 is kept.
  box_.Select(-3, 2);
  EXPECT_EQ(box_.SelStart(), 0);
  EXPECT_EQ(box_.SelLength(), 2);
  box_.selectAll();
  EXPECT_EQ(box_.SelStart(), 0);
  EXPECT_EQ(box_.SelLength(), 10);
}

TEST_F(RichEditTest, CopiesSelectionAsRtfHtmlAndPlainText) {
  box_.LoadFromBytes("alpha beta\ngamma");
  // In "alpha beta\ngamma", "beta" starts at 6, so 7 characters cover "beta", the paragraph
  // separator at 10 and "ga". The plain text gives the separator as LF. The RTF holds only the
  // selection and ends "beta" with a paragraph, and the same RTF bytes are offered under both RTF
  // MIME types.
  box_.Select(6, 7);
  box_.CopyToClipboard();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral("beta\nga"));
  EXPECT_TRUE(data->hasHtml());
  const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("beta}\\par"));
  EXPECT_FALSE(rtf.contains("alpha"));
  EXPECT_EQ(data->data(QStringLiteral("application/rtf")), rtf);
}

TEST_F(RichEditTest, NoCopyWhenCopyingIsNotAllowed) {
  box_.LoadFromBytes("secret text");
  // Puts known text on the clipboard first, so the check can tell that a copy while copying is
  // forbidden wrote nothing from the box.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  box_.SetCopyAllowed(false);
  box_.selectAll();
  box_.CopyToClipboard();
  EXPECT_FALSE(QApplication::clipboard()->text().contains(QStringLiteral("secret")));
  box_.SetCopyAllowed(true);
  box_.CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("secret text"));
}

TEST_F(RichEditTest, KeyFilterCanSwallowKeys) {
  box_.LoadFromBytes("abc");
  int seen = -1;
  // The filter receives the key by reference and swallows it by setting it to 0. 65 and 67 are the
  // codes of Qt::Key_A and Qt::Key_C, so with Control held select-all and copy are swallowed.
  box_.SetKeyFilter([&seen](TRichEdit&, int& key, Qt::KeyboardModifiers modifiers) {
    seen = key;
    if ((modifiers & Qt::ControlModifier) && (key == 65 || key == 67)) key = 0;
  });
  Type(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(seen, 65);
  EXPECT_EQ(box_.SelLength(), 0);  // select all was swallowed
  // An empty std::function removes the filter, so Ctrl+A selects all 3 characters again.
  box_.SetKeyFilter({});
  Type(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box_.SelLength(), 3);
}

TEST_F(RichEditTest, TypingStopsAtTheLengthLimit) {
  box_.LoadFromBytes("abc");
  // A limit of 5 on "abc": "d" and "e" fit, and "f" is dropped.
  box_.SetMaxLength(5);
  box_.SetSelStart(3);
  Type(Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
  Type(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
  Type(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
  EXPECT_EQ(box_.Text(), QStringLiteral("abcde"));
  // Replacing 1 selected character with 1 typed one keeps the length at 5, so it is allowed.
  box_.Select(0, 1);  // replacing a selection fits
  Type(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  EXPECT_EQ(box_.Text(), QStringLiteral("xbcde"));
  Type(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
  EXPECT_EQ(box_.Text(), QStringLiteral("bcde"));
  QMimeData paste;
  paste.setText(QStringLiteral("12345"));
  box_.SetSelStart(4);
  // The 4-character text leaves room for only 1 more, so the paste is cut to "1" rather than
  // refused as a whole.
  box_.insertFromMimeData(&paste);
  EXPECT_EQ(box_.Text(), QStringLiteral("bcde1"));
}

TEST_F(RichEditTest, ReadOnlyBoxTakesNoTypingOrPaste) {
  box_.LoadFromBytes("abc");
  // Read-only blocks typed and pasted text but not the keys that move or extend the selection.
  box_.setReadOnly(true);
  Type(Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
  QMimeData paste;
  paste.setText(QStringLiteral("zzz"));
  box_.insertFromMimeData(&paste);
  EXPECT_EQ(box_.Text(), QStringLiteral("abc"));
  // The keyboard still selects, as in a reader's text pane.
  box_.SetSelStart(0);
  Type(Qt::Key_Right, Qt::ShiftModifier);
  Type(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(box_.SelText(), QStringLiteral("ab"));
  Type(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box_.SelLength(), 3);
}

// An empty clipboard (nothing copied yet, or its owner gone) offers no format
// at all; Qt's own paste would read the first one regardless.
TEST_F(RichEditTest, PastingNothingChangesNothing) {
  // A QMimeData with no format at all: the box must report it cannot insert it, and inserting it
  // must leave the text as it was.
  box_.LoadFromBytes("abc");
  const QMimeData nothing;
  EXPECT_FALSE(box_.canInsertFromMimeData(&nothing));
  box_.insertFromMimeData(&nothing);
  EXPECT_EQ(box_.Text(), QStringLiteral("abc"));
}

TEST_F(RichEditTest, PastesRtfFormatted) {
  QTextDocument probe;
  // Loads the same snippet into a bare document first, so a failure caused by the reader is
  // reported as such and not as a paste failure.
  LoadDocument(probe, "{\\rtf1 {\\b X}}", QTextCharFormat());
  ASSERT_EQ(probe.toRawText(), QStringLiteral("X")) << "the RTF reader no longer reads {\\b X}";
  box_.LoadFromBytes("ab");
  // Pastes at 1 in "ab", giving "aXb". Cursor position 2 then reports the format of the pasted
  // "X".
  box_.SetSelStart(1);
  QMimeData paste;
  paste.setData(QStringLiteral("text/rtf"), "{\\rtf1 {\\b X}}");
  ASSERT_TRUE(box_.canInsertFromMimeData(&paste));
  box_.insertFromMimeData(&paste);
  EXPECT_EQ(box_.Text(), QStringLiteral("aXb"));
  QTextCursor cursor(box_.document());
  cursor.setPosition(2);
  EXPECT_TRUE(cursor.charFormat().font().bold());
}

TEST_F(RichEditTest, FindAgreesWithThePlainTextPath) {
  // Positions in the loaded text: "cat" at 4, the separator at 12, "Cat" at 15, "concat" ending at
  // 25, "CAT" at 28, 32 characters in all. Start 33 lies past the end, which gives a negative
  // length.
  const std::string body = "The cat sat.\r\nA Cat, concat; CAT!";
  box_.LoadFromBytes(body);
  const QString plain = PlainText(body);
  ASSERT_EQ(box_.Text(), plain);
  // Each value of options from 0 to 3 is tried from each start, and the box must give the same
  // result as FindPhrase over the same plain text.
  for (int options = 0; options < 4; ++options) {
    for (int start : {0, 4, 5, 13, 20, 33}) {
      EXPECT_EQ(box_.FindText(QStringLiteral("cat"), start, box_.TextLength() - start, options),
                FindPhrase(plain, QStringLiteral("cat"), start, int(plain.size()) - start, options))
          << options << " " << start;
    }
  }
  // From 5 with whole word and match case: "Cat" and "CAT" differ in case and "concat" is not a
  // whole word, so nothing is found.
  EXPECT_EQ(box_.FindText(QStringLiteral("cat"), 5, -1, FindWholeWord | FindMatchCase), -1);
  EXPECT_EQ(box_.FindText(QStringLiteral("cat"), 5, -1, FindWholeWord), 15);
  // A search may span the paragraph separator, and without FindMatchCase the "a" matches the "A"
  // of the second paragraph.
  EXPECT_EQ(box_.FindText(QStringLiteral("sat.\u2029a"), 0, -1, 0), 8);
}

TEST_F(RichEditTest, KeepsTagBackgroundAndWrap) {
  // The background colour also becomes the disabled Base colour, so a disabled box keeps it, and
  // turning word wrap off sets QTextEdit's NoWrap mode.
  box_.SetTag(7);
  EXPECT_EQ(box_.Tag(), 7);
  box_.SetBackgroundColor(QColor(255, 255, 200));
  EXPECT_EQ(box_.BackgroundColor(), QColor(255, 255, 200));
  EXPECT_EQ(box_.palette().color(QPalette::Disabled, QPalette::Base), QColor(255, 255, 200));
  box_.SetWordWrap(false);
  EXPECT_FALSE(box_.WordWrap());
  EXPECT_EQ(box_.lineWrapMode(), QTextEdit::NoWrap);
  box_.SetWordWrap(true);
  EXPECT_TRUE(box_.WordWrap());
}

}  // namespace
}  // namespace tomel::richtext
