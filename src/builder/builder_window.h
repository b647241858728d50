// TBuilderWindow: the authors' window (tomel-builder).
//
// A QMainWindow with a menu bar, a tool bar and a status bar around the
// viewer's window (TTomel in editing mode), shown at the size the book asks
// for, so that the chapter list, the colours, the link labels and the layout
// look as readers will see them. The author edits the chapter text in place,
// drags chapters in the list, and saves the book as a program file: the
// reader's image followed by the book.
//
// The book, its file, its image, its runtime and its one undo history live in
// the window's TBookDocument (book_document.h); the window is a shell of
// typed actions over it, and keeps only what is its own: the views, the
// dialogs, the recent files.
//
// Every modal question goes through the modal host (support/modal.h), so
// tests answer them from a script. The class is split by concern:
//   builder_window.cpp     construction, menus, tool bar, title, closing, drops,
//                          the book's spelling language
//   file_commands.cpp      new, open, save, export, run, recent files
//   chapter_commands.cpp   adding, importing, deleting, moving, renaming chapters
//   text_commands.cpp      formatting the text, links, pictures, find and replace
//   structure_commands.cpp paragraph styles and tables
// Spelling as authors type is spelling.h's, over the text box.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>

#include "builder/book_document.h"
#include "builder/recent_files.h"
#include "builder/recovery.h"
#include "builder/settings_dialog.h"

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QMenu;
class QScrollArea;
class QTemporaryDir;
class QTextCharFormat;
class QTextCursor;
class QTextImageFormat;
class QTextTable;
class QToolButton;

namespace tomel {

namespace authoring {
class TResult;
}

class TTomel;

namespace richtext {
class TRichEdit;
}

namespace builder {

class TReplaceDialog;
class TSpellCheck;

// The window's commands. Each action also has the object name of its member
// with a capital first letter ("Save", "MoveUp").
struct TBuilderActions {
  // File
  QAction* newBook = nullptr;  // "New"
  QAction* open = nullptr;
  QAction* save = nullptr;
  QAction* saveAs = nullptr;
  QAction* exportFolder = nullptr;
  QAction* exportEpub = nullptr;
  QAction* runBook = nullptr;
  QAction* quit = nullptr;
  // Edit
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* cut = nullptr;
  QAction* copy = nullptr;
  QAction* paste = nullptr;
  QAction* selectAll = nullptr;
  QAction* find = nullptr;
  QAction* replace = nullptr;
  QAction* checkSpelling = nullptr;  // checked while spelling is checked as authors type
  // Chapters
  QAction* addChapter = nullptr;
  QAction* importFiles = nullptr;
  QAction* splitHeadings = nullptr;  // word-processor files give a chapter per Heading 1
  QAction* renameChapter = nullptr;
  QAction* titleColor = nullptr;
  QAction* pageColor = nullptr;
  QAction* richText = nullptr;
  QAction* moveUp = nullptr;
  QAction* moveDown = nullptr;
  QAction* deleteChapter = nullptr;
  // Text
  QAction* bold = nullptr;
  QAction* italic = nullptr;
  QAction* underline = nullptr;
  QAction* font = nullptr;
  QAction* growFont = nullptr;  // the next standard size up
  QAction* shrinkFont = nullptr;
  QAction* textColor = nullptr;
  QAction* alignLeft = nullptr;
  QAction* alignCenter = nullptr;
  QAction* alignRight = nullptr;
  QAction* alignJustify = nullptr;
  QAction* bulletList = nullptr;
  QAction* numberedList = nullptr;
  // Paragraph styles, in the order of richtext::TParagraphStyle.
  QAction* bodyText = nullptr;  // "BodyText"
  QAction* heading1 = nullptr;
  QAction* heading2 = nullptr;
  QAction* heading3 = nullptr;
  QAction* quote = nullptr;
  QAction* code = nullptr;
  QAction* insertLink = nullptr;  // edits the link under the caret
  QAction* removeLink = nullptr;
  QAction* insertPicture = nullptr;
  QAction* pictureProperties = nullptr;
  QAction* insertTable = nullptr;
  // Table: each works on the table holding the caret.
  QAction* insertRowAbove = nullptr;
  QAction* insertRowBelow = nullptr;
  QAction* insertColumnLeft = nullptr;
  QAction* insertColumnRight = nullptr;
  QAction* deleteRow = nullptr;
  QAction* deleteColumn = nullptr;
  QAction* deleteTable = nullptr;
  QAction* tableBorders = nullptr;  // checked while the table is ruled
  // Book
  QAction* settings = nullptr;
  QAction* showAtBookSize = nullptr;
  QAction* about = nullptr;
};

// The standard font size `step` places (1 up, -1 down) from `points`; the
// smallest or largest one past the ends.
qreal SteppedFontSize(qreal points, int step);

// The size a picture of `picture` pixels is shown at in text `textWidth`
// pixels wide: its own, or as wide as the text with its proportions.
QSizeF FittedPictureSize(const QSize& picture, int textWidth);
// The most rows and columns a table made here may have (as many columns as a
// chapter's table keeps).
inline constexpr int kMaxTableRows = 500;
inline constexpr int kMaxTableColumns = 64;

// The window size of a book made here.
inline constexpr int kNewBookWidth = 640;
inline constexpr int kNewBookHeight = 480;

struct TBuilderOptions {
  // The reader program every book is saved with, new or opened; empty: the
  // one that goes with this program (authoring::FindReaderProgram).
  std::string readerProgram;
  // The runtime (as authoring::CarriedRuntime gives it) that every portable
  // book is saved with; empty: this machine's, gathered once per run.
  std::string runtime;
  // Where the recent files are kept; empty: the settings folder.
  QString settingsFile;
  // Where recovery copies are kept (recovery.h); empty: the state folder.
  QString recoveryFolder;
  int recoveryMilliseconds = kRecoveryMilliseconds;
  // Where spelling dictionaries are looked for, and the author's own words
  // are kept; empty: TSpeller's defaults.
  QStringList dictionaryFolders;
  QString personalWordList;
};

class TBuilderWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Starts with a new book of one empty chapter.
  explicit TBuilderWindow(TBuilderOptions options = {});
  ~TBuilderWindow() override;

