// TBuilderWindow: construction, menus and tool bar, the title, closing, and
// files dropped on the window.
#include "builder/builder_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "builder/chapter_body.h"
#include "authoring/chapter_sources.h"
#include "authoring/result.h"
#include "builder/dropped_files.h"
#include "builder/replace_dialog.h"
#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "search/find_dialog.h"
#include "support/language.h"
#include "support/modal.h"
#include "support/text_codec.h"
#include "viewer/tomel.h"
#include "viewer/view_form.h"

namespace tomel::builder {
namespace {

// Room around the book's window inside the frame.
constexpr int kFrameMargin = 16;

enum class Glyph { Bold, Italic, Underline, Color, Left, Center, Right, Justify, Bullets, Numbers, Link, Picture };

// A small drawn picture for a formatting command, used where the desktop's
// icon theme has none (a bare X server has no theme at all).
QPixmap GlyphPixmap(Glyph glyph, int size, bool enabled) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 16.0;
  const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
  QPen pen(QGuiApplication::palette().color(group, QPalette::WindowText), 1.5 * unit);
  painter.setPen(pen);
  const auto lines = [&](const std::initializer_list<std::pair<qreal, qreal>> spans) {
    qreal y = 3.5;
    for (const auto& [from, to] : spans) {
      painter.drawLine(QPointF(from * unit, y * unit), QPointF(to * unit, y * unit));
      y += 3;
    }
  };
  QFont font = painter.font();
  font.setPixelSize(static_cast<int>(13 * unit));
  switch (glyph) {
    case Glyph::Bold:
    case Glyph::Italic:
    case Glyph::Underline:
    case Glyph::Color:
      font.setBold(glyph == Glyph::Bold);
      font.setItalic(glyph == Glyph::Italic);
      font.setUnderline(glyph == Glyph::Underline);
      painter.setFont(font);
      painter.drawText(QRectF(0, 0, size, glyph == Glyph::Color ? 12 * unit : size), Qt::AlignCenter,
                       glyph == Glyph::Color ? QStringLiteral("A") : glyph == Glyph::Bold ? QStringLiteral("B")
                                                                 : glyph == Glyph::Italic ? QStringLiteral("I")
                                                                                          : QStringLiteral("U"));
      if (glyph == Glyph::Color) {
        painter.fillRect(QRectF(2 * unit, 12 * unit, 12 * unit, 3 * unit), enabled ? QColor(200, 30, 30) : pen.color());
      }
      break;
    case Glyph::Left: lines({{1, 15}, {1, 10}, {1, 15}, {1, 10}}); break;
    case Glyph::Center: lines({{1, 15}, {4, 12}, {1, 15}, {4, 12}}); break;
    case Glyph::Right: lines({{1, 15}, {6, 15}, {1, 15}, {6, 15}}); break;
    case Glyph::Justify: lines({{1, 15}, {1, 15}, {1, 15}, {1, 15}}); break;
    case Glyph::Bullets:
    case Glyph::Numbers:
      lines({{6, 15}, {6, 15}, {6, 15}, {6, 15}});
      for (int i = 0; i < 4; ++i) {
        const QPointF at(2.5 * unit, (3.5 + 3 * i) * unit);
        if (glyph == Glyph::Bullets) {
          painter.drawEllipse(at, 0.8 * unit, 0.8 * unit);
        } else {
          painter.drawLine(at + QPointF(0, -unit), at + QPointF(0, unit));
        }
      }
      break;
    case Glyph::Link:
      painter.drawRoundedRect(QRectF(1 * unit, 5 * unit, 8 * unit, 6 * unit), 3 * unit, 3 * unit);
      painter.drawRoundedRect(QRectF(7 * unit, 5 * unit, 8 * unit, 6 * unit), 3 * unit, 3 * unit);
      break;
    case Glyph::Picture:
      painter.drawRect(QRectF(1.5 * unit, 2.5 * unit, 13 * unit, 11 * unit));
      painter.drawPolyline(QPolygonF({QPointF(2 * unit, 12 * unit), QPointF(6 * unit, 7 * unit),
                                      QPointF(9 * unit, 10 * unit), QPointF(11 * unit, 8 * unit),
                                      QPointF(14 * unit, 12 * unit)}));
      break;
  }
  painter.end();
  return pixmap;
}

// The glyph in two sizes, and greyed for a command that is not available.
QIcon GlyphIcon(Glyph glyph) {
  QIcon icon;
  for (const int size : {16, 32}) {
    icon.addPixmap(GlyphPixmap(glyph, size, true), QIcon::Normal);
    icon.addPixmap(GlyphPixmap(glyph, size, false), QIcon::Disabled);
  }
  return icon;
}

QIcon ThemeIcon(const char* name, const QIcon& fallback) { return QIcon::fromTheme(QString::fromLatin1(name), fallback); }

QIcon StyleIcon(const char* name, QStyle::StandardPixmap pixmap) {
  return ThemeIcon(name, QApplication::style()->standardIcon(pixmap));
}

// A window title shows exactly its text: Qt reads "[*]" as the place of the
// modified mark, and "[*][*]" as the text "[*]".
QString PlainTitle(QString title) { return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")); }

// Adds the named actions of `window` to a menu or tool bar; a null name adds a separator.
template <typename Bar>
void AddNamed(Bar* bar, const QWidget& window, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (name == nullptr) {
      bar->addSeparator();
    } else if (auto* action = window.findChild<QAction*>(QString::fromLatin1(name))) {
      bar->addAction(action);
    }
  }
}

}  // namespace

