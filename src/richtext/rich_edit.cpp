#include "richtext/rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPaintDevice>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cstdlib>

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

// Tells the document layout a resolution and nothing else: text laid out for
// it is larger or smaller on the screen. Nothing is painted on it.
class ZoomDevice final : public QPaintDevice {
 public:
  explicit ZoomDevice(int dpi) : dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  int dpi_;
};

// How many lines of a plain text a box that only shows gathers into one paragraph.
constexpr int kShownLinesPerParagraph = 64;

// What typing into an empty box gives: the box's default format, under what
// the empty paragraph itself carries (a new chapter's face).
QTextCharFormat EmptyBoxFormat(const QTextDocument& document, const QTextCharFormat& base) {
  QTextCharFormat format = base;
  format.merge(document.firstBlock().charFormat());
  return format;
}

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
  // A plain text of many lines, only shown, goes into a new document that is
  // shown once it is whole (a document shown while it fills is laid out again
  // at every insertion), its lines gathered into paragraphs (rtf_reader.h).
  // Anything else fills the document shown, which lays out a long paragraph
  // as it is scrolled to.
  const bool manyLines = viewOnly_ && !plainTextMode_ && !IsRtf(bytes) &&
                         std::count(bytes.begin(), bytes.end(), '\n') >= kShownLinesPerParagraph * 4;
  QTextDocument* const previous = document();
  QTextDocument* doc = previous;
  if (manyLines) {
    doc = new QTextDocument(this);
    doc->setDefaultFont(previous->defaultFont());
  }
  doc->setUndoRedoEnabled(false);
  bool ok = true;
  try {
    LoadChapterDocument(*doc, bytes, defaultFormat_, manyLines ? kShownLinesPerParagraph : 1);
  } catch (...) {
    doc->clear();
    ok = false;
  }
  doc->setUndoRedoEnabled(true);
  doc->setModified(false);
  // Highlights belong to the document they were made in; Qt would still read them.
  setExtraSelections({});
  if (doc != previous) {
    setDocument(doc);
    doc->documentLayout()->setPaintDevice(zoomDevice_.get());
    if (previous == ownDocument_) delete ownDocument_;
    ownDocument_ = doc;
  }
  QTextCursor cursor(doc);
  if (doc->isEmpty()) cursor.setCharFormat(EmptyBoxFormat(*doc, defaultFormat_));  // what typing into it gives
  setTextCursor(cursor);
  loading_ = false;
  return ok;
}

void TRichEdit::Clear() { LoadFromBytes({}); }

void TRichEdit::ShowDocument(QTextDocument* shown) {
  if (!ownDocument_) {
    ownDocument_ = new QTextDocument(this);
    ownDocument_->setDefaultFont(ContentFont());
  }
  QTextDocument* next = shown ? shown : ownDocument_;
  if (next == document()) return;
  loading_ = true;
  setExtraSelections({});
  setDocument(next);
  // The zoom is the box's, laid out on whichever document it shows.
  next->documentLayout()->setPaintDevice(zoomDevice_.get());
  next->markContentsDirty(0, next->characterCount());
  QTextCursor cursor(next);
  if (next->isEmpty()) cursor.setCharFormat(EmptyBoxFormat(*next, defaultFormat_));
  setTextCursor(cursor);
  loading_ = false;
}

std::string TRichEdit::SaveToBytes() const { return DocumentBytes(*document(), plainTextMode_, lineEnd_); }

std::string DocumentBytes(const QTextDocument& document, bool plain, std::string_view lineEnd) {
  if (!plain) return WriteRtf(document);
  QString text = document.toRawText();
  text.remove(QChar::ObjectReplacementCharacter);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  qsizetype from = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != QChar::ParagraphSeparator && text[i] != QChar::LineSeparator) continue;
    bytes += EncodeText(text.mid(from, i - from));
    if (i < text.size()) bytes += lineEnd;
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
  p.setColor(QPalette::Window, color);  // beside a narrowed text column
  setPalette(p);
}

bool TRichEdit::WordWrap() const { return lineWrapMode() != QTextEdit::NoWrap; }

void TRichEdit::SetWordWrap(bool wrap) {
  setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  UpdateTextMargins();
}

void TRichEdit::SetMaxTextWidth(int pixels) {
  maxTextWidth_ = std::max(pixels, 0);
  setAutoFillBackground(maxTextWidth_ > 0);
  UpdateTextMargins();
}

void TRichEdit::resizeEvent(QResizeEvent* event) {
  UpdateTextMargins();
  QTextEdit::resizeEvent(event);
}

void TRichEdit::UpdateTextMargins() {
  int side = 0;
  if (maxTextWidth_ > 0 && WordWrap()) {
    const int room = contentsRect().width() - verticalScrollBar()->sizeHint().width();
    side = std::max((room - maxTextWidth_) / 2, 0);
  }
  if (viewportMargins().left() != side) setViewportMargins(side, 0, side, 0);
}

void TRichEdit::SetZoom(int percent) {
  percent = std::clamp(percent, kMinZoom, kMaxZoom);
  if (percent == zoom_) return;
  zoom_ = percent;
  std::unique_ptr<QPaintDevice> device;
  if (percent != 100) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    device = std::make_unique<ZoomDevice>(dpi * percent / 100);
  }
  document()->documentLayout()->setPaintDevice(device.get());
  zoomDevice_ = std::move(device);
  document()->markContentsDirty(0, document()->characterCount());
  ensureCursorVisible();
}

