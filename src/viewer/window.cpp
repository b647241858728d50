// TTomel's window: the tree of controls, its layout and the book's settings on it.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "pictures/glyphs.h"
#include "richtext/rich_edit.h"
#include "storage/text_helpers.h"
#include "support/language.h"
#include "support/misc.h"
#include "support/open_document.h"
#include "support/services.h"
#include "support/text_codec.h"
#include "viewer/chapter_list.h"
#include "viewer/colors.h"
#include "viewer/tomel.h"

namespace tomel {
namespace {

constexpr int kMargin = 10;
constexpr int kButtonSize = 25;
constexpr int kButtonPanelWidth = 27;
constexpr int kSplitterHeight = 12;
constexpr int kTextPanelHeight = 140;
constexpr int kMinListHeight = 10;

// A glyph for every device pixel ratio up to 4, each scaled by whole pixels so
// that the small pictures stay sharp on scaled displays.
QIcon GlyphIcon(TGlyph glyph) {
  const QImage image = GlyphImage(glyph);
  QIcon icon;
  if (image.isNull()) return icon;
  for (int ratio = 1; ratio <= 4; ++ratio) {
    QPixmap pixmap = QPixmap::fromImage(image.scaled(image.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    pixmap.setDevicePixelRatio(ratio);
    icon.addPixmap(pixmap);
  }
  return icon;
}

void SetBackground(QWidget* widget, TColorRef color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* widget, TColorRef color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ToQColor(color));
  widget->setPalette(palette);
}

QFrame* FlatPanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::NoFrame);
  panel->setLineWidth(0);
  return panel;
}

}  // namespace

