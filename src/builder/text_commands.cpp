// TBuilderWindow: formatting the chapter text, links and pictures, and find
// and replace through the book.
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

#include "builder/builder_window.h"
#include "builder/chapter_body.h"
#include "builder/replace_dialog.h"
#include "richtext/chapter_links.h"
#include "richtext/picture_bytes.h"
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
// Also the widest a picture may be resized to in ResizePicture, and the top of the width field in
// EditPicture when it counts pixels.
constexpr int kMaxPictureSide = 2000;
// A photo scaled down or turned upright is encoded again at this quality.
constexpr int kJpegQuality = 90;
// The narrowest text a picture is fitted to.
constexpr int kMinTextWidth = 32;

// The colour of a link, as word processors draw one.
const QColor kLinkColor(0, 0, 238);

// An address the reader opens: web and mail addresses, and "#name" for a
// bookmark in the chapter. A bare address is taken as a web or mail one.
QString LinkAddress(QString address) {
  address = address.trimmed();
  // An empty address stays empty, and SetLinkUnderCursor and InsertLinkTo give up on it; a "#name"
  // bookmark is kept exactly as typed.
  if (address.isEmpty() || address.startsWith(QLatin1Char('#'))) return address;
  const QString scheme = QUrl(address).scheme().toLower();
  if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"chapter") return address;
  if (address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('/'))) return QStringLiteral("mailto:") + address;
  return QStringLiteral("https://") + address;
}

// The one character at `position` when it is a picture.
bool PictureAtPosition(QTextDocument& document, int position, QTextCursor& picture) {
  // PictureUnderCursor passes the caret's position less one, which is -1 at the very start of the
  // chapter.
  if (position < 0) return false;
  const QTextBlock block = document.findBlock(position);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    // Only the fragment that holds `position` decides; the others in the block are passed over.
    if (position < fragment.position() || position >= fragment.position() + fragment.length()) continue;
    // A fragment may hold more than one character, so the cursor below selects only the single
    // character at `position`.
    if (!fragment.charFormat().isImageFormat()) return false;
    picture = QTextCursor(&document);
    picture.setPosition(position);
    picture.setPosition(position + 1, QTextCursor::KeepAnchor);
    return true;
  }
  return false;
}

// The link a position is in (or just after): the run of characters of its
// block that link to one target. False when it is in none.
bool LinkAtPosition(QTextDocument& document, int position, QTextCursor& link) {
  const QTextBlock block = document.findBlock(position);
  std::vector<QTextFragment> fragments;
  // Only this block's fragments are gathered, so a link never runs past the end of its paragraph.
  for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
  // A fragment counts as a link only when it is an anchor with a target that is not empty;
  // InsertLinkTo ends a link by setting an empty target.
  const auto linked = [](const QTextFragment& f) { return f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty(); };
  // The character after the caret, else the one before it.
  std::ptrdiff_t at = -1;
  // The pass for `position` runs first, and the `at < 0` test stops the pass for `position - 1`
  // once a link is found. So the character after the caret wins, and at a block's start only it
  // can match, since the character before is not in this block.
  for (const int p : {position, position - 1}) {
    for (std::size_t i = 0; i < fragments.size() && at < 0; ++i) {
      const QTextFragment& f = fragments[i];
      if (p >= f.position() && p < f.position() + f.length() && linked(f)) at = static_cast<std::ptrdiff_t>(i);
    }
  }
  if (at < 0) return false;
  const QString href = fragments[static_cast<std::size_t>(at)].charFormat().anchorHref();
  // A neighbour joins the run only when it is in range, is a link, and has the very same target.
  const auto same = [&](std::ptrdiff_t i) {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(fragments.size()) &&
           linked(fragments[static_cast<std::size_t>(i)]) &&
           fragments[static_cast<std::size_t>(i)].charFormat().anchorHref() == href;
  };
  std::ptrdiff_t first = at;
  std::ptrdiff_t last = at;
  while (same(first - 1)) --first;
  while (same(last + 1)) ++last;
  const QTextFragment& end = fragments[static_cast<std::size_t>(last)];
  link = QTextCursor(&document);
  link.setPosition(fragments[static_cast<std::size_t>(first)].position());
  // The cursor's anchor is the start of the run and its position is the end, so callers read the
  // link's bounds from selectionStart and selectionEnd.
  link.setPosition(end.position() + end.length(), QTextCursor::KeepAnchor);
  return true;
}

