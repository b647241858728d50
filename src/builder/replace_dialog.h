// TReplaceDialog: the modeless window of Find and Replace: the phrase, its
// replacement, "whole word" and "match case", and the buttons Find Next,
// Replace and Replace All. It searches nothing itself: each button raises its
// signal and the owner works on the book; the status line shows what came of it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tomel::builder {

class TReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TReplaceDialog(QWidget* parent = nullptr);
  ~TReplaceDialog() override;

  QString Phrase() const;
  void SetPhrase(const QString& phrase);
  QString Replacement() const;
  void SetReplacement(const QString& text);
  // FindOptions bits (richtext/text_find.h).
  int Options() const;
  void SetOptions(int options);
  void SetStatus(const QString& text);
  QString Status() const;

  QPushButton* FindNextButton() const { return findNext_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* ReplaceAllButton() const { return replaceAll_; }

 signals:
  void FindNextWanted();
  void ReplaceWanted();
  void ReplaceAllWanted();

 private:
  void Update();

  QLineEdit* phrase_ = nullptr;
  QLineEdit* replacement_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* findNext_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* replaceAll_ = nullptr;
};

}  // namespace tomel::builder
