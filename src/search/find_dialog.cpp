/*
 * Builds and runs the non-modal find window. It holds an editable history box for the phrase, Find
 * Next, Cancel and Find All buttons, the whole-word and match-case boxes, a throttled status line
 * and a list of Find All matches. Each button, text change and list choice goes through
 * ControlClick or the choose lambda to the owner's callbacks (OnFindNext, OnFindAll,
 * OnResultChosen, OnClose). The search code drives the dialog back through SetStatus, AddResult
 * and KeepClearOf. Rows that are shown or hidden resize the window through FitSize, which keeps it
 * at a fixed width with a height that fits its contents.
 */
#include "search/find_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "richtext/text_find.h"
#include "support/general.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/services.h"

namespace tomel::search {
namespace {

// Widths inside the window: the text box leaves 146 pixels beside it, in
// which the buttons stand with a gap of 8 on either side.
constexpr int kClientWidth = 384;
// 384 - 146 = 238 pixels.
constexpr int kTextBoxWidth = kClientWidth - 146;
constexpr int kLeftMargin = 5;
constexpr int kRightMargin = 8;
constexpr int kColumnGap = 8;
// 384 - 5 - 238 - 8 - 8 = 125 pixels, shared by the three buttons.
constexpr int kButtonWidth = kClientWidth - kLeftMargin - kTextBoxWidth - kColumnGap - kRightMargin;

// The window of the dialog. Esc (and anything else that rejects it) counts as
// Cancel; the title-bar close box only hides it.
class FindForm final : public QDialog {
 public:
  FindForm()
      : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {}

  std::function<void()> onCancel;
  // Enter in the list of matches chooses the current row, and only that:
  // it does not also press Find Next, the default button.
  QListWidget* matches = nullptr;
  std::function<void()> onChoose;

  // Esc reaches the owner as Cancel, which hides the dialog and fires OnClose; with no handler set
  // the window only hides.
  void reject() override {
    if (onCancel) {
      onCancel();
    } else {
      hide();
    }
  }