void TTomel::BuildWindow() {
  viewForm_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
  viewForm_->setObjectName(QStringLiteral("ViewForm"));
  viewForm_->setAutoFillBackground(true);

  paneForm_ = new QWidget(viewForm_.get());
  paneForm_->setObjectName(QStringLiteral("PaneForm"));
  auto* paneLayout = new QVBoxLayout(paneForm_);
  paneLayout->setContentsMargins(0, 0, 0, 0);

  // The splitter holds the list panel above and the content panel below; its
  // handle is the bar the user drags.
  listSplitter_ = new QSplitter(Qt::Vertical, paneForm_);
  listSplitter_->setObjectName(QStringLiteral("ListSplitter"));
  listSplitter_->setHandleWidth(kSplitterHeight);
  listSplitter_->setChildrenCollapsible(false);
  paneLayout->addWidget(listSplitter_);

  listPanel_ = FlatPanel(listSplitter_);
  listPanel_->setObjectName(QStringLiteral("ListPanel"));
  listPanel_->setMinimumHeight(1);
  auto* listLayout = new QGridLayout(listPanel_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);

  listLabel_ = new QLabel(TranslateQ("Chapters"), listPanel_);
  listLabel_->setObjectName(QStringLiteral("ListLabel"));
  listLayout->addWidget(listLabel_, 0, 0, 1, 2);

  chapterList_ = new QListWidget(listPanel_);
  chapterList_->setObjectName(QStringLiteral("ChapterList"));
  chapterList_->setFrameStyle(QFrame::Box | QFrame::Plain);
  chapterList_->setLineWidth(1);
  chapterList_->setUniformItemSizes(true);
  chapterList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // entries are cut at the edge
  chapterList_->setItemDelegate(new TChapterListDelegate(Book, chapterList_));
  chapterList_->setCursor(Qt::PointingHandCursor);
  chapterList_->setSelectionMode(QAbstractItemView::SingleSelection);
  chapterList_->setAutoFillBackground(true);
  chapterList_->viewport()->setAutoFillBackground(true);
  listLayout->addWidget(chapterList_, 1, 0);

  buttonPanel_ = new QFrame(listPanel_);
  buttonPanel_->setObjectName(QStringLiteral("ButtonPanel"));
  buttonPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  buttonPanel_->setLineWidth(1);
  buttonPanel_->setFixedWidth(kButtonPanelWidth);
  auto* buttonLayout = new QVBoxLayout(buttonPanel_);
  buttonLayout->setContentsMargins(1, 1, 1, 1);
  buttonLayout->setSpacing(0);
  static constexpr const char* kHints[] = {"Previous Chapter", "Next Chapter", "Options"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(buttonPanel_);
    button->setObjectName(QStringLiteral("ToolButton%1").arg(i));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button->setIcon(GlyphIcon(static_cast<TGlyph>(i)));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(TranslateQ(kHints[i]));
    buttonLayout->addWidget(button);
    toolButtons_[static_cast<std::size_t>(i)] = button;
    connect(button, &QToolButton::clicked, this, [this, button] { ControlClick(button); });
  }
  buttonLayout->addStretch(1);
  listLayout->addWidget(buttonPanel_, 1, 1);

  contentPanel_ = FlatPanel(listSplitter_);
  contentPanel_->setObjectName(QStringLiteral("ContentPanel"));
  contentPanel_->setMinimumHeight(1);  // a tall list may squeeze the text right down
  auto* contentLayout = new QVBoxLayout(contentPanel_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  contentLabel_ = new QLabel(TranslateQ("Chapter Content"), contentPanel_);
  contentLabel_->setObjectName(QStringLiteral("ContentLabel"));
  contentLayout->addWidget(contentLabel_);

  textPanel_ = new QFrame(contentPanel_);
  textPanel_->setObjectName(QStringLiteral("TextPanel"));
  textPanel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  textPanel_->setLineWidth(1);
  textPanel_->resize(textPanel_->width(), kTextPanelHeight);
  auto* textLayout = new QVBoxLayout(textPanel_);
  textLayout->setContentsMargins(1, 1, 1, 1);
  contentLayout->addWidget(textPanel_, 1);

  textEdit_ = new richtext::TRichEdit(textPanel_);
  textEdit_->setObjectName(QStringLiteral("TextEdit"));
  textEdit_->setFrameShape(QFrame::NoFrame);
  textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textLayout->addWidget(textEdit_);

  listSplitter_->addWidget(listPanel_);
  listSplitter_->addWidget(contentPanel_);
  listSplitter_->setStretchFactor(0, 0);
  listSplitter_->setStretchFactor(1, 1);
  listSplitter_->setAutoFillBackground(true);

  leftLinkLabel_ = new QLabel(viewForm_.get());
  leftLinkLabel_->setObjectName(QStringLiteral("LeftLinkLabel"));
  QFont linkFont = leftLinkLabel_->font();
  linkFont.setUnderline(true);
  leftLinkLabel_->setFont(linkFont);
  leftLinkLabel_->setCursor(Qt::PointingHandCursor);
  rightLinkLabel_ = new QLabel(viewForm_.get());
  rightLinkLabel_->setObjectName(QStringLiteral("RightLinkLabel"));
  rightLinkLabel_->setFont(linkFont);
  rightLinkLabel_->setCursor(Qt::PointingHandCursor);

  searchEdit_ = new richtext::TRichEdit(viewForm_.get());
  searchEdit_->setObjectName(QStringLiteral("SearchEdit"));
  searchEdit_->move(-2000, -2000);
  searchEdit_->hide();

  // Events.
  viewForm_->installEventFilter(this);
  textPanel_->installEventFilter(this);
  textEdit_->viewport()->installEventFilter(this);
  textEdit_->viewport()->setMouseTracking(true);
  leftLinkLabel_->installEventFilter(this);
  rightLinkLabel_->installEventFilter(this);
  connect(chapterList_, &QListWidget::currentRowChanged, this, [this] { ControlClick(chapterList_); });
  connect(listSplitter_, &QSplitter::splitterMoved, this, [this] { ControlClick(listSplitter_); });
  connect(textEdit_, &richtext::TRichEdit::Changed, this, [this] { TextChange(); });
  textEdit_->SetKeyFilter([this](richtext::TRichEdit&, int& key, Qt::KeyboardModifiers modifiers) {
    TextKeyDown(key, modifiers);
  });
  connect(textEdit_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (textPopupMenu_) textPopupMenu_->popup(textEdit_->viewport()->mapToGlobal(at));
  });
}

