// TBuilderWindow: formatting the chapter text, links and pictures, and find
// and replace through the book.
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>

#include "builder/builder_window.h"
#include "builder/chapter_body.h"
#include "builder/replace_dialog.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "search/chapter_search.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"

namespace tomel::builder {
namespace {

// Pictures: the largest file read, and the most pixels a side keeps (larger
// ones are scaled down, as a chapter stores every pixel).
constexpr qint64 kMaxPictureFileBytes = 32 * 1024 * 1024;
constexpr int kMaxPictureSide = 2000;

// The colour of a link, as word processors draw one.
const QColor kLinkColor(0, 0, 238);

// An address the reader opens: web and mail addresses, and "#name" for a
// bookmark in the chapter. A bare address is taken as a web or mail one.
QString LinkAddress(QString address) {
  address = address.trimmed();
  if (address.isEmpty() || address.startsWith(QLatin1Char('#'))) return address;
  const QString scheme = QUrl(address).scheme().toLower();
  if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") return address;
  if (address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('/'))) return QStringLiteral("mailto:") + address;
  return QStringLiteral("https://") + address;
}

// Replaces every match in the box, front to back.
int ReplaceInBox(richtext::TRichEdit& box, const QString& phrase, const QString& replacement, int options) {
  int count = 0;
  int from = 0;
  QTextCursor cursor(box.document());
  cursor.beginEditBlock();
  for (;;) {
    const int at = box.FindText(phrase, from, -1, options);
    if (at < 0) break;
    cursor.setPosition(at);
    cursor.setPosition(at + static_cast<int>(phrase.size()), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    from = at + static_cast<int>(replacement.size());
    ++count;
  }
  cursor.endEditBlock();
  return count;
}

}  // namespace

qreal SteppedFontSize(qreal points, int step) {
  const QList<int> sizes = QFontDatabase::standardSizes();
  if (sizes.isEmpty() || step == 0) return points;
  if (step > 0) {
    for (const int size : sizes) {
      if (size > points + 0.01) return size;
    }
    return sizes.back();
  }
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
    if (*it < points - 0.01) return *it;
  }
  return sizes.front();
}

bool TBuilderWindow::RichTextShown() const { return !TextEdit().PlainTextMode() && Viewer().HasCurrentChapter(); }

void TBuilderWindow::MergeCharFormat(const QTextCharFormat& format) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  // With a selection the selection takes the format (one step to undo);
  // without one, only what is typed next does, as in every word processor.
  edit.mergeCurrentCharFormat(format);
  UpdateFormatActions(edit.currentCharFormat());
  edit.setFocus();
}

void TBuilderWindow::SetBold(bool on) {
  QTextCharFormat format;
  format.setFontWeight(on ? QFont::Bold : QFont::Normal);
  MergeCharFormat(format);
}

void TBuilderWindow::SetItalic(bool on) {
  QTextCharFormat format;
  format.setFontItalic(on);
  MergeCharFormat(format);
}

void TBuilderWindow::SetUnderline(bool on) {
  QTextCharFormat format;
  format.setFontUnderline(on);
  MergeCharFormat(format);
}

void TBuilderWindow::SetFontFamily(const QString& family) {
  QTextCharFormat format;
  format.setFontFamilies({family});
  MergeCharFormat(format);
}

void TBuilderWindow::SetFontSize(qreal points) {
  QTextCharFormat format;
  format.setFontPointSize(points);
  MergeCharFormat(format);
}

void TBuilderWindow::StepFontSize(int step) {
  const richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  const qreal now = edit.currentCharFormat().font().pointSizeF();
  SetFontSize(SteppedFontSize(now, step));
}

bool TBuilderWindow::ChooseFont() {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return false;
  // The dialog lists the faces installed: it starts at the one the text is
  // shown in, and a family it stands in for ("Times New Roman" shown as
  // another serif face) stays when the author keeps it.
  const QFont current = edit.currentCharFormat().font();
  const QString shown = QFontInfo(current).family();
  QFont start = current;
  start.setFamilies({shown});
  QFontDialog dialog(start, this);
  dialog.setObjectName(QStringLiteral("FontDialog"));
  dialog.setWindowTitle(TranslateQ("Font"));
  if (GetModal().RunDialog(dialog) != QDialog::Accepted) return false;
  const QFont font = dialog.currentFont();
  QTextCharFormat format;
  const bool sameFamily = font.family() == shown && !current.families().isEmpty();
  format.setFontFamilies(sameFamily ? current.families() : QStringList{font.family()});
  if (font.pointSizeF() > 0) format.setFontPointSize(font.pointSizeF());
  format.setFontWeight(font.weight());
  format.setFontItalic(font.italic());
  format.setFontUnderline(font.underline());
  format.setFontStrikeOut(font.strikeOut());
  MergeCharFormat(format);
  return true;
}