// Replaces every match in the box, front to back.
int ReplaceInBox(richtext::TRichEdit& box, const QString& phrase, const QString& replacement, int options) {
  int count = 0;
  int from = 0;
  QTextCursor cursor(box.document());
  // The edit block makes every replacement in the box one step to undo.
  cursor.beginEditBlock();
  for (;;) {
    // The search starts at `from`; a negative result means there are no more matches and ends the
    // loop.
    const int at = box.FindText(phrase, from, -1, options);
    if (at < 0) break;
    cursor.setPosition(at);
    // The match is taken to be exactly as long as the phrase, and that span is what gets replaced.
    cursor.setPosition(at + static_cast<int>(phrase.size()), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    // The next search starts after the inserted text, so a replacement that contains the phrase is
    // not matched again. Replacing "a" with "aa" at 0 resumes at 2, not 1, and so never loops.
    from = at + static_cast<int>(replacement.size());
    ++count;
  }
  cursor.endEditBlock();
  return count;
}

}  // namespace

// Only the sign of `step` matters: it moves one standard size up or down. With sizes {10, 11, 12,
// 14}, 12 goes up to 14 and 13 goes down to 12. A size within 0.01 of a listed one counts as that
// size, so 12.005 also goes up to 14. Past either end the largest or the smallest size is
// returned. With no sizes, or a step of 0, the size comes back unchanged.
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

// Every formatting command checks this first: it needs rich text mode and a chapter in the box.
bool TBuilderWindow::RichTextShown() const { return !TextEdit().PlainTextMode() && Viewer().HasCurrentChapter(); }

void TBuilderWindow::MergeCharFormat(const QTextCharFormat& format) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  // With a selection the selection takes the format (one step to undo);
  // without one, only what is typed next does, as in every word processor.
  edit.mergeCurrentCharFormat(format);
  // The toolbar's toggles are refreshed from the format the text now has, not from the one just
  // merged.
  UpdateFormatActions(edit.currentCharFormat());
  // The focus goes back to the text after a toolbar button or a dialog.
  edit.setFocus();
}

void TBuilderWindow::SetBold(bool on) {
  // The format sets only the weight, so merging leaves the text's other properties as they were.
  QTextCharFormat format;
  // Turning bold off sets the Normal weight rather than clearing the weight, so text in any other
  // weight also becomes Normal.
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
  // The family list is replaced by the single family chosen, with no fallbacks.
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
  // The step starts from the size at the caret, or at the selection as the box reports it.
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
  // QFontInfo gives the family actually used to draw the text, which can differ from the families
  // the format asks for.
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
  // A font sized in pixels reports a point size of -1, so the size is set only when it is
  // positive.
  if (font.pointSizeF() > 0) format.setFontPointSize(font.pointSizeF());
  // Weight, italic, underline and strike-out are all set, so clearing a style in the dialog also
  // clears it in the text.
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
  // The dialog starts at the text's current colour.
  QColorDialog dialog(edit.currentCharFormat().foreground().color(), this);
  dialog.setWindowTitle(TranslateQ("Text Colour"));
  // Cancelling, or a colour that is not valid, changes nothing and returns false.
  if (GetModal().RunDialog(dialog) != QDialog::Accepted || !dialog.currentColor().isValid()) return false;
  QTextCharFormat format;
  format.setForeground(dialog.currentColor());
  MergeCharFormat(format);
  return true;
}

void TBuilderWindow::SetAlignment(Qt::Alignment alignment) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  // The alignment goes to every paragraph the selection touches, or to the caret's paragraph;
  // UpdateParagraphActions then refreshes the alignment buttons.
  edit.setAlignment(alignment);
  UpdateParagraphActions();
}

