#include "viewer/view_form.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "pictures/glyphs.h"
#include "richtext/rich_edit.h"
#include "storage/text_helpers.h"
#include "support/language.h"
#include "support/text_codec.h"
#include "viewer/chapter_list.h"
#include "viewer/colors.h"

namespace tomel {
namespace {

constexpr int kMargin = 10;
constexpr int kButtonSize = 25;
constexpr int kButtonPanelWidth = 27;
constexpr int kSplitterHeight = 12;
constexpr int kTextPanelHeight = 140;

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

TViewForm::TViewForm(const TTomelItems& book, QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint), book_(book) {
  setObjectName(QStringLiteral("ViewForm"));
  setAutoFillBackground(true);
  // The window's own colours wherever it is put: a container such as a
  // scroll area would otherwise lend it its background role.
  setBackgroundRole(QPalette::Window);
  setForegroundRole(QPalette::WindowText);
  Build();
}

TViewForm::~TViewForm() = default;

void TViewForm::Build() {
  paneForm_ = new QWidget(this);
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
  chapterList_->setItemDelegate(new TChapterListDelegate(book_, chapterList_));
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

  for (int i : {LeftLink, RightLink}) {
    auto* label = new QLabel(this);
    label->setObjectName(i == LeftLink ? QStringLiteral("LeftLinkLabel") : QStringLiteral("RightLinkLabel"));
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    linkLabels_[static_cast<std::size_t>(i)] = label;
  }

  // What the user does.
  connect(toolButtons_[PreviousButton], &QToolButton::clicked, this, &TViewForm::PreviousWanted);
  connect(toolButtons_[NextButton], &QToolButton::clicked, this, &TViewForm::NextWanted);
  connect(toolButtons_[OptionsButton], &QToolButton::clicked, this, &TViewForm::OptionsWanted);
  connect(chapterList_, &QListWidget::currentRowChanged, this, &TViewForm::ChapterChosen);
  connect(chapterList_->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            // `row` is where the row went before the move took it out.
            emit ChapterDragged(start, row > start ? row - 1 : row);
          });
  connect(listSplitter_, &QSplitter::splitterMoved, this, [this] {
    listHeight_ = listPanel_->height();
    emit ListHeightChanged(listHeight_);
  });
  connect(textEdit_, &richtext::TRichEdit::Changed, this, &TViewForm::TextChanged);
  connect(textEdit_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    emit ContextMenuWanted(textEdit_->viewport()->mapToGlobal(at));
  });
  textPanel_->installEventFilter(this);
  textEdit_->viewport()->installEventFilter(this);
  textEdit_->viewport()->setMouseTracking(true);
}

void TViewForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

bool TViewForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize && watched == textPanel_) {
    textEdit_->viewport()->update();
  } else if (type == QEvent::MouseButtonRelease && (watched == LeftLinkLabel() || watched == RightLinkLabel())) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      emit LinkActivated(watched == LeftLinkLabel() ? LeftLink : RightLink);
    }
  } else if (watched == textEdit_->viewport() && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QString href = textEdit_->anchorAt(mouse->position().toPoint());
    if (type == QEvent::MouseMove) {
      textEdit_->viewport()->setCursor(href.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    } else if (mouse->button() == Qt::LeftButton && !href.isEmpty() && textEdit_->SelLength() == 0) {
      emit AnchorActivated(href);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TViewForm::LayOut() {
  const QLabel* left = LeftLinkLabel();
  const QLabel* right = RightLinkLabel();
  const int linkHeight = left->isVisibleTo(this) || right->isVisibleTo(this) ? left->height() : 0;
  const int width = this->width() - 2 * kMargin;
  const int height = this->height() - 2 * kMargin - linkHeight;
  paneForm_->setGeometry(kMargin, kMargin, width, height);
  const int gap = (this->height() - height) / 2;
  linkLabels_[LeftLink]->move(kMargin, height + gap);
  linkLabels_[RightLink]->move(kMargin + width - right->width(), height + gap);
  // The list keeps the height asked for while the window allows it.
  if (LimitedListHeight(listHeight_) != listPanel_->height()) PlaceListPanel();
}

int TViewForm::LimitedListHeight(int listHeight) const { return std::min(listHeight, height() - 30); }

void TViewForm::PlaceListPanel() {
  const int listHeight = LimitedListHeight(listHeight_);
  const int total = std::max(paneForm_->height(), listHeight + kSplitterHeight + 1);
  listSplitter_->setSizes({std::max(listHeight, 1), std::max(total - listHeight - kSplitterHeight, 1)});
}

bool TViewForm::ApplySettings(const TTomelInfo& info, bool copyAllowed) {
  bool changed = false;
  if (info.WindowColor != FromQColor(palette().color(QPalette::Window))) {
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(listPanel_),
                            static_cast<QWidget*>(buttonPanel_), static_cast<QWidget*>(listSplitter_), contentPanel_}) {
      SetBackground(widget, info.WindowColor);
    }
    const TColorRef text = TextColorFor(info.WindowColor, -1);
    for (QLabel* label : {listLabel_, contentLabel_, LeftLinkLabel(), RightLinkLabel()}) SetTextColor(label, text);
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
  listHeight_ = info.ListHeight;
  if (LimitedListHeight(listHeight_) != listPanel_->height()) {
    PlaceListPanel();
    changed = true;
  }
  bool linksChanged = false;
  for (auto [label, link] : {std::pair{LeftLinkLabel(), &info.Link}, std::pair{RightLinkLabel(), &info.Link2}}) {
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
  textEdit_->SetCopyAllowed(copyAllowed);
  if (info.WordWrap != textEdit_->WordWrap()) {
    textEdit_->SetWordWrap(info.WordWrap);
    changed = true;
  }
  if (linksChanged) LayOut();
  return changed;
}

void TViewForm::SetReadOnlyMode(bool readOnly) {
  textEdit_->setReadOnly(readOnly);
  chapterList_->setDragDropMode(readOnly ? QAbstractItemView::NoDragDrop : QAbstractItemView::InternalMove);
}

void TViewForm::SetBusy(bool busy, bool readOnlyMode) {
  chapterList_->setEnabled(!busy);
  textEdit_->setReadOnly(busy || readOnlyMode);
  buttonPanel_->setEnabled(!busy);
}

void TViewForm::SetChapterCount(int count) {
  const QSignalBlocker blocker(chapterList_);
  const int selected = chapterList_->currentRow();
  while (chapterList_->count() > count) delete chapterList_->takeItem(chapterList_->count() - 1);
  while (chapterList_->count() < count) chapterList_->addItem(QString());
  if (selected >= count) chapterList_->setCurrentRow(-1);
  chapterList_->viewport()->update();
}

void TViewForm::SelectChapter(int index) {
  const QSignalBlocker blocker(chapterList_);
  chapterList_->setCurrentRow(index >= 0 && index < chapterList_->count() ? index : -1);
}

void TViewForm::SetStepButtons(bool previous, bool next) {
  toolButtons_[PreviousButton]->setEnabled(previous);
  toolButtons_[NextButton]->setEnabled(next);
}

void TViewForm::SetOptionsButtonVisible(bool visible) { toolButtons_[OptionsButton]->setVisible(visible); }

void TViewForm::SetTextMenuWanted(bool wanted) {
  textMenuWanted_ = wanted;
  textEdit_->setContextMenuPolicy(wanted ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

QPoint TViewForm::OptionsMenuPosition() const {
  const QToolButton* button = toolButtons_[OptionsButton];
  return button->mapToGlobal(QPoint(0, button->height()));
}

}  // namespace tomel
