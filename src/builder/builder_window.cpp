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
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QUndoStack>

#include <algorithm>

#include "builder/chapter_body.h"
#include "authoring/chapter_sources.h"
#include "authoring/result.h"
#include "builder/dropped_files.h"
#include "builder/replace_dialog.h"
#include "builder/spelling.h"
#include "richtext/paragraph_styles.h"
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

// One drawn fallback picture for each formatting command. GlyphPixmap draws each one on a 16-unit
// grid, scaled to the pixmap's size.
enum class Glyph { Bold, Italic, Underline, Color, Left, Center, Right, Justify, Bullets, Numbers, Link, Picture };

// A small drawn picture for a formatting command, used where the desktop's
// icon theme has none (a bare X server has no theme at all).
QPixmap GlyphPixmap(Glyph glyph, int size, bool enabled) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // unit maps the 16-by-16 design grid onto the pixmap. At size 32 a unit is 2 pixels, so a stroke
  // drawn at y = 3.5 lands at pixel 7.
  const qreal unit = size / 16.0;
  // A disabled glyph takes the palette's disabled text colour, so a greyed command also looks
  // greyed in the drawn icon.
  const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
  QPen pen(QGuiApplication::palette().color(group, QPalette::WindowText), 1.5 * unit);
  painter.setPen(pen);
  // Draws one horizontal stroke for each span, from x = from to x = to. The first stroke is at y =
  // 3.5 and each next one is 3 units lower, so four spans give strokes at 3.5, 6.5, 9.5 and 12.5.
  const auto lines = [&](const std::initializer_list<std::pair<qreal, qreal>> spans) {
    qreal y = 3.5;
    for (const auto& [from, to] : spans) {
      painter.drawLine(QPointF(from * unit, y * unit), QPointF(to * unit, y * unit));
      y += 3;
    }
  };
  QFont font = painter.font();
  // The letter is 13 units in pixels: 13 pixels at size 16, 26 at size 32.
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
      // The colour glyph fits its letter into the top 12 units, which leaves units 12 to 15 free
      // for the coloured bar below it.
      painter.drawText(QRectF(0, 0, size, glyph == Glyph::Color ? 12 * unit : size), Qt::AlignCenter,
                       glyph == Glyph::Color ? QStringLiteral("A") : glyph == Glyph::Bold ? QStringLiteral("B")
                                                                 : glyph == Glyph::Italic ? QStringLiteral("I")
                                                                                          : QStringLiteral("U"));
      if (glyph == Glyph::Color) {
        // The bar is red only while enabled. When disabled it takes the pen's greyed colour like
        // the rest of the glyph.
        painter.fillRect(QRectF(2 * unit, 12 * unit, 12 * unit, 3 * unit), enabled ? QColor(200, 30, 30) : pen.color());
      }
      break;
    case Glyph::Left: lines({{1, 15}, {1, 10}, {1, 15}, {1, 10}}); break;
    case Glyph::Center: lines({{1, 15}, {4, 12}, {1, 15}, {4, 12}}); break;
    case Glyph::Right: lines({{1, 15}, {6, 15}, {1, 15}, {6, 15}}); break;
    case Glyph::Justify: lines({{1, 15}, {1, 15}, {1, 15}, {1, 15}}); break;
    case Glyph::Bullets:
    case Glyph::Numbers:
      // List glyphs start their strokes at x = 6. This leaves room for a marker at x = 2.5 on each
      // of the four lines.
      lines({{6, 15}, {6, 15}, {6, 15}, {6, 15}});
      for (int i = 0; i < 4; ++i) {
        const QPointF at(2.5 * unit, (3.5 + 3 * i) * unit);
        if (glyph == Glyph::Bullets) {
          painter.drawEllipse(at, 0.8 * unit, 0.8 * unit);
        } else {
          // A number is drawn as a vertical tick two units tall, centred on its line.
          painter.drawLine(at + QPointF(0, -unit), at + QPointF(0, unit));
        }
      }
      break;
    case Glyph::Link:
      // Two rounded rectangles that overlap by two units draw a chain link.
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
  // Both sizes are added for the normal and the disabled mode. Qt then picks the closer size,
  // whether for the 16-pixel tool bar or for larger uses.
  QIcon icon;
  for (const int size : {16, 32}) {
    icon.addPixmap(GlyphPixmap(glyph, size, true), QIcon::Normal);
    icon.addPixmap(GlyphPixmap(glyph, size, false), QIcon::Disabled);
  }
  return icon;
}

// The desktop theme's icon wins when there is one. Otherwise the fallback is used, and an empty
// fallback leaves the action without an icon.
QIcon ThemeIcon(const char* name, const QIcon& fallback) { return QIcon::fromTheme(QString::fromLatin1(name), fallback); }

QIcon StyleIcon(const char* name, QStyle::StandardPixmap pixmap) {
  return ThemeIcon(name, QApplication::style()->standardIcon(pixmap));
}

// A window title shows exactly its text: Qt reads "[*]" as the place of the
// modified mark, and "[*][*]" as the text "[*]".
QString PlainTitle(QString title) { return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")); }

}  // namespace