void TBuilderWindow::ToggleList(bool bulleted) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  const QTextListFormat::Style style = bulleted ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
  QTextCursor cursor = edit.textCursor();
  // Whether the list is removed or created, it is one step to undo.
  cursor.beginEditBlock();
  QTextList* list = cursor.currentList();
  // The same kind of list at the caret toggles lists off; another kind, or none, makes the
  // selection a list of the kind asked for.
  if (list && list->format().style() == style) {
    // Plain paragraphs again: every paragraph of the selection leaves its list.
    const QTextDocument* document = edit.document();
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    // The walk goes from the first block of the selection and stops after the block holding its
    // end, so blocks outside the selection keep their lists.
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
      if (QTextList* in = block.textList()) {
        in->remove(block);
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
        // A block that leaves its list gets an indent of 0, not the indent it had before it joined
        // the list.
        format.setIndent(0);
        at.setBlockFormat(format);
      }
      if (block == last) break;
    }
  } else {
    QTextListFormat format;
    if (list) {
      // Switching between bullets and numbers keeps the existing list's format, its indent
      // included; only the style changes.
      format = list->format();
    } else {
      QTextBlockFormat block = cursor.blockFormat();
      // A paragraph's own indent moves into the list: a block at indent 0 makes a list at indent
      // 1, and the block's indent is set to 0.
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
  const TTomel& v = Viewer();
  // The link under the caret is edited; elsewhere a new one goes in.
  QTextCursor existing;
  // Only the start of the selection is tested for a link.
  const bool editing = LinkAtPosition(*edit.document(), edit.textCursor().selectionStart(), existing);
  const QString href = editing ? existing.charFormat().anchorHref() : QString();
  // LinkedChapter gives the chapter the target names or -1; adding 1 to it picks the combo row,
  // where row 0 is the address row and row i + 1 is chapter i.
  const int linked = editing ? LinkedChapter(v.Book, href) : -1;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("LinkDialog"));
  dialog.setWindowTitle(editing ? TranslateQ("Edit Link") : TranslateQ("Insert Link"));
  auto* form = new QFormLayout(&dialog);
  auto* target = new QComboBox(&dialog);
  target->setObjectName(QStringLiteral("Target"));
  target->addItem(TranslateQ("A web or mail address"));
  for (int i = 0; i < v.Book.Count; ++i) {
    target->addItem(QStringLiteral("%1. ").arg(i + 1) + DecodeTextCapped(v.Book.Titles[i], kMaxShownChars));
  }
  target->setCurrentIndex(linked + 1);
  // The address field is filled only for a link to something other than a chapter, and only that
  // row enables it (see the connection below).
  auto* address = new QLineEdit(linked < 0 ? href : QString(), &dialog);
  address->setObjectName(QStringLiteral("Address"));
  address->setPlaceholderText(TranslateQ("https://example.com/ or mailto:me@example.com"));
  address->setEnabled(linked < 0);
  connect(target, &QComboBox::currentIndexChanged, address, [address](int index) { address->setEnabled(index == 0); });
  // When editing, the text field starts with the whole link's text; otherwise it starts with the
  // selection.
  auto* text = new QLineEdit((editing ? existing : edit.textCursor()).selectedText(), &dialog);
  text->setObjectName(QStringLiteral("Text"));
  form->addRow(TranslateQ("&Link to:"), target);
  form->addRow(TranslateQ("&Address:"), address);
  form->addRow(TranslateQ("&Text:"), text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(TranslateQ("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(TranslateQ("Cancel"));
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (GetModal().RunDialog(dialog) != QDialog::Accepted) return false;
  // Row 0 gives -1, meaning the typed address is used; other rows give the chapter index.
  const int chapter = target->currentIndex() - 1;
  const QString chosen = chapter >= 0 ? ChapterLink(chapter) : address->text().trimmed();
  // An empty address, or a chapter that gives no target, ends the command without a change.
  if (chosen.isEmpty()) return false;
  // SetLinkUnderCursor looks up the link at the caret again; the dialog is modal, so the caret is
  // where it was when the dialog opened.
  if (editing) return SetLinkUnderCursor(chosen, text->text());
  InsertLinkTo(chosen, text->text());
  return true;
}

QString TBuilderWindow::ChapterLink(int index) const {
  const TTomel& v = Viewer();
  // An index that is not a valid chapter gives an empty target, which InsertLink takes as nothing
  // to link to.
  return v.IsValidChapter(index) ? ChapterLinkTarget(index, v.Book.Titles[index]) : QString();
}

bool TBuilderWindow::LinkUnderCursor() const {
  QTextCursor link;
  return RichTextShown() && LinkAtPosition(*TextEdit().document(), TextEdit().textCursor().selectionStart(), link);
}

bool TBuilderWindow::SetLinkUnderCursor(const QString& address, const QString& text) {
  richtext::TRichEdit& edit = TextEdit();
  QTextCursor link;
  if (!RichTextShown() || !LinkAtPosition(*edit.document(), edit.textCursor().selectionStart(), link)) return false;
  const QString href = LinkAddress(address);
  if (href.isEmpty()) return false;
  // One step: the target, and the text when it changed.
  link.beginEditBlock();
  // New, non-empty text replaces the link's characters. It takes the format of the character
  // before the selection's end, which is the link's last character, with the new target.
  if (!text.isEmpty() && text != link.selectedText()) {
    QTextCharFormat format = link.charFormat();
    format.setAnchorHref(href);
    link.insertText(text, format);
  } else {
    // With no new text, only the anchor flag and target are merged, so each part of the link keeps
    // its own formatting.
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(href);
    link.mergeCharFormat(format);
  }
  link.endEditBlock();
  QTextCursor end = edit.textCursor();
  // Both branches leave the link's end at selectionEnd; the caret goes there.
  end.setPosition(link.selectionEnd());
  edit.setTextCursor(end);
  // Typing right after the edited link should not extend it.
  LeaveLinkEnd();
  edit.setFocus();
  return true;
}

void TBuilderWindow::LeaveLinkEnd() {
  if (!RichTextShown()) return;
  richtext::TRichEdit& edit = TextEdit();
  QTextCursor cursor = edit.textCursor();
  // A cursor's format is that of the character before it, here the character just left of the
  // caret.
  const QTextCharFormat before = cursor.charFormat();
  // Nothing changes with a selection, or when the character before the caret is not a link.
  if (cursor.hasSelection() || !before.isAnchor() || before.anchorHref().isEmpty()) return;
  QTextCursor next = cursor;
  // If the next character in the same paragraph carries the same target, the caret is inside the
  // link and typing stays part of it.
  if (next.movePosition(QTextCursor::NextCharacter) && !cursor.atBlockEnd() &&
      next.charFormat().anchorHref() == before.anchorHref()) {
    return;  // inside the link
  }
  QTextCharFormat after = before;
  after.setAnchor(false);
  after.clearProperty(QTextFormat::AnchorHref);
  // The link colour and underline are dropped only when the colour is exactly kLinkColor. A link
  // the author recoloured passes its colour and underline on to the text typed next.
  if (after.foreground().color() == kLinkColor) {
    after.clearForeground();
    after.setFontUnderline(false);
  }
  // This sets only the format for what is typed next; no existing text changes.
  edit.setCurrentCharFormat(after);
}

bool TBuilderWindow::RemoveLink() {
  richtext::TRichEdit& edit = TextEdit();
  QTextCursor link;
  if (!RichTextShown() || !LinkAtPosition(*edit.document(), edit.textCursor().selectionStart(), link)) return false;
  const int from = link.selectionStart();
  const int to = link.selectionEnd();
  // The text stays; the target goes, and with it the link's own colour and
  // underline (formats of the text itself stay).
  std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
  for (QTextBlock block = edit.document()->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Fragments entirely before or after the link are skipped; those that overlap it are clipped
      // to it below.
      if (fragment.position() + fragment.length() <= from || fragment.position() >= to) continue;
      QTextCharFormat format = fragment.charFormat();
      format.setAnchor(false);
      format.clearProperty(QTextFormat::AnchorHref);
      // Only the default link colour and underline are removed; any other colour stays with the
      // text.
      if (format.foreground().color() == kLinkColor) {
        format.clearForeground();
        format.setFontUnderline(false);
      }
      QTextCursor part(edit.document());
      part.setPosition(std::max(from, fragment.position()));
      part.setPosition(std::min(to, fragment.position() + fragment.length()), QTextCursor::KeepAnchor);
      changes.emplace_back(part, format);
    }
  }
  link.beginEditBlock();
  // Changing formats moves no characters, so the cursors made during the walk still cover their
  // parts, and all of them form one step to undo.
  for (auto& [part, format] : changes) part.setCharFormat(format);
  link.endEditBlock();
  edit.setFocus();
  return true;
}

void TBuilderWindow::InsertLinkTo(const QString& address, const QString& text) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return;
  const QString href = LinkAddress(address);
  if (href.isEmpty()) return;
  QTextCursor cursor = edit.textCursor();
  // The format before the caret is the base for the link and for what follows it, so the link
  // keeps the text's font.
  const QTextCharFormat around = cursor.charFormat();
  QTextCharFormat link = around;
  link.setAnchor(true);
  link.setAnchorHref(href);
  link.setForeground(kLinkColor);
  link.setFontUnderline(true);
  QString shown = text;
  if (shown.isEmpty()) {
    const int chapter = LinkedChapter(Viewer().Book, href);
    shown = chapter >= 0 ? DecodeTextCapped(Viewer().Book.Titles[chapter], kMaxShownChars) : address.trimmed();
  }
  // Any selection is replaced by the link text.
  cursor.insertText(shown, link);
  // What is typed next is no longer part of the link.
  QTextCharFormat after = around;
  after.setAnchor(false);
  // An empty target is what the link test in this file treats as no link.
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
  // The folder of the last picture inserted, else the home folder.
  request.folder = pictureFolder_.isEmpty() ? QDir::homePath() : pictureFolder_;
  request.filter = TranslateQ("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)");
  const QStringList chosen = GetModal().AskOpenFileNames(request);
  // Only the first file chosen is inserted.
  return !chosen.isEmpty() && InsertPictureFile(chosen.front());
}

bool TBuilderWindow::InsertPictureFile(const QString& path) {
  richtext::TRichEdit& edit = TextEdit();
  if (!RichTextShown()) return false;
  const QFileInfo info(path);
  // The size is checked before anything is read, and a path that is not a regular file fails here
  // too.
  if (!info.isFile() || info.size() > kMaxPictureFileBytes) {
    ShowFailure("Cannot insert the picture", path, info.isFile() ? "the file is too large" : "is not a regular file");
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowFailure("Cannot insert the picture", path, file.errorString().toStdString());
    return false;
  }
  // At most kMaxPictureFileBytes are read, even if the file has grown since the check.
  const QByteArray bytes = file.read(kMaxPictureFileBytes);
  file.close();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // Decoding from the bytes in memory makes the image come from the same bytes that may be kept
  // for a JPEG.
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // The pixel count comes from the header, before decoding. The product is taken in 64 bits, so
  // huge sides cannot overflow: 8192 × 8192 (exactly 64 Mi pixels) passes, while 8193 × 8192 is
  // refused.
  if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > 64LL * 1024 * 1024) {
    ShowFailure("Cannot insert the picture", path, "the picture is too large");
    return false;
  }
  // The bytes count as JPEG only when the reader and IsJpeg both say so.
  const bool jpeg = reader.format() == "jpeg" && richtext::IsJpeg(bytes);
  // A photo turned by its camera is stored upright, as it is shown.
  const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    ShowFailure("Cannot insert the picture", path, reader.errorString().toStdString());
    return false;
  }
  bool scaled = false;
  if (std::max(image.width(), image.height()) > kMaxPictureSide) {
    // The longest side is brought down to kMaxPictureSide with the proportions kept: 4000 × 3000
    // becomes 2000 × 1500.
    image = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled = true;
  }
  QTextCursor cursor = edit.textCursor();
  // The picture stands in the text's format, so what is typed after it goes
  // on in that format too: the text's own, not a link's or a picture's.
  QTextCharFormat around = cursor.charFormat();
  for (const int property : {int(QTextFormat::ObjectType), int(QTextFormat::ImageName), int(QTextFormat::ImageWidth),
                             int(QTextFormat::ImageHeight), int(QTextFormat::IsAnchor), int(QTextFormat::AnchorHref),
                             richtext::kPictureBytesProperty}) {
    // Clearing the image, link and picture-byte properties leaves only the text's own properties.
    // Both the picture's format and the format for what is typed after it come from this.
    around.clearProperty(property);
  }
  QTextImageFormat format;
  format.merge(around);
  // A photo stays a JPEG: its own bytes when they hold what is shown, else
  // the pixels kept, encoded again as JPEG.
  if (jpeg) {
    QByteArray kept = bytes;
    // The file's bytes are kept unchanged only when the picture is neither scaled nor turned;
    // otherwise the decoded pixels are encoded again.
    if (scaled || turned) {
      kept.clear();
      QBuffer out(&kept);
      out.open(QIODevice::WriteOnly);
      // If encoding fails, the bytes are emptied; IsJpeg then rejects them, and no bytes property
      // is set.
      if (!image.save(&out, "JPEG", kJpegQuality)) kept.clear();
    }
    if (richtext::IsJpeg(kept)) format.setProperty(richtext::kPictureBytesProperty, kept);
  }
  // The counter rises with each insert, so each picture gets a resource name of its own in the
  // document.
  const QUrl name(QStringLiteral("builder-picture-%1").arg(++pictureCount_));
  edit.document()->addResource(QTextDocument::ImageResource, name, image);
  format.setName(name.toString());
  // As wide as the text at most, so readers never scroll sideways.
  const QSizeF shown = FittedPictureSize(image.size(), TextWidth());
  format.setWidth(shown.width());
  format.setHeight(shown.height());
  cursor.insertImage(format);
  // The caret continues in the surrounding text's format, not the picture's.
  cursor.setCharFormat(around);
  edit.setTextCursor(cursor);
  // The folder is remembered only after an insert succeeds.
  pictureFolder_ = info.absolutePath();
  edit.setFocus();
  return true;
}