TBuilderWindow::TBuilderWindow(TBuilderOptions options)
    : options_(std::move(options)), recent_(options_.settingsFile) {
  setObjectName(QStringLiteral("BuilderWindow"));
  setAcceptDrops(true);
  setWindowIcon(QIcon::fromTheme(QStringLiteral("tomel")));

  viewer_ = std::make_unique<TTomel>();
  viewer_->SetReadOnlyMode(false);
  // The author's own text always copies, whatever the book allows readers.
  TextEdit().SetKeyFilter({});

  frame_ = new QScrollArea(this);
  frame_->setObjectName(QStringLiteral("BookFrame"));
  frame_->setAlignment(Qt::AlignCenter);
  frame_->setBackgroundRole(QPalette::Dark);
  frame_->setWidget(viewer_->ViewForm());
  setCentralWidget(frame_);

  BuildActions();
  BuildMenus();
  BuildToolBar();
  warningsButton_ = new QToolButton(statusBar());
  warningsButton_->setObjectName(QStringLiteral("WarningsButton"));
  warningsButton_->setAutoRaise(true);
  warningsButton_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  warningsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  warningsButton_->hide();
  connect(warningsButton_, &QToolButton::clicked, this, [this] { ShowWarningList(); });
  statusBar()->addPermanentWidget(warningsButton_);

  viewer_->OnTitleChange = [this](TTomel&) { BookChanged(); };
  richtext::TRichEdit* edit = &TextEdit();
  connect(edit, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) { UpdateFormatActions(f); });
  connect(edit, &QTextEdit::cursorPositionChanged, this, [this] { UpdateParagraphActions(); });
  for (auto signal : {&QTextEdit::copyAvailable, &QTextEdit::undoAvailable, &QTextEdit::redoAvailable}) {
    connect(edit, signal, this, [this] { UpdateActions(); });
  }
  edit->installEventFilter(this);
  QListWidget* list = viewer_->ChapterList();
  list->viewport()->installEventFilter(this);
  auto* deleteKey = new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, [this] { DeleteChapter(); });

  NewBook();
  // Room for the book and the bars, within the screen.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableSize() : QSize(1024, 768);
  QSize wanted = viewer_->ViewForm()->size() + QSize(2 * kFrameMargin + 4, 2 * kFrameMargin + 120);
  if (const QToolBar* bar = findChild<QToolBar*>()) wanted.setWidth(std::max(wanted.width(), bar->sizeHint().width() + 8));
  resize(std::clamp(wanted.width(), 720, std::max(720, available.width())),
         std::clamp(wanted.height(), 540, std::max(540, available.height())));
}