  TBookDocument& Document() const { return *document_; }
  TTomel& Viewer() const { return document_->Viewer(); }
  richtext::TRichEdit& TextEdit() const;
  // The book's file; empty while it has none (a new book, one from a manifest).
  const std::string& BookPath() const { return document_->Path(); }
  bool Portable() const { return document_->Portable(); }
  const TBuilderActions& Actions() const { return actions_; }
  // The action of the given object name ("Save", "Bold", ...); null if none.
  QAction* Action(const QString& name) const;

  // --- File (file_commands.cpp) ---
  // The menu's commands: each asks about unsaved changes first.
  void NewCommand();
  void OpenCommand();
  void OpenRecentCommand(const QString& path);
  // A new book of one empty chapter, without asking.
  void NewBook();
  // Opens a book file, a book.json manifest, or a folder holding one (or makes
  // a new book of an EPUB or another chapter source), without
  // asking about unsaved changes. A book with a password asks for it. False
  // (after telling the user why) when it cannot be opened; the book shown
  // then stays as it was.
  bool Open(const std::string& path);
  // Save writes the book's file, or asks for one like SaveAs when it has none.
  bool Save();
  bool SaveAs();
  // Writes the book as the program file `path`: the image, then the book.
  bool SaveTo(const std::string& path);
  // Asks for a folder and writes the book there as book.json and chapter files.
  bool ExportFolder();
  // Writes the book as an EPUB file chosen in a save dialog.
  bool ExportEpub();
  bool ExportTo(const std::string& folder);
  // Writes the book as it stands to a temporary program file and starts it.
  bool RunBook();
  // With unsaved changes asks Save, Discard or Cancel; true when the caller
  // may go on (saved, discarded, or nothing to save).
  bool MaybeSave();
  TRecentFiles& RecentFiles() { return recent_; }
  // Offers, one by one, the books that builders which ended without saving
  // left recovery copies of; true when one was recovered (it is shown, with
  // its changes unsaved, and its own file as it was).
  bool OfferRecovery();
  bool Recover(const TRecoveryOrphan& orphan);
  TRecovery& Recovery() { return *recovery_; }

  // --- Chapters (chapter_commands.cpp) ---
  // A new empty chapter after the one shown, shown at once.
  bool AddChapter();
  // Asks for files and imports them after the chapter shown.
  void ImportCommand();
  // One chapter per file, in the given order, from index `at` on (-1: after
  // the chapter shown). Files that cannot be read are named in one message.
  // The number of chapters added.
  // Pictures that lie outside a Markdown or HTML file's folder are listed,
  // with the offer to take them in.
  int ImportFiles(const QStringList& files, int at = -1);
  // Asks, then deletes the chapter shown (a step that can be undone).
  bool DeleteChapter();
  // Moves the chapter shown by `step` places.
  bool MoveChapterBy(int step);
  bool RenameChapter();
  bool ChooseTitleColor();
  bool ChoosePageColor();
  // Keeps the chapter shown as RTF (true) or as plain text (false); turning
  // rich text plain asks first, as its formatting goes.
  bool SetRichText(bool rich);