bool TBuilderWindow::PictureUnderCursor(QTextCursor& picture) const {
  if (!RichTextShown()) return false;
  const QTextCursor caret = TextEdit().textCursor();
  QTextDocument& document = *TextEdit().document();
  // A picture selected, else the one after the caret, else the one before it.
  if (caret.hasSelection()) {
    // A selection counts only when it is exactly one character and that character is a picture.
    return caret.selectionEnd() - caret.selectionStart() == 1 &&
           PictureAtPosition(document, caret.selectionStart(), picture);
  }
  // With no selection, the character after the caret is tried first, then the one before it.
  return PictureAtPosition(document, caret.position(), picture) ||
         PictureAtPosition(document, caret.position() - 1, picture);
}

QSize TBuilderWindow::PicturePixels(const QTextImageFormat& format) const {
  const QVariant resource = TextEdit().document()->resource(QTextDocument::ImageResource, QUrl(format.name()));
  QImage image;
  // The resource may be stored as encoded bytes or as an image; anything else leaves a null image,
  // whose size callers test with isEmpty.
  if (resource.typeId() == QMetaType::QByteArray) {
    image = QImage::fromData(resource.toByteArray());
  } else if (resource.canConvert<QImage>()) {
    image = qvariant_cast<QImage>(resource);
  }
  return image.size();
}

