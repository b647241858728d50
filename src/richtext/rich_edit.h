// TRichEdit: the reader's rich-text box.
//
// A QTextEdit that holds one chapter body: it loads RTF (shown formatted) or
// plain text (shown in its default character format), saves RTF, finds phrases
// by the rules of text_find.h, copies its selection as RTF, HTML and plain
// text, and prints into a page rectangle. Positions are document positions:
// every paragraph end counts as one character, as in Text().
#pragma once

#include <QColor>
#include <QRect>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QPaintDevice;
class QPrinter;
class QTextDocument;

namespace tomel::richtext {

class TPrintJob;

class TRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr int kDefaultMaxLength = 5'000'000;

  // Sees every key press before the box does. Setting `key` to 0 swallows the
  // press (the box neither types, selects nor copies); any other value lets
  // the press through unchanged. Qt key codes of letters are their capitals'
  // codes, so Ctrl+A and Ctrl+C arrive as 65 and 67.
  using KeyFilter = std::function<void(TRichEdit& box, int& key, Qt::KeyboardModifiers modifiers)>;

  explicit TRichEdit(QWidget* parent = nullptr);

  // Replaces the content with a chapter body (RTF formatted, else plain lines
  // in the default character format) and puts the caret at the start. Does not
  // emit Changed, clears the undo history and the modified flag. False when
  // loading failed (the box is then empty).
  bool LoadFromBytes(std::string_view bytes);
  // Empties the box, as loading an empty body does.
  void Clear();
  // Shows `document` (not owned, already loaded) instead of the box's own,
  // with the caret at its start, as an editor that keeps a document per
  // chapter does; null shows the box's own document again. Does not emit
  // Changed and leaves the document's undo history alone.
  void ShowDocument(QTextDocument* document);
  // The whole content as RTF, or in plain text mode as plain lines.
  std::string SaveToBytes() const;

  // Plain text mode, for a chapter kept as plain text: pasting and dropping
  // bring in text only, and SaveToBytes gives the text as UTF-8 lines ended
  // by `lineEnd` (pictures left out) instead of RTF. Off by default.
  bool PlainTextMode() const { return plainTextMode_; }
  void SetPlainTextMode(bool plain, std::string lineEnd = "\r\n");

  // A box that only shows its text and is never edited (the reader's pane):
  // loading gathers a plain text's lines into fewer paragraphs (LoadDocument),
  // so that a text of many short lines shows at once. Off by default.
  void SetViewOnly(bool viewOnly) { viewOnly_ = viewOnly; }

  // The text with one character per document position (paragraph ends as
  // U+2029), and its length.
  QString Text() const;
  int TextLength() const;

  // Format of text that says nothing of its own; applied by the next load.
  QTextCharFormat DefaultCharFormat() const { return defaultFormat_; }
  void SetDefaultCharFormat(const QTextCharFormat& format);

  QColor BackgroundColor() const;
  void SetBackgroundColor(const QColor& color);

  bool WordWrap() const;
  void SetWordWrap(bool wrap);

  // While the text wraps, its column is at most `pixels` wide, centred, with
  // the page's colour on either side; 0 (the default) uses the box's width.
  void SetMaxTextWidth(int pixels);

  // How large the text shows, in percent: fonts, indents and pictures are laid
  // out as for a screen with that much more resolution. Only the screen is
  // scaled: what is saved, copied or printed stays as it is. Ctrl+wheel steps
  // it by kZoomStep.
  static constexpr int kMinZoom = 50;
  static constexpr int kMaxZoom = 400;
  static constexpr int kZoomStep = 10;
  int Zoom() const { return zoom_; }
  void SetZoom(int percent);

  // Most characters typing and pasting may bring the text to; loading is not cut.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length) { maxLength_ = length; }

  // A free integer for the owner (the viewer keeps the chapter index here).
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // The selection as start and length. Setting the start collapses the
  // selection to a caret there; setting the length keeps the start. Values
  // are limited to the text.
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int start);
  void SetSelLength(int length);
  void Select(int start, int length);
  QString SelText() const;

  // Puts the selection on the clipboard as RTF, HTML and plain text.
  void CopyToClipboard() { copy(); }

  // Whether the selection may leave the box at all: copying by any key, the
  // context menu, dragging it out, or the X11 primary selection that selecting
  // fills. On by default; a book that forbids copying turns it off. Then the
  // keys that copy do nothing (the user's clipboard keeps what it holds), the
  // box offers no context menu of its own, and selecting with the mouse or the
  // keyboard still works but leaves the primary selection alone.
  bool CopyAllowed() const { return copyAllowed_; }
  void SetCopyAllowed(bool allowed);

  // FindPhrase over Text(): first match inside [start, start + length), or -1.
  int FindText(const QString& phrase, int start, int length, int options) const;

  // Page rectangle used by Print; an empty one means PrintPageRect(printer).
  QRect PageRect() const { return pageRect_; }
  void SetPageRect(const QRect& rect) { pageRect_ = rect; }
  // Prints the whole content as one job named `title`.
  bool Print(QPrinter& printer, const QString& title) const;
  // Adds the whole content to a running job, from a new page.
  bool Print(TPrintJob& job) const;

  void SetKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }

 signals:
  // The text or its formatting changed, other than by loading.
  void Changed();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  int Room() const;
  // A read-only box whose text may not leave selects by itself: Qt's own
  // selecting puts every selection on the primary selection.
  bool SelectsByItself() const { return !copyAllowed_ && isReadOnly(); }
  void UpdateInteraction();
  // Moves the caret for a keyboard selection when the box selects by itself;
  // false for a key that selects nothing.
  bool SelectByKey(QKeyEvent* event);

  QTextCharFormat defaultFormat_;
  KeyFilter keyFilter_;
  QRect pageRect_;
  int maxLength_ = kDefaultMaxLength;
  int tag_ = 0;
  bool loading_ = false;
  bool copyAllowed_ = true;
  bool selectingByMouse_ = false;
  int zoom_ = 100;
  int maxTextWidth_ = 0;
  void UpdateTextMargins();
  int wheelTurned_ = 0;  // eighths of a degree not yet zoomed by
  std::unique_ptr<QPaintDevice> zoomDevice_;
  bool plainTextMode_ = false;
  bool viewOnly_ = false;
  std::string lineEnd_ = "\r\n";
  // The box's own document once another has been shown (Qt deletes the first
  // one on a switch).
  QTextDocument* ownDocument_ = nullptr;
};

// A document's content as SaveToBytes gives it: RTF, or with `plain` the
// text as UTF-8 lines ended by `lineEnd`, pictures left out.
std::string DocumentBytes(const QTextDocument& document, bool plain, std::string_view lineEnd);

}  // namespace tomel::richtext
