/*
 * Reads the pane's chapter aloud one sentence at a time. NextSentence cuts the document's raw text
 * into sentences, and ReadAloud hands each one to the engine, highlights it and moves the caret to
 * it. The engine drives the loop: Start speaks the first sentence, and each Spoken callback calls
 * SpeakNext for the next one, which asks the host for the next chapter at the end of this one.
 * Stop is also reached from Failed and the destructor; it ends the loop and removes the highlight.
 */
#include "speech/read_aloud.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace tomel::speech {
namespace {

// A sentence without an end mark is cut at the first blank once it has reached this many
// characters, so a long unpunctuated paragraph is spoken in pieces.
constexpr int kLongestSentence = 400;

bool LineEnd(QChar c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator; }

bool Blank(QChar c) { return c.isSpace() || LineEnd(c); }

// Characters that may follow an end mark and still belong to the sentence, such as the closing
// quote after a full stop.
bool Closing(QChar c) {
  switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u')':
    case u']':
    case 0x00BB:  // »
    case 0x2019:  // ’
    case 0x201D:  // ”
      return true;
    default:
      return false;
  }
}

class ReadAloud final : public TReadAloud {
 public:
  ReadAloud(TReadAloudHost& host, std::unique_ptr<TSpeechEngine> engine) : host_(host), engine_(std::move(engine)) {
    // Each finished sentence leads to the next, so reading moves on by itself; a failing engine
    // ends the reading.
    engine_->Spoken = [this] { SpeakNext(); };
    engine_->Failed = [this] { Stop(); };
  }
  ~ReadAloud() override { Stop(); }

  void Start() override {
    // Stop comes first, so a reading in progress ends and its highlight goes before the new one
    // starts.
    Stop();
    QTextEdit* pane = host_.Pane();
    Follow(pane->document());
    // Follow set position_ to 0; it is replaced here by the caret, or by the start of the
    // selection when there is one.
    position_ = pane->textCursor().selectionStart();
    state_ = Speaking;
    SpeakNext();
  }

  void Pause() override {
    if (state_ != Speaking) return;
    state_ = Paused;
    engine_->Pause();
  }

  void Resume() override {
    if (state_ != Paused) return;
    state_ = Speaking;
    engine_->Resume();
  }

  void Stop() override {
    if (state_ == Stopped) return;
    // The state changes before the engine stops, so a Spoken that still arrives finds the reading
    // stopped and SpeakNext returns at once.
    state_ = Stopped;
    engine_->Stop();
    host_.Pane()->setExtraSelections({});
  }

  TState State() const override { return state_; }

 private:
  void Follow(QTextDocument* document) {
    document_ = document;
    revision_ = document->revision();
    text_ = document->toRawText();
    position_ = 0;
  }

  // The next sentence, in this chapter or the next ones.
  void SpeakNext() {
    if (state_ != Speaking) return;
    QTextEdit* pane = host_.Pane();
    // The reader went to another chapter: reading goes on from its start.
    if (pane->document() != document_ || document_->revision() != revision_) Follow(pane->document());
    for (;;) {
      const auto [first, last] = NextSentence(text_, position_);
      if (first < last) {
        position_ = last;
        Highlight(*pane, first, last);
        engine_->Say(text_.mid(first, last - first));
        return;
      }
      // The reading ends when there is no next chapter, or when the pane still shows the same
      // unchanged document. Otherwise the loop goes on from the new chapter's start, so chapters
      // that hold no sentence are passed over.
      if (!host_.NextChapter() || (pane->document() == document_ && document_->revision() == revision_)) {
        Stop();
        return;
      }
      Follow(pane->document());
    }
  }

  void Highlight(QTextEdit& pane, int first, int last) {
    QTextEdit::ExtraSelection sentence;
    sentence.cursor = QTextCursor(document_);
    sentence.cursor.setPosition(first);
    sentence.cursor.setPosition(last, QTextCursor::KeepAnchor);
    sentence.format.setBackground(pane.palette().highlight());
    sentence.format.setForeground(pane.palette().highlightedText());
    pane.setExtraSelections({sentence});
    // The caret follows, so that reading again starts here; the view follows it.
    QTextCursor caret(document_);
    // The caret is placed at the end and then at the start, which scrolls both ends of the
    // sentence into view when they fit and leaves the caret at its start.
    caret.setPosition(last);
    pane.setTextCursor(caret);
    pane.ensureCursorVisible();
    caret.setPosition(first);
    pane.setTextCursor(caret);
    pane.ensureCursorVisible();
  }

  TReadAloudHost& host_;
  std::unique_ptr<TSpeechEngine> engine_;
  TState state_ = Stopped;
  // The chapter read; null once the reader has dropped it.
  QPointer<QTextDocument> document_;
  int revision_ = 0;  // of the document when it was read
  QString text_;
  int position_ = 0;
};

}  // namespace

std::pair<int, int> NextSentence(const QString& text, int from) {
  const int size = static_cast<int>(text.size());
  // Example: in Hi! "Yes." No from 0, the ! at 2 is followed by a blank, giving {0, 3}. From 3,
  // the quote at 4 starts the next sentence; the . at 8 takes the closing quote at 9 and the blank
  // at 10 ends it, giving {4, 10}. From 10, the rest gives {11, 13}.
  int first = std::max(from, 0);
  while (first < size && Blank(text[first])) ++first;
  if (first >= size) return {size, size};
  for (int i = first; i < size; ++i) {
    const QChar c = text[i];
    if (c == QChar::ParagraphSeparator) return {first, i};
    // A line separator followed by another line end marks an empty line; a single one inside a
    // paragraph does not end the sentence.
    if (c == QChar::LineSeparator && i + 1 < size && LineEnd(text[i + 1])) return {first, i};
    if (Blank(c) && i - first >= kLongestSentence) return {first, i};
    if (c == u'.' || c == u'!' || c == u'?' || c == QChar(0x2026)) {
      int end = i + 1;
      while (end < size && (Closing(text[end]) || text[end] == c)) ++end;
      // Repeats of the same mark, as in "..." or "!!", are taken whole; a mark followed by a
      // letter or digit, as inside 3.5, does not end the sentence.
      if (end >= size || Blank(text[end])) return {first, end};
    }
  }
  return {first, size};
}

// ReadAloud lies in an unnamed namespace, so this is the only way to make one, and it is seen only
// through TReadAloud.
std::unique_ptr<TReadAloud> MakeReadAloud(TReadAloudHost& host, std::unique_ptr<TSpeechEngine> engine) {
  return std::make_unique<ReadAloud>(host, std::move(engine));
}

}  // namespace tomel::speech
