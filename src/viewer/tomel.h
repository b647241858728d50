// TTomel: the object that holds one book and shows it.
//
// It owns the book store (reading and writing the container) and its window,
// a TViewForm (view_form.h) that the owner puts inside its main window. The
// window reports what the user does; TTomel carries it out on the book and
// tells the window what to show.
//
// Every operation runs under a catch-all. Operations that can fail return a
// boolean and leave an untranslated message in StatusText; callers show it
// with ReportError only after a false result.
//
// The class is split by concern over the files of this folder:
//   tomel.cpp       construction, reset, modes, busy state, the storage forwards
//   window.cpp      the book's settings on the window, and what the user does there
//   navigation.cpp  showing chapters, the step buttons, the title
//   chapter_list.*  drawing the chapter list
//   commands.cpp    clipboard, the copy key filter, hand-over to the builder
//   printing.cpp    printing chapters
//   send_to.cpp     Send To the application menu or the desktop
//   search.cpp      the find dialog and finding a phrase through the chapters
//   reading_place.cpp  the place kept between runs, bookmarks, where the reader is
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/book_store.h"
#include "viewer/reading_state.h"
#include "viewer/view_form.h"

class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPoint;
class QPrinter;
class QString;
class QSplitter;
class QTextDocument;
class QToolButton;
class QWidget;

namespace tomel {

namespace richtext {
class TRichEdit;
}
namespace search {
class TFindDlg;
}

// The builder, the authoring program that books are handed to for editing, is
// looked for as kBuilderFileName in the maker's "Accessories" folder of the
// application menu (TPaths::MakerStartMenuFolder):
//   $XDG_DATA_HOME/applications/Vorak Enterprises/Accessories/tomel-builder
// and, when no program is there, as the installed one: the first executable
// of that name in an absolute folder of $PATH (the package puts it in /usr/bin).
inline constexpr const char* kBuilderFolder = "Accessories";
inline constexpr const char* kBuilderFileName = "tomel-builder";

// Where an editor keeps its chapters' texts, each in a document of its own
// with its own undo history (TTomel::SetChapterTexts). The text pane shows a
// chapter's document instead of loading its body, and stores the body the
// keeper gives.
class TChapterTexts {
 public:
  virtual ~TChapterTexts() = default;
  // The document of chapter `index`, loaded from its body; null: the pane
  // loads the body into a document of its own, as without a keeper.
  virtual QTextDocument* ChapterDocument(int index) = 0;
  // The body of chapter `index` as its document, shown in `box`, holds it now.
  virtual std::string ChapterBody(int index, const richtext::TRichEdit& box) = 0;
};

class TTomel : public QObject, private TBookListener {
  Q_OBJECT

  TBookStore store_;  // first, so that Book can refer to its content

 public:
  using Event = std::function<void(TTomel& sender)>;
  using PasswordEvent = std::function<void(TTomel& sender, std::string& password)>;
  using MoveEvent = std::function<void(TTomel& sender, int from, int to)>;

  TTomel();
  ~TTomel() override;
  TTomel(const TTomel&) = delete;
  TTomel& operator=(const TTomel&) = delete;

  // The book held: always the store's own content record.
  TTomelItems& Book;
  // Message of the last failed operation; "OK" after a successful storage one.
  std::string StatusText;
  // Cancel request of a running long operation (printing, searching).
  bool Cancelled = false;

  // Callbacks, raised only when set, with this object as the sender.
  Event OnTitleChange;   // the window title may have changed
  Event OnCloseRequest;  // the owner should end the program
  Event OnBusyChange;    // the busy state changed
  // Supplies the password instead of the prompt.
  PasswordEvent OnPassword;
  // Editing mode: the author dragged chapter `from` to `to` in the list. When
  // set the owner moves it (with MoveChapter); otherwise it is moved at once.
  MoveEvent OnChapterDragged;