bool TBuilderWindow::ResizePicture(qreal width) {
  QTextCursor picture;
  // A width below 1 is refused.
  if (!PictureUnderCursor(picture) || width < 1) return false;
  QTextImageFormat format = picture.charFormat().toImageFormat();
  // The proportions of the picture's pixels, else of its place.
  QSizeF proportions = QSizeF(PicturePixels(format));
  // When the pixels cannot be found, the size the picture is shown at gives the proportions
  // instead.
  if (proportions.isEmpty()) proportions = QSizeF(format.width(), format.height());
  if (proportions.isEmpty()) return false;
  width = std::min(width, static_cast<qreal>(kMaxPictureSide));
  // The height follows the proportions and is at least 1: a picture of 800 × 600 pixels given a
  // width of 400 gets a height of 300.
  const qreal height = std::max<qreal>(1, std::round(width * proportions.height() / proportions.width()));
  // Returns false when the picture is already this size, so a caller can tell that nothing
  // changed.
  if (format.width() == width && format.height() == height) return false;
  format.setWidth(std::round(width));
  format.setHeight(height);
  picture.setCharFormat(format);
  return true;
}

bool TBuilderWindow::EditPicture() {
  QTextCursor picture;
  if (!PictureUnderCursor(picture)) return false;
  const QTextImageFormat format = picture.charFormat().toImageFormat();
  const QSize pixels = PicturePixels(format);
  const int textWidth = TextWidth();
  // The width the picture is shown at, or its pixel width when the format has none.
  const qreal shown = format.width() > 0 ? format.width() : pixels.width();
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("PictureDialog"));
  dialog.setWindowTitle(TranslateQ("Picture Properties"));
  auto* form = new QFormLayout(&dialog);
  // The picture's own size is listed only when its pixels could be found.
  if (!pixels.isEmpty()) {
    auto* own = new QLabel(TranslateQ("%1 × %2 pixels").arg(pixels.width()).arg(pixels.height()), &dialog);
    own->setTextFormat(Qt::PlainText);
    form->addRow(TranslateQ("The picture:"), own);
  }
  auto* width = new QSpinBox(&dialog);
  width->setObjectName(QStringLiteral("Width"));
  auto* unit = new QComboBox(&dialog);
  unit->setObjectName(QStringLiteral("Unit"));
  unit->addItem(TranslateQ("pixels"));
  unit->addItem(TranslateQ("% of the text width"));
  auto* row = new QHBoxLayout;
  row->addWidget(width, 1);
  row->addWidget(unit);
  auto* widthLabel = new QLabel(TranslateQ("&Width:"), &dialog);
  widthLabel->setBuddy(width);
  form->addRow(widthLabel, row);
  auto* height = new QLabel(&dialog);
  height->setObjectName(QStringLiteral("Height"));
  form->addRow(TranslateQ("Height:"), height);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(TranslateQ("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(TranslateQ("Cancel"));
  QPushButton* fit = buttons->addButton(TranslateQ("&Fit to the Text"), QDialogButtonBox::ResetRole);
  fit->setObjectName(QStringLiteral("Fit"));
  QPushButton* own = buttons->addButton(TranslateQ("&Own Size"), QDialogButtonBox::ResetRole);
  own->setObjectName(QStringLiteral("OwnSize"));
  own->setEnabled(!pixels.isEmpty());
  form->addRow(buttons);
  // The same fallback ResizePicture uses: the pixels' proportions, else the shown size.
  const QSizeF proportions = pixels.isEmpty() ? QSizeF(format.width(), format.height()) : QSizeF(pixels);
  // The width in pixels that the fields say.
  const auto chosenPixels = [=] {
    // A percentage becomes pixels of the text width: 50% of 600 is 300, and the result is never
    // below 1.
    return unit->currentIndex() == 0 ? width->value() : std::max(1, static_cast<int>(std::lround(width->value() * textWidth / 100.0)));
  };
  const auto showHeight = [=] {
    const double h = proportions.isEmpty() ? 0 : chosenPixels() * proportions.height() / proportions.width();
    // With no proportions the height is 0, so the label reads 1 pixel.
    height->setText(TranslateQ("%1 pixels (the proportions are kept)").arg(std::max(1L, std::lround(h))));
  };
  const auto setPixels = [=](int pixelsWide) {
    if (unit->currentIndex() == 0) {
      width->setValue(pixelsWide);
    } else {
      // Pixels become a percentage of the text width: 300 of 600 is 50.
      width->setValue(static_cast<int>(std::lround(100.0 * pixelsWide / textWidth)));
    }
  };
  const auto setUnit = [=](int index) {
    // The same width, told in the other unit.
    const int before = index == 0 ? static_cast<int>(std::lround(width->value() * textWidth / 100.0))
                                  : width->value();
    // Blocking the field's signals keeps setRange and setValue from updating the height midway;
    // showHeight runs once at the end.
    const QSignalBlocker blocker(width);
    // In percent, the top of the range is kMaxPictureSide as a share of the text width: with a
    // text 600 wide, that is 100 × 2000 / 600, or 333%.
    width->setRange(1, index == 0 ? kMaxPictureSide : std::max(1, 100 * kMaxPictureSide / textWidth));
    width->setSuffix(index == 0 ? QString() : QStringLiteral("%"));
    setPixels(before);
    showHeight();
  };
  width->setRange(1, kMaxPictureSide);
  width->setValue(static_cast<int>(std::lround(shown)));
  showHeight();
  connect(width, &QSpinBox::valueChanged, &dialog, [=] { showHeight(); });
  connect(unit, &QComboBox::currentIndexChanged, &dialog, [=](int index) { setUnit(index); });
  connect(fit, &QPushButton::clicked, &dialog, [=] {
    // Fitting uses the proportions, so a picture narrower than the text keeps its own width.
    setPixels(static_cast<int>(FittedPictureSize(proportions.toSize(), textWidth).width()));
  });
  // Its own size is capped at kMaxPictureSide.
  connect(own, &QPushButton::clicked, &dialog, [=] { setPixels(std::min(pixels.width(), kMaxPictureSide)); });
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The width is selected so that typing replaces it.
  width->selectAll();
  width->setFocus();
  if (GetModal().RunDialog(dialog) != QDialog::Accepted) return false;
  // Only the width is passed on; ResizePicture works out the height again from the same
  // proportions.
  const bool changed = ResizePicture(chosenPixels());
  TextEdit().setFocus();
  return changed;
}

int TBuilderWindow::TextWidth() const {
  const TTomel& v = Viewer();
  const richtext::TRichEdit& edit = TextEdit();
  // What the book's window leaves for the text: its width less the frame
  // around the text box, the box's border, a scroll bar and the page margins.
  const int around = v.ViewForm()->width() - edit.width();
  const int scrollBar = edit.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &edit);
  // The frame and the document margin are taken once on each side.
  const int margins = 2 * (edit.frameWidth() + static_cast<int>(std::ceil(edit.document()->documentMargin())));
  // A book window 800 wide, with 20 around the box, a 16-pixel scroll bar and margins of 2 × (1 +
  // 4), leaves 754. The result is never below kMinTextWidth.
  return std::max(kMinTextWidth, v.BookWindowWidth() - around - scrollBar - margins);
}

