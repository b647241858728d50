/*
 * Builds the book settings dialog and turns its controls back into a TBookSettings. The
 * constructor keeps the given settings in original_ and copies the two colours into their own
 * members. Build creates every control from those values and connects each one to a shared handler
 * that reruns Update and emits Changed. Update keeps the password section consistent: it enables
 * the edit-only box only while a password is typed, rewrites the explanation, and disables OK
 * while the two password fields differ. Settings() starts from original_ and overwrites each field
 * from its control, passing texts through BytesOf so that untouched fields keep their stored bytes
 * exactly.
 */
#include "builder/settings_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "richtext/chapter_tools.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/text_codec.h"
#include "viewer/colors.h"

namespace tomel::builder {
namespace {

// Shared by the warning label and the repeat box's tooltip, so both show the same translated text.
constexpr const char* kPasswordsDiffer = "The two passwords differ.";

// The stored bytes of a text: the original bytes while it is still theirs.
std::string BytesOf(const QString& text, const std::string& original) {
  // Decodes the original and compares: if the box still shows what the stored bytes decode to,
  // those very bytes are returned even when EncodeText would produce different ones; any edit
  // re-encodes the new text.
  return text == DecodeText(original) ? original : EncodeText(text);
}
std::string BytesOf(const QLineEdit* box, const std::string& original) { return BytesOf(box->text(), original); }

QSpinBox* SizeBox(int value, int low, int high, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  // The range is widened to hold the current value: a stored width of 150 with low 200 gives a
  // range of 150 to 8000, so the book's value is shown unclamped.
  box->setRange(std::min(value, low), std::max(value, high));
  box->setValue(value);
  box->setSuffix(TranslateQ(" px"));
  return box;
}

}  // namespace

TBookSettingsDialog::TBookSettingsDialog(const TBookSettings& settings, bool canCarryRuntime, QWidget* parent)
    : QDialog(parent), original_(settings) {
  setObjectName(QStringLiteral("BookSettings"));
  setWindowTitle(TranslateQ("Book Settings"));
  // The colours live in these members rather than in a widget, because the buttons only display
  // them; ChooseColor and the setters update them, and Settings() reads them.
  windowColorValue_ = settings.info.WindowColor;
  listColorValue_ = settings.info.ListColor;
  Build(canCarryRuntime);
  // Update must run after Build, since it reads the password boxes and the OK button that Build
  // creates.
  Update();
}

TBookSettingsDialog::~TBookSettingsDialog() = default;

void TBookSettingsDialog::Build(bool canCarryRuntime) {
  const TTomelInfo& info = original_.info;
  auto* layout = new QVBoxLayout(this);
  // Two columns, so that the dialog fits a laptop's screen: what the book
  // says and offers on the left, its window and password on the right.
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  layout->addLayout(columns);

  auto* book = new QGroupBox(TranslateQ("Book"), this);
  auto* bookForm = new QFormLayout(book);
  title_ = new QLineEdit(DecodeText(info.Meta.Title), book);
  title_->setPlaceholderText(TranslateQ("The file name"));
  author_ = new QLineEdit(DecodeText(info.Meta.Author), book);
  language_ = new QLineEdit(DecodeText(info.Meta.Language), book);
  language_->setPlaceholderText(TranslateQ("en, de-CH, pt-BR, ar ..."));
  description_ = new QPlainTextEdit(book);
  description_->setPlainText(DecodeText(info.Meta.Description));
  description_->setTabChangesFocus(true);
  // Four text lines tall plus 12 px for the frame and margins.
  description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 4 + 12);
  bookForm->addRow(TranslateQ("Boo&k title:"), title_);
  bookForm->addRow(TranslateQ("A&uthor:"), author_);
  bookForm->addRow(TranslateQ("Language &tag:"), language_);
  bookForm->addRow(TranslateQ("&Description:"), description_);
  // The face of new text: the family installed that stands in for the book's
  // is shown, and the book's own name stays unless another is chosen.
  const QFont face = richtext::BookFace(info.Face);
  face_ = new QFontComboBox(book);
  face_->setObjectName(QStringLiteral("Face"));
  face_->setCurrentFont(face);
  shownFamily_ = face_->currentFont().family();
  faceSize_ = new QSpinBox(book);
  faceSize_->setObjectName(QStringLiteral("FaceSize"));
  // A stored point size outside MinFacePoints..MaxFacePoints is clamped by the spin box when it is
  // shown.
  faceSize_->setRange(MinFacePoints, MaxFacePoints);
  faceSize_->setValue(face.pointSize());
  faceSize_->setSuffix(TranslateQ(" pt"));
  faceSize_->setAccessibleName(TranslateQ("Text size"));
  const QString faceMeaning =
      TranslateQ("New chapters start in this face, and imported text that names no face comes in it. "
                 "Chapters already in the book keep theirs.");
  // An explicit initializer_list of QWidget*, because the two pointers have different types and a
  // braced list of them could not be deduced.
  for (QWidget* box : std::initializer_list<QWidget*>{face_, faceSize_}) box->setToolTip(faceMeaning);
  auto* faceRow = new QHBoxLayout;
  faceRow->addWidget(face_, 1);
  faceRow->addWidget(faceSize_);
  auto* faceLabel = new QLabel(TranslateQ("Te&xt face:"), book);
  faceLabel->setBuddy(face_);
  bookForm->addRow(faceLabel, faceRow);
  left->addWidget(book);