void TRichEdit::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return QTextEdit::wheelEvent(event);
  // One notch is 120 eighths of a degree; fine wheels send less at a time.
  wheelTurned_ += event->angleDelta().y();
  const int notches = wheelTurned_ / 120;
  wheelTurned_ -= notches * 120;
  SetZoom(zoom_ + notches * kZoomStep);
  event->accept();
}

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

bool TRichEdit::Print(TPrintJob& job) const { return job.Add(*document(), pageRect_); }

// A read-only box still has a caret the keyboard moves and selects with, so
// a reader can select and copy without the mouse.
void TRichEdit::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::ReadOnlyChange) UpdateInteraction();
}

void TRichEdit::SetCopyAllowed(bool allowed) {
  if (allowed == copyAllowed_) return;
  copyAllowed_ = allowed;
  UpdateInteraction();
}

void TRichEdit::UpdateInteraction() {
  if (!isReadOnly()) return;  // an editable box keeps Qt's editor interaction
  setTextInteractionFlags(SelectsByItself() ? Qt::TextSelectableByKeyboard
                                            : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool TRichEdit::SelectByKey(QKeyEvent* event) {
  static constexpr struct {
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation move;
  } kSelectKeys[] = {
      {QKeySequence::SelectNextChar, QTextCursor::Right},
      {QKeySequence::SelectPreviousChar, QTextCursor::Left},
      {QKeySequence::SelectNextWord, QTextCursor::WordRight},
      {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft},
      {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine},
      {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine},
      {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock},
      {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock},
      {QKeySequence::SelectStartOfDocument, QTextCursor::Start},
      {QKeySequence::SelectEndOfDocument, QTextCursor::End},
      {QKeySequence::SelectPreviousLine, QTextCursor::Up},
      {QKeySequence::SelectNextLine, QTextCursor::Down},
      {QKeySequence::SelectPreviousPage, QTextCursor::Up},
      {QKeySequence::SelectNextPage, QTextCursor::Down},
  };
  QTextCursor cursor = textCursor();
  if (event->matches(QKeySequence::SelectAll)) {
    cursor.select(QTextCursor::Document);
    setTextCursor(cursor);
    return true;
  }
  for (const auto& entry : kSelectKeys) {
    if (!event->matches(entry.key)) continue;
    cursor.setVisualNavigation(true);
    const bool page = entry.key == QKeySequence::SelectPreviousPage || entry.key == QKeySequence::SelectNextPage;
    const int top = cursorRect(cursor).top();
    bool moved = cursor.movePosition(entry.move, QTextCursor::KeepAnchor);
    while (page && moved && std::abs(cursorRect(cursor).top() - top) < viewport()->height()) {
      moved = cursor.movePosition(entry.move, QTextCursor::KeepAnchor);
    }
    // Up on the first line, or down on the last, goes to the end.
    if (!moved && entry.move == QTextCursor::Up) cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    if (!moved && entry.move == QTextCursor::Down) cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    return true;
  }
  return false;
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
  if (!copyAllowed_ && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
    event->accept();  // the clipboard keeps what the user put there
    return;
  }
  if (SelectsByItself() && SelectByKey(event)) {
    event->accept();
    return;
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

// Selecting with the mouse when the box selects by itself: press, drag,
// Shift+click and double-click as in Qt's own, but through setTextCursor,
// which leaves the primary selection alone.
void TRichEdit::mousePressEvent(QMouseEvent* event) {
  if (!SelectsByItself() || event->button() != Qt::LeftButton) return QTextEdit::mousePressEvent(event);
  QTextCursor cursor = textCursor();
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  cursor.setPosition(cursorForPosition(event->position().toPoint()).position(),
                     extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
  selectingByMouse_ = true;
  event->accept();
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!selectingByMouse_ || !(event->buttons() & Qt::LeftButton)) return QTextEdit::mouseMoveEvent(event);
  QTextCursor cursor = textCursor();
  cursor.setPosition(cursorForPosition(event->position().toPoint()).position(), QTextCursor::KeepAnchor);
  setTextCursor(cursor);  // scrolls when the pointer leaves the pane
  event->accept();
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event) {
  selectingByMouse_ = false;
  QTextEdit::mouseReleaseEvent(event);
}

void TRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!SelectsByItself() || event->button() != Qt::LeftButton) return QTextEdit::mouseDoubleClickEvent(event);
  QTextCursor cursor = cursorForPosition(event->position().toPoint());
  cursor.select(QTextCursor::WordUnderCursor);
  setTextCursor(cursor);
  event->accept();
}

// Qt's context menu copies, and selects all into the primary selection.
void TRichEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (copyAllowed_) return QTextEdit::contextMenuEvent(event);
  event->accept();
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
  // Qt's own paste reads the first format without asking whether there is one.
  if (!source || source->formats().isEmpty()) return false;
  if (plainTextMode_) return source->hasText();
  return !RtfOf(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

// Pastes RTF formatted when it fits, else as much plain text as fits.
void TRichEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source || source->formats().isEmpty()) return;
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

// The meta-object code, compiled with the headers this file has read already.
#include "moc_rich_edit.cpp"