bool TTomel::eventFilter(QObject* watched, QEvent* event) {
  // While the window is torn down (the pointer is already cleared) nothing is handled.
  if (!viewForm_) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Resize && (watched == viewForm_.get() || watched == textPanel_)) {
    DoResize(watched);
  } else if (event->type() == QEvent::MouseButtonRelease &&
             (watched == leftLinkLabel_ || watched == rightLinkLabel_)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) ControlClick(watched);
  } else if (watched == textEdit_->viewport() &&
             (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QString href = textEdit_->anchorAt(mouse->position().toPoint());
    if (event->type() == QEvent::MouseMove) {
      textEdit_->viewport()->setCursor(href.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    } else if (mouse->button() == Qt::LeftButton && !href.isEmpty() && textEdit_->SelLength() == 0) {
      FollowLink(href);
    }
  }
  return QObject::eventFilter(watched, event);
}

void TTomel::DoResize(QObject* sender) {
  try {
    if (sender == viewForm_.get()) {
      const int linkHeight =
          leftLinkLabel_->isVisibleTo(viewForm_.get()) || rightLinkLabel_->isVisibleTo(viewForm_.get())
              ? leftLinkLabel_->height()
              : 0;
      const int width = viewForm_->width() - 2 * kMargin;
      const int height = viewForm_->height() - 2 * kMargin - linkHeight;
      paneForm_->setGeometry(kMargin, kMargin, width, height);
      const int gap = (viewForm_->height() - height) / 2;
      leftLinkLabel_->move(kMargin, height + gap);
      rightLinkLabel_->move(kMargin + width - rightLinkLabel_->width(), height + gap);
      // The list keeps the book's height while the window allows it.
      if (LimitedListHeight() != listPanel_->height()) PlaceListPanel();
    } else if (sender == textPanel_) {
      textEdit_->viewport()->update();
    }
  } catch (...) {
  }
}

int TTomel::LimitedListHeight() const { return std::min(Book.Info.ListHeight, viewForm_->height() - 30); }

void TTomel::PlaceListPanel() {
  const int listHeight = LimitedListHeight();
  const int total = std::max(paneForm_->height(), listHeight + kSplitterHeight + 1);
  listSplitter_->setSizes({std::max(listHeight, 1), std::max(total - listHeight - kSplitterHeight, 1)});
}

bool TTomel::ApplySettings() {
  bool changed = false;
  try {
    const TTomelInfo& info = Book.Info;
    if (info.WindowColor != FromQColor(viewForm_->palette().color(QPalette::Window))) {
      for (QWidget* widget : {viewForm_.get(), static_cast<QWidget*>(listPanel_), static_cast<QWidget*>(buttonPanel_),
                              static_cast<QWidget*>(listSplitter_), contentPanel_}) {
        SetBackground(widget, info.WindowColor);
      }
      const TColorRef text = TextColorFor(info.WindowColor, -1);
      for (QLabel* label : {listLabel_, contentLabel_, leftLinkLabel_, rightLinkLabel_}) SetTextColor(label, text);
      changed = true;
    }
    if (info.ListColor != FromQColor(chapterList_->viewport()->palette().color(QPalette::Base))) {
      QPalette palette = chapterList_->palette();
      palette.setColor(QPalette::Base, ToQColor(info.ListColor));
      palette.setColor(QPalette::Window, ToQColor(info.ListColor));
      chapterList_->setPalette(palette);
      chapterList_->viewport()->setPalette(palette);
      chapterList_->viewport()->update();
      changed = true;
    }
    if (info.ListHeight < kMinListHeight || LimitedListHeight() != listPanel_->height()) {
      Book.Info.ListHeight = std::max(info.ListHeight, kMinListHeight);
      PlaceListPanel();
      changed = true;
    }
    bool linksChanged = false;
    for (auto [label, link] : {std::pair{leftLinkLabel_, &info.Link}, std::pair{rightLinkLabel_, &info.Link2}}) {
      const QString shown = DecodeText(StripLinkPrefix(*link));
      if (shown != label->text()) {
        label->setText(shown);
        label->adjustSize();
        if (shown.isEmpty()) label->resize(label->width(), label->fontMetrics().height());
        label->setVisible(!shown.isEmpty());
        changed = linksChanged = true;
      }
    }
    // Nothing of the text leaves the box when the book forbids copying: not
    // through the clipboard, a drag or the selection buffer.
    textEdit_->SetCopyAllowed(CopyPermitted());
    if (info.WordWrap != textEdit_->WordWrap()) {
      textEdit_->SetWordWrap(info.WordWrap);
      changed = true;
    }
    if (chapterList_->count() != Book.Count) RebuildList();
    if (linksChanged) DoResize(viewForm_.get());
    UpdateButtons();
    return changed;
  } catch (...) {
    return false;
  }
}

void TTomel::UpdateView() {
  DoResize(viewForm_.get());
  UpdateButtons();
  chapterList_->viewport()->update();
  TitleChanged();
}

TColorRef TTomel::TextColorFor(TColorRef color, int threshold) {
  if (threshold < 30) threshold = 160;
  const auto t = static_cast<TColorRef>(threshold);
  const TColorRef r = color & 0xFF;
  const TColorRef g = (color >> 8) & 0xFF;
  const TColorRef b = (color >> 16) & 0xFF;
  return g >= t || (r >= t && b >= t) ? 0x000000u : 0xFFFFFFu;
}

void TTomel::ControlClick(QObject* sender) {
  try {
    if (sender == toolButtons_[0]) {
      GoPrevious();
    } else if (sender == toolButtons_[1]) {
      GoNext();
    } else if (sender == toolButtons_[2]) {
      ShowOptionsMenu();
    } else if (sender == listSplitter_) {
      Book.Info.ListHeight = listPanel_->height();
    } else if (sender == chapterList_) {
      GoToChapter(chapterList_->currentRow());
    } else if (sender == leftLinkLabel_ || sender == rightLinkLabel_) {
      SetBusy(true);
      const auto* label = static_cast<QLabel*>(sender);
      if (TMisc* misc = GetMisc()) OpenDocument(misc->MakeLink(EncodeText(label->text())));
    }
  } catch (...) {
  }
  SetBusy(false);
}

void TTomel::ShowOptionsMenu() {
  if (optionsMenu_) optionsMenu_->popup(QCursor::pos());
}

}  // namespace tomel