  auto* window = new QGroupBox(TranslateQ("Window"), this);
  auto* windowForm = new QFormLayout(window);
  width_ = SizeBox(original_.width, kMinWindowSize, kMaxWindowSize, window);
  height_ = SizeBox(original_.height, kMinWindowSize, kMaxWindowSize, window);
  auto* size = new QHBoxLayout;
  size->addWidget(width_);
  // A multiplication sign between the width and height boxes.
  size->addWidget(new QLabel(QStringLiteral("\u00D7"), window));
  size->addWidget(height_);
  size->addStretch(1);
  auto* sizeLabel = new QLabel(TranslateQ("&Size:"), window);
  // The label's mnemonic moves focus to the width box, the first of the pair.
  sizeLabel->setBuddy(width_);
  windowForm->addRow(sizeLabel, size);
  windowColor_ = new QPushButton(window);
  windowForm->addRow(TranslateQ("&Window colour:"), windowColor_);
  listColor_ = new QPushButton(window);
  windowForm->addRow(TranslateQ("&List colour:"), listColor_);
  listHeight_ = SizeBox(info.ListHeight, kMinListHeight, kMaxWindowSize, window);
  windowForm->addRow(TranslateQ("List &height:"), listHeight_);
  wordWrap_ = new QCheckBox(TranslateQ("Wrap lon&g lines"), window);
  wordWrap_->setChecked(info.WordWrap);
  // A row with a single widget spans both columns of the form.
  windowForm->addRow(wordWrap_);
  numberChapters_ = new QCheckBox(TranslateQ("&Number the chapters in the list"), window);
  numberChapters_->setChecked(info.NumberChapters);
  windowForm->addRow(numberChapters_);
  right->addWidget(window);

  auto* links = new QGroupBox(TranslateQ("Links"), this);
  auto* linksForm = new QFormLayout(links);
  link_ = new QLineEdit(DecodeText(info.Link), links);
  link2_ = new QLineEdit(DecodeText(info.Link2), links);
  for (QLineEdit* box : {link_, link2_}) box->setPlaceholderText(TranslateQ("https://example.com/ or mailto:me@example.com"));
  linksForm->addRow(TranslateQ("&First link:"), link_);
  linksForm->addRow(TranslateQ("S&econd link:"), link2_);
  left->addWidget(links);

