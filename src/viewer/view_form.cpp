/*
 * Builds and runs the book's window: a frameless widget whose vertical splitter holds the chapter
 * list, with a column of Previous, Next and Options buttons, above the chapter text, plus two link
 * labels below the splitter. It does not act on the book. What the user does becomes signals, and
 * the owner answers through setters such as ApplySettings, SetChapterCount, UpdateChapterNames,
 * SelectChapter and SetBusy. Layout is done by hand: every resize goes through LayOut, which
 * places the pane within margins, puts the link labels under it and keeps the wanted list height
 * within what the window allows. One event filter drives the focus ring, clicks in the list, link
 * activation, the text's menu and link hovering.
 */
#include "viewer/view_form.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "pictures/glyphs.h"
#include "richtext/rich_edit.h"
#include "support/language.h"
#include "support/text_codec.h"
#include "viewer/chapter_list.h"
#include "viewer/colors.h"
#include "viewer/links.h"

namespace tomel {
namespace {

constexpr int kMargin = 10;
constexpr int kButtonSize = 25;
// 27 is the 25-pixel button plus the panel's one-pixel frame on each side.
constexpr int kButtonPanelWidth = 27;
constexpr int kSplitterHeight = 12;
// Only the panel's starting height; its layout decides the real one.
constexpr int kTextPanelHeight = 140;

// A glyph for every device pixel ratio up to 4, each scaled by whole pixels so
// that the small pictures stay sharp on scaled displays.
QIcon GlyphIcon(TGlyph glyph) {
  // For each ratio from 1 to 4 the image is enlarged to that multiple, for example twice its size
  // for ratio 2, and tagged with the ratio so Qt picks the pixmap matching the screen. Fast
  // transformation repeats pixels instead of blending them. A null image gives an empty icon.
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
  // Without auto-fill, a child widget does not paint its palette's Window colour.
  widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* widget, TColorRef color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ToQColor(color));
  widget->setPalette(palette);
}

// The focus frame: two rings of one pixel round a control, black outside and
// white inside, so that one of them stands out on any colour. It is drawn
// above the controls, only where the rings are, and takes no mouse events.
class FocusRing final : public QWidget {
 public:
  // Each ring is one pixel wide, so the frame takes 2 pixels on every side.
  static constexpr int kWidth = 2;

  explicit FocusRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

