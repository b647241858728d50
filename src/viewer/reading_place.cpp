// TTomel: the place kept between runs, bookmarks, and where the reader is.
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

#include "richtext/rich_edit.h"
#include "support/input_dialog.h"
#include "support/language.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

// The words a bookmark is named by: at most this many characters from its place.
constexpr int kContextChars = 48;

// A few words from `position` of `box`'s text, from its paragraph, on one line.
QString ContextAt(const richtext::TRichEdit& box, int position) {
  const QTextBlock block = box.document()->findBlock(position);
  QString text = block.text().mid(position - block.position()).left(kContextChars + 1).simplified();
  if (text.size() > kContextChars) text = text.left(kContextChars) + QChar(0x2026);
  return text;
}

}  // namespace

void TTomel::RestoreReadingPlace(const std::string& folder) {
  try {
    stateStore_.reset();
    reading_ = {};
    keptText_.clear();
    currentBookmark_ = -1;
    bookIdentity_.clear();
    if (folder.empty()) return;
    stateStore_ = std::make_unique<TStateStore>(folder);
    bookIdentity_ = BookIdentity(Book);
    TReadingState state;
    if (stateStore_->Load(bookIdentity_, state)) keptText_ = StateText(state);
    reading_.chapters = Book.Count;
    // A book of another shape is read from its start. Its bookmarks stay (one
    // past its chapters goes nowhere).
    reading_.bookmarks = std::move(state.bookmarks);
    if (state.chapters != Book.Count || !IsValidChapter(state.chapter)) return;
    GoToChapter(state.chapter);
    const int position = state.position;
    reading_.chapter = state.chapter;
    reading_.position = position;
    if (position > 0) {
      // Once the window is laid out the place goes to the top of the pane.
      QTimer::singleShot(0, this, [this, position] {
        if (CurrentChapter() == reading_.chapter) ScrollToPosition(position);
      });
    }
  } catch (...) {
  }
}

bool TTomel::KeepReadingPlace() {
  try {
    if (!stateStore_) return false;
    reading_.chapters = Book.Count;
    if (IsValidChapter(CurrentChapter())) {
      reading_.chapter = CurrentChapter();
      reading_.position = TopPosition();
    }
    // A book opened and left at its very start, with no bookmarks, leaves nothing behind.
    const bool nothing = reading_.bookmarks.empty() && reading_.chapter <= 0 && reading_.position == 0;
    std::string text = StateText(reading_);
    if (text == keptText_ || (nothing && keptText_.empty())) return true;
    if (!stateStore_->Save(bookIdentity_, reading_, FileName())) return false;
    keptText_ = std::move(text);
    return true;
  } catch (...) {
    return false;
  }
}

int TTomel::TopPosition() const {
  if (!HasCurrentChapter()) return 0;
  // The start of the line at the top, found from the middle of the pane: left
  // of the text nothing is hit.
  LayOutText();
  QTextCursor top = textEdit_->cursorForPosition(QPoint(textEdit_->viewport()->width() / 2, 1));
  top.movePosition(QTextCursor::StartOfLine);
  return std::clamp(top.position(), 0, kMaxPlacePosition);
}

void TTomel::LayOutText() const {
  const QTextDocument* document = textEdit_->document();
  document->documentLayout()->blockBoundingRect(document->lastBlock());
}

void TTomel::ScrollToPosition(int position) {
  LayOutText();
  QTextDocument* document = textEdit_->document();
  QTextCursor cursor(document);
  cursor.setPosition(std::clamp(position, 0, std::max(0, document->characterCount() - 1)));
  textEdit_->setTextCursor(cursor);
  // The top of the caret's line, in the document, is where the pane scrolls to.
  const QTextBlock block = cursor.block();
  const QTextLine line = block.layout()->lineForTextPosition(cursor.position() - block.position());
  const qreal top = document->documentLayout()->blockBoundingRect(block).top() + (line.isValid() ? line.y() : 0);
  textEdit_->verticalScrollBar()->setValue(int(top));
  UpdatePlaceTip();
}