QSizeF FittedPictureSize(const QSize& picture, int textWidth) {
  // An empty size comes back unchanged, so the division below never meets a zero width.
  if (picture.isEmpty()) return QSizeF(picture);
  if (picture.width() <= textWidth) return QSizeF(picture);
  // Wider pictures shrink to the text width with the proportions kept: 1200 × 900 in 600 becomes
  // 600 × 450, and the height is never below 1.
  return QSizeF(textWidth, std::max(1.0, static_cast<double>(textWidth) * picture.height() / picture.width()));
}

TReplaceDialog& TBuilderWindow::ReplaceDialog() {
  // The dialog is made once, on first use, as a child of the window; its three signals are
  // connected only then, so each fires one handler.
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
  // A selection becomes the phrase only when it stays inside one paragraph; selectedText marks
  // paragraph breaks with U+2029.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) dialog.SetPhrase(selected);
  // The dialog is not modal; it is shown, raised and activated, so it stays open while the author
  // works in the text.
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
  // Any earlier status message is cleared before each search.
  dialog.SetStatus({});
  if (phrase.isEmpty() || v.Book.Count < 1) return false;
  const int length = static_cast<int>(phrase.size());
  const auto select = [&](int at) {
    edit.Select(at, length);
    edit.ensureCursorVisible();
    return true;
  };
  const int current = v.CurrentChapter();
  // With no chapter shown, the search starts at 0 and every chapter is tried in the loop.
  const int start = v.IsValidChapter(current) ? edit.SelStart() + edit.SelLength() : 0;
  if (v.IsValidChapter(current)) {
    if (const int at = edit.FindText(phrase, start, -1, options); at >= 0) return select(at);
  }
  for (int step = 1; step <= v.Book.Count; ++step) {
    // Each chapter after the current one is tried once, wrapping around: with 5 chapters and
    // chapter 3 shown, the steps give 4, 0, 1, 2, then 3. With no valid chapter, the steps give 0
    // to 4, and none equals the current one.
    const int index = ((v.IsValidChapter(current) ? current : -1) + step) % v.Book.Count;
    if (index == current) {
      // Back at the chapter shown, only its text before the starting point is searched, since the
      // rest was searched first.
      if (const int at = edit.FindText(phrase, 0, start, options); at >= 0) return select(at);
      break;
    }
    // The stored body is searched first, so chapters without a match are never loaded into the
    // box.
    if (search::FindInChapter(v.Book.Body(index), phrase, options) < 0) continue;
    v.GoToChapter(index);
    // If the box finds no match after all, the loop goes on to the next chapter.
    if (const int at = edit.FindText(phrase, 0, -1, options); at >= 0) return select(at);
  }
  dialog.SetStatus(TranslateQ("No further matches found"));
  return false;
}