  // Surrounds `rect` (in the parent's coordinates).
  void Surround(const QRect& rect) {
    // For a 100 x 20 control the ring is 104 x 24. Its mask cuts out the inner 100 x 20, so the
    // control stays visible beneath. Geometry and mask are recomputed only when the rectangle
    // moves.
    const QRect outer = rect.adjusted(-kWidth, -kWidth, kWidth, kWidth);
    if (outer != geometry()) {
      setGeometry(outer);
      setMask(QRegion(QRect(QPoint(), outer.size())) -
              QRegion(QRect(QPoint(), outer.size()).adjusted(kWidth, kWidth, -kWidth, -kWidth)));
    }
    // Raising keeps the ring above siblings created or raised after it.
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel rectangle spans width + 1 pixels, hence the -1. The white ring is drawn one
    // pixel further in.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
};

// Screen readers see a link label as a link, named by its address (Enter
// or Space follows it).
constexpr const char* kLinkLabelProperty = "tomelLinkLabel";

QAccessibleInterface* LinkLabelAccessibleFactory(const QString& className, QObject* object) {
  // Any other object gets null, so Qt falls back to its usual interface; only QLabels marked with
  // the property become links.
  if (className != QLatin1String("QLabel") || !object || !object->property(kLinkLabelProperty).toBool()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Link);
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
  // The form paints its own background rather than showing whatever lies behind it.
  setAutoFillBackground(true);
  // The window's own colours wherever it is put: a container such as a
  // scroll area would otherwise lend it its background role.
  setBackgroundRole(QPalette::Window);
  setForegroundRole(QPalette::WindowText);
  Build();
  // Set after Build, so the minimum applies to the finished form.
  setMinimumSize(kMinWindowWidth, kMinWindowHeight);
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
  // In a vertical splitter the handle width is the bar's height, which LimitedListHeight and
  // PlaceListPanel subtract.
  listSplitter_->setHandleWidth(kSplitterHeight);
  // Neither panel can be dragged down to nothing.
  listSplitter_->setChildrenCollapsible(false);
  paneLayout->addWidget(listSplitter_);

  listPanel_ = FlatPanel(listSplitter_);
  listPanel_->setObjectName(QStringLiteral("ListPanel"));
  auto* listLayout = new QGridLayout(listPanel_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);

  listLabel_ = new QLabel(TranslateQ("Chapters"), listPanel_);
  listLabel_->setTextFormat(Qt::PlainText);
  listLabel_->setObjectName(QStringLiteral("ListLabel"));
  listLayout->addWidget(listLabel_, 0, 0, 1, 2);

  chapterList_ = new QListWidget(listPanel_);
  chapterList_->setObjectName(QStringLiteral("ChapterList"));
  chapterList_->setFrameStyle(QFrame::Box | QFrame::Plain);
  chapterList_->setLineWidth(1);
  chapterList_->setUniformItemSizes(true);
  chapterList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // entries are cut at the edge
  chapterList_->setItemDelegate(new TChapterListDelegate(book_, look_, chapterList_));
  chapterList_->setCursor(Qt::PointingHandCursor);
  chapterList_->setSelectionMode(QAbstractItemView::SingleSelection);
  chapterList_->setAutoFillBackground(true);
  chapterList_->viewport()->setAutoFillBackground(true);
  chapterList_->setAccessibleName(TranslateQ("Chapters"));
  listLayout->addWidget(chapterList_, 1, 0);

  buttonPanel_ = new QFrame(listPanel_);
  buttonPanel_->setObjectName(QStringLiteral("ButtonPanel"));
  buttonPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  buttonPanel_->setLineWidth(1);
  buttonPanel_->setFixedWidth(kButtonPanelWidth);
  auto* buttonLayout = new QVBoxLayout(buttonPanel_);
  // The panel's one-pixel frame already puts the buttons at 1, 1 + 25 i.
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  buttonLayout->setSpacing(0);
  static constexpr const char* kHints[] = {"Previous Chapter", "Next Chapter", "Options"};
  // The loop index picks the glyph, the hint and the slot in toolButtons_, so these three stay in
  // step.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(buttonPanel_);
    button->setObjectName(QStringLiteral("ToolButton%1").arg(i));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button->setIcon(GlyphIcon(static_cast<TGlyph>(i)));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(TranslateQ(kHints[i]));
    button->setAccessibleName(TranslateQ(kHints[i]));
    buttonLayout->addWidget(button);
    toolButtons_[static_cast<std::size_t>(i)] = button;
  }
  // The stretch keeps the buttons packed at the top of the panel.
  buttonLayout->addStretch(1);
  listLayout->addWidget(buttonPanel_, 1, 1);