TBuilderWindow::~TBuilderWindow() {
  // The viewer takes its window back from the frame before the frame goes.
  viewer_->OnTitleChange = nullptr;
  viewer_.reset();
}

richtext::TRichEdit& TBuilderWindow::TextEdit() const { return *viewer_->TextEdit(); }

QAction* TBuilderWindow::Action(const QString& name) const { return findChild<QAction*>(name); }

QAction* TBuilderWindow::MakeAction(const char* name, const char* text, const QKeySequence& shortcut) {
  auto* action = new QAction(TranslateQ(text), this);
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

void TBuilderWindow::BuildActions() {
  const auto command = [this](QAction* action, auto handler) {
    connect(action, &QAction::triggered, this, [this, handler] {
      try {
        handler();
      } catch (...) {
        ShowFailure("Unexpected error", {}, {});
      }
    });
  };
  const auto toggle = [this](QAction* action, auto handler) {
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, handler](bool on) {
      try {
        handler(on);
      } catch (...) {
        ShowFailure("Unexpected error", {}, {});
      }
    });
  };

  // File
  QAction* a = MakeAction("New", "&New", QKeySequence::New);
  a->setIcon(StyleIcon("document-new", QStyle::SP_FileIcon));
  command(a, [this] { NewCommand(); });
  a = MakeAction("Open", "&Open...", QKeySequence::Open);
  a->setIcon(StyleIcon("document-open", QStyle::SP_DialogOpenButton));
  command(a, [this] { OpenCommand(); });
  a = MakeAction("Save", "&Save", QKeySequence::Save);
  a->setIcon(StyleIcon("document-save", QStyle::SP_DialogSaveButton));
  command(a, [this] { Save(); });
  a = MakeAction("SaveAs", "Save &As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  a->setIcon(ThemeIcon("document-save-as", {}));
  command(a, [this] { SaveAs(); });
  command(MakeAction("ExportFolder", "&Export as Folder..."), [this] { ExportFolder(); });
  a = MakeAction("RunBook", "&Run the Book", QKeySequence(Qt::Key_F5));
  a->setIcon(StyleIcon("media-playback-start", QStyle::SP_MediaPlay));
  command(a, [this] { RunBook(); });
  a = MakeAction("Quit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q));
  a->setIcon(ThemeIcon("application-exit", {}));
  command(a, [this] { close(); });

  // Chapters
  a = MakeAction("AddChapter", "&Add Chapter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  a->setIcon(StyleIcon("list-add", QStyle::SP_FileDialogNewFolder));
  command(a, [this] { AddChapter(); });
  a = MakeAction("ImportFiles", "&Import Files...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
  a->setIcon(ThemeIcon("document-import", {}));
  command(a, [this] { ImportCommand(); });
  command(MakeAction("RenameChapter", "&Rename...", QKeySequence(Qt::Key_F2)), [this] { RenameChapter(); });
  command(MakeAction("TitleColor", "&Title Colour..."), [this] { ChooseTitleColor(); });
  command(MakeAction("PageColor", "&Page Colour..."), [this] { ChoosePageColor(); });
  toggle(MakeAction("RichText", "Ric&h Text"), [this](bool on) { SetRichText(on); });
  a = MakeAction("MoveUp", "Move &Up", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up));
  a->setIcon(StyleIcon("go-up", QStyle::SP_ArrowUp));
  command(a, [this] { MoveChapterBy(-1); });
  a = MakeAction("MoveDown", "Move Do&wn", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down));
  a->setIcon(StyleIcon("go-down", QStyle::SP_ArrowDown));
  command(a, [this] { MoveChapterBy(1); });
  a = MakeAction("DeleteChapter", "&Delete Chapter...");
  a->setIcon(StyleIcon("edit-delete", QStyle::SP_TrashIcon));
  command(a, [this] { DeleteChapter(); });

  // Text
  richtext::TRichEdit* edit = &TextEdit();
  a = MakeAction("Undo", "&Undo", QKeySequence::Undo);
  a->setIcon(StyleIcon("edit-undo", QStyle::SP_ArrowBack));
  command(a, [edit] { edit->undo(); });
  a = MakeAction("Redo", "&Redo", QKeySequence(Qt::CTRL | Qt::Key_Y));
  a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  a->setIcon(StyleIcon("edit-redo", QStyle::SP_ArrowForward));
  command(a, [edit] { edit->redo(); });
  command(MakeAction("Cut", "Cu&t", QKeySequence::Cut), [edit] { edit->cut(); });
  command(MakeAction("Copy", "&Copy", QKeySequence::Copy), [edit] { edit->copy(); });
  command(MakeAction("Paste", "&Paste", QKeySequence::Paste), [edit] { edit->paste(); });
  command(MakeAction("SelectAll", "Select A&ll", QKeySequence::SelectAll), [edit] { edit->selectAll(); });
  a = MakeAction("Find", "&Find...", QKeySequence::Find);
  a->setIcon(ThemeIcon("edit-find", {}));
  command(a, [this] { viewer_->Find(); });
  a = MakeAction("Replace", "Find and R&eplace...", QKeySequence(Qt::CTRL | Qt::Key_H));
  a->setIcon(ThemeIcon("edit-find-replace", {}));
  command(a, [this] { ShowReplace(); });
  a = MakeAction("Bold", "&Bold", QKeySequence::Bold);
  a->setIcon(ThemeIcon("format-text-bold", GlyphIcon(Glyph::Bold)));
  toggle(a, [this](bool on) { SetBold(on); });
  a = MakeAction("Italic", "&Italic", QKeySequence::Italic);
  a->setIcon(ThemeIcon("format-text-italic", GlyphIcon(Glyph::Italic)));
  toggle(a, [this](bool on) { SetItalic(on); });
  a = MakeAction("Underline", "U&nderline", QKeySequence::Underline);
  a->setIcon(ThemeIcon("format-text-underline", GlyphIcon(Glyph::Underline)));
  toggle(a, [this](bool on) { SetUnderline(on); });
  a = MakeAction("TextColor", "Text C&olour...");
  a->setIcon(ThemeIcon("format-text-color", GlyphIcon(Glyph::Color)));
  command(a, [this] { ChooseTextColor(); });

  alignGroup_ = new QActionGroup(this);
  const struct {
    const char* name;
    const char* text;
    const char* icon;
    Glyph glyph;
    Qt::Alignment alignment;
    QKeySequence key;
  } aligns[] = {
      {"AlignLeft", "&Left", "format-justify-left", Glyph::Left, Qt::AlignLeft | Qt::AlignAbsolute, Qt::CTRL | Qt::Key_L},
      {"AlignCenter", "C&entre", "format-justify-center", Glyph::Center, Qt::AlignHCenter, Qt::CTRL | Qt::Key_E},
      {"AlignRight", "&Right", "format-justify-right", Glyph::Right, Qt::AlignRight | Qt::AlignAbsolute, Qt::CTRL | Qt::Key_R},
      {"AlignJustify", "&Justify", "format-justify-fill", Glyph::Justify, Qt::AlignJustify, Qt::CTRL | Qt::Key_J},
  };
  for (const auto& align : aligns) {
    a = MakeAction(align.name, align.text, align.key);
    a->setIcon(ThemeIcon(align.icon, GlyphIcon(align.glyph)));
    a->setCheckable(true);
    alignGroup_->addAction(a);
    const Qt::Alignment alignment = align.alignment;
    command(a, [this, alignment] { SetAlignment(alignment); });
  }
  a = MakeAction("BulletList", "&Bulleted List");
  a->setIcon(ThemeIcon("format-list-unordered", GlyphIcon(Glyph::Bullets)));
  a->setCheckable(true);
  command(a, [this] { ToggleList(true); });
  a = MakeAction("NumberedList", "&Numbered List");
  a->setIcon(ThemeIcon("format-list-ordered", GlyphIcon(Glyph::Numbers)));
  a->setCheckable(true);
  command(a, [this] { ToggleList(false); });
  a = MakeAction("InsertLink", "Insert &Link...", QKeySequence(Qt::CTRL | Qt::Key_K));
  a->setIcon(ThemeIcon("insert-link", GlyphIcon(Glyph::Link)));
  command(a, [this] { InsertLink(); });
  a = MakeAction("InsertPicture", "Insert &Picture...");
  a->setIcon(ThemeIcon("insert-image", GlyphIcon(Glyph::Picture)));
  command(a, [this] { InsertPicture(); });

  // Book
  a = MakeAction("Settings", "Book &Settings...");
  a->setIcon(StyleIcon("document-properties", QStyle::SP_FileDialogDetailedView));
  command(a, [this] { EditSettings(); });
  a = MakeAction("ShowAtBookSize", "Show at the Book's &Size");
  toggle(a, [this](bool on) { SetShowAtBookSize(on); });
  a->setChecked(true);
  command(MakeAction("About", "&About Tomel Builder"), [this] {
    GetModal().ShowMessage(this, TranslateQ("About Tomel Builder"),
                           TranslateQ("Tomel Builder makes books that are programs: one file holds the reader and the "
                                      "book.") + QStringLiteral("\n\n") + QCoreApplication::applicationVersion(),
                           MessageIcon::Information);
  });

  // Every action works while the focus is anywhere in the window.
  for (QAction* action : findChildren<QAction*>()) addAction(action);
}

void TBuilderWindow::BuildMenus() {
  const auto menu = [this](const char* title, std::initializer_list<const char*> names) {
    QMenu* m = menuBar()->addMenu(TranslateQ(title));
    AddNamed(m, *this, names);
    return m;
  };
  QMenu* file = menu("&File", {"New", "Open"});
  recentMenu_ = file->addMenu(TranslateQ("Open &Recent"));
  recentMenu_->setObjectName(QStringLiteral("RecentMenu"));
  connect(recentMenu_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  AddNamed(file, *this, {nullptr, "Save", "SaveAs", "ExportFolder", nullptr, "RunBook", nullptr, "Quit"});
  QMenu* chapters = menu("&Chapters", {"AddChapter", "ImportFiles", nullptr, "RenameChapter", "TitleColor", "PageColor",
                                       "RichText", nullptr, "MoveUp", "MoveDown", nullptr, "DeleteChapter"});
  QMenu* text = menu("&Text", {"Undo", "Redo", nullptr, "Cut", "Copy", "Paste", "SelectAll", nullptr, "Find", "Replace",
                               nullptr, "Bold", "Italic", "Underline", "TextColor"});
  QMenu* align = text->addMenu(TranslateQ("&Alignment"));
  align->addActions(alignGroup_->actions());
  AddNamed(text, *this, {"BulletList", "NumberedList", nullptr, "InsertLink", "InsertPicture"});
  menu("&Book", {"Settings", "ShowAtBookSize"});
  menu("&Help", {"About"});

  // The viewer's Options button opens the chapter commands; right-clicking
  // the text opens the editing ones.
  viewer_->SetOptionsMenu(chapters);
  auto* textMenu = new QMenu(this);
  textMenu->setObjectName(QStringLiteral("TextMenu"));
  AddNamed(textMenu, *this,
           {"Undo", "Redo", nullptr, "Cut", "Copy", "Paste", "SelectAll", nullptr, "Bold", "Italic", "Underline",
            nullptr, "InsertLink"});
  viewer_->SetTextPopupMenu(textMenu);
}

void TBuilderWindow::BuildToolBar() {
  QToolBar* bar = addToolBar(TranslateQ("Tools"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setIconSize(QSize(16, 16));
  const auto add = [&](std::initializer_list<const char*> names) {
    AddNamed(bar, *this, names);
    bar->addSeparator();
  };
  add({"New", "Open", "Save"});
  add({"AddChapter", "MoveUp", "MoveDown", "DeleteChapter"});
  add({"Undo", "Redo"});
  fontBox_ = new QFontComboBox(bar);
  fontBox_->setObjectName(QStringLiteral("FontBox"));
  fontBox_->setAccessibleName(TranslateQ("Font"));
  fontBox_->setToolTip(TranslateQ("Font"));
  bar->addWidget(fontBox_);
  sizeBox_ = new QComboBox(bar);
  sizeBox_->setObjectName(QStringLiteral("SizeBox"));
  sizeBox_->setAccessibleName(TranslateQ("Font size"));
  sizeBox_->setToolTip(TranslateQ("Font size"));
  sizeBox_->setEditable(true);
  for (const int size : QFontDatabase::standardSizes()) sizeBox_->addItem(QString::number(size));
  bar->addWidget(sizeBox_);
  connect(fontBox_, &QComboBox::textActivated, this, [this](const QString& family) { SetFontFamily(family); });
  connect(sizeBox_, &QComboBox::textActivated, this, [this](const QString& size) {
    bool ok = false;
    const qreal points = size.toDouble(&ok);
    if (ok && points > 0) SetFontSize(points);
  });
  add({"Bold", "Italic", "Underline", "TextColor"});
  bar->addActions(alignGroup_->actions());
  add({"BulletList", "NumberedList"});
  add({"InsertLink", "InsertPicture"});
  add({"Settings", "RunBook"});
}

void TBuilderWindow::BookChanged() {
  SyncChapterMode();
  UpdateTitle();
  UpdateActions();
}

void TBuilderWindow::UpdateTitle() {
  setWindowTitle(PlainTitle(DecodeText(viewer_->GetTitle())) + QStringLiteral(" - ") + TranslateQ("Tomel Builder"));
}

void TBuilderWindow::SyncChapterMode(bool force) {
  richtext::TRichEdit& edit = TextEdit();
  const int index = viewer_->CurrentChapter();
  const std::string* body = viewer_->IsValidChapter(index) ? &viewer_->Book.Body(index) : nullptr;
  const bool plain = body != nullptr && !richtext::IsRtf(*body);
  if (!force && plain == edit.PlainTextMode() && index == syncedChapter_ && body == syncedBody_) return;
  syncedChapter_ = index;
  syncedBody_ = body;
  edit.SetPlainTextMode(plain, plain ? LineEndOf(*body) : std::string("\r\n"));
}

void TBuilderWindow::UpdateActions() {
  const TTomel& v = *viewer_;
  const richtext::TRichEdit& edit = TextEdit();
  const bool chapter = v.HasCurrentChapter();
  const int index = v.CurrentChapter();
  const bool rich = chapter && !edit.PlainTextMode();
  const bool selection = chapter && edit.SelLength() > 0;
  const auto enable = [this](const char* name, bool on) {
    if (QAction* action = Action(QString::fromLatin1(name))) action->setEnabled(on);
  };
  for (const char* name : {"RenameChapter", "TitleColor", "PageColor", "RichText", "DeleteChapter", "Paste",
                           "SelectAll", "Replace"}) {
    enable(name, chapter);
  }
  enable("MoveUp", chapter && index > 0);
  enable("MoveDown", chapter && index < v.Book.Count - 1);
  enable("AddChapter", v.Book.Count < MaxChapters);
  enable("ImportFiles", v.Book.Count < MaxChapters);
  enable("Cut", selection);
  enable("Copy", selection);
  enable("Undo", chapter && edit.document()->isUndoAvailable());
  enable("Redo", chapter && edit.document()->isRedoAvailable());
  enable("Find", v.CanFind());
  for (const char* name : {"Bold", "Italic", "Underline", "TextColor", "BulletList", "NumberedList", "InsertLink",
                           "InsertPicture"}) {
    enable(name, rich);
  }
  alignGroup_->setEnabled(rich);
  fontBox_->setEnabled(rich);
  sizeBox_->setEnabled(rich);
  if (QAction* richText = Action(QStringLiteral("RichText"))) {
    const QSignalBlocker blocker(richText);
    richText->setChecked(rich);
  }
}

void TBuilderWindow::UpdateFormatActions(const QTextCharFormat& format) {
  const QFont font = format.font();
  const struct {
    const char* name;
    bool on;
  } states[] = {{"Bold", font.bold()}, {"Italic", font.italic()}, {"Underline", font.underline()}};
  for (const auto& state : states) {
    QAction* action = Action(QString::fromLatin1(state.name));
    const QSignalBlocker blocker(action);
    action->setChecked(state.on);
  }
  const QSignalBlocker fontBlocker(fontBox_);
  const QSignalBlocker sizeBlocker(sizeBox_);
  fontBox_->setCurrentFont(font);
  sizeBox_->setEditText(QString::number(font.pointSizeF()));
}

void TBuilderWindow::UpdateParagraphActions() {
  const richtext::TRichEdit& edit = TextEdit();
  const Qt::Alignment alignment = edit.alignment();
  const char* name = alignment & Qt::AlignHCenter  ? "AlignCenter"
                     : alignment & Qt::AlignRight  ? "AlignRight"
                     : alignment & Qt::AlignJustify ? "AlignJustify"
                                                    : "AlignLeft";
  // Not with signals blocked: the action group unchecks the others on the
  // change, and the handlers listen only to triggered.
  if (QAction* action = Action(QString::fromLatin1(name))) action->setChecked(true);
  const QTextList* list = edit.textCursor().currentList();
  const QTextListFormat::Style style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
  for (const auto& [listName, on] : {std::pair{"BulletList", style == QTextListFormat::ListDisc},
                                     std::pair{"NumberedList", style == QTextListFormat::ListDecimal}}) {
    QAction* action = Action(QString::fromLatin1(listName));
    const QSignalBlocker blocker(action);
    action->setChecked(on);
  }
}

void TBuilderWindow::FitView() {
  QWidget* view = viewer_->ViewForm();
  frame_->setWidgetResizable(!atBookSize_);
  if (atBookSize_) view->resize(std::max(viewer_->BookWindowWidth(), 100), std::max(viewer_->BookWindowHeight(), 100));
}

void TBuilderWindow::SetShowAtBookSize(bool atBookSize) {
  atBookSize_ = atBookSize;
  if (QAction* action = Action(QStringLiteral("ShowAtBookSize"))) {
    const QSignalBlocker blocker(action);
    action->setChecked(atBookSize);
  }
  FitView();
}

TBookSettings TBuilderWindow::CurrentSettings() const {
  TBookSettings settings;
  settings.info = viewer_->Book.Info;
  settings.width = viewer_->BookWindowWidth();
  settings.height = viewer_->BookWindowHeight();
  settings.password = viewer_->Password();
  settings.portable = portable_;
  return settings;
}

void TBuilderWindow::ShowSettings(const TBookSettings& settings) {
  viewer_->Book.Info = settings.info;
  viewer_->SetBookWindowSize(settings.width, settings.height);
  viewer_->ApplySettings();
  viewer_->UpdateView();
  FitView();
}

bool TBuilderWindow::EditSettings() {
  const TBookSettings before = CurrentSettings();
  const bool saved = viewer_->Saved();
  TBookSettingsDialog dialog(before, true, this);
  connect(&dialog, &TBookSettingsDialog::Changed, this, [this, &dialog] { ShowSettings(dialog.Settings()); });
  const bool accepted = GetModal().RunDialog(dialog) == QDialog::Accepted;
  const TBookSettings after = accepted ? dialog.Settings() : before;
  ShowSettings(after);
  if (after == before) {
    viewer_->SetSaved(saved);
    return false;
  }
  portable_ = after.portable;
  viewer_->SetPassword(after.password);
  viewer_->Refresh();
  return true;
}

void TBuilderWindow::closeEvent(QCloseEvent* event) {
  if (!MaybeSave()) {
    event->ignore();
    return;
  }
  if (replaceDialog_) replaceDialog_->hide();
  viewer_->HideFindDialog();
  event->accept();
}

bool TBuilderWindow::eventFilter(QObject* watched, QEvent* event) {
  // Select all and copy are the text box's: the viewer's key filter keeps them
  // from the readers of a book that forbids copying, but the author may always
  // select and copy (and the viewer's own Ctrl+A would make the key ambiguous).
  const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
  if (keyEvent && viewer_ && watched == viewer_->TextEdit()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool selectAll = key->matches(QKeySequence::SelectAll);
    if (selectAll || key->matches(QKeySequence::Copy)) {
      if (event->type() == QEvent::ShortcutOverride) {
        key->accept();  // comes back as a key press
      } else if (selectAll) {
        TextEdit().selectAll();
      } else {
        TextEdit().copy();
      }
      return true;
    }
  }
  // The window's commands come before the text box's own key bindings (on
  // X11 Ctrl+K deletes to the end of the line, Ctrl+E moves to it).
  if (event->type() == QEvent::ShortcutOverride && viewer_ && watched == viewer_->TextEdit()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : actions()) {
      if (action->isEnabled() && action->shortcuts().contains(pressed)) return true;
    }
  }
  QListWidget* list = viewer_ ? viewer_->ChapterList() : nullptr;
  if (list && watched == list->viewport()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = drop->mimeData() ? DroppedFiles(*drop->mimeData()) : QStringList();
      if (!files.isEmpty()) {
        drop->acceptProposedAction();
        if (type == QEvent::Drop) {
          const int row = list->indexAt(drop->position().toPoint()).row();
          ImportFiles(files, row < 0 ? viewer_->Book.Count : row);
        }
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TBuilderWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && !DroppedFiles(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// A book, a manifest or a folder dropped on the window opens; other files
// become chapters after the one shown.
void TBuilderWindow::dropEvent(QDropEvent* event) {
  const QStringList files = event->mimeData() ? DroppedFiles(*event->mimeData()) : QStringList();
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  const QFileInfo first(files.front());
  if (files.size() == 1 && !(first.isFile() && authoring::IsChapterFileName(PathBytes(files.front())))) {
    if (MaybeSave()) Open(PathBytes(files.front()));
    return;
  }
  ImportFiles(files);
}

void TBuilderWindow::ShowWarnings(const authoring::TResult& result) {
  if (result.Warnings().empty()) return;
  warnings_.clear();
  for (const std::string& warning : result.Warnings()) warnings_ << DecodeText(warning);
  warningsButton_->setText(TranslateQ("Warnings: %1").arg(warnings_.size()));
  warningsButton_->setToolTip(TranslateQ("Show the warnings"));
  warningsButton_->show();
  statusBar()->showMessage(warnings_.front());
}

void TBuilderWindow::ShowWarningList() {
  if (warnings_.isEmpty()) return;
  GetModal().ShowMessage(this, TranslateQ("Warnings"), warnings_.join(QLatin1Char('\n')), MessageIcon::Warning);
}

void TBuilderWindow::ShowFailure(const char* what, const QString& subject, std::string_view reason) {
  QString text = TranslateQ(what);
  if (!subject.isEmpty()) text += QStringLiteral("\n\n") + subject;
  if (!reason.empty()) text += QStringLiteral("\n") + TranslateQ(reason);
  GetModal().ShowMessage(this, TranslateQ("Error"), text, MessageIcon::Error);
}

}  // namespace tomel::builder