  // --- Storage (forwards to the book store) ---
  bool SaveToData(int format, std::string& output);
  bool LoadFromData(std::string& bytes);
  bool ReadLegacy(bool checkOnly, std::string& bytes);
  bool WriteContainer(int format, std::string& output);
  bool ReadContainer(bool checkOnly, std::string& bytes);
  bool LoadFromFile(const std::string& path);
  bool DetectFormat(std::string& bytes, std::int64_t& offset);
  bool AskPassword(double storedDigest, std::string& password);
  std::string ContentKey(const std::string& password) const;
  const std::string& DefaultKey() const;
  std::string& TemplateData();
  const std::string& Password() const;
  const std::string& FileName() const;
  // Names the book's file (after a save under a new name); tells the title.
  void SetFileName(const std::string& path);
  bool Saved() const;
  bool ReadOnlyMode() const;
  // The window size the book asks for ("ww", "wh"): as read, 300 x 300 for a
  // book without one. In reader mode the book's window is sized by it and the
  // container writer stores that window's size. In editing mode the window
  // around the book is the owner's (an authoring window with menus), so the
  // size is the book's setting: the writer stores it as it stands, and only
  // the owner decides how to show it.
  int BookWindowWidth() const;
  int BookWindowHeight() const;
  void SetBookWindowSize(int width, int height);

  // --- The object ---
  // Resets to an empty, untitled book: no chapter shown, the pane disabled.
  void Clear();
  void SetReadOnlyMode(bool readOnly);
  void SetPassword(const std::string& password);
  // The keeper of the chapters' texts (not owned); null: the pane loads each
  // chapter it shows. Set before a book is shown.
  void SetChapterTexts(TChapterTexts* texts) { chapterTexts_ = texts; }
  // The Options button is visible exactly while a menu is set (not owned).
  void SetOptionsMenu(QMenu* menu);
  // The right-click menu of the chapter text (not owned).
  void SetTextPopupMenu(QMenu* menu);
  void DeleteChapters(int first, int last);
  bool SwapChapters(int a, int b);
  // Moves chapter `from` to index `to`; the chapters between move up or down
  // by one, the list follows and the chapter shown stays shown. False with
  // "Index out of range" unless both are chapters.
  bool MoveChapter(int from, int to);
  // The chapter list gets exactly Count entries.
  void RebuildList();
  // Marks the book unsaved, applies the settings and updates the view.
  void Refresh();
  // Enters (true) or leaves (false) the busy state of a long operation: the
  // list and the buttons are disabled, the text is read-only, the menus do not
  // open and no other long operation starts. Busy periods nest; the state
  // lasts until the outermost one ends, and leaving one never entered changes
  // nothing.
  void SetBusy(bool on);
  bool IsBusy() const { return busyDepth_ > 0; }
  // Lets the window system handle what is pending, then pauses 1 ms.
  void ProcessPending();
  void Cancel() { Cancelled = true; }
  // The error box with StatusText.
  void ReportError();
  void TitleChanged() override;

  // --- The window ---
  // Carries the book's settings onto the controls; true when anything visible changed.
  bool ApplySettings();
  void DoResize(QObject* sender);
  void UpdateView();
  // Black or white text for a background colour; a threshold below 30 means 160.
  static TColorRef TextColorFor(TColorRef color, int threshold);
  void ControlClick(QObject* sender);
  void ShowOptionsMenu();

  // --- The reader's look (look.h), chosen by the user, never stored in the book ---
  TLook Look() const { return look_; }
  // Shows the book in `look`: the window, the list and the chapter shown are
  // recoloured at once, the place in the chapter kept.
  void SetLook(TLook look);
  // The desktop's palette changed: the look that follows it follows.
  void DesktopPaletteChanged();
  // Keeps the text column of a wide window to a comfortable line length.
  bool TextWidthLimited() const { return textWidthLimited_; }
  void SetTextWidthLimited(bool limited);

  // --- Chapters ---
  bool IsValidChapter(int index) const;
  int CurrentChapter() const;
  bool HasCurrentChapter() const;
  void GoToChapter(int index);
  void ShowChapter(int index);
  void CommitChapter() override;
  bool LoadChapterText(int index);
  bool StoreChapterText(int index);
  bool PutText(richtext::TRichEdit& box, const std::string& text);
  bool CanGoPrevious() const;
  bool CanGoNext() const;
  void GoPrevious();
  void GoNext();
  void UpdateButtons();
  // Scrolls the text to the bookmark a "#name" link inside the chapter names.
  bool ScrollToBookmark(const QString& name);

  // --- Title ---
  std::string DocumentName() const;
  std::string GetTitle() const;
  // The title as a window shows it, ready for QWidget::setWindowTitle: the
  // file name decoded as a file name and the chapter's title as the book's
  // text, each on its own, the title cut to kMaxShownChars, and every "[*]"
  // shown as itself rather than as Qt's unsaved-changes placeholder.
  QString WindowTitle() const;
  void SetSaved(bool saved);