TBuilderWindow::TBuilderWindow(TBuilderOptions options)
    : options_(std::move(options)), recent_(options_.settingsFile) {
  setObjectName(QStringLiteral("BuilderWindow"));
  setAcceptDrops(true);
  setWindowIcon(QIcon::fromTheme(QStringLiteral("tomel")));

  // The document is made first. Viewer() and TextEdit() are used right after it, and the recovery
  // keeper is built on it.
  document_ = std::make_unique<TBookDocument>();
  recovery_ = std::make_unique<TRecovery>(*document_, options_.recoveryFolder, options_.recoveryMilliseconds);
  TTomel& viewer = Viewer();
  spelling_ = std::make_unique<TSpellCheck>(TextEdit(), options_.dictionaryFolders, options_.personalWordList);
  connect(spelling_.get(), &TSpellCheck::Notice, this, [this](const QString& text) { statusBar()->showMessage(text); });
  // The author's own text always copies, whatever the book allows readers.
  TextEdit().SetKeyFilter({});

  frame_ = new QScrollArea(this);
  frame_->setObjectName(QStringLiteral("BookFrame"));
  frame_->setAlignment(Qt::AlignCenter);
  frame_->setBackgroundRole(QPalette::Dark);
  // The viewer's own form becomes the frame's scrolled widget. FitView later decides whether the
  // frame stretches it or it keeps the book window's size.
  frame_->setWidget(viewer.ViewForm());
  setCentralWidget(frame_);

  // The actions are built first, because the menus and the tool bar only place actions that
  // BuildActions has already made.
  BuildActions();
  BuildMenus();
  BuildToolBar();
  // The warnings button sits permanently in the status bar. It stays hidden until ShowWarnings has
  // something to list.
  warningsButton_ = new QToolButton(statusBar());
  warningsButton_->setObjectName(QStringLiteral("WarningsButton"));
  warningsButton_->setAutoRaise(true);
  warningsButton_->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  warningsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  warningsButton_->hide();
  connect(warningsButton_, &QToolButton::clicked, this, [this] { ShowWarningList(); });
  statusBar()->addPermanentWidget(warningsButton_);
  connect(recovery_.get(), &TRecovery::KeepFailed, this, [this](const QString& reason) {
    statusBar()->showMessage(TranslateQ("Cannot keep a recovery copy of the book") + QStringLiteral(": ") + reason);
  });

  // A title change in the viewer and any change of the document both refresh the window through
  // BookChanged. Only a document change also refits the view, since settings can change the book
  // window's size.
  viewer.OnTitleChange = [this](TTomel&) { BookChanged(); };
  connect(document_.get(), &TBookDocument::Changed, this, [this] {
    BookChanged();
    FitView();
  });
  richtext::TRichEdit* edit = &TextEdit();
  // Format actions follow the character format at the caret. Paragraph actions follow the caret's
  // block.
  connect(edit, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) { UpdateFormatActions(f); });
  connect(edit, &QTextEdit::cursorPositionChanged, this, [this] { UpdateParagraphActions(); });
  // Enter on an empty item leaves a list with the caret where it was.
  connect(edit, &QTextEdit::textChanged, this, [this] { UpdateParagraphActions(); });
  // copyAvailable fires when a selection begins or ends. That is exactly when cut and copy must be
  // enabled or disabled in UpdateActions.
  connect(edit, &QTextEdit::copyAvailable, this, [this] { UpdateActions(); });
  // The filter on the text box handles keys. The one on its viewport handles the context menu, and
  // the one on the chapter list's viewport handles dropped files.
  edit->installEventFilter(this);
  edit->viewport()->installEventFilter(this);
  QListWidget* list = viewer.ChapterList();
  list->viewport()->installEventFilter(this);
  // Ctrl+0 is Body Text here, as in word processors, not the viewer's zoom
  // back to 100% (Ctrl+wheel and the zoom keys still zoom).
  for (QShortcut* key : viewer.ViewForm()->findChildren<QShortcut*>()) {
    if (key->key() == QKeySequence(Qt::CTRL | Qt::Key_0)) key->setEnabled(false);
  }
  // Delete is a widget shortcut of the chapter list. It acts only while the list has the focus,
  // never while text is being typed.
  auto* deleteKey = new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, [this] { DeleteChapter(); });

  // NewBook runs before the window is sized, because the wanted size starts from the view form's
  // size.
  NewBook();
  // Room for the book and the bars, within the screen.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableSize() : QSize(1024, 768);
  // Example: a 640x480 view form asks for 676x632, that is 640+36 by 480+152. The width is then
  // raised to the 720 minimum. A tool bar wider than that widens the request to its own width plus
  // 8.
  QSize wanted = viewer.ViewForm()->size() + QSize(2 * kFrameMargin + 4, 2 * kFrameMargin + 120);
  if (const QToolBar* bar = findChild<QToolBar*>()) wanted.setWidth(std::max(wanted.width(), bar->sizeHint().width() + 8));
  // std::max keeps the upper bound of each clamp at least as large as the lower one, which
  // std::clamp requires. On a screen smaller than 720x540 the window is still 720x540.
  resize(std::clamp(wanted.width(), 720, std::max(720, available.width())),
         std::clamp(wanted.height(), 540, std::max(540, available.height())));
}

TBuilderWindow::~TBuilderWindow() {
  // The spelling checker goes first, while the text box it was given still exists.
  spelling_.reset();
  // The viewer takes its window back from the frame before the frame goes.
  Viewer().OnTitleChange = nullptr;
  // The filters and connections on the text box, and the connection from the document, are removed
  // before the document is destroyed. The document owns the viewer, so after that no signal or
  // filtered event reaches this window while it is torn down.
  TextEdit().viewport()->removeEventFilter(this);
  TextEdit().disconnect(this);
  TextEdit().removeEventFilter(this);
  document_->disconnect(this);
  // The recovery keeper was built on the document, so it is reset before the document.
  recovery_.reset();
  document_.reset();
}

richtext::TRichEdit& TBuilderWindow::TextEdit() const { return *Viewer().TextEdit(); }

QAction* TBuilderWindow::Action(const QString& name) const { return findChild<QAction*>(name); }