  // --- Text (text_commands.cpp) ---
  void SetBold(bool on);
  void SetItalic(bool on);
  void SetUnderline(bool on);
  void SetFontFamily(const QString& family);
  void SetFontSize(qreal points);
  // The next standard size up (step 1) or down (-1) from the caret's.
  void StepFontSize(int step);
  // Asks for a font with the font dialog.
  bool ChooseFont();
  bool ChooseTextColor();
  void SetAlignment(Qt::Alignment alignment);
  // Makes the paragraphs of the selection a bulleted (numbered: false) list,
  // or plain paragraphs again when they already are one.
  void ToggleList(bool bulleted);
  // Gives the paragraphs of the selection the style (richtext::TParagraphStyle).
  void SetParagraphStyle(int style);
  // --- Tables (structure_commands.cpp) ---
  // Asks for the rows and columns and whether the cells are ruled.
  bool InsertTable();
  // A table as wide as the text at the caret (replacing the selection), the
  // caret in its first cell. Not inside a table (a chapter keeps no table in
  // a table).
  bool InsertTableOf(int rows, int columns, bool borders);
  bool InsertTableRow(bool below);
  bool InsertTableColumn(bool right);
  // Deletes the rows (`columns`: the columns) of the selected cells, or of
  // the caret's cell; the last one takes the table with it.
  bool DeleteTableRows(bool columns);
  bool DeleteTable();
  bool SetTableBorders(bool on);
  // Tab (Shift+Tab: back) in a table goes to the next cell; past the last
  // one it adds a row. False outside a table.
  bool TabInTable(bool forward);
  static bool TableHasBorders(const QTextTable& table);
  // The table holding the caret in a rich chapter, or null.
  QTextTable* CurrentTable() const;

  // Asks for an address (or a chapter of the book) and a text, and inserts
  // the link, or changes the link under the caret.
  bool InsertLink();
  void InsertLinkTo(const QString& address, const QString& text);
  // The address of a link to the chapter at `index` (richtext/chapter_links.h).
  QString ChapterLink(int index) const;
  // Whether the caret is in a link (or just after one).
  bool LinkUnderCursor() const;
  // Gives the link under the caret another address and, unless empty, text.
  bool SetLinkUnderCursor(const QString& address, const QString& text);
  // Makes the link under the caret plain text again.
  bool RemoveLink();
  // With the caret at the end of a link, what is typed next is text after
  // the link, not more of it (as word processors do).
  void LeaveLinkEnd();
  // Inserts a picture fitted to the text width (a JPEG stays one).
  bool InsertPicture();
  bool InsertPictureFile(const QString& path);
  // The width, in pixels, of the text of the book as readers see it.
  int TextWidth() const;
  // The picture selected, or beside the caret: a cursor that selects it.
  bool PictureUnderCursor(QTextCursor& picture) const;
  // Asks for the width of the picture under the caret (Picture Properties).
  bool EditPicture();
  // Shows the picture under the caret `width` pixels wide, its proportions
  // kept, as one step; false when there is none or nothing changes.
  bool ResizePicture(qreal width);
  void ShowReplace();
  TReplaceDialog& ReplaceDialog();
  // What the replace dialog's buttons do, through the whole book.
  bool FindNextMatch();
  bool ReplaceMatch();
  int ReplaceAll();

  // --- Spelling ---
  TSpellCheck& Spelling() const { return *spelling_; }
  void SetSpellingChecked(bool on);
  // The language the book is written in, which its spelling is checked in, as
  // a dictionary names it: the book's own language tag when it has one (a
  // spelling language chosen in Book Settings becomes that tag); else the
  // author's choice for the book file, kept in the builder's settings (a new
  // book's until it is saved); else the desktop's language.
  QString BookLanguage() const;
  void SetBookLanguage(const QString& language);