  auto* readers = new QGroupBox(TranslateQ("Readers may"), this);
  auto* readersLayout = new QHBoxLayout(readers);
  allowCopy_ = new QCheckBox(TranslateQ("&Copy text"), readers);
  allowPrint_ = new QCheckBox(TranslateQ("&Print"), readers);
  allowFind_ = new QCheckBox(TranslateQ("F&ind"), readers);
  allowCopy_->setChecked(info.AllowCopy);
  allowPrint_->setChecked(info.AllowPrint);
  allowFind_->setChecked(info.AllowFind);
  for (QCheckBox* box : {allowCopy_, allowPrint_, allowFind_}) readersLayout->addWidget(box);
  readersLayout->addStretch(1);
  left->addWidget(readers);
  left->addStretch();

  auto* protection = new QGroupBox(TranslateQ("Password"), this);
  auto* protectionForm = new QFormLayout(protection);
  password_ = new QLineEdit(DecodeText(original_.password), protection);
  // Both boxes start with the stored password, so Update finds them equal and OK starts enabled.
  repeat_ = new QLineEdit(DecodeText(original_.password), protection);
  for (QLineEdit* box : {password_, repeat_}) box->setEchoMode(QLineEdit::Password);
  protectionForm->addRow(TranslateQ("P&assword:"), password_);
  protectionForm->addRow(TranslateQ("&Repeat:"), repeat_);
  // Under the fields, where the author looks when OK stays grey.
  passwordsDiffer_ = new QLabel(TranslateQ(kPasswordsDiffer), protection);
  passwordsDiffer_->setObjectName(QStringLiteral("PasswordsDiffer"));
  passwordsDiffer_->setTextFormat(Qt::PlainText);
  QPalette warning = passwordsDiffer_->palette();
  // A fixed dark red through the label's text colour, whatever the style's palette.
  warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
  passwordsDiffer_->setPalette(warning);
  protectionForm->addRow(passwordsDiffer_);
  editPasswordOnly_ = new QCheckBox(TranslateQ("Ask for it &only when the book is opened for editing"), protection);
  editPasswordOnly_->setChecked(info.EditPasswordOnly);
  protectionForm->addRow(editPasswordOnly_);
  passwordMeaning_ = new QLabel(protection);
  passwordMeaning_->setTextFormat(Qt::PlainText);
  passwordMeaning_->setWordWrap(true);
  protectionForm->addRow(passwordMeaning_);
  right->addWidget(protection);
  right->addStretch();

