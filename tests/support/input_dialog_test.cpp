/*
 * Checks InputText and the TInputDlg layout. Scripts queued on TScriptedModal run against the real
 * dialog, which records each dialog's title. Each script returns the dialog's result, or -1 when
 * the dialog is still showing. The cases cover Enter, Esc, the close box, masked entry, no queued
 * script at all, and the fixed geometry of the controls.
 */
#include "support/input_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "common/scripted_modal.h"

namespace tomel {
namespace {

// Scripts that work the real dialog: show it, type, then press a key or close it.
TScriptedModal::DialogScript TypeThen(const QString& typed, int key) {
  // A key of 0 stands for the close box; any other key is pressed while focus is in the line edit.
  return [typed, key](QDialog& dialog) {
    dialog.show();
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    edit->setText(typed);
    if (key == 0) {
      dialog.close();
    } else {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(edit, &press);
    }
    // A dialog still visible after the key gives -1, which matches no case's expectation.
    return dialog.isVisible() ? -1 : dialog.result();
  };
}

TEST(InputDialog, EnterAcceptsEscAndCloseBoxCancel) {
  const struct {
    const char* what;
    int key;
    bool accepted;
  } cases[] = {
      {"Enter", Qt::Key_Return, true},
      {"Esc", Qt::Key_Escape, false},
      {"close box", 0, false},
  };
  for (const auto& c : cases) {
    TScriptedModal modal;
    ScopedModal scope(modal);
    modal.dialogScripts.push_back(TypeThen("typed", c.key));
    std::string text = "before";
    EXPECT_EQ(InputText("Password", "Enter password", text), c.accepted) << c.what;
    // A cancelled dialog must leave the caller's text exactly as it was.
    EXPECT_EQ(text, c.accepted ? "typed" : "before") << c.what;
    EXPECT_EQ(modal.dialogTitles, std::vector<QString>{"Password"}) << c.what;
  }
}

TEST(InputDialog, MaskedEntryShowsOnlyStars) {
  TScriptedModal modal;
  ScopedModal scope(modal);
  QString shown;
  modal.dialogScripts.push_back([&shown](QDialog& dialog) {
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    edit->setText(QString::fromUtf8("s\xC3\xA9kret"));
    // With masking on, displayText shows one star per character, not per UTF-8 byte.
    shown = edit->displayText();
    return static_cast<int>(QDialog::Accepted);
  });
  std::string text;
  EXPECT_TRUE(InputText("Password", "Enter password", text, true));
  EXPECT_EQ(text, "s\xC3\xA9kret");
  EXPECT_EQ(shown, QString(6, QLatin1Char('*')));
}

TEST(InputDialog, NoAnswerLeavesTheTextAlone) {
  TScriptedModal modal;
  ScopedModal scope(modal);
  std::string text = "kept";
  // With no script queued there is no answer, so InputText returns false.
  EXPECT_FALSE(InputText("Caption", "Prompt", text));
  EXPECT_EQ(text, "kept");
}

TEST(InputDialog, Layout) {
  TInputDlg dialog;
  ASSERT_TRUE(dialog.Form);
  EXPECT_EQ(dialog.Form->windowTitle(), "Text");
  EXPECT_EQ(dialog.PromptLabel->text(), "Text:");
  dialog.SetPrompt("Enter password");
  EXPECT_EQ(dialog.PromptLabel->text(), "Enter password");  // no colon added
  // The text box spans 5 to 243, and OK starts 8 pixels later at 251. OK ends at 376, leaving an
  // 8-pixel margin inside the 384-pixel form.
  EXPECT_EQ(dialog.Form->width(), 384);
  EXPECT_EQ(dialog.TextBox->geometry().left(), 5);
  EXPECT_EQ(dialog.TextBox->width(), 238);
  EXPECT_EQ(dialog.OkButton->x(), 251);
  EXPECT_EQ(dialog.OkButton->width(), 125);
  EXPECT_EQ(dialog.OkButton->geometry().bottom(), dialog.TextBox->geometry().bottom());
  // Cancel sits 6 pixels below OK, and the form ends 8 pixels below Cancel.
  EXPECT_EQ(dialog.CancelButton->y(), dialog.OkButton->y() + dialog.OkButton->height() + 6);
  EXPECT_EQ(dialog.Form->height(), dialog.CancelButton->y() + dialog.CancelButton->height() + 8);
  EXPECT_TRUE(dialog.OkButton->isDefault());
  // Tab from the text box moves focus straight to OK.
  EXPECT_EQ(dialog.TextBox->nextInFocusChain(), dialog.OkButton);
  EXPECT_TRUE(dialog.Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

}  // namespace
}  // namespace tomel