  // --- Book ---
  bool EditSettings();
  TBookSettings CurrentSettings() const;
  // Shows settings on the book (and the window) without marking anything.
  void ShowSettings(const TBookSettings& settings);
  // Shows the book's window at the book's size (true) or filling this one.
  void SetShowAtBookSize(bool atBookSize);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  QAction* MakeAction(const char* name, const char* text, const QKeySequence& shortcut = {});
  // The typed actions in a menu or tool bar; null adds a separator.
  void AddActions(QWidget* bar, std::initializer_list<QAction*> actions);
  // After anything that may change the title, the chapter shown or the text.
  void BookChanged();
  void UpdateTitle();
  void UpdateActions();
  void UpdateFormatActions(const QTextCharFormat& format);
  void UpdateParagraphActions();
  // The commands on what is at the caret: a link, a picture.
  void UpdateCaretActions();
  // Gives the text box the mode of the chapter shown (plain or rich).
  void SyncChapterMode(bool force = false);
  // Sizes the viewer's window to the book and this window around it.
  void FitView();
  void FillRecentMenu();
  // Loads a manifest (or the folder's) into the viewer.
  bool OpenManifest(const std::string& manifest);
  bool OpenBookFile(const std::string& path);
  // Makes a new book of one source file (an EPUB, a word-processor file).
  bool OpenSource(const std::string& path);
  // Puts a book read elsewhere in the viewer, as one step that cannot be undone.
  void ShowStagedBook(TBookStore& staging);
  // After a book is made, opened or recovered: the window fits it, its title
  // and state are told, and the text takes the keyboard.
  void ShowOpenedBook();
  // The image for a book made here; empty (after saying why) when no reader is found.
  bool EnsureImage();
  // The book as a program file's bytes; false after saying why.
  bool BookBytes(std::string& bytes);
  // A chapter of this title and body with the colours of the chapter shown,
  // so a book keeps its look.
  TChapterRecord NewChapter(const std::string& title, const std::string& body) const;
  int InsertionIndex() const;
  // A chapter is selected, also one too large to show (which the text box
  // does not hold, so HasCurrentChapter is false).
  bool ChapterShown() const;
  // Asks for the page (true) or title colour of the chapter shown.
  bool ChooseChapterColor(bool page);
  // Asks whether to take in the pictures outside the imported files' folders.
  bool TakePicturesIn(const QStringList& pictures);
  void MergeCharFormat(const QTextCharFormat& format);
  // The pixels of the picture a format shows; empty when it has none.
  QSize PicturePixels(const QTextImageFormat& format) const;
  // Enter at the end of a heading: the next paragraph is body text, as in
  // word processors. False (nothing done) anywhere else.
  bool BreakAfterHeading();
  // Enter in an empty paragraph: an empty list item leaves its list, where it
  // stands; any other empty paragraph is followed by another like it. Either
  // keeps the paragraph's format and what is typed next in the face typed
  // before. False (nothing done) anywhere else.
  bool BreakInEmptyParagraph();
  // Whether a chapter is shown as rich text: what the formatting commands need.
  bool RichTextShown() const;
  // A failure: `what` (translated), the path or subject, and the reason.
  void ShowFailure(const char* what, const QString& subject, std::string_view reason);
  // The warnings of an operation, where the author sees them: the first in
  // the status bar, and all of them behind the status bar's warnings button
  // until the next operation that warns.
  void ShowWarnings(const authoring::TResult& result);
  void ShowWarningList();
  // The book was saved as `path`: its language goes with it.
  void KeepBookLanguage(const std::string& path);

  TBuilderOptions options_;
  std::unique_ptr<TBookDocument> document_;
  std::unique_ptr<TRecovery> recovery_;
  TBuilderActions actions_;
  QScrollArea* frame_ = nullptr;
  bool atBookSize_ = true;
  TRecentFiles recent_;
  std::unique_ptr<QTemporaryDir> runFolder_;
  TReplaceDialog* replaceDialog_ = nullptr;
  int syncedChapter_ = -2;
  const std::string* syncedBody_ = nullptr;
  int pictureCount_ = 0;
  // Where Insert Picture starts: the folder of the last picture inserted.
  QString pictureFolder_;

  QStringList warnings_;
  QToolButton* warningsButton_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QFontComboBox* fontBox_ = nullptr;
  QComboBox* sizeBox_ = nullptr;
  QActionGroup* alignGroup_ = nullptr;
  QActionGroup* styleGroup_ = nullptr;
  std::unique_ptr<TSpellCheck> spelling_;
  // The language of the book shown, and the file it was looked up for.
  mutable QString language_;
  mutable std::string languagePath_ = "\n";  // no path is this
  QString unsavedLanguage_;  // chosen for a book not saved yet
};

}  // namespace builder
}  // namespace tomel
