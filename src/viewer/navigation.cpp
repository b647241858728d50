// TTomel: which chapter is shown, putting chapters into the text pane and
// edits back into the book, the step buttons, and the window title.
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "richtext/chapter_links.h"
#include "richtext/chapter_text.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "storage/messages.h"
#include "support/paths.h"
#include "support/language.h"
#include "support/open_document.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/colors.h"
#include "viewer/tomel.h"
#include "viewer/view_form.h"

namespace tomel {
namespace {

// The page colour of a text pane that shows no chapter.
constexpr TColorRef kNoChapterColor = 13172735;  // red 255, green 255, blue 200

}  // namespace

bool TTomel::IsValidChapter(int index) const { return index >= 0 && index < Book.Count; }

int TTomel::CurrentChapter() const { return textEdit_->Tag(); }

bool TTomel::HasCurrentChapter() const {
  return textEdit_->isEnabled() && Book.Count > 0 && IsValidChapter(CurrentChapter());
}

void TTomel::GoToChapter(int index) {
  if (index != CurrentChapter()) ShowChapter(index);
}

void TTomel::ShowChapter(int index) {
  try {
    CommitChapter();
    viewForm_->SelectChapter(index);
    textEdit_->SetTag(index);
    // A chapter that could not be put into the box cannot be edited either.
    const bool loaded = LoadChapterText(index);
    textEdit_->setEnabled(IsValidChapter(index) && loaded);
    UpdateButtons();
    TitleChanged();
    UpdatePlaceTip();
  } catch (...) {
  }
}

void TTomel::CommitChapter() {
  if (chapterModified_ && IsValidChapter(CurrentChapter())) {
    StoreChapterText(CurrentChapter());
    chapterModified_ = false;
  }
}

bool TTomel::LoadChapterText(int index) {
  StatusText = msg::kOutOfMemory;
  bool ok = false;
  textChangeAttached_ = false;
  try {
    TColorRef color = kNoChapterColor;
    static const std::string kNothing;
    const std::string* text = &kNothing;
    if (IsValidChapter(index)) {
      color = Book.PageColors[index];
      text = &Book.Body(index);
    }
    const TLookColors& look = viewForm_->Look();
    const QColor page = look.Page(color);
    textEdit_->SetBackgroundColor(page);
    // Text that says nothing of its colour follows the page, not the desktop.
    QPalette palette = textEdit_->palette();
    palette.setColor(QPalette::Text, look.Text(page));
    textEdit_->setPalette(palette);
    QTextDocument* kept = chapterTexts_ && IsValidChapter(index) ? chapterTexts_->ChapterDocument(index) : nullptr;
    if (kept) {
      textEdit_->ShowDocument(kept);
      ok = true;
    } else {
      if (chapterTexts_) textEdit_->ShowDocument(nullptr);
      ok = PutText(*textEdit_, *text);
      if (ok && look.Own() && richtext::IsRtf(*text)) look.Recolour(*textEdit_->document(), page);
    }
  } catch (...) {
    ok = false;
  }
  // In editing mode, typing over a message would replace the chapter with it.
  chapterInBox_ = ok;
  if (!ok) textEdit_->setReadOnly(true);
  else if (!ReadOnlyMode() && !IsBusy()) textEdit_->setReadOnly(false);
  textChangeAttached_ = true;
  return ok;
}

bool TTomel::StoreChapterText(int index) {
  StatusText = msg::kIndexOutOfRange;
  if (!IsValidChapter(index)) return false;
  StatusText = msg::kOutOfMemory;
  try {
    Book.Body(index) = chapterTexts_ ? chapterTexts_->ChapterBody(index, *textEdit_) : textEdit_->SaveToBytes();
    return true;
  } catch (...) {
    return false;
  }
}

bool TTomel::PutText(richtext::TRichEdit& box, const std::string& text) {
  try {
    // The box's default format is the content font in the window-text colour;
    // loading puts the first paragraph unnumbered, unindented and left-aligned.
    if (&box == textEdit_) {
      QTextCharFormat format = richtext::ContentCharFormat();
      format.setForeground(box.palette().color(QPalette::Text));
      box.SetDefaultCharFormat(format);
    }
    // Past the box's length limit a chapter would cost gigabytes and minutes
    // to lay out: the box says so instead.
    if (!richtext::ChapterFits(text, box.MaxLength())) {
      box.LoadFromBytes(EncodeText(TranslateQ(msg::kChapterTooLarge)));
      StatusText = msg::kChapterTooLarge;
      return false;
    }
    return box.LoadFromBytes(text);
  } catch (...) {
    return false;
  }
}

void TTomel::TextChange() {
  if (!textChangeAttached_ || !textEdit_->isEnabled() || !chapterInBox_) return;
  chapterModified_ = true;
  Refresh();
}

bool TTomel::CanGoPrevious() const { return CurrentChapter() >= 1 && Book.Count >= 1; }

bool TTomel::CanGoNext() const { return CurrentChapter() < Book.Count - 1 && Book.Count >= 1; }

void TTomel::GoPrevious() {
  if (CanGoPrevious()) GoToChapter(std::max(CurrentChapter() - 1, 0));
  UpdateButtons();
}

void TTomel::GoNext() {
  if (CanGoNext()) GoToChapter(std::min(CurrentChapter() + 1, Book.Count - 1));
  UpdateButtons();
}

void TTomel::UpdateButtons() { viewForm_->SetStepButtons(CanGoPrevious(), CanGoNext()); }

bool TTomel::ScrollToBookmark(const QString& name) {
  if (name.isEmpty()) return false;
  const QTextDocument* document = textEdit_->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().anchorNames().contains(name)) continue;
      QTextCursor cursor(textEdit_->document());
      cursor.setPosition(fragment.position());
      textEdit_->setTextCursor(cursor);
      // Bring the bookmark to the top of the pane, not just into view.
      const QRect at = textEdit_->cursorRect(cursor);
      QScrollBar* bar = textEdit_->verticalScrollBar();
      bar->setValue(bar->value() + at.top());
      return true;
    }
  }
  return false;
}

