/*
 * Builds a fixed-size dialog from absolutely placed children and runs it through the modal host.
 * InputText sets the caption, prompt, masking and starting text on one dialog, runs it, and reads
 * the text back only on OK. Every child is parented to Form, so destroying Form destroys them all.
 * When construction fails, the raw pointers stay null, which Execute checks before showing
 * anything.
 */
#include "support/input_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "support/general.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/services.h"
#include "support/text_codec.h"

namespace tomel {
namespace {

constexpr int kClientWidth = 384;  // 390 pixels with a 3-pixel dialog frame

}  // namespace

TInputDlg::TInputDlg() {
  try {
    Form = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                                  Qt::MSWindowsFixedSizeDialogHint);
    Form->setWindowTitle(TranslateQ("Text"));
    Form->setModal(true);

    PromptLabel = new QLabel(TranslateQ("Text") + QLatin1Char(':'), Form.get());
    PromptLabel->move(5, 5);
    PromptLabel->adjustSize();

    TextBox = new QLineEdit(Form.get());
    TextBox->setFrame(false);
    TextBox->setGeometry(PromptLabel->x(), PromptLabel->y() + PromptLabel->height() + 2, kClientWidth - 146,
                         TextBox->sizeHint().height());
    // The label's mnemonic then moves the focus to the text box.
    PromptLabel->setBuddy(TextBox);

    OkButton = new QPushButton(TranslateQ("&OK"), Form.get());
    // With kClientWidth 384 and the box at x 5 and 238 pixels wide, the button is 384 - 243 - 16 =
    // 125 pixels wide and placed at x 251, leaving 8 pixels on each side of it.
    const int buttonWidth = kClientWidth - (TextBox->x() + TextBox->width()) - 16;
    const int buttonHeight = OkButton->sizeHint().height();
    // Lines up the button's bottom edge with the text box's bottom edge.
    OkButton->setGeometry(kClientWidth - buttonWidth - 8, TextBox->y() - (buttonHeight - TextBox->height()),
                          buttonWidth, buttonHeight);
    OkButton->setDefault(true);
    QObject::connect(OkButton, &QPushButton::clicked, Form.get(), &QDialog::accept);

    CancelButton = new QPushButton(TranslateQ("Cancel"), Form.get());
    CancelButton->setGeometry(OkButton->x(), OkButton->y() + buttonHeight + 6, buttonWidth, buttonHeight);
    QObject::connect(CancelButton, &QPushButton::clicked, Form.get(), &QDialog::reject);

    // Esc and the close box reject the dialog: QDialog does both itself.
    Form->setFixedSize(kClientWidth, CancelButton->y() + CancelButton->height() + 8);
    // Tab then moves from the text box to OK and on to Cancel.
    QWidget::setTabOrder(TextBox, OkButton);
    QWidget::setTabOrder(OkButton, CancelButton);
    TextBox->setFocus();
    // Without the general services object the dialog stays where Qt puts it.
    if (TGeneral* general = GetGeneral()) general->CenterForm(Form.get());
  } catch (...) {
  }
}

TInputDlg::~TInputDlg() {
  // The window is hidden before Form's unique_ptr deletes it along with its children.
  if (Form) Form->hide();
}

void TInputDlg::SetCaption(const std::string& caption) {
  if (Form) Form->setWindowTitle(DecodeText(caption));
}

void TInputDlg::SetPrompt(const std::string& prompt) {
  if (PromptLabel == nullptr) return;
  PromptLabel->setText(DecodeText(prompt));
  // The label is resized to fit its new text; the text box below it keeps its place.
  PromptLabel->adjustSize();
}

void TInputDlg::SetText(const std::string& text) {
  if (TextBox != nullptr) TextBox->setText(DecodeText(text));
}

std::string TInputDlg::GetText() const { return TextBox != nullptr ? EncodeText(TextBox->text()) : std::string(); }

void TInputDlg::SetMasked(bool masked) {
  if (TextBox == nullptr) return;
  TextBox->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  // The style sheet sets the masking character; an empty sheet when unmasked brings back the
  // style's default.
  TextBox->setStyleSheet(masked ? QStringLiteral("lineedit-password-character: 42") : QString());
}

bool TInputDlg::Execute() {
  try {
    // Any part missing after a failed constructor gives false without showing the window.
    if (!Form || TextBox == nullptr || CancelButton == nullptr) return false;
    return GetModal().RunDialog(*Form) == QDialog::Accepted;
  } catch (...) {
    return false;
  }
}

bool InputText(const std::string& caption, const std::string& prompt, std::string& text, bool masked) {
  try {
    TInputDlg dialog;
    dialog.SetCaption(caption);
    dialog.SetPrompt(prompt);
    dialog.SetMasked(masked);
    dialog.SetText(text);
    if (!dialog.Execute()) return false;
    // Only an accepted dialog changes `text`; Cancel, Esc, the close box or an exception leave it
    // untouched.
    text = dialog.GetText();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tomel
