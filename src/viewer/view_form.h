// TViewForm: the viewer's window.
//
// A frameless QWidget that builds, owns and lays out every control of the
// viewer: the inner window PaneForm with the chapter list and its step buttons
// above, a splitter, and the chapter text below; under it up to two link
// labels. It draws the chapter list from the book it is given (read only) and
// shows the book's display settings when asked (ApplySettings).
//
// The window decides nothing about the book: what the user does reaches its
// owner (TTomel) through signals, and the owner answers through the window's
// operations. It is an ordinary child widget, so a main window can put it
// inside itself (the reader's TForm1, the builder's authoring window).
//
// The keyboard reaches everything: Tab goes from the list to the text, the
// step buttons and the link labels (Enter or Space opens a link), and a frame
// in black and white, visible on every colour, marks the control it reached.
// Keys of its own, active wherever the focus is inside it: Ctrl+PgDn and
// Alt+Right next chapter, Ctrl+PgUp and Alt+Left previous chapter, Ctrl++,
// Ctrl+- and Ctrl+0 zoom the text, Ctrl+A selects all the text where it may be
// copied, Shift+F10 and the Menu key ask for the menu under the caret or the
// focused control. Screen readers get the list's entries by their titles and
// every control by a translated name.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "storage/book_model.h"
#include "support/text_codec.h"
#include "viewer/look.h"

class QFrame;
class QLabel;
class QListWidget;
class QSplitter;
class QToolButton;

namespace tomel {

namespace richtext {
class TRichEdit;
}

// The smallest window in which everything stays readable; a book's window
// size is never taken below it (unless the screen is smaller).
inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 240;

class TViewForm : public QWidget {
  Q_OBJECT

 public:
  // The step buttons, by index.
  enum { PreviousButton = 0, NextButton = 1, OptionsButton = 2 };
  // The link labels, by index.
  enum { LeftLink = 0, RightLink = 1 };

  // `book` is drawn in the chapter list; it must outlive the window.
  explicit TViewForm(const TTomelItems& book, QWidget* parent = nullptr);
  ~TViewForm() override;

  // --- Controls ---
  QWidget* PaneForm() const { return paneForm_; }
  QFrame* ListPanel() const { return listPanel_; }
  QLabel* ListLabel() const { return listLabel_; }
  QListWidget* ChapterList() const { return chapterList_; }
  QFrame* ButtonPanel() const { return buttonPanel_; }
  QToolButton* ToolButton(int index) const { return toolButtons_.at(static_cast<std::size_t>(index)); }
  QSplitter* ListSplitter() const { return listSplitter_; }
  QWidget* ContentPanel() const { return contentPanel_; }
  QLabel* ContentLabel() const { return contentLabel_; }
  QFrame* TextPanel() const { return textPanel_; }
  richtext::TRichEdit* TextEdit() const { return textEdit_; }
  QLabel* LeftLinkLabel() const { return linkLabels_[LeftLink]; }
  QLabel* RightLinkLabel() const { return linkLabels_[RightLink]; }

  // --- What the owner tells the window ---
  // Shows the book's display settings: colours, the list's height, the link
  // labels, word wrap; and whether the text may leave the text box. True when
  // anything visible changed. `info.ListHeight` is taken as it is.
  bool ApplySettings(const TTomelInfo& info, bool copyAllowed);
  // The reader's look over the book's colours; ApplySettings shows it.
  const TLookColors& Look() const { return look_; }
  void SetLook(const TLookColors& look) { look_ = look; }
  // Keeps the text column at most `pixels` wide (0: the pane's width),
  // centred in the pane.
  void SetMaxTextWidth(int pixels);
  // Places the inner window and the link labels in the window's client area.
  void LayOut();
  // Reader mode: the text is read-only and the list's rows cannot be dragged.
  void SetReadOnlyMode(bool readOnly);
  // The busy state: the list and the buttons are disabled and the text is
  // read-only; on leaving it the text follows `readOnlyMode` again.
  void SetBusy(bool busy, bool readOnlyMode);
  // The chapter list gets exactly `count` rows; the selection is kept when
  // its row remains.
  void SetChapterCount(int count);
  // Selects row `index` (none when it is no row) without reporting it.
  void SelectChapter(int index);
  // Gives the list's rows the book's chapter titles as their text, for
  // accessibility and for typing a title's start; the delegate still paints
  // them. Only rows whose title or numbering changed are touched.
  void UpdateChapterNames();
  // Enables the Previous and Next buttons.
  void SetStepButtons(bool previous, bool next);
  void SetOptionsButtonVisible(bool visible);
  // Right-clicking the text asks for the owner's menu (ContextMenuWanted)
  // instead of the text box's own.
  void SetTextMenuWanted(bool wanted);
  // Where a menu opened by the Options button appears: under the button.
  QPoint OptionsMenuPosition() const;
  // Where a menu opened from the keyboard appears: under the text caret when
  // the text has the focus, under the current entry in the list, else under
  // the focused control.
  QPoint KeyboardMenuPosition() const;
  // The list panel's height that the window allows for `listHeight`: no
  // less than its label, one entry and the step buttons, no more than leaves
  // the text its label and two lines.
  int LimitedListHeight(int listHeight) const;

 signals:
  // The user chose a chapter in the list (click or keyboard).
  void ChapterChosen(int index);
  void PreviousWanted();
  void NextWanted();
  void OptionsWanted();
  // A link label was clicked: LeftLink or RightLink.
  void LinkActivated(int which);
  // A link inside the chapter text was clicked.
  void AnchorActivated(const QString& href);
  // The user dragged the splitter; the list panel is now `height` high.
  void ListHeightChanged(int height);
  // The text was changed by the user (not by loading).
  void TextChanged();
  // In editing mode the user dragged chapter row `from` to row `to`; the
  // list's rows have already moved.
  void ChapterDragged(int from, int to);
  // The user asked for the pop-up menu at `globalPos`.
  void ContextMenuWanted(const QPoint& globalPos);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  // Gives the list panel its height in the splitter, the text the rest.
  void PlaceListPanel();
  void AddShortcuts();
  // Shows the focus frame round the control that got the focus from the
  // keyboard, follows it, and hides it when the mouse or another window takes
  // the focus.
  void UpdateFocusRing();
  // Sizes and places the link labels on the row at `top`: each keeps its
  // whole caption while both fit, else is cut short with an ellipsis, so
  // that they never overlap.
  void PlaceLinkLabels(int top);

  const TTomelItems& book_;
  TLookColors look_;
  // The list panel's height the owner asked for, before limiting.
  int listHeight_ = DefaultListHeight;
  QWidget* paneForm_ = nullptr;
  QFrame* listPanel_ = nullptr;
  QLabel* listLabel_ = nullptr;
  QListWidget* chapterList_ = nullptr;
  QFrame* buttonPanel_ = nullptr;
  std::array<QToolButton*, 3> toolButtons_{};
  QSplitter* listSplitter_ = nullptr;
  QWidget* contentPanel_ = nullptr;
  QLabel* contentLabel_ = nullptr;
  QFrame* textPanel_ = nullptr;
  richtext::TRichEdit* textEdit_ = nullptr;
  std::array<QLabel*, 2> linkLabels_{};
  // The links' whole captions; a label may show less.
  std::array<QString, 2> linkCaptions_;
  bool textMenuWanted_ = false;
  QWidget* focusRing_ = nullptr;
  // The focus came from the keyboard, so the focus frame shows.
  bool keyboardFocus_ = false;
  // The titles the list's rows carry, as the book held them.
  std::vector<std::string> rowTitles_;
  bool rowsNumbered_ = false;
};

}  // namespace tomel
