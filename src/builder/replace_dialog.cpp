/*
 * Builds the Find and Replace window and gives the owner access to its fields. The constructor
 * lays out the phrase and replacement boxes, the two option boxes and a status label beside a
 * column of buttons. Find Next, Replace and Replace All are wired straight to the dialog's own
 * signals. Editing the phrase clears the status and reruns Update, so the three action buttons are
 * enabled only while the phrase is non-empty. Options and SetOptions translate between the check
 * boxes and the richtext find bits.
 */
#include "builder/replace_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "richtext/text_find.h"
#include "support/language.h"

namespace tomel::builder {

TReplaceDialog::TReplaceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReplaceDialog"));
  setWindowTitle(TranslateQ("Find and Replace"));
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  phrase_ = new QLineEdit(this);
  replacement_ = new QLineEdit(this);
  form->addRow(TranslateQ("Fi&nd what:"), phrase_);
  form->addRow(TranslateQ("Re&place with:"), replacement_);
  left->addLayout(form);
  wholeWord_ = new QCheckBox(TranslateQ("Match &whole word only"), this);
  matchCase_ = new QCheckBox(TranslateQ("Match &case"), this);
  left->addWidget(wholeWord_);
  left->addWidget(matchCase_);
  status_ = new QLabel(this);
  // Plain text, so a status holding angle brackets or other markup-like characters is shown
  // literally.
  status_->setTextFormat(Qt::PlainText);
  left->addWidget(status_);
  left->addStretch(1);
  layout->addLayout(left, 1);

  auto* buttons = new QVBoxLayout;
  findNext_ = new QPushButton(TranslateQ("&Find Next"), this);
  replace_ = new QPushButton(TranslateQ("&Replace"), this);
  replaceAll_ = new QPushButton(TranslateQ("Replace &All"), this);
  auto* close = new QPushButton(TranslateQ("Close"), this);
  // As the default button, Find Next is what Enter in either line edit triggers.
  findNext_->setDefault(true);
  for (QPushButton* button : {findNext_, replace_, replaceAll_, close}) buttons->addWidget(button);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(findNext_, &QPushButton::clicked, this, &TReplaceDialog::FindNextWanted);
  connect(replace_, &QPushButton::clicked, this, &TReplaceDialog::ReplaceWanted);
  connect(replaceAll_, &QPushButton::clicked, this, &TReplaceDialog::ReplaceAllWanted);
  // Close only hides the dialog, so its fields and options are still there when it is shown again.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  // Only the phrase drives this: a status from the last search is stale once the phrase changes,
  // while edits to the replacement leave the status and buttons alone.
  connect(phrase_, &QLineEdit::textChanged, this, [this] {
    SetStatus({});
    Update();
  });
  // Starts with the action buttons disabled, since the phrase is empty here; a later SetPhrase
  // fires textChanged and reruns Update.
  Update();
}

TReplaceDialog::~TReplaceDialog() = default;

void TReplaceDialog::Update() {
  // An all-space phrase still counts as a phrase; only an empty one disables the buttons.
  const bool any = !phrase_->text().isEmpty();
  for (QPushButton* button : {findNext_, replace_, replaceAll_}) button->setEnabled(any);
}

QString TReplaceDialog::Phrase() const { return phrase_->text(); }
void TReplaceDialog::SetPhrase(const QString& phrase) { phrase_->setText(phrase); }
QString TReplaceDialog::Replacement() const { return replacement_->text(); }
void TReplaceDialog::SetReplacement(const QString& text) { replacement_->setText(text); }

int TReplaceDialog::Options() const {
  // Both boxes checked gives FindWholeWord | FindMatchCase; neither checked gives 0.
  return (wholeWord_->isChecked() ? richtext::FindWholeWord : 0) | (matchCase_->isChecked() ? richtext::FindMatchCase : 0);
}

void TReplaceDialog::SetOptions(int options) {
  // Only these two bits are read, so any other bit passed in is dropped and not returned by
  // Options().
  wholeWord_->setChecked((options & richtext::FindWholeWord) != 0);
  matchCase_->setChecked((options & richtext::FindMatchCase) != 0);
}

void TReplaceDialog::SetStatus(const QString& text) { status_->setText(text); }
QString TReplaceDialog::Status() const { return status_->text(); }

}  // namespace tomel::builder

// The meta-object code, compiled with the headers this file has read already.
#include "moc_replace_dialog.cpp"