  portable_ = new QCheckBox(TranslateQ("Carry the &Qt runtime, so the book opens on desktops without Qt"), this);
  // Checked only if the book already carries the runtime and this build can add it; when the box
  // is disabled, Settings() keeps original_.portable instead of reading it.
  portable_->setChecked(original_.portable && canCarryRuntime);
  portable_->setEnabled(canCarryRuntime);
  if (!canCarryRuntime) portable_->setToolTip(TranslateQ("This build of the builder cannot add the Qt runtime to a book."));
  layout->addWidget(portable_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Texts set explicitly so the buttons use the program's own translations.
  buttons_->button(QDialogButtonBox::Ok)->setText(TranslateQ("OK"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(TranslateQ("Cancel"));
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Swatches painted once here; afterwards ChooseColor and the setters repaint them when a colour
  // changes.
  ShowColor(windowColor_, windowColorValue_);
  ShowColor(listColor_, listColorValue_);
  connect(windowColor_, &QPushButton::clicked, this, [this] { ChooseColor(windowColorValue_, windowColor_); });
  connect(listColor_, &QPushButton::clicked, this, [this] { ChooseColor(listColorValue_, listColor_); });

  // Colour buttons are not connected to this handler, because ChooseColor and the setters emit
  // Changed themselves.
  const auto changed = [this] {
    Update();
    emit Changed();
  };
  for (QSpinBox* box : {width_, height_, listHeight_, faceSize_}) connect(box, &QSpinBox::valueChanged, this, changed);
  connect(face_, &QFontComboBox::currentFontChanged, this, changed);
  for (QCheckBox* box : {wordWrap_, numberChapters_, allowCopy_, allowPrint_, allowFind_, editPasswordOnly_, portable_}) {
    connect(box, &QCheckBox::toggled, this, changed);
  }
  for (QLineEdit* box : {title_, author_, language_, link_, link2_, password_, repeat_}) {
    connect(box, &QLineEdit::textChanged, this, changed);
  }
  connect(description_, &QPlainTextEdit::textChanged, this, changed);
}

void TBookSettingsDialog::Update() {
  // Whether the book is protected depends only on the first box; the repeat box only gates OK.
  const bool protectedBook = !password_->text().isEmpty();
  editPasswordOnly_->setEnabled(protectedBook);
  if (!protectedBook) {
    passwordMeaning_->setText(TranslateQ("Without a password anyone can open the book, to read it or to edit it."));
  } else if (editPasswordOnly_->isChecked()) {
    passwordMeaning_->setText(TranslateQ(
        "Anyone can read the book without the password; it is asked only when the book is opened for editing."));
  } else {
    passwordMeaning_->setText(TranslateQ(
        "Readers must enter the password to open the book; its chapters are scrambled with it."));
  }
  // Two empty boxes count as equal, so clearing both removes the password and keeps OK enabled.
  const bool same = password_->text() == repeat_->text();
  repeat_->setToolTip(same ? QString() : TranslateQ(kPasswordsDiffer));
  passwordsDiffer_->setVisible(!same);
  // With OK disabled, mismatched passwords can never be accepted; Cancel stays available.
  OkButton()->setEnabled(same);
}

QPushButton* TBookSettingsDialog::OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

void TBookSettingsDialog::ShowColor(QPushButton* button, TColorRef color) {
  QPixmap swatch(40, 14);
  swatch.fill(ToQColor(color));
  // The rectangle is shrunk by one pixel so the outline's right and bottom edges fall inside the
  // 40×14 pixmap; the temporary painter ends at the end of the statement, before the pixmap goes
  // into the icon.
  QPainter(&swatch).drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  button->setIcon(QIcon(swatch));
  button->setIconSize(swatch.size());
  // The button's text is the colour as #RRGGBB in upper case.
  button->setText(ToQColor(color).name(QColor::HexRgb).toUpper());
}

void TBookSettingsDialog::ChooseColor(TColorRef& color, QPushButton* button) {
  QColorDialog dialog(ToQColor(color), this);
  dialog.setWindowTitle(TranslateQ("Colour"));
  // Cancelling, or getting back an invalid colour, leaves the stored colour, the button and
  // Changed untouched.
  if (GetModal().RunDialog(dialog) != QDialog::Accepted || !dialog.currentColor().isValid()) return;
  const TColorRef chosen = FromQColor(dialog.currentColor());
  if ((color & 0xFFFFFF) == chosen) return;  // a stored top byte stays while the colour does
  // Only a different colour replaces the value, repaints the button and raises Changed.
  color = chosen;
  ShowColor(button, color);
  emit Changed();
}

void TBookSettingsDialog::OfferSpellingLanguages(const QStringList& languages, const QString& current) {
  // The combo is created on the first call and inserted just above the button box in the vertical
  // layout Build made; later calls only refill it.
  if (!spellingLanguage_) {
    spellingLanguage_ = new QComboBox(this);
    spellingLanguage_->setObjectName(QStringLiteral("SpellingLanguage"));
    auto* form = new QFormLayout;
    form->addRow(TranslateQ("Spelling dictionar&y:"), spellingLanguage_);
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (box) box->insertLayout(box->indexOf(buttons_), form);
  }
  spellingLanguage_->clear();
  // Each item's data holds the language itself, so SpellingLanguage() returns the name and not the
  // label shown.
  for (const QString& language : languages) spellingLanguage_->addItem(language, language);
  if (!current.isEmpty() && spellingLanguage_->findData(current) < 0) {
    // The label marks the missing dictionary, but the data is still `current`, so keeping this
    // entry leaves the book's language as it was; an empty `current` is never added.
    spellingLanguage_->addItem(TranslateQ("%1 (no dictionary)").arg(current), current);
  }
  // findData gives -1 when `current` is not listed (for example when it is empty), and std::max
  // turns that into the first entry.
  spellingLanguage_->setCurrentIndex(std::max(0, spellingLanguage_->findData(current)));
}

QString TBookSettingsDialog::SpellingLanguage() const {
  // An empty string until OfferSpellingLanguages has been called.
  return spellingLanguage_ ? spellingLanguage_->currentData().toString() : QString();
}

void TBookSettingsDialog::SetWindowColor(TColorRef color) {
  // Unlike ChooseColor, this stores the colour, repaints and emits Changed even when the colour is
  // the same.
  windowColorValue_ = color;
  ShowColor(windowColor_, color);
  emit Changed();
}

void TBookSettingsDialog::SetListColor(TColorRef color) {
  listColorValue_ = color;
  ShowColor(listColor_, color);
  emit Changed();
}

TBookSettings TBookSettingsDialog::Settings() const {
  // Copying original_ first keeps every field that has no control here at its stored value.
  TBookSettings settings = original_;
  TTomelInfo& info = settings.info;
  settings.width = width_->value();
  settings.height = height_->value();
  info.ListHeight = listHeight_->value();
  info.WindowColor = windowColorValue_;
  info.ListColor = listColorValue_;
  info.WordWrap = wordWrap_->isChecked();
  info.NumberChapters = numberChapters_->isChecked();
  info.Link = BytesOf(link_, original_.info.Link);
  info.Link2 = BytesOf(link2_, original_.info.Link2);
  // Trimmed before the comparison in BytesOf: a stored title "Tom " shown as is gets trimmed to
  // "Tom", which differs from the decoded original, so it is re-encoded without the trailing
  // space.
  info.Meta.Title = BytesOf(title_->text().trimmed(), original_.info.Meta.Title);
  info.Meta.Author = BytesOf(author_->text().trimmed(), original_.info.Meta.Author);
  info.Meta.Language = BytesOf(language_->text().trimmed(), original_.info.Meta.Language);
  // The description is compared untrimmed, so its leading and trailing spaces and newlines
  // survive.
  info.Meta.Description = BytesOf(description_->toPlainText(), original_.info.Meta.Description);
  // The face as the book has it until the author chooses another.
  if (const QString family = face_->currentFont().family(); family != shownFamily_) {
    info.Face.Family = EncodeText(family);
  }
  // Compared with the size the box started from, not with info.Face.Points: while the box still
  // shows the book face's point size, the stored Points field keeps its original value.
  if (faceSize_->value() != richtext::BookFace(original_.info.Face).pointSize()) {
    info.Face.Points = faceSize_->value();
  }
  info.AllowCopy = allowCopy_->isChecked();
  info.AllowPrint = allowPrint_->isChecked();
  info.AllowFind = allowFind_->isChecked();
  // An emptied password box gives empty bytes, which means no password.
  settings.password = BytesOf(password_, original_.password);
  // Without a password the flag means nothing; a book's own value is kept.
  if (editPasswordOnly_->isEnabled()) info.EditPasswordOnly = editPasswordOnly_->isChecked();
  // A disabled box means this build cannot carry the runtime, so the book's own flag is kept
  // rather than cleared.
  settings.portable = portable_->isEnabled() ? portable_->isChecked() : original_.portable;
  return settings;
}

}  // namespace tomel::builder

// The meta-object code, compiled with the headers this file has read already.
#include "moc_settings_dialog.cpp"