void TTomel::FollowLink(const QString& href) {
  // While the author edits, a click puts the caret in the link (to edit it);
  // Ctrl+click follows it, as in word processors.
  if (!ReadOnlyMode() && !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) return;
  if (href.startsWith(QLatin1Char('#'))) {
    ScrollToBookmark(href.mid(1));
    return;
  }
  if (IsBusy()) return;
  if (const int chapter = LinkedChapter(Book, href); chapter >= 0) {
    GoToChapter(chapter);
    UpdateButtons();
    return;
  }
  const QString scheme = QUrl(href).scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
    SetBusy(true);
    OpenDocument(EncodeText(href));
    SetBusy(false);
  }
}

// --- Title ---

std::string TTomel::DocumentName() const { return NameOf(FileName()); }

std::string TTomel::GetTitle() const {
  std::string title = DocumentName();
  if (const TPaths* paths = GetPaths()) title = paths->StripExtension(title);
  if (IsValidChapter(CurrentChapter())) title += " - " + Book.Titles[CurrentChapter()];
  if (!ReadOnlyMode() && !Saved()) title.insert(0, "*");
  return title;
}

QString TTomel::WindowTitle() const {
  const TPaths* paths = GetPaths();
  QString title = PathText(paths ? paths->StripExtension(DocumentName()) : DocumentName());
  if (IsValidChapter(CurrentChapter())) {
    title += QStringLiteral(" - ") + DecodeTextCapped(Book.Titles[CurrentChapter()], kMaxShownChars);
  }
  if (!ReadOnlyMode() && !Saved()) title.prepend(QLatin1Char('*'));
  // setWindowTitle shows "[*][*]" as "[*]".
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return title;
}

void TTomel::SetSaved(bool saved) { store_.SetSaved(saved); }

}  // namespace tomel