bool TBuilderWindow::ReplaceMatch() {
  TReplaceDialog& dialog = ReplaceDialog();
  richtext::TRichEdit& edit = TextEdit();
  const QString phrase = dialog.Phrase();
  // Only a selection that is exactly one match of the phrase, found where it starts, is replaced;
  // anything else just moves on to the next match.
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
  // Committing first puts unsaved edits in the box into the book, so the bodies read below are
  // current.
  v.CommitChapter();
  int count = 0;
  std::vector<TChapterRecord> changes;
  // One box, never shown, is reused for each chapter.
  richtext::TRichEdit work;
  for (int index = 0; index < v.Book.Count; ++index) {
    const std::string& body = v.Book.Body(index);
    // Chapters whose stored body has no match are skipped without being loaded.
    if (search::FindInChapter(body, phrase, options) < 0) continue;
    const bool plain = !richtext::IsRtf(body);
    // A plain chapter keeps its own line ending; a rich one is loaded with "\r\n".
    work.SetPlainTextMode(plain, plain ? LineEndOf(body) : std::string("\r\n"));
    work.LoadFromBytes(body);
    const int replaced = ReplaceInBox(work, phrase, replacement, options);
    // A chapter whose stored body matched but where the box replaced nothing gets no record.
    if (replaced == 0) continue;
    TChapterRecord change;
    change.id = document_->IdAt(index);
    change.body = work.SaveToBytes();
    changes.push_back(std::move(change));
    count += replaced;
  }
  const int shown = document_->IdAt(v.CurrentChapter());
  // The stable partition moves the shown chapter's record to the front and keeps the others in
  // book order.
  std::stable_partition(changes.begin(), changes.end(), [shown](const TChapterRecord& c) { return c.id == shown; });
  // All the changed chapters go to the document together under the name "Replace All", with
  // kBodyField.
  document_->ChangeChapters(TranslateQ("Replace All"), std::move(changes), kBodyField);
  // The count is the sum of the replacements in every chapter.
  dialog.SetStatus(TranslateQ("Replaced: %1").arg(count));
  return count;
}

}  // namespace tomel::builder