bool TTomel::AddBookmark() {
  try {
    if (!HasCurrentChapter() || reading_.bookmarks.size() >= kMaxBookmarks) return false;
    const QTextCursor caret = textEdit_->textCursor();
    const int position = caret.hasSelection() ? caret.selectionStart() : TopPosition();
    QString name = Password().empty() ? ContextAt(*textEdit_, position) : QString();
    if (name.isEmpty()) name = TranslateQ("Bookmark") + QLatin1Char(' ') + QString::number(reading_.bookmarks.size() + 1);
    reading_.bookmarks.push_back({CurrentChapter(), position, CleanBookmarkName(EncodeText(name))});
    currentBookmark_ = static_cast<int>(reading_.bookmarks.size()) - 1;
    KeepReadingPlace();
    return true;
  } catch (...) {
    return false;
  }
}

bool TTomel::GoToBookmark(int index) {
  if (index < 0 || index >= static_cast<int>(reading_.bookmarks.size())) return false;
  const TBookmark mark = reading_.bookmarks[static_cast<std::size_t>(index)];
  if (!IsValidChapter(mark.chapter)) return false;
  GoToChapter(mark.chapter);
  ScrollToPosition(mark.position);
  currentBookmark_ = index;
  return true;
}

bool TTomel::RenameBookmark(int index, const std::string& name) {
  if (index < 0 || index >= static_cast<int>(reading_.bookmarks.size())) return false;
  reading_.bookmarks[static_cast<std::size_t>(index)].name = CleanBookmarkName(name);
  KeepReadingPlace();
  return true;
}

bool TTomel::DeleteBookmark(int index) {
  if (index < 0 || index >= static_cast<int>(reading_.bookmarks.size())) return false;
  reading_.bookmarks.erase(reading_.bookmarks.begin() + index);
  currentBookmark_ = -1;
  KeepReadingPlace();
  return true;
}

void TTomel::FillBookmarksMenu(QMenu& menu) {
  menu.clear();
  const int count = static_cast<int>(reading_.bookmarks.size());
  for (int i = 0; i < count; ++i) {
    const TBookmark& mark = reading_.bookmarks[std::size_t(i)];
    QString title = DecodeTextCapped(Book.Titles[mark.chapter], kMaxShownChars);
    if (title.isEmpty()) title = TranslateQ("Chapter") + QLatin1Char(' ') + QString::number(mark.chapter + 1);
    // Book text and names stay plain text: a menu item shows no markup, and
    // an "&" stays an "&".
    QString text = title + QStringLiteral(" \u2014 ") + DecodeText(mark.name);
    QAction* item = menu.addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setCheckable(true);
    item->setChecked(i == currentBookmark_);
    connect(item, &QAction::triggered, this, [this, i] { GoToBookmark(i); });
  }
  if (count == 0) menu.addAction(TranslateQ("No bookmarks"))->setEnabled(false);
  menu.addSeparator();
  const bool chosen = currentBookmark_ >= 0 && currentBookmark_ < count;
  QAction* rename = menu.addAction(TranslateQ("&Rename Bookmark..."));
  rename->setEnabled(chosen);
  connect(rename, &QAction::triggered, this, &TTomel::RenameCurrentBookmark);
  QAction* remove = menu.addAction(TranslateQ("&Delete Bookmark"));
  remove->setEnabled(chosen);
  connect(remove, &QAction::triggered, this, [this] { DeleteBookmark(currentBookmark_); });
}

void TTomel::RenameCurrentBookmark() {
  try {
    if (currentBookmark_ < 0 || currentBookmark_ >= static_cast<int>(reading_.bookmarks.size())) return;
    std::string name = reading_.bookmarks[std::size_t(currentBookmark_)].name;
    if (InputText(Translate("Rename Bookmark"), Translate("Name") + ":", name)) RenameBookmark(currentBookmark_, name);
  } catch (...) {
  }
}

QString TTomel::PlaceText() const {
  if (!HasCurrentChapter()) return {};
  const QScrollBar* bar = textEdit_->verticalScrollBar();
  const qint64 page = std::max(1, bar->pageStep());
  const qint64 total = qint64(bar->maximum()) - bar->minimum() + page;
  const qint64 read = std::clamp<qint64>((qint64(bar->value()) - bar->minimum() + page) * 100 / total, 0, 100);
  return TranslateQ("Chapter %1 of %2, %3% read").arg(CurrentChapter() + 1).arg(Book.Count).arg(read);
}

void TTomel::UpdatePlaceTip() {
  const QString tip = PlaceText();
  ChapterList()->setToolTip(tip);
  ListLabel()->setToolTip(tip);
}

}  // namespace tomel