bool TBuilderWindow::ChooseTextColor() {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return false;
  QColorDialog dialog(edit.currentCharFormat().foreground().color(), this);
  dialog.setWindowTitle(TranslateQ("Text Colour"));
  if (GetModal().RunDialog(dialog) != QDialog::Accepted || !dialog.currentColor().isValid()) return false;
  QTextCharFormat format;
  format.setForeground(dialog.currentColor());
  MergeCharFormat(format);
  return true;
}

void TBuilderWindow::SetAlignment(Qt::Alignment alignment) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  edit.setAlignment(alignment);
  UpdateParagraphActions();
}

void TBuilderWindow::ToggleList(bool bulleted) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  const QTextListFormat::Style style = bulleted ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
  QTextCursor cursor = edit.textCursor();
  cursor.beginEditBlock();
  QTextList* list = cursor.currentList();
  if (list && list->format().style() == style) {
    // Plain paragraphs again: every paragraph of the selection leaves its list.
    const QTextDocument* document = edit.document();
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
      if (QTextList* in = block.textList()) {
        in->remove(block);
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        at.setBlockFormat(format);
      }
      if (block == last) break;
    }
  } else {
    QTextListFormat format;
    if (list) {
      format = list->format();
    } else {
      QTextBlockFormat block = cursor.blockFormat();
      format.setIndent(block.indent() + 1);
      block.setIndent(0);
      cursor.setBlockFormat(block);
    }
    format.setStyle(style);
    cursor.createList(format);
  }
  cursor.endEditBlock();
  UpdateParagraphActions();
}

bool TBuilderWindow::InsertLink() {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return false;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("LinkDialog"));
  dialog.setWindowTitle(TranslateQ("Insert Link"));
  auto* form = new QFormLayout(&dialog);
  auto* address = new QLineEdit(&dialog);
  address->setObjectName(QStringLiteral("Address"));
  address->setPlaceholderText(TranslateQ("https://example.com/ or mailto:me@example.com"));
  auto* text = new QLineEdit(edit.textCursor().selectedText(), &dialog);
  text->setObjectName(QStringLiteral("Text"));
  form->addRow(TranslateQ("&Address:"), address);
  form->addRow(TranslateQ("&Text:"), text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(TranslateQ("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(TranslateQ("Cancel"));
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (GetModal().RunDialog(dialog) != QDialog::Accepted || address->text().trimmed().isEmpty()) return false;
  InsertLinkTo(address->text(), text->text());
  return true;
}

void TBuilderWindow::InsertLinkTo(const QString& address, const QString& text) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  const QString href = LinkAddress(address);
  if (href.isEmpty()) return;
  QTextCursor cursor = edit.textCursor();
  const QTextCharFormat around = cursor.charFormat();
  QTextCharFormat link = around;
  link.setAnchor(true);
  link.setAnchorHref(href);
  link.setForeground(kLinkColor);
  link.setFontUnderline(true);
  cursor.insertText(text.isEmpty() ? address.trimmed() : text, link);
  // What is typed next is no longer part of the link.
  QTextCharFormat after = around;
  after.setAnchor(false);
  after.setAnchorHref(QString());
  cursor.setCharFormat(after);
  edit.setTextCursor(cursor);
  edit.setFocus();
}

bool TBuilderWindow::InsertPicture() {
  if (!RichTextShown()) return false;
  OpenRequest request;
  request.owner = this;
  request.caption = TranslateQ("Insert Picture");
  request.folder = pictureFolder_.isEmpty() ? QDir::homePath() : pictureFolder_;
  request.filter = TranslateQ("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)");
  const QStringList chosen = GetModal().AskOpenFileNames(request);
  return !chosen.isEmpty() && InsertPictureFile(chosen.front());
}

bool TBuilderWindow::InsertPictureFile(const QString& path) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return false;
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxPictureFileBytes) {
    ShowFailure("Cannot insert the picture", path, info.isFile() ? "the file is too large" : "is not a regular file");
    return false;
  }
  QImageReader reader(path);
  const QSize size = reader.size();
  if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > 64LL * 1024 * 1024) {
    ShowFailure("Cannot insert the picture", path, "the picture is too large");
    return false;
  }
  QImage image = reader.read();
  if (image.isNull()) {
    ShowFailure("Cannot insert the picture", path, reader.errorString().toStdString());
    return false;
  }
  if (std::max(image.width(), image.height()) > kMaxPictureSide) {
    image = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  const QUrl name(QStringLiteral("builder-picture-%1").arg(++pictureCount_));
  edit.document()->addResource(QTextDocument::ImageResource, name, image);
  QTextImageFormat format;
  format.setName(name.toString());
  format.setWidth(image.width());
  format.setHeight(image.height());
  edit.textCursor().insertImage(format);
  pictureFolder_ = info.absolutePath();
  edit.setFocus();
  return true;
}