  // --- Commands ---
  // Editing mode, or a book that allows copying.
  bool CopyPermitted() const { return !ReadOnlyMode() || Book.Info.AllowCopy; }
  bool CanCopy() const;
  bool Copy();
  bool CanCopyAll() const;
  bool CopyAll();
  // Swallows Ctrl+A and Ctrl+C when the book forbids copying.
  void TextKeyDown(int& key, Qt::KeyboardModifiers modifiers) const;
  // Where the builder is expected: the user's own folder when a program is
  // there, else the installed program, else the user's folder again. Asking
  // creates the user's folder when missing.
  std::string BuilderPath() const;
  // Reader mode, an owner that can close the program, and a builder that is
  // an executable regular file.
  bool CanEdit() const;
  // Starts the builder with the book's path as its only argument, in the
  // builder's folder, then asks the owner to close the program. When the
  // builder cannot be started the reader stays open: false with "Task failed"
  // (or "Unexpected error" when the hand-over is not possible).
  bool Edit();
  bool CanPrint() const;
  // Asks for a printer, then prints the current chapter (false) or every
  // chapter (true): on a printer each as a job of its own titled by the
  // chapter's title, into a file as one job (titled by the chapter, or by the
  // book's file name for all of them) with each chapter from a new page.
  // True also when the dialog is cancelled; false after a cancel request
  // ("Task cancelled") or a failed job ("Task failed").
  bool Print(bool all);
  // The page rectangle of the text for this printer: the paper less a margin
  // on every side (richtext::PrintPageRect).
  void SetPrintPage(const QPrinter& printer);
  // Asks for a target proposed in `folder` and copies the running book there.
  // True also when the dialog is cancelled. A copy placed in the application
  // menu's folders gets a desktop entry, so the menu lists it; when that
  // entry cannot be written the copy stays and the result is false with
  // "The book was sent, but its menu entry could not be written". Only a
  // folder that exists takes the copy.
  bool SendTo(const std::string& folder);
  // True when no file is at `target` or the file there is a book, as far as
  // the start of it tells. Anything there but a regular file (a pipe, a
  // device) is refused at once with "Send to failed", and never read.
  bool TargetAcceptable(const std::string& target);

  // --- Search (search.cpp) ---
  bool CanFind() const;
  // Shows the find dialog when finding is allowed.
  void Find();
  // The find dialog's Find Next: one search through the chapters.
  void FindNext();
  // Find Next from the keyboard, forward or backward, without the dialog's
  // button; with no phrase yet it shows the dialog instead.
  void FindAgain(bool backward);
  // The find dialog's Find All: lists every match through the chapters.
  void FindAll();
  // Shows a match that Find All listed, selected.
  void ShowFound(int chapter, int position, int length);
  // Scans the chapters other than `start` for the dialog's phrase; a chapter index or -1.
  int SearchOtherChapters(int start);
  // The find dialog, made on first use.
  search::TFindDlg& FindDialog();
  // Hides the find dialog, if it was ever made.
  void HideFindDialog();

  // --- Reading place and bookmarks (reading_place.cpp) ---
  // Takes what `folder` (StateFolder, support/paths.h) keeps of this book and
  // goes to the chapter and the place where the reader left it; a book whose
  // chapter count changed stays at its first chapter. An empty folder keeps
  // nothing. Reads one small file; the place is scrolled to once the window
  // has been laid out.
  void RestoreReadingPlace(const std::string& folder);
  // Writes the place and the bookmarks when they changed since they were
  // read or written; false when they could not be written (nothing is then).
  bool KeepReadingPlace();
  // The character position at the top of the text pane.
  int TopPosition() const;
  // Puts the caret at character `position` of the chapter shown and scrolls
  // it to the top of the pane.
  void ScrollToPosition(int position);
  // Marks the place: the selection's start, else the top of the pane. Named by
  // the words there (in a book with a password, by its number only, so that
  // nothing of the text is kept outside the book). False without a chapter.
  bool AddBookmark();
  const std::vector<TBookmark>& Bookmarks() const { return reading_.bookmarks; }
  // Goes to a bookmark, which becomes the current one.
  bool GoToBookmark(int index);
  bool RenameBookmark(int index, const std::string& name);
  bool DeleteBookmark(int index);
  // The bookmark last added or gone to; -1 when none.
  int CurrentBookmark() const { return currentBookmark_; }
  // Fills `menu` with the bookmarks (choosing one goes there; the current one
  // is ticked), then "Rename Bookmark..." and "Delete Bookmark" for the
  // current one.
  void FillBookmarksMenu(QMenu& menu);
  // Asks for a new name of the current bookmark.
  void RenameCurrentBookmark();
  // "Chapter 3 of 12, 45% read": the chapter shown and how much of it lies
  // above the bottom of the pane. Empty without a chapter.
  QString PlaceText() const;
  // The chapter list and its label tell PlaceText as their tool tip.
  void UpdatePlaceTip();

