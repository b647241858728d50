#include "richtext/rich_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>

#include "richtext/chapter_text.h"
#include "richtext/print.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "richtext/text_find.h"
#include "support/text_codec.h"

namespace tomel::richtext {
namespace {

const QString kRtfMime = QStringLiteral("text/rtf");
const QString kRtfMimeAlt = QStringLiteral("application/rtf");

QByteArray RtfOf(const QMimeData* source) {
  if (source->hasFormat(kRtfMime)) return source->data(kRtfMime);
  if (source->hasFormat(kRtfMimeAlt)) return source->data(kRtfMimeAlt);
  return {};
}

}  // namespace

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent), defaultFormat_(ContentCharFormat()) {
  setAcceptRichText(true);
  setLineWrapMode(QTextEdit::WidgetWidth);
  document()->setDefaultFont(ContentFont());
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (!loading_) emit Changed();
  });
}

bool TRichEdit::LoadFromBytes(std::string_view bytes) {
  loading_ = true;
  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  bool ok = true;
  try {
    LoadChapterDocument(*doc, bytes, defaultFormat_);
  } catch (...) {
    doc->clear();
    ok = false;
  }
  doc->setUndoRedoEnabled(true);
  doc->setModified(false);
  QTextCursor cursor(doc);
  if (doc->isEmpty()) cursor.setCharFormat(defaultFormat_);  // what typing into an empty box gives
  setTextCursor(cursor);
  loading_ = false;
  return ok;
}

void TRichEdit::Clear() { LoadFromBytes({}); }

std::string TRichEdit::SaveToBytes() const {
  if (!plainTextMode_) return WriteRtf(*document());
  QString text = Text();
  text.remove(QChar::ObjectReplacementCharacter);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  qsizetype from = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != QChar::ParagraphSeparator && text[i] != QChar::LineSeparator) continue;
    bytes += EncodeText(text.mid(from, i - from));
    if (i < text.size()) bytes += lineEnd_;
    from = i + 1;
  }
  return bytes;
}

void TRichEdit::SetPlainTextMode(bool plain, std::string lineEnd) {
  plainTextMode_ = plain;
  lineEnd_ = std::move(lineEnd);
  setAcceptRichText(!plain);
}

QString TRichEdit::Text() const { return document()->toRawText(); }

int TRichEdit::TextLength() const { return document()->characterCount() - 1; }

void TRichEdit::SetDefaultCharFormat(const QTextCharFormat& format) { defaultFormat_ = format; }

QColor TRichEdit::BackgroundColor() const { return palette().color(QPalette::Base); }

void TRichEdit::SetBackgroundColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, color);  // every colour group, so disabled looks the same
  setPalette(p);
}

bool TRichEdit::WordWrap() const { return lineWrapMode() != QTextEdit::NoWrap; }

void TRichEdit::SetWordWrap(bool wrap) { setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap); }

int TRichEdit::SelStart() const { return textCursor().selectionStart(); }

int TRichEdit::SelLength() const {
  const QTextCursor cursor = textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void TRichEdit::SetSelStart(int start) { Select(start, 0); }

void TRichEdit::SetSelLength(int length) { Select(SelStart(), length); }

void TRichEdit::Select(int start, int length) {
  const int last = TextLength();
  const int from = std::clamp(start, 0, last);
  const int to = std::clamp(from + std::max(length, 0), from, last);
  QTextCursor cursor = textCursor();
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

QString TRichEdit::SelText() const { return textCursor().selectedText(); }

int TRichEdit::FindText(const QString& phrase, int start, int length, int options) const {
  return FindPhrase(Text(), phrase, start, length, options);
}

bool TRichEdit::Print(QPrinter& printer, const QString& title) const {
  return PrintDocument(*document(), printer, title, pageRect_);
}

// A read-only box still has a caret the keyboard moves and selects with, so
// a reader can select and copy without the mouse.
void TRichEdit::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::ReadOnlyChange && isReadOnly()) {
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
}

int TRichEdit::Room() const { return std::max(0, maxLength_ - TextLength() + SelLength()); }

void TRichEdit::keyPressEvent(QKeyEvent* event) {
  if (keyFilter_) {
    int key = event->key();
    keyFilter_(*this, key, event->modifiers());
    if (key == 0) {
      event->accept();
      return;
    }
  }
  // Typing stops at the length limit; editing keys and shortcuts still work.
  const QString text = event->text();
  const bool types = !isReadOnly() && !text.isEmpty() &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                     (text.front().isPrint() || text.front() == u'\r' || text.front() == u'\t');
  if (types && text.size() > Room()) {
    event->accept();
    QApplication::beep();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

QMimeData* TRichEdit::createMimeDataFromSelection() const {
  if (!copyAllowed_) return new QMimeData;  // nothing of the text leaves
  QMimeData* mime = QTextEdit::createMimeDataFromSelection();
  const QTextCursor cursor = textCursor();
  if (mime && cursor.hasSelection()) {
    const std::string rtf = WriteRtfRange(*document(), cursor.selectionStart(), cursor.selectionEnd());
    const QByteArray bytes(rtf.data(), qsizetype(rtf.size()));
    mime->setData(kRtfMime, bytes);
    mime->setData(kRtfMimeAlt, bytes);
  }
  return mime;
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  if (plainTextMode_) return source->hasText();
  return !RtfOf(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

// Pastes RTF formatted when it fits, else as much plain text as fits.
void TRichEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source) return;
  const int room = Room();
  if (plainTextMode_) {
    textCursor().insertText(source->text().left(room));
    ensureCursorVisible();
    return;
  }
  const QByteArray rtf = RtfOf(source);
  if (!rtf.isEmpty() && IsRtf(std::string_view(rtf.constData(), size_t(rtf.size())))) {
    QTextDocument pasted;
    pasted.setDefaultFont(document()->defaultFont());
    LoadDocument(pasted, std::string_view(rtf.constData(), size_t(rtf.size())), defaultFormat_);
    if (pasted.characterCount() - 1 <= room) {
      textCursor().insertFragment(QTextDocumentFragment(&pasted));
      ensureCursorVisible();
      return;
    }
    textCursor().insertText(pasted.toPlainText().left(room));
    ensureCursorVisible();
    return;
  }
  if (source->hasText() && source->text().size() > room) {
    textCursor().insertText(source->text().left(room));
    ensureCursorVisible();
    return;
  }
  QTextEdit::insertFromMimeData(source);
}

}  // namespace tomel::richtext
