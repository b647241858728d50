// TFindDlg: the small modeless window in which the reader types a phrase,
// picks "whole word" and "match case", and presses Find Next.
//
// The dialog does not search by itself. Find Next raises OnFindNext, and the
// owner's search runs inside that call; Cancel and Esc hide the window and
// raise OnClose, which the owner uses to stop a running search. Closing the
// window with its title-bar close box only hides it: a running search goes on.
//
// The phrases searched so far make up the drop-down history of the text box,
// in the order they were first searched, each once (case matters).
//
// The status line under the check boxes shows a search's progress; the window
// grows to show it and shrinks back when it is empty.
//
// Find All, offered when the owner sets OnFindAll, lists every match below:
// the owner adds the rows (AddResult) as its search goes, and choosing a row
// (Enter, a click) raises OnResultChosen with where that match lies. The
// list stays hidden until the first Find All.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QObject;
class QPushButton;
class QRect;
class QWidget;

namespace tomel::search {

class TFindDlg {
 public:
  using Event = std::function<void(TFindDlg& sender)>;

  // Most phrases the history keeps; later ones are not added.
  static constexpr int kHistoryCapacity = 32000;

  // Builds the hidden window: status empty, both check boxes shown and not
  // ticked, no events set.
  TFindDlg();
  // Hides the window (without raising OnClose) and destroys it.
  ~TFindDlg();
  TFindDlg(const TFindDlg&) = delete;
  TFindDlg& operator=(const TFindDlg&) = delete;

  // Raised by Find Next; the owner searches inside it.
  Event OnFindNext;
  // Raised when the window is hidden through Cancel or Esc.
  Event OnClose;
  // Raised by Find All; the owner lists the matches inside it. Set it before
  // the dialog is first shown: the button is there only when it is set.
  Event OnFindAll;
  // Raised when a row of the list is chosen, with where its match lies.
  std::function<void(TFindDlg& sender, int chapter, int position, int length)> OnResultChosen;

  // The most rows the list holds; matches past it are not listed.
  static constexpr int kMaxResults = 10000;
  // Empties the list and shows it.
  void ClearResults();
  // Adds a row (plain text); false when the list is full.
  bool AddResult(const QString& text, int chapter, int position, int length);
  int ResultCount() const;
  // Where the match of row `row` lies; false when there is no such row.
  bool Result(int row, int& chapter, int& position, int& length) const;

  // Updates Find Next, then shows the window modelessly, above the program's
  // other windows.
  void Show();
  // Hides the window, then raises OnClose.
  void Hide();
  bool IsVisible() const;

  // The phrase: the text box's current text.
  QString GetText() const;
  void SetText(const QString& text);

  QString GetStatus() const;
  // Shows `text` in the status line at once; an empty text hides the line.
  void SetStatus(const QString& text);

  // Which check boxes are visible, as FindOptions bits (richtext/text_find.h).
  int GetShownOptions() const;
  void SetShownOptions(int mask);
  // The ticked boxes among the visible ones: a hidden box never counts.
  int GetOptions() const;
  // Ticks the visible boxes whose bits are set and clears the others.
  void SetOptions(int options);

  // Moves the shown dialog off `area` (screen coordinates, such as a hit just
  // found) when it covers any of it: just below the area or just above it,
  // whichever moves it less and keeps it on the screen. Nothing happens when
  // neither place fits.
  void KeepClearOf(const QRect& area);

  // The warning box "No further matches found", owned by the dialog.
  void ShowNoMatch();

  // Find Next is enabled exactly when the phrase is not empty and OnFindNext
  // is set; Find All likewise with OnFindAll, and shown only when that is set.
  void UpdateFindNext();
  // Something changed since the history was last updated.
  void NotifyChange() { dirty_ = true; }
  // Adds the phrase to the history when something changed and it is not
  // there yet (and the history is not full).
  void RememberText();
  // The one handler of Find Next, Cancel and the text box.
  void ControlClick(QObject* sender);

  // The history, oldest first.
  QStringList History() const;

  // --- Controls, for the owner and tests ---
  QDialog* Form() const { return form_.get(); }
  // The status line: a one-line label that keeps its size whatever it shows.
  QWidget* StatusLabel() const { return statusLabel_; }
  QLabel* PromptLabel() const { return promptLabel_; }
  QCheckBox* WholeWordBox() const { return wholeWordBox_; }
  QCheckBox* MatchCaseBox() const { return matchCaseBox_; }
  QPushButton* FindNextButton() const { return findNextButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QPushButton* FindAllButton() const { return findAllButton_; }
  QListWidget* ResultList() const { return resultList_; }
  QComboBox* TextBox() const { return textBox_; }

 private:
  void Build();
  // Gives the window the size its layout asks for, fixed.
  void FitSize();

  std::unique_ptr<QDialog> form_;
  QWidget* statusLabel_ = nullptr;
  QString status_;
  QLabel* promptLabel_ = nullptr;
  QCheckBox* wholeWordBox_ = nullptr;
  QCheckBox* matchCaseBox_ = nullptr;
  QPushButton* findNextButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* findAllButton_ = nullptr;
  QListWidget* resultList_ = nullptr;
  // Where the match of each row of the list lies: chapter, position and
  // length, three numbers a row.
  std::vector<int> results_;
  QComboBox* textBox_ = nullptr;
  int shownOptions_ = 0;
  bool dirty_ = false;
};

}  // namespace tomel::search