  // --- The window and its controls, for the owner and tests ---
  TViewForm* ViewForm() const { return viewForm_.get(); }
  QWidget* PaneForm() const { return viewForm_->PaneForm(); }
  QFrame* ListPanel() const { return viewForm_->ListPanel(); }
  QLabel* ListLabel() const { return viewForm_->ListLabel(); }
  QListWidget* ChapterList() const { return viewForm_->ChapterList(); }
  QFrame* ButtonPanel() const { return viewForm_->ButtonPanel(); }
  QToolButton* ToolButton(int index) const { return viewForm_->ToolButton(index); }
  QSplitter* ListSplitter() const { return viewForm_->ListSplitter(); }
  QWidget* ContentPanel() const { return viewForm_->ContentPanel(); }
  QLabel* ContentLabel() const { return viewForm_->ContentLabel(); }
  QFrame* TextPanel() const { return viewForm_->TextPanel(); }
  richtext::TRichEdit* TextEdit() const { return textEdit_; }
  // The search's working box: never shown and in no window; made on first use.
  richtext::TRichEdit* SearchEdit() const;
  QLabel* LeftLinkLabel() const { return viewForm_->LeftLinkLabel(); }
  QLabel* RightLinkLabel() const { return viewForm_->RightLinkLabel(); }
  QMenu* OptionsMenu() const { return optionsMenu_; }
  bool ChapterModified() const { return chapterModified_; }

 private:
  // TBookListener
  bool PasswordWanted(std::vector<std::string>& candidates) override;
  void BookLoaded(int windowWidth, int windowHeight) override;
  bool WindowSize(int& width, int& height) const override;

  // Takes the store's StatusText as this object's and passes `ok` on.
  bool Outcome(bool ok);
  // Answers what the user does in the window.
  void ConnectWindow();
  // Opens the book's link shown by link label `which`.
  void OpenLink(int which);
  // The user moved chapter row `from` to row `to` (editing mode).
  void ChapterDragged(int from, int to);
  void ShowTextMenu(const QPoint& globalPos);
  // Writes the menu entry of a book copied to `book` when that lies in the
  // application menu's folders; true when none is needed or it was written.
  bool AddToMenu(const std::string& book) const;
  // Follows a link clicked in the chapter text: "#name" scrolls to that
  // bookmark; a chapter link (richtext/chapter_links.h) shows its chapter;
  // web and e-mail addresses go to the desktop; nothing else is opened.
  void FollowLink(const QString& href);
  void TextChange();
  // Lays the chapter's text out to its end now, which the pane otherwise
  // finishes in the background: positions and places are found only in
  // laid-out text.
  void LayOutText() const;
  // The top-level window that holds ViewForm (ViewForm itself when unparented).
  QWidget* TopWindow() const;
  // Reader mode: gives the top-level window the book's size, limited to its
  // screen, and centres it. Editing mode leaves the owner's window alone.
  void ApplyWindowSize(int width, int height);

  // Shows the current chapter again, at the same place.
  void ReloadChapter();

  TLook look_ = TLook::Author;
  bool textWidthLimited_ = false;
  std::unique_ptr<TViewForm> viewForm_;
  // The window's text pane, which the commands work on.
  richtext::TRichEdit* textEdit_ = nullptr;
  mutable std::unique_ptr<richtext::TRichEdit> searchEdit_;
  QMenu* optionsMenu_ = nullptr;
  QMenu* textPopupMenu_ = nullptr;
  TChapterTexts* chapterTexts_ = nullptr;
  bool chapterModified_ = false;
  bool textChangeAttached_ = true;
  // The text box holds the chapter shown; false while it shows a message
  // instead (a chapter it cannot hold), which is never stored as the chapter.
  bool chapterInBox_ = true;
  int busyDepth_ = 0;
  // False once the object is destroyed, for callers that raise an event
  // which may destroy it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<search::TFindDlg> findDialog_;
  // What is kept between runs: where, under which identity, and as last read
  // or written (`keptText_`, as in the file), beside the state now (`reading_`).
  std::unique_ptr<TStateStore> stateStore_;
  std::string bookIdentity_;
  TReadingState reading_;
  std::string keptText_;
  int currentBookmark_ = -1;
};

}  // namespace tomel