  contentPanel_ = FlatPanel(listSplitter_);
  contentPanel_->setObjectName(QStringLiteral("ContentPanel"));
  auto* contentLayout = new QVBoxLayout(contentPanel_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  contentLabel_ = new QLabel(TranslateQ("Chapter Content"), contentPanel_);
  contentLabel_->setTextFormat(Qt::PlainText);
  contentLabel_->setObjectName(QStringLiteral("ContentLabel"));
  contentLayout->addWidget(contentLabel_);

  textPanel_ = new QFrame(contentPanel_);
  textPanel_->setObjectName(QStringLiteral("TextPanel"));
  textPanel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  textPanel_->setLineWidth(1);
  textPanel_->resize(textPanel_->width(), kTextPanelHeight);
  auto* textLayout = new QVBoxLayout(textPanel_);
  textLayout->setContentsMargins(0, 0, 0, 0);  // the page meets the frame
  contentLayout->addWidget(textPanel_, 1);

  textEdit_ = new richtext::TRichEdit(textPanel_);
  textEdit_->setObjectName(QStringLiteral("TextEdit"));
  textEdit_->setFrameShape(QFrame::NoFrame);
  textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textEdit_->setAccessibleName(TranslateQ("Chapter Content"));
  textLayout->addWidget(textEdit_);

  // However the splitter and the window are sized, the list keeps its label,
  // one entry and its buttons, and the text its label and two lines.
  listPanel_->setMinimumHeight(listLabel_->sizeHint().height() +
                               std::max(kChapterEntryHeight + 2, buttonPanel_->sizeHint().height()));
  contentPanel_->setMinimumHeight(contentLabel_->sizeHint().height() + 2 * textEdit_->fontMetrics().lineSpacing() +
                                  2 * static_cast<int>(textEdit_->document()->documentMargin()) + 2);
  listSplitter_->addWidget(listPanel_);
  listSplitter_->addWidget(contentPanel_);
  // Height the window gains or loses goes to the content panel; the list panel keeps its size.
  listSplitter_->setStretchFactor(0, 0);
  listSplitter_->setStretchFactor(1, 1);
  listSplitter_->setAutoFillBackground(true);

  // The function-local static installs the factory once per process, however many forms are built.
  static const bool kLinkFactory = [] {
    QAccessible::installFactory(LinkLabelAccessibleFactory);
    return true;
  }();
  (void)kLinkFactory;
  for (int i : {LeftLink, RightLink}) {
    // The labels are children of the form, outside the pane, and are placed by PlaceLinkLabels.
    auto* label = new QLabel(this);
    label->setProperty(kLinkLabelProperty, true);
    label->setObjectName(i == LeftLink ? QStringLiteral("LeftLinkLabel") : QStringLiteral("RightLinkLabel"));
    label->setTextFormat(Qt::PlainText);  // a link is the book's text, never markup
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    // Strong focus lets Tab reach the labels; the event filter turns Enter, Return and Space on
    // them into LinkActivated.
    label->setFocusPolicy(Qt::StrongFocus);
    // LayOut reads a label's height before any caption is set, so the label gets its line height
    // now.
    label->resize(0, label->fontMetrics().height());
    label->hide();
    label->installEventFilter(this);
    linkLabels_[static_cast<std::size_t>(i)] = label;
  }

  // What the user does.
  connect(toolButtons_[PreviousButton], &QToolButton::clicked, this, &TViewForm::PreviousWanted);
  connect(toolButtons_[NextButton], &QToolButton::clicked, this, &TViewForm::NextWanted);
  connect(toolButtons_[OptionsButton], &QToolButton::clicked, this, &TViewForm::OptionsWanted);
  connect(chapterList_, &QListWidget::currentRowChanged, this, &TViewForm::ChapterChosen);
  // Example: dragging row 2 to just before row 5 reports row 5, so the chapter's new index is 4;
  // dragging row 5 up to before row 2 reports 2.
  connect(chapterList_->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            // `row` is where the row went before the move took it out.
            emit ChapterDragged(start, row > start ? row - 1 : row);
          });
  connect(listSplitter_, &QSplitter::splitterMoved, this, [this] {
    // The user's own height is kept, so later layouts restore it while the window allows.
    listHeight_ = listPanel_->height();
    emit ListHeightChanged(listHeight_);
  });
  connect(textEdit_, &richtext::TRichEdit::Changed, this, &TViewForm::TextChanged);
  textPanel_->installEventFilter(this);
  chapterList_->viewport()->installEventFilter(this);
  textEdit_->installEventFilter(this);
  textEdit_->viewport()->installEventFilter(this);
  // Mouse tracking delivers moves with no button pressed, which the link-cursor code in the event
  // filter needs.
  textEdit_->viewport()->setMouseTracking(true);

