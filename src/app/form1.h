// TForm1: the reader's main window. It holds the viewer's window, owns the
// pop-up menu whose every command forwards to one viewer operation, and runs
// the start-up sequence: self-check, viewer, the book from the running file,
// title, menu rules.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;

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
  // Ends the process with a status; it does not return in the program. Tests
  // record the status instead, after which the form is inert.
  std::function<void(int status)> endProcess;
};

class TForm1 : public QWidget {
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
  QAction* AddBookmark1 = nullptr;
  QAction* Bookmarks1 = nullptr;  // opens BookmarksMenu1
  QMenu* BookmarksMenu1 = nullptr;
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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void BuildMenu();
  // The keys: Ctrl+C, Ctrl+D, Ctrl+F and Ctrl+P for their menu commands, F3 and
  // Shift+F3 find again forward and backward, Ctrl+Q and Ctrl+W close.
  void AddShortcuts();
  void UpdateTitle();
  void ViewerCloseRequest();
  // Hides the window, frees the viewer, runs the end steps and ends the process.
  void Shutdown(int status);
  // Runs a menu command under a catch-all.
  void Guarded(const std::function<void()>& command);

  TForm1Options options_;
  std::unique_ptr<TTomel> viewer_;
  bool started_ = false;
};

}  // namespace tomel