// The object name is what Action() finds the action by. An empty shortcut leaves the action
// without one.
QAction* TBuilderWindow::MakeAction(const char* name, const char* text, const QKeySequence& shortcut) {
  auto* action = new QAction(TranslateQ(text), this);
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

void TBuilderWindow::BuildActions() {
  // Each handler runs inside a catch-all. An exception from a command then shows an error box
  // instead of leaving the Qt event handler.
  const auto command = [this](QAction* action, auto handler) {
    connect(action, &QAction::triggered, this, [this, handler] {
      try {
        handler();
      } catch (...) {
        ShowFailure("Unexpected error", {}, {});
      }
    });
  };
  // Works like command, but the action is made checkable and its handler receives the new checked
  // state.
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

  TBuilderActions& acts = actions_;
  // File
  QAction* a = acts.newBook = MakeAction("New", "&New", QKeySequence::New);
  a->setIcon(StyleIcon("document-new", QStyle::SP_FileIcon));
  command(a, [this] { NewCommand(); });
  a = acts.open = MakeAction("Open", "&Open...", QKeySequence::Open);
  a->setIcon(StyleIcon("document-open", QStyle::SP_DialogOpenButton));
  command(a, [this] { OpenCommand(); });
  a = acts.save = MakeAction("Save", "&Save", QKeySequence::Save);
  a->setIcon(StyleIcon("document-save", QStyle::SP_DialogSaveButton));
  command(a, [this] { Save(); });
  a = acts.saveAs = MakeAction("SaveAs", "Save &As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  a->setIcon(ThemeIcon("document-save-as", {}));
  command(a, [this] { SaveAs(); });
  acts.exportFolder = MakeAction("ExportFolder", "&Export as Folder...");
  command(acts.exportFolder, [this] { ExportFolder(); });
  acts.exportEpub = MakeAction("ExportEpub", "Export as EPU&B...");
  command(acts.exportEpub, [this] { ExportEpub(); });
  a = acts.runBook = MakeAction("RunBook", "R&un the Book", QKeySequence(Qt::Key_F5));
  a->setIcon(StyleIcon("media-playback-start", QStyle::SP_MediaPlay));
  command(a, [this] { RunBook(); });
  a = acts.quit = MakeAction("Quit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q));
  a->setIcon(ThemeIcon("application-exit", {}));
  command(a, [this] { close(); });

  // Edit: undo and redo name the step they take back or do again.
  QUndoStack& history = document_->History();
  // Undo and redo come from the history itself. Their enabled state and their text, which names
  // the step, follow the stack without UpdateActions.
  a = acts.undo = history.createUndoAction(this, TranslateQ("&Undo"));
  a->setObjectName(QStringLiteral("Undo"));
  a->setShortcut(QKeySequence::Undo);
  a->setIcon(StyleIcon("edit-undo", QStyle::SP_ArrowBack));
  a = acts.redo = history.createRedoAction(this, TranslateQ("&Redo"));
  a->setObjectName(QStringLiteral("Redo"));
  // Redo answers both Ctrl+Y and Ctrl+Shift+Z. eventFilter matches these same shortcuts, so the
  // text box never handles either one itself.
  a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  a->setIcon(StyleIcon("edit-redo", QStyle::SP_ArrowForward));
  richtext::TRichEdit* edit = &TextEdit();
  acts.cut = MakeAction("Cut", "Cu&t", QKeySequence::Cut);
  command(acts.cut, [edit] { edit->cut(); });
  acts.copy = MakeAction("Copy", "&Copy", QKeySequence::Copy);
  command(acts.copy, [edit] { edit->copy(); });
  acts.paste = MakeAction("Paste", "&Paste", QKeySequence::Paste);
  command(acts.paste, [edit] { edit->paste(); });
  acts.selectAll = MakeAction("SelectAll", "Select A&ll", QKeySequence::SelectAll);
  command(acts.selectAll, [edit] { edit->selectAll(); });
  a = acts.find = MakeAction("Find", "&Find...", QKeySequence::Find);
  a->setIcon(ThemeIcon("edit-find", {}));
  command(a, [this] { Viewer().Find(); });
  a = acts.replace = MakeAction("Replace", "Find and R&eplace...", QKeySequence(Qt::CTRL | Qt::Key_H));
  a->setIcon(ThemeIcon("edit-find-replace", {}));
  command(a, [this] { ShowReplace(); });
  a = acts.checkSpelling = MakeAction("CheckSpelling", "Check &Spelling as You Type");
  toggle(a, [this](bool on) { SetSpellingChecked(on); });
  {
    const QString file = recent_.SettingsFile();
    // With no settings file, spelling starts on. Otherwise the saved choice is used, and on is the
    // default when nothing is saved.
    const bool on = file.isEmpty() || QSettings(file, QSettings::IniFormat).value(QStringLiteral("checkSpelling"), true).toBool();
    // setChecked does not emit triggered, so the checker is enabled explicitly on the next line.
    a->setChecked(on);
    spelling_->SetEnabled(on);
  }

  // Chapters
  a = acts.addChapter = MakeAction("AddChapter", "&Add Chapter", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  a->setIcon(StyleIcon("list-add", QStyle::SP_FileDialogNewFolder));
  command(a, [this] { AddChapter(); });
  a = acts.importFiles = MakeAction("ImportFiles", "&Import Files...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
  a->setIcon(ThemeIcon("document-import", {}));
  command(a, [this] { ImportCommand(); });
  acts.splitHeadings = MakeAction("SplitHeadings", "&Split Imports at Heading 1");
  acts.splitHeadings->setCheckable(true);
  acts.splitHeadings->setToolTip(TranslateQ("A word-processor file gives one chapter per Heading 1, not one chapter"));
  acts.renameChapter = MakeAction("RenameChapter", "&Rename...", QKeySequence(Qt::Key_F2));
  command(acts.renameChapter, [this] { RenameChapter(); });
  acts.titleColor = MakeAction("TitleColor", "&Title Colour...");
  command(acts.titleColor, [this] { ChooseTitleColor(); });
  acts.pageColor = MakeAction("PageColor", "&Page Colour...");
  command(acts.pageColor, [this] { ChoosePageColor(); });
  acts.richText = MakeAction("RichText", "Ric&h Text");
  toggle(acts.richText, [this](bool on) { SetRichText(on); });
  a = acts.moveUp = MakeAction("MoveUp", "Move &Up", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up));
  a->setIcon(StyleIcon("go-up", QStyle::SP_ArrowUp));
  command(a, [this] { MoveChapterBy(-1); });
  a = acts.moveDown = MakeAction("MoveDown", "Move Do&wn", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down));
  a->setIcon(StyleIcon("go-down", QStyle::SP_ArrowDown));
  command(a, [this] { MoveChapterBy(1); });
  a = acts.deleteChapter = MakeAction("DeleteChapter", "&Delete Chapter...");
  a->setIcon(StyleIcon("edit-delete", QStyle::SP_TrashIcon));
  command(a, [this] { DeleteChapter(); });

  // Text
  a = acts.bold = MakeAction("Bold", "&Bold", QKeySequence::Bold);
  a->setIcon(ThemeIcon("format-text-bold", GlyphIcon(Glyph::Bold)));
  toggle(a, [this](bool on) { SetBold(on); });
  a = acts.italic = MakeAction("Italic", "&Italic", QKeySequence::Italic);
  a->setIcon(ThemeIcon("format-text-italic", GlyphIcon(Glyph::Italic)));
  toggle(a, [this](bool on) { SetItalic(on); });
  a = acts.underline = MakeAction("Underline", "U&nderline", QKeySequence::Underline);
  a->setIcon(ThemeIcon("format-text-underline", GlyphIcon(Glyph::Underline)));
  toggle(a, [this](bool on) { SetUnderline(on); });
  a = acts.font = MakeAction("Font", "&Font...");
  a->setIcon(ThemeIcon("preferences-desktop-font", {}));
  command(a, [this] { ChooseFont(); });
  a = acts.growFont = MakeAction("GrowFont", "&Grow Font Size", QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  command(a, [this] { StepFontSize(1); });
  a = acts.shrinkFont = MakeAction("ShrinkFont", "S&hrink Font Size", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  command(a, [this] { StepFontSize(-1); });
  a = acts.textColor = MakeAction("TextColor", "Text &Colour...");
  a->setIcon(ThemeIcon("format-text-color", GlyphIcon(Glyph::Color)));
  command(a, [this] { ChooseTextColor(); });

  alignGroup_ = new QActionGroup(this);
  const struct {
    QAction** member;
    const char* name;
    const char* text;
    const char* icon;
    Glyph glyph;
    Qt::Alignment alignment;
    QKeySequence key;
  } aligns[] = {
      {&acts.alignLeft, "AlignLeft", "&Left", "format-justify-left", Glyph::Left, Qt::AlignLeft | Qt::AlignAbsolute,
       Qt::CTRL | Qt::Key_L},
      {&acts.alignCenter, "AlignCenter", "C&entre", "format-justify-center", Glyph::Center, Qt::AlignHCenter,
       Qt::CTRL | Qt::Key_E},
      {&acts.alignRight, "AlignRight", "&Right", "format-justify-right", Glyph::Right, Qt::AlignRight | Qt::AlignAbsolute,
       Qt::CTRL | Qt::Key_R},
      {&acts.alignJustify, "AlignJustify", "&Justify", "format-justify-fill", Glyph::Justify, Qt::AlignJustify,
       Qt::CTRL | Qt::Key_J},
  };
  for (const auto& align : aligns) {
    a = *align.member = MakeAction(align.name, align.text, align.key);
    a->setIcon(ThemeIcon(align.icon, GlyphIcon(align.glyph)));
    a->setCheckable(true);
    alignGroup_->addAction(a);
    // The alignment is copied into a local so that the lambda captures the value itself.
    const Qt::Alignment alignment = align.alignment;
    command(a, [this, alignment] { SetAlignment(alignment); });
  }
  a = acts.bulletList = MakeAction("BulletList", "Bulle&ted List");
  a->setIcon(ThemeIcon("format-list-unordered", GlyphIcon(Glyph::Bullets)));
  a->setCheckable(true);
  // Both list actions are checkable, but their handlers ignore the new checked state.
  // UpdateParagraphActions sets their check marks from the list at the caret.
  command(a, [this] { ToggleList(true); });
  a = acts.numberedList = MakeAction("NumberedList", "Numbered &List");
  a->setIcon(ThemeIcon("format-list-ordered", GlyphIcon(Glyph::Numbers)));
  a->setCheckable(true);
  command(a, [this] { ToggleList(false); });
  styleGroup_ = new QActionGroup(this);
  const struct {
    QAction** member;
    const char* name;
    const char* text;
    QKeySequence key;
  } styles[] = {
      {&acts.bodyText, "BodyText", "&Body Text", Qt::CTRL | Qt::Key_0},
      {&acts.heading1, "Heading1", "Heading &1", Qt::CTRL | Qt::Key_1},
      {&acts.heading2, "Heading2", "Heading &2", Qt::CTRL | Qt::Key_2},
      {&acts.heading3, "Heading3", "Heading &3", Qt::CTRL | Qt::Key_3},
      {&acts.quote, "Quote", "&Quote", {}},
      {&acts.code, "Code", "&Code", {}},
  };
  // The actions join styleGroup_ in style order. UpdateParagraphActions relies on this to check
  // the action at the index ParagraphStyleOf returns.
  for (int style = 0; style < richtext::kParagraphStyleCount; ++style) {
    a = *styles[style].member = MakeAction(styles[style].name, styles[style].text, styles[style].key);
    a->setCheckable(true);
    styleGroup_->addAction(a);
    command(a, [this, style] { SetParagraphStyle(style); });
  }
  a = acts.insertLink = MakeAction("InsertLink", "Insert Lin&k...", QKeySequence(Qt::CTRL | Qt::Key_K));
  a->setIcon(ThemeIcon("insert-link", GlyphIcon(Glyph::Link)));
  command(a, [this] { InsertLink(); });
  acts.removeLink = MakeAction("RemoveLink", "Remo&ve Link", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  command(acts.removeLink, [this] { RemoveLink(); });
  a = acts.insertPicture = MakeAction("InsertPicture", "Insert &Picture...");
  a->setIcon(ThemeIcon("insert-image", GlyphIcon(Glyph::Picture)));
  command(a, [this] { InsertPicture(); });
  acts.pictureProperties = MakeAction("PictureProperties", "Pictur&e Properties...");
  acts.pictureProperties->setStatusTip(TranslateQ("The width of the picture selected, or beside the caret"));
  command(acts.pictureProperties, [this] { EditPicture(); });

  a = acts.insertTable = MakeAction("InsertTable", "Insert &Table...");
  command(a, [this] { InsertTable(); });
  acts.insertRowAbove = MakeAction("InsertRowAbove", "Insert Row &Above");
  command(acts.insertRowAbove, [this] { InsertTableRow(false); });
  acts.insertRowBelow = MakeAction("InsertRowBelow", "Insert Row &Below");
  command(acts.insertRowBelow, [this] { InsertTableRow(true); });
  acts.insertColumnLeft = MakeAction("InsertColumnLeft", "Insert Column &Left");
  command(acts.insertColumnLeft, [this] { InsertTableColumn(false); });
  acts.insertColumnRight = MakeAction("InsertColumnRight", "Insert Column &Right");
  command(acts.insertColumnRight, [this] { InsertTableColumn(true); });
  acts.deleteRow = MakeAction("DeleteRow", "&Delete Row");
  command(acts.deleteRow, [this] { DeleteTableRows(false); });
  acts.deleteColumn = MakeAction("DeleteColumn", "Delete &Column");
  command(acts.deleteColumn, [this] { DeleteTableRows(true); });
  acts.deleteTable = MakeAction("DeleteTable", "Delete &Table");
  command(acts.deleteTable, [this] { DeleteTable(); });
  acts.tableBorders = MakeAction("TableBorders", "Border&s");
  toggle(acts.tableBorders, [this](bool on) { SetTableBorders(on); });

  // Book
  a = acts.settings = MakeAction("Settings", "Book &Settings...");
  a->setIcon(StyleIcon("document-properties", QStyle::SP_FileDialogDetailedView));
  command(a, [this] { EditSettings(); });
  a = acts.showAtBookSize = MakeAction("ShowAtBookSize", "Show at the &Book's Size");
  toggle(a, [this](bool on) { SetShowAtBookSize(on); });
  // setChecked emits no triggered, so SetShowAtBookSize does not run here.
  a->setChecked(true);
  acts.about = MakeAction("About", "&About Tomel Builder");
  command(acts.about, [this] {
    GetModal().ShowMessage(this, TranslateQ("About Tomel Builder"),
                           TranslateQ("Tomel Builder makes books that are programs: one file holds the reader and the "
                                      "book.") + QStringLiteral("\n\n") + QCoreApplication::applicationVersion(),
                           MessageIcon::Information);
  });

  // Every action works while the focus is anywhere in the window.
  for (QAction* action : findChildren<QAction*>()) addAction(action);
}

// A null entry stands for a separator. Menus and tool bars get one; any other widget just skips
// it.
void TBuilderWindow::AddActions(QWidget* bar, std::initializer_list<QAction*> actions) {
  for (QAction* action : actions) {
    if (action) {
      bar->addAction(action);
    } else if (auto* menu = qobject_cast<QMenu*>(bar)) {
      menu->addSeparator();
    } else if (auto* tools = qobject_cast<QToolBar*>(bar)) {
      tools->addSeparator();
    }
  }
}

void TBuilderWindow::BuildMenus() {
  const TBuilderActions& a = actions_;
  const auto menu = [this](const char* title, std::initializer_list<QAction*> actions) {
    QMenu* m = menuBar()->addMenu(TranslateQ(title));
    AddActions(m, actions);
    return m;
  };
  QMenu* file = menu("&File", {a.newBook, a.open});
  recentMenu_ = file->addMenu(TranslateQ("Open &Recent"));
  recentMenu_->setObjectName(QStringLiteral("RecentMenu"));
  // The recent-files menu is filled anew each time it is about to open, so it lists the entries as
  // they are at that moment.
  connect(recentMenu_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  AddActions(file, {nullptr, a.save, a.saveAs, a.exportFolder, a.exportEpub, nullptr, a.runBook, nullptr, a.quit});
  menu("&Edit", {a.undo, a.redo, nullptr, a.cut, a.copy, a.paste, a.selectAll, nullptr, a.find, a.replace, nullptr,
                 a.checkSpelling});
  QMenu* chapters = menu("&Chapters", {a.addChapter, a.importFiles, a.splitHeadings, nullptr, a.renameChapter,
                                       a.titleColor, a.pageColor, a.richText, nullptr, a.moveUp, a.moveDown,
                                       nullptr, a.deleteChapter});
  QMenu* format = menu("F&ormat", {a.bold, a.italic, a.underline, nullptr, a.font, a.growFont, a.shrinkFont,
                                   a.textColor, nullptr});
  QMenu* align = format->addMenu(TranslateQ("&Alignment"));
  align->setObjectName(QStringLiteral("AlignmentMenu"));
  align->addActions(alignGroup_->actions());
  AddActions(format, {a.bulletList, a.numberedList, nullptr});
  QMenu* styles = format->addMenu(TranslateQ("Paragraph &Style"));
  styles->setObjectName(QStringLiteral("StyleMenu"));
  styles->addActions(styleGroup_->actions());
  AddActions(format, {nullptr, a.pictureProperties});
  menu("&Insert", {a.insertLink, a.removeLink, a.insertPicture, a.insertTable});
  menu("T&able", {a.insertRowAbove, a.insertRowBelow, a.insertColumnLeft, a.insertColumnRight, nullptr, a.deleteRow,
                  a.deleteColumn, a.deleteTable, nullptr, a.tableBorders});
  menu("&Book", {a.settings, a.showAtBookSize});
  menu("&Help", {a.about});

  // The viewer's Options button opens the chapter commands; right-clicking
  // the text opens the editing ones.
  Viewer().SetOptionsMenu(chapters);
  auto* textMenu = new QMenu(this);
  textMenu->setObjectName(QStringLiteral("TextMenu"));
  AddActions(textMenu, {a.undo, a.redo, nullptr, a.cut, a.copy, a.paste, a.selectAll, nullptr, a.bold, a.italic,
                        a.underline, nullptr, a.insertLink, a.removeLink, a.pictureProperties});
  // A misspelt word at the caret puts its suggestions first.
  connect(textMenu, &QMenu::aboutToShow, this, [this, textMenu] { spelling_->FillMenu(*textMenu); });
  Viewer().SetTextPopupMenu(textMenu);
}

void TBuilderWindow::BuildToolBar() {
  const TBuilderActions& a = actions_;
  QToolBar* bar = addToolBar(TranslateQ("Tools"));
  bar->setObjectName(QStringLiteral("ToolBar"));
  bar->setIconSize(QSize(16, 16));
  AddActions(bar, {a.newBook, a.open, a.save, nullptr, a.addChapter, a.moveUp, a.moveDown, a.deleteChapter, nullptr,
                   a.undo, a.redo, nullptr});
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
  // The size box offers the font database's standard sizes, but it is editable, so any size can be
  // typed.
  for (const int size : QFontDatabase::standardSizes()) sizeBox_->addItem(QString::number(size));
  bar->addWidget(sizeBox_);
  connect(fontBox_, &QComboBox::textActivated, this, [this](const QString& family) { SetFontFamily(family); });
  connect(sizeBox_, &QComboBox::textActivated, this, [this](const QString& size) {
    bool ok = false;
    // Text that is not a number, or not positive, is ignored. For example, "12.5" sets 12.5
    // points, while "0" or "abc" does nothing.
    const qreal points = size.toDouble(&ok);
    if (ok && points > 0) SetFontSize(points);
  });
  bar->addSeparator();
  AddActions(bar, {a.bold, a.italic, a.underline, a.textColor, nullptr});
  bar->addActions(alignGroup_->actions());
  AddActions(bar, {nullptr, a.bulletList, a.numberedList, nullptr, a.insertLink, a.insertPicture, nullptr, a.settings,
                   a.runBook, nullptr});
}

// Runs after any change of the book. The recovery keeper learns the current path, manifest folder,
// file name and portability. SyncChapterMode runs before UpdateActions, because UpdateActions
// reads the text box's plain-text mode.
void TBuilderWindow::BookChanged() {
  recovery_->SetInfo({document_->Path(), document_->ManifestFolder(), Viewer().FileName(), document_->Portable()});
  SyncChapterMode();
  UpdateTitle();
  UpdateActions();
  spelling_->SetLanguage(BookLanguage());
  spelling_->Schedule();
}

void TBuilderWindow::SetSpellingChecked(bool on) {
  spelling_->SetEnabled(on);
  const QSignalBlocker blocker(actions_.checkSpelling);
  actions_.checkSpelling->setChecked(on);
  // The choice is stored only when there is a settings file. BuildActions reads it back at the
  // next start.
  if (const QString file = recent_.SettingsFile(); !file.isEmpty()) {
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("checkSpelling"), on);
  }
}

namespace {

QString LanguageKey(const std::string& path) {
  // The path is percent-encoded so that slashes and other characters cannot split the key into
  // groups. For example, /a b becomes bookLanguages/%2Fa%20b.
  return QStringLiteral("bookLanguages/") + QString::fromLatin1(QUrl::toPercentEncoding(PathText(path)));
}

// The desktop's language, as dictionaries name languages.
QString DesktopLanguage() {
  const QString name = QLocale::system().name();
  // The C locale and an empty locale name both fall back to en_US.
  return name == u"C" || name.isEmpty() ? QStringLiteral("en_US") : name;
}

// A book names its language by a tag ("en-US"), a dictionary by a name
// ("en_US"): the language with a dictionary that the tag names, a dictionary
// of the same language when there is none for its region.
QString DictionaryOfTag(const std::string& tag, const QStringList& dictionaries) {
  // Example: the tag en-GB, with dictionaries en_US and de_DE, gives en_US (the same language,
  // matched case-insensitively). With only de_DE it gives en_GB, although no dictionary has that
  // name. An empty tag stays empty.
  QString name = DecodeText(tag).trimmed();
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  if (name.isEmpty() || dictionaries.contains(name)) return name;
  const QString language = name.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_');
  for (const QString& dictionary : dictionaries) {
    if (dictionary.startsWith(language, Qt::CaseInsensitive)) return dictionary;
  }
  return name;
}

std::string TagOfDictionary(QString dictionary) {
  dictionary.replace(QLatin1Char('_'), QLatin1Char('-'));
  return dictionary.toStdString();
}

}  // namespace

// The book's own language, when it names one; else the language the author
// chose for the book's file, else the desktop's.
QString TBuilderWindow::BookLanguage() const {
  // A language tag in the book itself wins over anything stored for the book's file.
  if (const std::string& tag = document_->Settings().info.Meta.Language; !tag.empty()) {
    return DictionaryOfTag(tag, TSpeller::Languages(spelling_->Folders()));
  }
  const std::string& path = BookPath();
  // A book without a file uses the language chosen while it had none, or else the desktop's
  // language.
  if (path.empty()) return unsavedLanguage_.isEmpty() ? DesktopLanguage() : unsavedLanguage_;
  // The stored language is read once for each path and cached in languagePath_ and language_. A
  // different path reads it again.
  if (path != languagePath_) {
    languagePath_ = path;
    const QString file = recent_.SettingsFile();
    language_ = file.isEmpty() ? QString() : QSettings(file, QSettings::IniFormat).value(LanguageKey(path)).toString();
    if (language_.isEmpty()) language_ = DesktopLanguage();
  }
  return language_;
}

void TBuilderWindow::SetBookLanguage(const QString& language) {
  const std::string& path = BookPath();
  // An unsaved book keeps the choice only in memory. KeepBookLanguage later stores it under the
  // path the book is saved to.
  if (path.empty()) {
    unsavedLanguage_ = language;
  } else {
    languagePath_ = path;
    language_ = language;
    if (const QString file = recent_.SettingsFile(); !file.isEmpty()) {
      QSettings(file, QSettings::IniFormat).setValue(LanguageKey(path), language);
    }
  }
  spelling_->SetLanguage(language);
}

void TBuilderWindow::KeepBookLanguage(const std::string& path) {
  // The language is read before languagePath_ changes. It is the one the book had under its old
  // path (or while it had no path), and it is then stored under the new path.
  const QString language = BookLanguage();  // under the name the book had
  unsavedLanguage_.clear();
  languagePath_ = path;
  language_ = language;
  if (const QString file = recent_.SettingsFile(); !file.isEmpty()) {
    QSettings(file, QSettings::IniFormat).setValue(LanguageKey(path), language);
  }
}

void TBuilderWindow::UpdateTitle() {
  // PlainTitle escapes [*], so a book title that contains it is shown as text.
  setWindowTitle(PlainTitle(DecodeText(Viewer().GetTitle())) + QStringLiteral(" - ") + TranslateQ("Tomel Builder"));
}

void TBuilderWindow::SyncChapterMode(bool force) {
  const TTomel& v = Viewer();
  richtext::TRichEdit& edit = TextEdit();
  const int index = v.CurrentChapter();
  // The text box is in plain mode exactly when there is a current chapter whose body is not RTF. A
  // plain box keeps the body's own line ending; otherwise CR LF is used.
  const std::string* body = v.IsValidChapter(index) ? &v.Book.Body(index) : nullptr;
  const bool plain = body != nullptr && !richtext::IsRtf(*body);
  // Nothing is done when the mode, the chapter index and the body's address in the book all match
  // the last sync. force skips this check.
  if (!force && plain == edit.PlainTextMode() && index == syncedChapter_ && body == syncedBody_) return;
  syncedChapter_ = index;
  syncedBody_ = body;
  edit.SetPlainTextMode(plain, plain ? LineEndOf(*body) : std::string("\r\n"));
}

void TBuilderWindow::UpdateActions() {
  const TTomel& v = Viewer();
  const TBuilderActions& a = actions_;
  const richtext::TRichEdit& edit = TextEdit();
  const bool chapter = v.HasCurrentChapter();
  const int index = v.CurrentChapter();
  // Formatting needs a chapter in rich mode. A plain-text chapter only takes text.
  const bool rich = chapter && !edit.PlainTextMode();
  const bool selection = chapter && edit.SelLength() > 0;
  // The chapter commands work on a chapter too large to show as well; its
  // text, which the box does not hold, cannot be converted.
  const bool shown = ChapterShown();
  for (QAction* action : {a.renameChapter, a.titleColor, a.pageColor, a.deleteChapter}) action->setEnabled(shown);
  // Rich text, paste, select all and replace need only a current chapter, whether or not it is
  // shown.
  for (QAction* action : {a.richText, a.paste, a.selectAll, a.replace}) action->setEnabled(chapter);
  a.moveUp->setEnabled(shown && index > 0);
  // Example: with 5 chapters, the chapter at index 4 cannot move down (4 < 4 is false), and the
  // one at index 0 cannot move up.
  a.moveDown->setEnabled(shown && index < v.Book.Count - 1);
  // Adding and importing both stop once the book holds MaxChapters chapters.
  a.addChapter->setEnabled(v.Book.Count < MaxChapters);
  a.importFiles->setEnabled(v.Book.Count < MaxChapters);
  a.cut->setEnabled(selection);
  a.copy->setEnabled(selection);
  a.find->setEnabled(v.CanFind());
  for (QAction* action : {a.bold, a.italic, a.underline, a.font, a.growFont, a.shrinkFont, a.textColor, a.bulletList,
                          a.numberedList, a.insertLink, a.insertPicture}) {
    action->setEnabled(rich);
  }
  alignGroup_->setEnabled(rich);
  styleGroup_->setEnabled(rich);
  fontBox_->setEnabled(rich);
  sizeBox_->setEnabled(rich);
  const QSignalBlocker blocker(a.richText);
  // The check mark follows the chapter's mode. setChecked emits no triggered, so SetRichText does
  // not run.
  a.richText->setChecked(rich);
  UpdateCaretActions();
  UpdateParagraphActions();
}

void TBuilderWindow::UpdateCaretActions() {
  const TBuilderActions& a = actions_;
  QTextCursor picture;
  // The cursor that PictureUnderCursor fills is not used here; only whether a picture is found
  // matters.
  a.pictureProperties->setEnabled(PictureUnderCursor(picture));
  const bool link = LinkUnderCursor();
  a.removeLink->setEnabled(link);
  // With the caret on a link, the same action edits that link, and its text says so.
  a.insertLink->setText(link ? TranslateQ("Edit Lin&k...") : TranslateQ("Insert Lin&k..."));
}

void TBuilderWindow::UpdateFormatActions(const QTextCharFormat& format) {
  const QFont font = format.font();
  const struct {
    QAction* action;
    bool on;
  } states[] = {{actions_.bold, font.bold()}, {actions_.italic, font.italic()}, {actions_.underline, font.underline()}};
  // Signals are blocked while the check marks and boxes follow the caret's format, so the format
  // is not applied back to the text.
  for (const auto& state : states) {
    const QSignalBlocker blocker(state.action);
    state.action->setChecked(state.on);
  }
  const QSignalBlocker fontBlocker(fontBox_);
  const QSignalBlocker sizeBlocker(sizeBox_);
  fontBox_->setCurrentFont(font);
  sizeBox_->setEditText(QString::number(font.pointSizeF()));
}

void TBuilderWindow::UpdateParagraphActions() {
  const TBuilderActions& a = actions_;
  const richtext::TRichEdit& edit = TextEdit();
  const Qt::Alignment alignment = edit.alignment();
  // Anything that is not centre, right or justify counts as left, including the default alignment.
  QAction* align = alignment & Qt::AlignHCenter   ? a.alignCenter
                   : alignment & Qt::AlignRight   ? a.alignRight
                   : alignment & Qt::AlignJustify ? a.alignJustify
                                                  : a.alignLeft;
  // Not with signals blocked: the action group unchecks the others on the
  // change, and the handlers listen only to triggered.
  align->setChecked(true);
  const auto paragraph = static_cast<qsizetype>(richtext::ParagraphStyleOf(edit.textCursor().blockFormat()));
  styleGroup_->actions().at(paragraph)->setChecked(true);
  const bool rich = Viewer().HasCurrentChapter() && !edit.PlainTextMode();
  const QTextTable* table = rich ? edit.textCursor().currentTable() : nullptr;
  // A table inside a table would be saved as the paragraphs of its cells.
  a.insertTable->setEnabled(rich && !table);
  for (QAction* action : {a.insertRowAbove, a.insertRowBelow, a.insertColumnLeft, a.insertColumnRight, a.deleteRow,
                          a.deleteColumn, a.deleteTable, a.tableBorders}) {
    action->setEnabled(table != nullptr);
  }
  {
    const QSignalBlocker blocker(a.tableBorders);
    // The borders check mark is off whenever the caret is outside a table.
    a.tableBorders->setChecked(table && TableHasBorders(*table));
  }
  const QTextList* list = edit.textCursor().currentList();
  // Only disc bullets and decimal numbers check an action. A list with any other style checks
  // neither action.
  const QTextListFormat::Style style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
  for (const auto& [action, on] : {std::pair{a.bulletList, style == QTextListFormat::ListDisc},
                                   std::pair{a.numberedList, style == QTextListFormat::ListDecimal}}) {
    const QSignalBlocker blocker(action);
    action->setChecked(on);
  }
  UpdateCaretActions();
}

void TBuilderWindow::FitView() {
  const TTomel& v = Viewer();
  QWidget* view = v.ViewForm();
  // At the book's size, the view is kept at the book window's size (at least 100x100) and the
  // frame scrolls it. Otherwise the frame stretches the view to fill itself.
  frame_->setWidgetResizable(!atBookSize_);
  if (atBookSize_) view->resize(std::max(v.BookWindowWidth(), 100), std::max(v.BookWindowHeight(), 100));
}

void TBuilderWindow::SetShowAtBookSize(bool atBookSize) {
  atBookSize_ = atBookSize;
  const QSignalBlocker blocker(actions_.showAtBookSize);
  actions_.showAtBookSize->setChecked(atBookSize);
  FitView();
}

TBookSettings TBuilderWindow::CurrentSettings() const { return document_->Settings(); }

void TBuilderWindow::ShowSettings(const TBookSettings& settings) {
  document_->ShowSettings(settings);
  FitView();
}

bool TBuilderWindow::EditSettings() {
  // The dialog previews each change live through ShowSettings. The settings from before it opened
  // are shown again at the end, and any difference becomes one step of the history. Returns
  // whether a step was made.
  const TBookSettings before = CurrentSettings();
  TBookSettingsDialog dialog(before, true, this);
  const QString language = BookLanguage();
  dialog.OfferSpellingLanguages(TSpeller::Languages(spelling_->Folders()), language);
  connect(&dialog, &TBookSettingsDialog::Changed, this, [this, &dialog] { ShowSettings(dialog.Settings()); });
  const bool accepted = GetModal().RunDialog(dialog) == QDialog::Accepted;
  TBookSettings after = accepted ? dialog.Settings() : before;
  // A new, non-empty spelling language sets the spelling. It also sets the book's tag, unless the
  // tag was edited too: choosing de_DE sets the tag to de-DE.
  if (accepted && dialog.SpellingLanguage() != language && !dialog.SpellingLanguage().isEmpty()) {
    // The spelling language chosen is the book's language, unless the author
    // typed another tag for the book in the same dialog.
    if (after.info.Meta.Language == before.info.Meta.Language) {
      after.info.Meta.Language = TagOfDictionary(dialog.SpellingLanguage());
    }
    SetBookLanguage(dialog.SpellingLanguage());
  }
  // What the dialog showed goes, and the settings come as one step.
  ShowSettings(before);
  // Cancelling, or accepting with nothing changed, leaves the history untouched.
  if (after == before) return false;
  document_->ChangeSettings(before, after);
  return true;
}

void TBuilderWindow::closeEvent(QCloseEvent* event) {
  // When MaybeSave returns false, the close is refused and nothing else happens.
  if (!MaybeSave()) {
    event->ignore();
    return;
  }
  // Saved or discarded: the recovery copy has done its work.
  recovery_->Remove();
  // The replace and find dialogs are hidden along with the window.
  if (replaceDialog_) replaceDialog_->hide();
  Viewer().HideFindDialog();
  event->accept();
}

bool TBuilderWindow::eventFilter(QObject* watched, QEvent* event) {
  // Select all and copy are the text box's: the viewer's key filter keeps them
  // from the readers of a book that forbids copying, but the author may always
  // select and copy (and the viewer's own Ctrl+A would make the key ambiguous).
  const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
  // Events can still arrive while document_ is null. Every branch below then falls through to
  // QMainWindow.
  TTomel* viewer = document_ ? &document_->Viewer() : nullptr;
  if (event->type() == QEvent::ContextMenu && viewer && watched == viewer->TextEdit()->viewport()) {
    // Right-clicking a word puts the caret on it (unless it is in the
    // selection), so that the menu speaks of that word.
    const auto* menu = static_cast<QContextMenuEvent*>(event);
    richtext::TRichEdit& edit = TextEdit();
    const QTextCursor now = edit.textCursor();
    const QTextCursor at = edit.cursorForPosition(menu->pos());
    // A menu opened from the keyboard keeps the caret, and so does a click inside the selection.
    // Example: with characters 10 to 20 selected, a click at 15 keeps the selection, while a click
    // at 30 moves the caret there.
    if (menu->reason() == QContextMenuEvent::Mouse &&
        (!now.hasSelection() || at.position() < now.selectionStart() || at.position() > now.selectionEnd())) {
      edit.setTextCursor(at);
    }
  }
  if (keyEvent && viewer && watched == viewer->TextEdit()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Undo and redo are the book's, never the text box's own: its history is
    // one chapter's part of the book's.
    const QKeySequence pressed(key->keyCombination());
    // Undo is matched by the platform's standard key and by the undo action's own shortcuts. Redo
    // is checked only when the key is not undo.
    const bool undo = key->matches(QKeySequence::Undo) || actions_.undo->shortcuts().contains(pressed);
    const bool redo = !undo && (key->matches(QKeySequence::Redo) || actions_.redo->shortcuts().contains(pressed));
    if (undo || redo) {
      QAction* action = undo ? actions_.undo : actions_.redo;
      // Accepting the override keeps the text box's own undo from taking the key. The key press
      // that follows triggers the book's action, but only if that action is enabled.
      if (event->type() == QEvent::ShortcutOverride) {
        key->accept();  // comes back as a key press
      } else if (action->isEnabled()) {
        action->trigger();
      }
      return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Plain Enter (the keypad modifier allowed, no other) is consumed only when BreakAfterHeading
    // handled it, or else BreakInEmptyParagraph did. Shift+Enter and other combinations reach the
    // text box.
    if (enter && event->type() == QEvent::KeyPress && !(key->modifiers() & ~Qt::KeypadModifier) &&
        (BreakAfterHeading() || BreakInEmptyParagraph())) {
      return true;
    }
    // A printable key first calls LeaveLinkEnd, and the event still goes on to the box.
    if (event->type() == QEvent::KeyPress && !key->text().isEmpty() && key->text().front().isPrint()) LeaveLinkEnd();
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Tab moves forward, and Shift+Tab or Backtab moves back. This applies only with no modifier
    // other than Shift, and only when TabInTable takes the key.
    if (tab && event->type() == QEvent::KeyPress && !(key->modifiers() & ~Qt::ShiftModifier) &&
        TabInTable(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier))) {
      return true;
    }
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
  if (event->type() == QEvent::ShortcutOverride && viewer && watched == viewer->TextEdit()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    // Filtering the override for an enabled action with a matching shortcut lets the window's
    // shortcut fire. A disabled action leaves the key to the box's own binding.
    for (const QAction* action : actions()) {
      if (action->isEnabled() && action->shortcuts().contains(pressed)) return true;
    }
  }
  QListWidget* list = viewer ? viewer->ChapterList() : nullptr;
  if (list && watched == list->viewport()) {
    const QEvent::Type type = event->type();
    // Files dragged onto the chapter list are accepted on enter, move and drop, so the pointer
    // shows that a drop is possible. Only the drop imports.
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = drop->mimeData() ? DroppedFiles(*drop->mimeData()) : QStringList();
      if (!files.isEmpty()) {
        drop->acceptProposedAction();
        if (type == QEvent::Drop) {
          const int row = list->indexAt(drop->position().toPoint()).row();
          // A drop below the last row finds no row (-1) and appends. For example, with 3 chapters
          // the files go in at index 3.
          ImportFiles(files, row < 0 ? viewer->Book.Count : row);
        }
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TBuilderWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry files are accepted.
  if (event->mimeData() && !DroppedFiles(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// A book, a manifest or a folder dropped on the window opens; other files
// become chapters after the one shown.
void TBuilderWindow::dropEvent(QDropEvent* event) {
  const QStringList files = event->mimeData() ? DroppedFiles(*event->mimeData()) : QStringList();
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  const QFileInfo first(files.front());
  // A single item that is not a chapter file is opened, after MaybeSave lets the current book go.
  // Several items, or a single chapter file, are imported.
  if (files.size() == 1 && !(first.isFile() && authoring::IsChapterFileName(PathBytes(files.front())))) {
    if (MaybeSave()) Open(PathBytes(files.front()));
    return;
  }
  ImportFiles(files);
}

void TBuilderWindow::ShowWarnings(const authoring::TResult& result) {
  // A result with no warnings leaves the earlier list and the button as they were. New warnings
  // replace the old list.
  if (result.Warnings().empty()) return;
  warnings_.clear();
  for (const std::string& warning : result.Warnings()) warnings_ << DecodeText(warning);
  // Example: three warnings set the button's text to "Warnings: 3" and put the first warning in
  // the status bar.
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
  // The message is the translated heading, then a blank line and the subject, then the translated
  // reason on a line of its own. Empty parts are left out.
  if (!subject.isEmpty()) text += QStringLiteral("\n\n") + subject;
  if (!reason.empty()) text += QStringLiteral("\n") + TranslateQ(reason);
  GetModal().ShowMessage(this, TranslateQ("Error"), text, MessageIcon::Error);
}

}  // namespace tomel::builder

// The meta-object code, compiled with the headers this file has read already.
#include "moc_builder_window.cpp"
