/*
 * Tests TFindDlg on its own: its look and placement when fresh, when Find Next is enabled, the
 * phrase history, how hidden option boxes mask GetOptions, how the status line resizes the window,
 * which ways of closing raise OnClose, and the no-match warning. The fixture routes message boxes
 * to a TScriptedModal so they are recorded. Search drives the dialog as a user does, setting the
 * phrase and clicking Find Next, which is also what adds a phrase to the history.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "richtext/text_find.h"
#include "search/find_dialog.h"
#include "common/scripted_modal.h"

namespace tomel::search {
namespace {

using richtext::FindMatchCase;
using richtext::FindWholeWord;

class FindDialogTest : public ::testing::Test {
 protected:
  // modal_ is declared before scope_, so it is built first and outlives the installed scope.
  FindDialogTest() : scope_(modal_) {}

  // Types a phrase and presses Find Next, as a user would.
  void Search(const QString& phrase) {
    dialog_.SetText(phrase);
    // Clicking the real button runs the dialog's own handling, history included, before
    // OnFindNext.
    dialog_.FindNextButton()->click();
  }

  TScriptedModal modal_;
  ScopedModal scope_;
  TFindDlg dialog_;
};

TEST_F(FindDialogTest, AFreshDialogIsHiddenAndEmpty) {
  EXPECT_FALSE(dialog_.IsVisible());
  EXPECT_EQ(dialog_.Form()->windowTitle(), "Find");
  EXPECT_EQ(dialog_.PromptLabel()->text(), "Fi&nd what:");
  EXPECT_EQ(dialog_.PromptLabel()->buddy(), dialog_.TextBox());
  EXPECT_EQ(dialog_.GetStatus(), "");
  // Both option boxes are shown by default, but neither is ticked.
  EXPECT_EQ(dialog_.GetShownOptions(), FindWholeWord | FindMatchCase);
  EXPECT_EQ(dialog_.GetOptions(), 0);
  EXPECT_TRUE(dialog_.History().isEmpty());
  // As the default button, Find Next is what Enter in the text box presses.
  EXPECT_TRUE(dialog_.FindNextButton()->isDefault());
  EXPECT_TRUE(dialog_.Form()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(dialog_.Form()->isModal());
  // The text box and the buttons share the width as the layout rules say.
  EXPECT_EQ(dialog_.Form()->width(), 384);
  EXPECT_EQ(dialog_.TextBox()->width(), 238);
  EXPECT_EQ(dialog_.FindNextButton()->width(), 125);
}

TEST_F(FindDialogTest, SitsCentredAboveTheMiddleOfTheScreen) {
  const QRect screen = dialog_.Form()->screen()->geometry();
  const QRect frame = dialog_.Form()->frameGeometry();
  // Centred horizontally to within one pixel.
  EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
  // One dialog height above the centred place: the whole window stays above the middle.
  EXPECT_LT(frame.bottom(), screen.center().y());
  EXPECT_GE(frame.top(), screen.center().y() - 2 * frame.height() - 40);
}

TEST_F(FindDialogTest, FindNextNeedsAPhraseAndAHandler) {
  struct Case {
    QString text;
    bool handler;
    bool enabled;
  } cases[] = {{"", false, false}, {"", true, false}, {"cat", false, false}, {"cat", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + (c.handler ? " with handler" : " without"));
    TFindDlg dialog;
    int searches = 0;
    if (c.handler) dialog.OnFindNext = [&](TFindDlg&) { ++searches; };
    dialog.SetText(c.text);
    dialog.Show();
    EXPECT_EQ(dialog.FindNextButton()->isEnabled(), c.enabled);
    // Enter presses the default button only when it is enabled.
    QTest::keyClick(dialog.TextBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(searches, c.enabled ? 1 : 0);
    // Enter never hides the dialog, whether or not it searched.
    EXPECT_TRUE(dialog.IsVisible());
  }
}

TEST_F(FindDialogTest, TypingUpdatesFindNext) {
  dialog_.OnFindNext = [](TFindDlg&) {};
  dialog_.Show();
  EXPECT_FALSE(dialog_.FindNextButton()->isEnabled());
  // Typing alone, without SetText, updates the button at once.
  QTest::keyClicks(dialog_.TextBox()->lineEdit(), "x");
  EXPECT_TRUE(dialog_.FindNextButton()->isEnabled());
  QTest::keyClick(dialog_.TextBox()->lineEdit(), Qt::Key_Backspace);
  EXPECT_FALSE(dialog_.FindNextButton()->isEnabled());
}

TEST_F(FindDialogTest, HistoryKeepsEachPhraseOnceInFirstSearchedOrder) {
  QStringList searched;
  dialog_.OnFindNext = [&](TFindDlg& sender) { searched << sender.GetText(); };
  for (const char* phrase : {"cat", "dog", "cat", "Cat", "dog"}) Search(QString::fromUtf8(phrase));
  // Repeats are neither added again nor moved, but "Cat" is kept apart from "cat", so the history
  // compares phrases with case.
  EXPECT_EQ(dialog_.History(), QStringList({"cat", "dog", "Cat"}));
  EXPECT_EQ(searched, QStringList({"cat", "dog", "cat", "Cat", "dog"}));
  // Adding to the history leaves the phrase being edited as it was.
  EXPECT_EQ(dialog_.GetText(), "dog");
  // Picking an entry from the history makes it the phrase.
  dialog_.TextBox()->setCurrentIndex(0);
  EXPECT_EQ(dialog_.GetText(), "cat");
  // What is typed is searched as typed, not completed from the history.
  dialog_.Show();
  dialog_.SetText("");
  QTest::keyClicks(dialog_.TextBox()->lineEdit(), "c");
  QTest::keyClick(dialog_.TextBox()->lineEdit(), Qt::Key_Return);
  // "c" must reach the handler as typed, not completed to "cat".
  EXPECT_EQ(searched.back(), "c");
}

TEST_F(FindDialogTest, AFullHistoryTakesNoMorePhrases) {
  dialog_.OnFindNext = [](TFindDlg&) {};
  QStringList many;
  // The history is filled to one below capacity straight through the combo box, bypassing Search.
  for (int i = 0; i < TFindDlg::kHistoryCapacity - 1; ++i) many << QString::number(i);
  dialog_.TextBox()->addItems(many);
  Search("one more");
  EXPECT_EQ(dialog_.History().size(), TFindDlg::kHistoryCapacity);
  EXPECT_EQ(dialog_.History().back(), "one more");
  // At capacity a new phrase is dropped; no older entry is pushed out for it.
  Search("too many");
  EXPECT_EQ(dialog_.History().size(), TFindDlg::kHistoryCapacity);
  EXPECT_FALSE(dialog_.History().contains("too many"));
}

TEST_F(FindDialogTest, HiddenOptionsNeverCount) {
  struct Case {
    int shown;
    bool wholeTicked;
    bool caseTicked;
    int options;
  } cases[] = {
      {3, true, true, FindWholeWord | FindMatchCase},
      {3, false, true, FindMatchCase},
      {1, true, true, FindWholeWord},
      {2, true, true, FindMatchCase},
      {0, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TFindDlg dialog;
    // The boxes are ticked before SetShownOptions hides any of them.
    dialog.WholeWordBox()->setChecked(c.wholeTicked);
    dialog.MatchCaseBox()->setChecked(c.caseTicked);
    dialog.SetShownOptions(c.shown);
    EXPECT_EQ(dialog.GetShownOptions(), c.shown);
    EXPECT_EQ(dialog.WholeWordBox()->isVisibleTo(dialog.Form()), (c.shown & FindWholeWord) != 0);
    EXPECT_EQ(dialog.MatchCaseBox()->isVisibleTo(dialog.Form()), (c.shown & FindMatchCase) != 0);
    // A ticked box that is hidden adds nothing to GetOptions.
    EXPECT_EQ(dialog.GetOptions(), c.options);
    // Showing the boxes again brings their state back.
    dialog.SetShownOptions(3);
    EXPECT_EQ(dialog.GetOptions(), (c.wholeTicked ? FindWholeWord : 0) | (c.caseTicked ? FindMatchCase : 0));
  }
}

TEST_F(FindDialogTest, SetOptionsTicksOnlyVisibleBoxes) {
  dialog_.SetShownOptions(FindMatchCase);
  // The hidden whole-word box is left unticked; SetOptions touches only the visible box.
  dialog_.SetOptions(FindWholeWord | FindMatchCase);
  EXPECT_FALSE(dialog_.WholeWordBox()->isChecked());
  EXPECT_TRUE(dialog_.MatchCaseBox()->isChecked());
  EXPECT_EQ(dialog_.GetOptions(), FindMatchCase);
}

TEST_F(FindDialogTest, TheStatusLineGrowsAndShrinksTheWindow) {
  dialog_.Show();
  // The window height without the status line.
  const int small = dialog_.Form()->height();
  EXPECT_FALSE(dialog_.StatusLabel()->isVisible());
  dialog_.SetStatus("Searching 3 of 12 \"Rain\"");
  EXPECT_EQ(dialog_.GetStatus(), "Searching 3 of 12 \"Rain\"");
  EXPECT_TRUE(dialog_.StatusLabel()->isVisible());
  const int tall = dialog_.Form()->height();
  EXPECT_GT(tall, small);
  // The status label lies inside the grown window.
  EXPECT_LE(dialog_.StatusLabel()->geometry().bottom(), tall);
  // The same text again changes nothing; another text keeps the size.
  dialog_.SetStatus("Searching 3 of 12 \"Rain\"");
  dialog_.SetStatus("Searching 4 of 12 \"A title far too long to fit in the line of the dialog at all\"");
  // A title too long for the line neither changes the height nor widens the window past 384.
  EXPECT_EQ(dialog_.Form()->height(), tall);
  EXPECT_EQ(dialog_.Form()->width(), 384);
  dialog_.SetStatus("");
  // Clearing the status gives back the original height and hides the label.
  EXPECT_EQ(dialog_.Form()->height(), small);
  EXPECT_FALSE(dialog_.StatusLabel()->isVisible());
}

TEST_F(FindDialogTest, CancelAndEscRaiseOnCloseButTheCloseBoxDoesNot) {
  struct Case {
    const char* how;
    std::function<void(TFindDlg&)> close;
    bool raises;
  } cases[] = {
      {"Cancel", [](TFindDlg& d) { d.CancelButton()->click(); }, true},
      {"Esc in the text box", [](TFindDlg& d) { QTest::keyClick(d.TextBox()->lineEdit(), Qt::Key_Escape); }, true},
      {"Esc on a button", [](TFindDlg& d) { QTest::keyClick(d.FindNextButton(), Qt::Key_Escape); }, true},
      {"close box", [](TFindDlg& d) { d.Form()->close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TFindDlg dialog;
    int closes = 0;
    dialog.OnClose = [&](TFindDlg&) { ++closes; };
    dialog.SetText("kept");
    dialog.Show();
    c.close(dialog);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(closes, c.raises ? 1 : 0);
    // Hidden, the dialog keeps its phrase and shows again.
    dialog.Show();
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(dialog.GetText(), "kept");
  }
}

TEST_F(FindDialogTest, NoMatchIsAWarningOwnedByTheDialog) {
  dialog_.ShowNoMatch();
  ASSERT_EQ(modal_.messages.size(), 1u);
  // The warning is owned by the dialog's form, so it belongs to the dialog rather than the main
  // window.
  EXPECT_EQ(modal_.messages[0].owner, dialog_.Form());
  EXPECT_EQ(modal_.messages[0].caption, "Find");
  EXPECT_EQ(modal_.messages[0].text, "No further matches found");
  EXPECT_EQ(modal_.messages[0].icon, MessageIcon::Warning);
}

}  // namespace
}  // namespace tomel::search
