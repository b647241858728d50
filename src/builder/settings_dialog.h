// TBookSettingsDialog: one dialog for everything a book sets for its readers:
// its title, author, language and description, the face its new text is set
// in, the window's size and colours, the chapter list, word wrap and numbering,
// the two links, what readers may do (copy, print, find), the password and
// whether it guards only editing, and whether the book carries the Qt runtime.
//
// The dialog only edits a TBookSettings. Every change of a control raises
// Changed, so that the owner can show the settings on the book at once; the
// owner reads Settings() and puts the old ones back when the dialog is
// cancelled.
#pragma once

#include <QDialog>

#include <string>

#include "storage/book_model.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tomel::builder {

struct TBookSettings {
  TTomelInfo info;
  int width = 0;   // the book's window, pixels
  int height = 0;
  std::string password;  // empty: none
  bool portable = false;  // the book carries the Qt runtime

  bool operator==(const TBookSettings&) const = default;
};

class TBookSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Limits of the sizes the dialog offers; a book's own smaller value stays
  // possible.
  static constexpr int kMinWindowSize = 200;
  static constexpr int kMaxWindowSize = 8000;
  static constexpr int kMinListHeight = 10;

  // `canCarryRuntime`: whether this build can add the Qt runtime; otherwise
  // that box is disabled.
  TBookSettingsDialog(const TBookSettings& settings, bool canCarryRuntime, QWidget* parent = nullptr);
  ~TBookSettingsDialog() override;

  // The settings the controls show. Texts left as they were keep their
  // original bytes.
  TBookSettings Settings() const;

  // --- Controls, for tests ---
  QLineEdit* TitleBox() const { return title_; }
  QLineEdit* AuthorBox() const { return author_; }
  QLineEdit* LanguageBox() const { return language_; }
  QPlainTextEdit* DescriptionBox() const { return description_; }
  QFontComboBox* FaceBox() const { return face_; }
  QSpinBox* FaceSizeBox() const { return faceSize_; }
  QSpinBox* WidthBox() const { return width_; }
  QSpinBox* HeightBox() const { return height_; }
  QSpinBox* ListHeightBox() const { return listHeight_; }
  QPushButton* WindowColorButton() const { return windowColor_; }
  QPushButton* ListColorButton() const { return listColor_; }
  QCheckBox* WordWrapBox() const { return wordWrap_; }
  QCheckBox* NumberChaptersBox() const { return numberChapters_; }
  QLineEdit* LinkBox() const { return link_; }
  QLineEdit* Link2Box() const { return link2_; }
  QCheckBox* AllowCopyBox() const { return allowCopy_; }
  QCheckBox* AllowPrintBox() const { return allowPrint_; }
  QCheckBox* AllowFindBox() const { return allowFind_; }
  QLineEdit* PasswordBox() const { return password_; }
  QLineEdit* RepeatBox() const { return repeat_; }
  QCheckBox* EditPasswordOnlyBox() const { return editPasswordOnly_; }
  QCheckBox* PortableBox() const { return portable_; }
  QPushButton* OkButton() const;

  // Offers the language the book's spelling is checked in: `languages` are
  // those with a dictionary, `current` is listed too when it has none. Not
  // part of Settings(): the builder makes it the book's language tag (see
  // TBuilderWindow::BookLanguage).
  void OfferSpellingLanguages(const QStringList& languages, const QString& current);
  QString SpellingLanguage() const;
  QComboBox* SpellingLanguageBox() const { return spellingLanguage_; }

  // Sets a colour as if chosen in the colour dialog its button opens.
  void SetWindowColor(TColorRef color);
  void SetListColor(TColorRef color);

 signals:
  void Changed();

 private:
  void Build(bool canCarryRuntime);
  void Update();
  void ChooseColor(TColorRef& color, QPushButton* button);
  void ShowColor(QPushButton* button, TColorRef color);

  const TBookSettings original_;
  TColorRef windowColorValue_ = 0;
  TColorRef listColorValue_ = 0;
  QLineEdit* title_ = nullptr;
  QLineEdit* author_ = nullptr;
  QLineEdit* language_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QFontComboBox* face_ = nullptr;
  QSpinBox* faceSize_ = nullptr;
  QString shownFamily_;  // the family face_ showed first, which may stand in for the book's
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QSpinBox* listHeight_ = nullptr;
  QPushButton* windowColor_ = nullptr;
  QPushButton* listColor_ = nullptr;
  QCheckBox* wordWrap_ = nullptr;
  QCheckBox* numberChapters_ = nullptr;
  QLineEdit* link_ = nullptr;
  QLineEdit* link2_ = nullptr;
  QCheckBox* allowCopy_ = nullptr;
  QCheckBox* allowPrint_ = nullptr;
  QCheckBox* allowFind_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  QCheckBox* editPasswordOnly_ = nullptr;
  QLabel* passwordMeaning_ = nullptr;
  QLabel* passwordsDiffer_ = nullptr;
  QCheckBox* portable_ = nullptr;
  QComboBox* spellingLanguage_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace tomel::builder