TReplaceDialog& TBuilderWindow::ReplaceDialog() {
  if (!replaceDialog_) {
    replaceDialog_ = new TReplaceDialog(this);
    connect(replaceDialog_, &TReplaceDialog::FindNextWanted, this, [this] { FindNextMatch(); });
    connect(replaceDialog_, &TReplaceDialog::ReplaceWanted, this, [this] { ReplaceMatch(); });
    connect(replaceDialog_, &TReplaceDialog::ReplaceAllWanted, this, [this] { ReplaceAll(); });
  }
  return *replaceDialog_;
}

void TBuilderWindow::ShowReplace() {
  TReplaceDialog& dialog = ReplaceDialog();
  const QString selected = TextEdit().textCursor().selectedText();
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) dialog.SetPhrase(selected);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

// From the end of the selection to the end of the chapter, then through the
// following chapters, round to the start of the chapter shown.
bool TBuilderWindow::FindNextMatch() {
  TTomel& v = Viewer();
  TReplaceDialog& dialog = ReplaceDialog();
  const QString phrase = dialog.Phrase();
  const int options = dialog.Options();
  richtext::TRichEdit& edit = TextEdit();
  dialog.SetStatus({});
  if (phrase.isEmpty() || v.Book.Count < 1) return false;
  const int length = static_cast<int>(phrase.size());
  const auto select = [&](int at) {
    edit.Select(at, length);
    edit.ensureCursorVisible();
    return true;
  };
  const int current = v.CurrentChapter();
  const int start = v.IsValidChapter(current) ? edit.SelStart() + edit.SelLength() : 0;
  if (v.IsValidChapter(current)) {
    if (const int at = edit.FindText(phrase, start, -1, options); at >= 0) return select(at);
  }
  for (int step = 1; step <= v.Book.Count; ++step) {
    const int index = ((v.IsValidChapter(current) ? current : -1) + step) % v.Book.Count;
    if (index == current) {
      if (const int at = edit.FindText(phrase, 0, start, options); at >= 0) return select(at);
      break;
    }
    if (search::FindInChapter(v.Book.Body(index), phrase, options) < 0) continue;
    v.GoToChapter(index);
    if (const int at = edit.FindText(phrase, 0, -1, options); at >= 0) return select(at);
  }
  dialog.SetStatus(TranslateQ("No further matches found"));
  return false;
}

bool TBuilderWindow::ReplaceMatch() {
  TReplaceDialog& dialog = ReplaceDialog();
  richtext::TRichEdit& edit = TextEdit();
  const QString phrase = dialog.Phrase();
  if (Viewer().HasCurrentChapter() && !phrase.isEmpty() && edit.SelLength() == phrase.size() &&
      edit.FindText(phrase, edit.SelStart(), edit.SelLength(), dialog.Options()) == edit.SelStart()) {
    edit.textCursor().insertText(dialog.Replacement());
  }
  return FindNextMatch();
}

// Every chapter through a box of its own, each stored as it was kept (rich
// or plain), as one step; the chapter shown comes first, to be shown again.
int TBuilderWindow::ReplaceAll() {
  TTomel& v = Viewer();
  TReplaceDialog& dialog = ReplaceDialog();
  const QString phrase = dialog.Phrase();
  const QString replacement = dialog.Replacement();
  const int options = dialog.Options();
  if (phrase.isEmpty()) return 0;
  v.CommitChapter();
  int count = 0;
  std::vector<TChapterRecord> changes;
  richtext::TRichEdit work;
  for (int index = 0; index < v.Book.Count; ++index) {
    const std::string& body = v.Book.Body(index);
    if (search::FindInChapter(body, phrase, options) < 0) continue;
    const bool plain = !richtext::IsRtf(body);
    work.SetPlainTextMode(plain, plain ? LineEndOf(body) : std::string("\r\n"));
    work.LoadFromBytes(body);
    const int replaced = ReplaceInBox(work, phrase, replacement, options);
    if (replaced == 0) continue;
    TChapterRecord change;
    change.id = document_->IdAt(index);
    change.body = work.SaveToBytes();
    changes.push_back(std::move(change));
    count += replaced;
  }
  const int shown = document_->IdAt(v.CurrentChapter());
  std::stable_partition(changes.begin(), changes.end(), [shown](const TChapterRecord& c) { return c.id == shown; });
  document_->ChangeChapters(TranslateQ("Replace All"), std::move(changes), kBodyField);
  dialog.SetStatus(TranslateQ("Replaced: %1").arg(count));
  return count;
}

}  // namespace tomel::builder
