// TForm1: the reader's main window. It holds the viewer's window, owns the
// pop-up menu whose every command forwards to one viewer operation, and runs
// the start-up sequence: self-check, viewer, the book from the running file,
// title, menu rules.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "speech/read_aloud.h"

class QAction;
class QMenu;
class QTextEdit;
class QShortcut;

namespace tomel {

class TTomel;

// The maker's web site, opened by the last menu item.
inline constexpr const char* kMakerWebSite = "https://www.vorak-enterprises.example/";

struct TForm1Options {
  // The book's file: the running program's own, by the name it was started
  // by (the title, Send To and the builder use it).
  std::string bookPath;
  // Where its bytes are read from when that is not bookPath: the running
  // program's file itself, which stays readable when its name is removed or
  // given to another file after the start.
  std::string bookSource;
  // Where the reading place and bookmarks of books are kept (StateFolder,
  // support/paths.h); nothing is kept when empty.
  std::string stateFolder;
  // The self-check that runs first; none when empty.
  std::function<bool()> selfCheck;
  // The reader's own settings (its look, the text width): an INI file; empty
  // means $XDG_CONFIG_HOME/tomel/reader.ini (by default ~/.config/...).
  std::string settingsFile;
  // Opens the read-aloud plugin; none: it is looked for in Qt's plugin folders.
  speech::TPluginEntry openReadAloud = nullptr;
  // Ends the process with a status; it does not return in the program. Tests
  // record the status instead, after which the form is inert.
  std::function<void(int status)> endProcess;
};

class TForm1 : public QWidget, private speech::TReadAloudHost {
  Q_OBJECT

 public:
  explicit TForm1(TForm1Options options = {});
  ~TForm1() override;

  // The viewer; null after Shutdown.
  TTomel* Viewer() const { return viewer_.get(); }
  // False when start-up ended the process (in tests: asked to end it).
  bool Started() const { return started_; }

  QMenu* PopupMenu1 = nullptr;
  QAction* Copy1 = nullptr;
  QAction* CopyAll1 = nullptr;
  QAction* Edit1 = nullptr;
  QAction* Find1 = nullptr;
  QAction* WordWrap1 = nullptr;
  QAction* N4 = nullptr;
  QAction* AddBookmark1 = nullptr;
  QAction* Bookmarks1 = nullptr;  // opens BookmarksMenu1
  QMenu* BookmarksMenu1 = nullptr;
  // The reader's own items: the View menu's looks (in TLook's order), full
  // screen and text width, then Read Aloud, Pause and Stop Reading.
  static constexpr int kFullScreenCommand = 5;
  static constexpr int kReadAloudCommand = 7;
  static constexpr int kViewCommands = 10;
  QMenu* View1 = nullptr;
  QAction* ViewItems1[kViewCommands] = {};
  QAction* const* Looks1 = ViewItems1;
  QAction*& FullScreen1 = ViewItems1[kFullScreenCommand];
  QAction*& LimitWidth1 = ViewItems1[kFullScreenCommand + 1];
  QAction*& ReadAloud1 = ViewItems1[kReadAloudCommand];
  QAction*& PauseReading1 = ViewItems1[kReadAloudCommand + 1];
  QAction*& StopReading1 = ViewItems1[kReadAloudCommand + 2];
  QAction* N1 = nullptr;
  QAction* PrintChapter1 = nullptr;
  QAction* PrintAllChapters1 = nullptr;
  QAction* N3 = nullptr;
  QAction* SendToStartButton1 = nullptr;
  QAction* SendToDesktop1 = nullptr;
  QAction* N2 = nullptr;
  QAction* VisitVorakEnterprises1 = nullptr;

  void PopupMenu1Popup();
  void Copy1Click();
  void CopyAll1Click();
  void Edit1Click();
  void Find1Click();
  void WordWrap1Click();
  void AddBookmark1Click();
  void PrintChapter1Click();
  void PrintAllChapters1Click();
  void SendToStartButton1Click();
  void SendToDesktop1Click();
  void VisitVorakEnterprises1Click();
  // Item `command` of ViewItems1.
  void ViewCommand(int command);
  void LookClick(int look);
  void FullScreen1Click();
  void LimitWidth1Click();
  // 0: read from the caret (or go on after a pause), 1: pause, 2: stop. The
  // first time opens the plugin; without it, or without an engine, the error
  // box says what to install.
  void ReadAloudClick(int command);
  // The reading, once the plugin is open.
  speech::TReadAloud* Reading() const { return reading_.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void BuildMenu();
  void BuildViewMenu();
  // Shows the user's look and text width as last chosen, or stores them.
  void ViewSettings(bool store);
  // The keys: Ctrl+C, Ctrl+D, Ctrl+F and Ctrl+P for their menu commands, F3 and
  // Shift+F3 find again forward and backward, Ctrl+Q and Ctrl+W close.
  void AddShortcuts();
  void UpdateTitle();
  void ViewerCloseRequest();
  // Hides the window, frees the viewer, runs the end steps and ends the process.
  void Shutdown(int status);
  // Runs a menu command under a catch-all.
  void Guarded(const std::function<void()>& command);

  // TReadAloudHost
  QTextEdit* Pane() override;
  bool NextChapter() override;

  TForm1Options options_;
  // Esc leaves full screen; it does nothing else in this window.
  QShortcut* leaveFullScreen_ = nullptr;
  std::unique_ptr<TTomel> viewer_;
  // After the viewer, so that it goes first: it takes its highlight away.
  std::unique_ptr<speech::TReadAloud> reading_;
  bool started_ = false;
};

}  // namespace tomel
