// A small modal window that asks for one line of text: caption, prompt, edit
// box, OK and Cancel. The book's password prompt uses it through InputText.
#pragma once

#include <memory>
#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tomel {

class TInputDlg {
 public:
  // Builds the hidden window, centred on the screen. Failures leave a dialog
  // whose Execute returns false.
  TInputDlg();
  ~TInputDlg();
  TInputDlg(const TInputDlg&) = delete;
  TInputDlg& operator=(const TInputDlg&) = delete;

  // Taken unchanged; the caller translates.
  void SetCaption(const std::string& caption);
  void SetPrompt(const std::string& prompt);
  void SetText(const std::string& text);
  std::string GetText() const;
  // Shows one "*" for each character typed instead of the characters.
  void SetMasked(bool masked);

  // Shows the window modally (through the modal host); true when closed with OK.
  bool Execute();

  std::unique_ptr<QDialog> Form;
  QLabel* PromptLabel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QLineEdit* TextBox = nullptr;
};

// Asks for a line of text, starting from `text`. On OK `text` becomes what was
// entered and the result is true; otherwise `text` is left as it was.
bool InputText(const std::string& caption, const std::string& prompt, std::string& text, bool masked = false);

}  // namespace tomel