  // The keyboard's way round: the list, the text, the buttons, the links.
  QWidget* previous = chapterList_;
  for (QWidget* next : std::initializer_list<QWidget*>{textEdit_, toolButtons_[PreviousButton],
                                                       toolButtons_[NextButton], toolButtons_[OptionsButton],
                                                       LeftLinkLabel(), RightLinkLabel()}) {
    setTabOrder(previous, next);
    previous = next;
  }
  // The ring is made after the other children, so it starts above them.
  focusRing_ = new FocusRing(this);
  for (QWidget* control : std::initializer_list<QWidget*>{chapterList_, textEdit_, toolButtons_[PreviousButton],
                                                          toolButtons_[NextButton], toolButtons_[OptionsButton]}) {
    // The filter sees FocusIn on these controls to decide whether the ring shows.
    control->installEventFilter(this);
  }
  // When a panel moves or resizes, the ring is placed again around the focused control.
  listPanel_->installEventFilter(this);
  contentPanel_->installEventFilter(this);
  // Focus leaving the form, or moving inside it without a FocusIn on a filtered control, still
  // updates the ring.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateFocusRing(); });
  AddShortcuts();
}

void TViewForm::AddShortcuts() {
  const auto add = [this](const QKeySequence& keys, auto action) {
    auto* shortcut = new QShortcut(keys, this);
    // The shortcuts fire only while the focus is inside this form, not in the owner's other
    // widgets.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
  };
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::ALT | Qt::Key_Right)}) {
    add(keys, [this] { emit NextWanted(); });
  }
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
    add(keys, [this] { emit PreviousWanted(); });
  }
  // Ctrl+= zooms in as well, so the unshifted key works.
  for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
    add(keys, [this] { textEdit_->SetZoom(textEdit_->Zoom() + richtext::TRichEdit::kZoomStep); });
  }
  add(QKeySequence(QKeySequence::ZoomOut), [this] { textEdit_->SetZoom(textEdit_->Zoom() - richtext::TRichEdit::kZoomStep); });
  // Resets the zoom to 100.
  add(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { textEdit_->SetZoom(100); });
  add(QKeySequence(QKeySequence::SelectAll), [this] {
    // Select All does nothing in a book that forbids copying.
    if (textEdit_->CopyAllowed()) textEdit_->selectAll();
  });
  add(QKeySequence(Qt::SHIFT | Qt::Key_F10), [this] { emit ContextMenuWanted(KeyboardMenuPosition()); });
}

void TViewForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every size change runs the manual layout.
  LayOut();
}