 protected:
  // The close box hides without calling OnClose, unlike Cancel.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    hide();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Handles Enter itself when the list has focus; passing it on would press the default Find
    // Next button as well.
    if (matches && matches->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      if (onChoose) onChoose();
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

// The status line. Its height is one line of text whatever it shows, so a new
// text is only painted, never laid out: during a search it changes at every
// chapter. A text too long for the line is cut off.
//
// A new text is painted at once, so that progress shows while the caller
// works without returning to the event loop; but no more often than a screen
// can show it. A text that comes sooner is painted when the interval is over,
// at the caller's next turn of the event loop (or with a later text).
class StatusLine final : public QWidget {
 public:
  static constexpr int kPaintInterval = 15;  // milliseconds

  explicit StatusLine(QWidget* parent) : QWidget(parent) {
    // Ignored horizontally, so a long status text never widens the fixed-width window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    late_.setSingleShot(true);
    QObject::connect(&late_, &QTimer::timeout, this, [this] { PaintNow(); });
  }

  void SetText(const QString& text) {
    text_ = text;
    if (!isVisible()) return;
    // Paints at once if nothing has been painted yet or 15 ms have passed. Otherwise it paints at
    // the end of the interval: painted 5 ms ago, the timer fires in 10 ms. A text set meanwhile
    // just replaces text_ and is painted then.
    if (!painted_.isValid() || painted_.hasExpired(kPaintInterval)) {
      PaintNow();
    } else if (!late_.isActive()) {
      late_.start(int(kPaintInterval - painted_.elapsed()));
    }
  }

  QSize sizeHint() const override { return {0, fontMetrics().height()}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
  }

 private:
  void PaintNow() {
    late_.stop();
    // repaint paints synchronously, so progress shows even while the caller does not return to the
    // event loop.
    if (isVisible()) repaint();
    painted_.start();
  }

  QString text_;
  QElapsedTimer painted_;
  QTimer late_;
};

}  // namespace

TFindDlg::TFindDlg() {
  try {
    Build();
  } catch (...) {
  }
}

TFindDlg::~TFindDlg() {
  try {
    if (form_) {
      // onCancel captures this dialog; clearing it first means a reject during teardown only hides
      // the form.
      static_cast<FindForm*>(form_.get())->onCancel = nullptr;
      form_->hide();
    }
    form_.reset();
  } catch (...) {
  }
}

void TFindDlg::Build() {
  auto form = std::make_unique<FindForm>();
  form->setObjectName(QStringLiteral("FindDialog"));
  form->setModal(false);
  form->setWindowTitle(TranslateQ("Find"));
  form->setSizeGripEnabled(false);
  // Routes Esc through the same path as the Cancel button.
  form->onCancel = [this] { ControlClick(cancelButton_); };
  form_ = std::move(form);
  QDialog* f = form_.get();

  auto* grid = new QGridLayout(f);
  grid->setContentsMargins(kLeftMargin, 5, kRightMargin, 5);
  grid->setHorizontalSpacing(kColumnGap);
  grid->setVerticalSpacing(4);

  promptLabel_ = new QLabel(TranslateQ("Fi&nd what") + QLatin1Char(':'), f);
  promptLabel_->setObjectName(QStringLiteral("PromptLabel"));
  statusLabel_ = new StatusLine(f);
  statusLabel_->setObjectName(QStringLiteral("StatusLabel"));

  textBox_ = new QComboBox(f);
  textBox_->setObjectName(QStringLiteral("TextBox"));
  textBox_->setEditable(true);
  textBox_->setFrame(false);
  // Typed text is not added to the list on Enter; RememberText adds it on Find Next or Find All.
  textBox_->setInsertPolicy(QComboBox::NoInsert);  // the history is kept by RememberText
  textBox_->setDuplicatesEnabled(true);
  textBox_->setMaxCount(kHistoryCapacity);
  textBox_->setFixedWidth(kTextBoxWidth);
  textBox_->setCompleter(nullptr);  // what is typed is searched, not a history entry it begins

  findNextButton_ = new QPushButton(TranslateQ("&Find Next"), f);
  findNextButton_->setObjectName(QStringLiteral("FindNextButton"));
  findNextButton_->setFixedWidth(kButtonWidth);
  // Find Next is the only default button and no button is auto-default, so Enter presses Find Next
  // whatever has focus, except in the match list.
  findNextButton_->setDefault(true);
  findNextButton_->setAutoDefault(false);

  cancelButton_ = new QPushButton(TranslateQ("Cancel"), f);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  cancelButton_->setFixedWidth(kButtonWidth);
  cancelButton_->setAutoDefault(false);

  wholeWordBox_ = new QCheckBox(TranslateQ("Match &whole word only"), f);
  wholeWordBox_->setObjectName(QStringLiteral("WholeWordBox"));
  matchCaseBox_ = new QCheckBox(TranslateQ("Match &case"), f);
  matchCaseBox_->setObjectName(QStringLiteral("MatchCaseBox"));
  // Made last, so that the tab order reaches them last.
  findAllButton_ = new QPushButton(TranslateQ("Find &All"), f);
  findAllButton_->setObjectName(QStringLiteral("FindAllButton"));
  findAllButton_->setFixedWidth(kButtonWidth);
  findAllButton_->setAutoDefault(false);
  // Shown by UpdateFindNext only when OnFindAll is set.
  findAllButton_->hide();

  resultList_ = new QListWidget(f);
  resultList_->setObjectName(QStringLiteral("ResultList"));
  resultList_->setAccessibleName(TranslateQ("Matches"));
  resultList_->setUniformItemSizes(true);  // thousands of rows lay out at once
  // Shown by the first ClearResults, when Find All starts.
  resultList_->hide();

  grid->addWidget(promptLabel_, 0, 0);
  grid->addWidget(textBox_, 1, 0, Qt::AlignBottom);
  grid->addWidget(findNextButton_, 1, 1, Qt::AlignBottom);
  grid->addWidget(wholeWordBox_, 2, 0);
  grid->addWidget(cancelButton_, 2, 1, Qt::AlignTop);
  grid->addWidget(matchCaseBox_, 3, 0);
  grid->addWidget(findAllButton_, 3, 1, Qt::AlignTop);
  grid->addWidget(statusLabel_, 4, 0, 1, 2);
  grid->addWidget(resultList_, 5, 0, 1, 2);
  grid->setRowStretch(6, 1);
  status_ = QStringLiteral("[ searching chapter 33 ]");
  // status_ is non-empty here, so the later SetStatus(" ") and SetStatus(QString()) both differ
  // from it and do not return early. They leave status_ empty and the line hidden, with the window
  // fitted to it.
  static_cast<StatusLine*>(statusLabel_)->SetText(status_);

  promptLabel_->setBuddy(textBox_);
  QWidget::setTabOrder(textBox_, findNextButton_);
  QWidget::setTabOrder(findNextButton_, cancelButton_);
  QWidget::setTabOrder(cancelButton_, wholeWordBox_);
  QWidget::setTabOrder(wholeWordBox_, matchCaseBox_);
  textBox_->setFocus();

  QObject::connect(findNextButton_, &QPushButton::clicked, f, [this] { ControlClick(findNextButton_); });
  QObject::connect(cancelButton_, &QPushButton::clicked, f, [this] { ControlClick(cancelButton_); });
  QObject::connect(findAllButton_, &QPushButton::clicked, f, [this] { ControlClick(findAllButton_); });
  const auto choose = [this] {
    int chapter = 0;
    int position = 0;
    int length = 0;
    // Result rejects row -1 (no current row) and rows without a stored triple.
    if (OnResultChosen && Result(resultList_->currentRow(), chapter, position, length)) {
      OnResultChosen(*this, chapter, position, length);
    }
  };
  static_cast<FindForm*>(f)->matches = resultList_;
  static_cast<FindForm*>(f)->onChoose = choose;
  QObject::connect(resultList_, &QListWidget::itemClicked, f, choose);
  // Both editing and picking a history entry re-enable the buttons and notify the owner.
  QObject::connect(textBox_, &QComboBox::editTextChanged, f, [this] { ControlClick(textBox_); });
  QObject::connect(textBox_, &QComboBox::activated, f, [this] { ControlClick(textBox_); });

  // Set directly, both boxes being visible as built, so that a later SetShownOptions compares
  // against the state on screen.
  shownOptions_ = richtext::FindWholeWord | richtext::FindMatchCase;
  FitSize();
  if (TGeneral* general = GetGeneral()) general->CenterForm(f);
  // Moves the window up by its own frame height after centering.
  f->move(f->x(), f->y() - f->frameGeometry().height());
  SetStatus(QStringLiteral(" "));
  SetStatus(QString());
  dirty_ = true;
  UpdateFindNext();
}

void TFindDlg::FitSize() {
  QLayout* layout = form_->layout();
  // Invalidating first makes the size hint account for rows just shown or hidden.
  layout->invalidate();
  layout->activate();
  form_->setFixedSize(kClientWidth, layout->sizeHint().height());
}

void TFindDlg::Show() {
  try {
    UpdateFindNext();
    form_->show();
    form_->raise();
    form_->activateWindow();
  } catch (...) {
  }
}

void TFindDlg::Hide() {
  try {
    form_->hide();
    if (OnClose) OnClose(*this);
  } catch (...) {
  }
}

void TFindDlg::KeepClearOf(const QRect& area) {
  try {
    if (!IsVisible()) return;
    const QRect frame = form_->frameGeometry();
    // Moves the window only when it covers the hit.
    if (!frame.intersects(area)) return;
    const QScreen* screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    constexpr int kGap = 8;
    QRect below = frame;
    below.moveTop(area.bottom() + 1 + kGap);
    QRect above = frame;
    above.moveBottom(area.top() - 1 - kGap);
    const bool belowFits = below.bottom() <= room.bottom();
    const bool aboveFits = above.top() >= room.top();
    if (!belowFits && !aboveFits) return;
    // Chooses the side that fits and needs the shorter move. A frame at 300..499 over a hit at
    // 350..369 gives below at 378 (78 down) and above at 142 (158 up), so the window goes below.
    // If neither side fits on the screen, it stays.
    const bool goBelow = belowFits && (!aboveFits || below.top() - frame.top() <= frame.top() - above.top());
    // Applies the frame's offset to pos, so the window frame lands where the chosen rectangle
    // lies.
    form_->move(form_->pos() + ((goBelow ? below : above).topLeft() - frame.topLeft()));
  } catch (...) {
  }
}

bool TFindDlg::IsVisible() const { return form_ && form_->isVisible(); }

QString TFindDlg::GetText() const { return textBox_ ? textBox_->currentText() : QString(); }

void TFindDlg::SetText(const QString& text) {
  if (textBox_) textBox_->setEditText(text);
}

QString TFindDlg::GetStatus() const { return status_; }

void TFindDlg::SetStatus(const QString& text) {
  try {
    // Repeating the same text does nothing, not even NotifyChange.
    if (text == status_) return;
    status_ = text;
    // Only a switch between empty and non-empty shows or hides the line and resizes the window;
    // isVisibleTo works while the window itself is hidden.
    if (statusLabel_->isVisibleTo(form_.get()) != !text.isEmpty()) {
      statusLabel_->setVisible(!text.isEmpty());
      FitSize();
    }
    static_cast<StatusLine*>(statusLabel_)->SetText(text);
    NotifyChange();
  } catch (...) {
  }
}

int TFindDlg::GetShownOptions() const { return shownOptions_; }

void TFindDlg::SetShownOptions(int mask) {
  try {
    // Only the whole-word and match-case bits are kept.
    mask &= richtext::FindWholeWord | richtext::FindMatchCase;
    if (mask == shownOptions_) return;
    shownOptions_ = mask;
    wholeWordBox_->setVisible((mask & richtext::FindWholeWord) != 0);
    matchCaseBox_->setVisible((mask & richtext::FindMatchCase) != 0);
    FitSize();
    SetOptions(GetOptions());
    NotifyChange();
  } catch (...) {
  }
}

int TFindDlg::GetOptions() const {
  int options = 0;
  // A hidden box's check mark is ignored, so hidden options never reach a search.
  if (wholeWordBox_ && (shownOptions_ & richtext::FindWholeWord) && wholeWordBox_->isChecked()) {
    options |= richtext::FindWholeWord;
  }
  if (matchCaseBox_ && (shownOptions_ & richtext::FindMatchCase) && matchCaseBox_->isChecked()) {
    options |= richtext::FindMatchCase;
  }
  return options;
}

void TFindDlg::SetOptions(int options) {
  try {
    if (options == GetOptions()) return;
    // An option whose box is hidden is left unchecked.
    wholeWordBox_->setChecked((options & richtext::FindWholeWord) && (shownOptions_ & richtext::FindWholeWord));
    matchCaseBox_->setChecked((options & richtext::FindMatchCase) && (shownOptions_ & richtext::FindMatchCase));
    NotifyChange();
  } catch (...) {
  }
}

void TFindDlg::ShowNoMatch() {
  try {
    GetModal().ShowMessage(form_.get(), form_->windowTitle(), TranslateQ("No further matches found"),
                           MessageIcon::Warning);
  } catch (...) {
  }
}

void TFindDlg::UpdateFindNext() {
  if (findNextButton_) findNextButton_->setEnabled(!GetText().isEmpty() && OnFindNext != nullptr);
  if (findAllButton_) {
    // The window resizes only when Find All's visibility changes.
    if (findAllButton_->isVisibleTo(form_.get()) != (OnFindAll != nullptr)) {
      findAllButton_->setVisible(OnFindAll != nullptr);
      FitSize();
    }
    // Both buttons stay disabled while the phrase is empty or no handler is set.
    findAllButton_->setEnabled(!GetText().isEmpty() && OnFindAll != nullptr);
  }
}

void TFindDlg::ClearResults() {
  try {
    resultList_->clear();
    results_.clear();
    if (!resultList_->isVisibleTo(form_.get())) {
      resultList_->show();
      FitSize();
    }
  } catch (...) {
  }
}

bool TFindDlg::AddResult(const QString& text, int chapter, int position, int length) {
  // Returns false at kMaxResults rows, which makes FindAll stop.
  if (!resultList_ || resultList_->count() >= kMaxResults) return false;
  resultList_->addItem(text);
  // results_ keeps one triple per row (chapter, position, length), in row order.
  for (const int number : {chapter, position, length}) results_.push_back(number);
  return true;
}

int TFindDlg::ResultCount() const { return resultList_ ? resultList_->count() : 0; }

bool TFindDlg::Result(int row, int& chapter, int& position, int& length) const {
  // Valid rows are 0 up to the number of stored triples.
  if (row < 0 || std::size_t(row) >= results_.size() / 3) return false;
  const int* match = &results_[std::size_t(row) * 3];
  chapter = match[0];
  position = match[1];
  length = match[2];
  return true;
}

void TFindDlg::RememberText() {
  // Acts only when dirty_ is set, and stops adding entries once the history holds
  // kHistoryCapacity.
  if (!dirty_ || textBox_->count() >= kHistoryCapacity) return;
  dirty_ = false;
  const QString text = GetText();
  // An empty text and an exact, case-sensitive duplicate are not added.
  if (text.isEmpty() || textBox_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  // Adding an entry must not change the text being edited.
  const QSignalBlocker blocker(textBox_);
  textBox_->addItem(text);
  // addItem can make the new entry current and replace the edit text; this puts the typed text
  // back, while the blocker keeps editTextChanged from reaching ControlClick.
  textBox_->setEditText(text);
}

void TFindDlg::ControlClick(QObject* sender) {
  try {
    // Dispatches on the sending control; a sender that is none of these is ignored.
    if (sender == cancelButton_) {
      Hide();
    } else if (sender == findNextButton_) {
      RememberText();
      if (OnFindNext) OnFindNext(*this);
    } else if (sender == findAllButton_) {
      RememberText();
      if (OnFindAll) OnFindAll(*this);
    } else if (sender == textBox_) {
      UpdateFindNext();
      NotifyChange();
    }
  } catch (...) {
  }
}

QStringList TFindDlg::History() const {
  QStringList items;
  // The history entries in list order, oldest first.
  for (int i = 0; textBox_ && i < textBox_->count(); ++i) items << textBox_->itemText(i);
  return items;
}

}  // namespace tomel::search