bool TViewForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool link = watched == LeftLinkLabel() || watched == RightLinkLabel();
  if (type == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Tab and shortcut focus turn the ring on, and a mouse click turns it off. Other reasons, such
    // as a window being activated, leave the choice as it was.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
      keyboardFocus_ = true;
    } else if (reason == Qt::MouseFocusReason) {
      keyboardFocus_ = false;
    }
    UpdateFocusRing();
  } else if ((type == QEvent::Resize || type == QEvent::Move) && (watched == listPanel_ || watched == contentPanel_)) {
    UpdateFocusRing();
  }
  if (watched == chapterList_->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
       type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove)) {
    // The empty space below the last entry is no entry: a click there keeps
    // the current chapter selected and highlighted.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Returning true drops the event, moves included, so neither a click nor a drag starting below
    // the last entry changes the selection.
    if (!chapterList_->indexAt(mouse->position().toPoint()).isValid()) return true;
  }
  if (type == QEvent::Resize && watched == textPanel_) {
    textEdit_->viewport()->update();
  } else if (type == QEvent::MouseButtonRelease && link) {
    // Only the left button's release follows the link.
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      emit LinkActivated(watched == LeftLinkLabel() ? LeftLink : RightLink);
    }
  } else if (type == QEvent::KeyPress && link) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      emit LinkActivated(watched == LeftLinkLabel() ? LeftLink : RightLink);
      // The key is consumed, so Space or Enter does nothing else on the label.
      return true;
    }
  } else if (type == QEvent::ContextMenu && textMenuWanted_ && (watched == textEdit_ || watched == textEdit_->viewport())) {
    // The mouse's menu opens at the pointer, the keyboard's under the caret.
    const auto* menu = static_cast<QContextMenuEvent*>(event);
    emit ContextMenuWanted(menu->reason() == QContextMenuEvent::Mouse ? menu->globalPos() : KeyboardMenuPosition());
    return true;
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

// The Menu key on a control that has no menu of its own reaches the window.
void TViewForm::contextMenuEvent(QContextMenuEvent* event) {
  // Mouse menus, and any menu when the owner set none, take the default path.
  if (event->reason() == QContextMenuEvent::Mouse || !textMenuWanted_) return QWidget::contextMenuEvent(event);
  emit ContextMenuWanted(KeyboardMenuPosition());
  event->accept();
}

QPoint TViewForm::KeyboardMenuPosition() const {
  const QWidget* focus = QApplication::focusWidget();
  if (focus == textEdit_ || focus == textEdit_->viewport()) {
    const QRect page = textEdit_->viewport()->rect();
    const QPoint caret = textEdit_->cursorRect().bottomLeft();
    // The caret is clamped into the page, so a caret scrolled out of view still places the menu on
    // the visible text.
    const QPoint at(std::clamp(caret.x(), 0, page.width()), std::clamp(caret.y(), 0, page.height()));
    return textEdit_->viewport()->mapToGlobal(at);
  }
  if (focus == chapterList_ && chapterList_->currentItem()) {
    const QRect page = chapterList_->viewport()->rect();
    const QRect entry = chapterList_->visualItemRect(chapterList_->currentItem());
    // The list's menu opens just below its current entry, clamped to the list's page.
    return chapterList_->viewport()->mapToGlobal(
        QPoint(std::clamp(entry.left(), 0, page.width()), std::clamp(entry.bottom() + 1, 0, page.height())));
  }
  // Any other control inside the form gets the menu below its lower left corner. Otherwise it
  // opens at the form's margin corner.
  if (focus && isAncestorOf(focus)) return focus->mapToGlobal(QPoint(0, focus->height()));
  return mapToGlobal(QPoint(kMargin, kMargin));
}

void TViewForm::UpdateFocusRing() {
  auto* ring = static_cast<FocusRing*>(focusRing_);
  QWidget* focus = QApplication::focusWidget();
  // The ring shows only for a visible control inside the form that was reached by keyboard, and
  // never for the ring itself.
  if (!keyboardFocus_ || !focus || focus == ring || !isAncestorOf(focus) || !focus->isVisible()) {
    ring->hide();
    return;
  }
  // The text's frame, not only the page inside it.
  QWidget* target = focus == textEdit_ ? static_cast<QWidget*>(textPanel_) : focus;
  ring->Surround(QRect(target->mapTo(this, QPoint(0, 0)), target->size()));
}

void TViewForm::LayOut() {
  const QLabel* left = LeftLinkLabel();
  const QLabel* right = RightLinkLabel();
  // Both labels were given the same line height at creation, so the left one's height serves for
  // either.
  const int linkHeight = left->isVisibleTo(this) || right->isVisibleTo(this) ? left->height() : 0;
  const int width = this->width() - 2 * kMargin;
  const int height = this->height() - 2 * kMargin - linkHeight;
  paneForm_->setGeometry(kMargin, kMargin, width, height);
  paneForm_->layout()->activate();  // the splitter takes the new size now, not later
  // Example: a 400 x 300 form with 16-pixel links gives a 380 x 264 pane at (10, 10), a gap of
  // (300 - 264) / 2 = 18, and labels at top 282.
  const int gap = (this->height() - height) / 2;
  PlaceLinkLabels(height + gap);
  // The list keeps the height asked for while the window allows it.
  if (LimitedListHeight(listHeight_) != listPanel_->height()) PlaceListPanel();
  UpdateFocusRing();
}

void TViewForm::PlaceLinkLabels(int top) {
  // Each label gets its caption's advance plus one pixel; a hidden label gets 0.
  const int room = std::max(width() - 2 * kMargin, 0);
  constexpr int kGap = 10;
  const QFontMetrics metrics = LeftLinkLabel()->fontMetrics();
  std::array<int, 2> widths{};
  for (int i : {LeftLink, RightLink}) {
    const auto at = static_cast<std::size_t>(i);
    widths[at] = linkLabels_[at]->isVisibleTo(this) ? metrics.horizontalAdvance(linkCaptions_[at]) + 1 : 0;
  }
  // With room 380, captions of 250 and 200 do not fit with the 10-pixel gap, and half is 185. Both
  // exceed it, so each gets 185. With 100 and 300, the left fits within half and the right gets
  // 380 - 10 - 100 = 270.
  if (widths[LeftLink] > 0 && widths[RightLink] > 0 && widths[LeftLink] + kGap + widths[RightLink] > room) {
    // Each gets half, or what the other leaves when it needs less.
    const int half = (room - kGap) / 2;
    if (widths[LeftLink] <= half) {
      widths[RightLink] = room - kGap - widths[LeftLink];
    } else if (widths[RightLink] <= half) {
      widths[LeftLink] = room - kGap - widths[RightLink];
    } else {
      widths[LeftLink] = widths[RightLink] = half;
    }
  }
  for (int i : {LeftLink, RightLink}) {
    const auto at = static_cast<std::size_t>(i);
    QLabel* label = linkLabels_[at];
    const int w = std::max(std::min(widths[at], room), 0);
    // A caption wider than its label is cut with an ellipsis on the right.
    label->setText(metrics.elidedText(linkCaptions_[at], Qt::ElideRight, w));
    label->resize(w, metrics.height());
    // The right label ends at the right margin.
    label->move(i == LeftLink ? kMargin : kMargin + room - w, top);
  }
}

int TViewForm::LimitedListHeight(int listHeight) const {
  // The upper bound is applied first and the list's minimum last, so the minimum wins in a small
  // window. Example: a 264 pane with an 80 content minimum leaves 264 - 12 - 80 = 172; asking 300
  // gives 172, and asking 20 with a 60 list minimum gives 60.
  const int room = paneForm_->height() - kSplitterHeight - contentPanel_->minimumHeight();
  return std::max(std::min(listHeight, room), listPanel_->minimumHeight());
}

void TViewForm::PlaceListPanel() {
  const int listHeight = LimitedListHeight(listHeight_);
  // When the pane is smaller than the minimums allow, the total is raised, so the content's share
  // never goes below its minimum.
  const int total = std::max(paneForm_->height(), listHeight + kSplitterHeight + contentPanel_->minimumHeight());
  listSplitter_->setSizes({listHeight, total - listHeight - kSplitterHeight});
}

bool TViewForm::ApplySettings(const TTomelInfo& info, bool copyAllowed) {
  bool changed = false;
  // The look maps the book's colours. Outside the look's own palette, the label colour comes from
  // TextColorFor with threshold -1, which the header says means 160.
  const TColorRef windowColor = FromQColor(look_.Window(info.WindowColor));
  const TColorRef labelColor =
      look_.Own() ? FromQColor(look_.Text(ToQColor(windowColor))) : TextColorFor(info.WindowColor, -1);
  // The colours are compared with the current palettes, so unchanged settings repaint nothing and
  // leave changed false.
  if (windowColor != FromQColor(palette().color(QPalette::Window)) ||
      labelColor != FromQColor(listLabel_->palette().color(QPalette::WindowText))) {
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(listPanel_),
                            static_cast<QWidget*>(buttonPanel_), static_cast<QWidget*>(listSplitter_), contentPanel_}) {
      SetBackground(widget, windowColor);
    }
    for (QLabel* label : {listLabel_, contentLabel_, LeftLinkLabel(), RightLinkLabel()}) SetTextColor(label, labelColor);
    changed = true;
  }
  const QColor listColor = look_.List(info.ListColor);
  if (listColor != chapterList_->viewport()->palette().color(QPalette::Base)) {
    QPalette palette = chapterList_->palette();
    palette.setColor(QPalette::Base, listColor);
    palette.setColor(QPalette::Window, listColor);
    chapterList_->setPalette(palette);
    chapterList_->viewport()->setPalette(palette);
    chapterList_->viewport()->update();
    changed = true;
  }
  // The book's list height replaces any height the user dragged to.
  listHeight_ = info.ListHeight;
  if (LimitedListHeight(listHeight_) != listPanel_->height()) {
    PlaceListPanel();
    changed = true;
  }
  bool linksChanged = false;
  for (int i : {LeftLink, RightLink}) {
    const auto at = static_cast<std::size_t>(i);
    // An empty caption hides its label, so only links the book sets are shown and reachable by
    // Tab.
    const QString caption = DecodeTextCapped(LinkCaption(i == LeftLink ? info.Link : info.Link2), kMaxShownChars);
    if (caption != linkCaptions_[at]) {
      linkCaptions_[at] = caption;
      linkLabels_[at]->setAccessibleName(caption);
      linkLabels_[at]->setVisible(!caption.isEmpty());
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
  // The label widths depend on the captions, so the layout is redone only when a caption changed.
  if (linksChanged) LayOut();
  return changed;
}

void TViewForm::SetMaxTextWidth(int pixels) { textEdit_->SetMaxTextWidth(pixels); }

void TViewForm::SetReadOnlyMode(bool readOnly) {
  textEdit_->setReadOnly(readOnly);
  // Reader mode makes the text read-only and view-only. Dragging rows, which leads to
  // ChapterDragged, is allowed only in editing mode.
  textEdit_->SetViewOnly(readOnly);
  chapterList_->setDragDropMode(readOnly ? QAbstractItemView::NoDragDrop : QAbstractItemView::InternalMove);
}

void TViewForm::SetBusy(bool busy, bool readOnlyMode) {
  chapterList_->setEnabled(!busy);
  // A busy period makes the text read-only in either mode. Ending it restores the mode's read-only
  // state; the view-only flag is not touched.
  textEdit_->setReadOnly(busy || readOnlyMode);
  buttonPanel_->setEnabled(!busy);
}

void TViewForm::SetChapterCount(int count) {
  // Signals are blocked, so adding or removing rows does not emit ChapterChosen.
  const QSignalBlocker blocker(chapterList_);
  const int selected = chapterList_->currentRow();
  while (chapterList_->count() > count) delete chapterList_->takeItem(chapterList_->count() - 1);
  while (chapterList_->count() < count) chapterList_->addItem(QString());
  // A selection past the new end is cleared.
  if (selected >= count) chapterList_->setCurrentRow(-1);
  chapterList_->viewport()->update();
}

void TViewForm::UpdateChapterNames() {
  const int count = chapterList_->count();
  const bool numbered = book_.Info.NumberChapters;
  // A change of numbering rewrites every row, because the accessible text of each depends on it.
  const bool renumber = numbered != rowsNumbered_;
  rowsNumbered_ = numbered;
  rowTitles_.resize(static_cast<std::size_t>(count));
  QString none;
  for (int i = 0; i < count; ++i) {
    std::string& shown = rowTitles_[static_cast<std::size_t>(i)];
    QListWidgetItem* item = chapterList_->item(i);
    const std::string& title = book_.Titles[i];
    // rowTitles_ keeps the title each row shows, so rows whose title is unchanged are skipped.
    if (!renumber && shown == title && !item->text().isEmpty()) continue;
    shown = title;
    QString text = DecodeTextCapped(title, kMaxShownChars);
    if (text.isEmpty()) {
      // An empty title shows the translated "none" in angle brackets, built once per call.
      if (none.isEmpty()) none = QLatin1Char('<') + TranslateQ("none") + QLatin1Char('>');
      text = none;
    }
    item->setText(text);
    // With numbering, screen readers hear, for example, "3. Title"; without it, the role is
    // cleared.
    item->setData(Qt::AccessibleTextRole, numbered ? QString::number(i + 1) + QStringLiteral(". ") + text : QVariant());
  }
}

void TViewForm::SelectChapter(int index) {
  const QSignalBlocker blocker(chapterList_);
  // An out-of-range index clears the selection. The blocker keeps a selection made from code from
  // coming back as ChapterChosen.
  chapterList_->setCurrentRow(index >= 0 && index < chapterList_->count() ? index : -1);
}

void TViewForm::SetStepButtons(bool previous, bool next) {
  toolButtons_[PreviousButton]->setEnabled(previous);
  toolButtons_[NextButton]->setEnabled(next);
}

void TViewForm::SetOptionsButtonVisible(bool visible) { toolButtons_[OptionsButton]->setVisible(visible); }

void TViewForm::SetTextMenuWanted(bool wanted) { textMenuWanted_ = wanted; }

QPoint TViewForm::OptionsMenuPosition() const {
  const QToolButton* button = toolButtons_[OptionsButton];
  // The options menu opens at the Options button's lower left corner.
  return button->mapToGlobal(QPoint(0, button->height()));
}

}  // namespace tomel

// The meta-object code, compiled with the headers this file has read already.
#include "moc_view_form.cpp"
