// TBookStore: the storage side of the book object.
//
// It owns the book record and reads and writes the book container: the reader
// program's image, zeros up to byte 414000 (BookOffset), then the record stream
// (see str_bin.h) ending in "*END*":
//   "v" "Tomel 3.1"            version, written as a name
//   "vcc" bool                 EditPasswordOnly
//   "vc" double                PasswordDigest of the password, 0 without one
//   "ic" "wc" "lc" "ww" "wh" "vs" 32-bit   Count, colours, window size, ListHeight
//   "link" "link2" compressed  the two link addresses
//   "wdw" "cp" "cc" "cf" "cn" bool         WordWrap, AllowPrint/Copy/Find, NumberChapters
//   "i" per chapter: index (16-bit), title colour, page colour, title, body
//                    (title and body compressed, then scrambled with the content key)
// Nothing of the book is read before the "vc" record has passed the password check.
//
// Operations report their outcome in StatusText: "OK" on success, else the
// message of the stage that failed ("Unknown format", "Access Denied", "Data
// corrupt", "Out of memory", or a file message from ReadWholeFile).
//
// The viewer derives from this class and overrides the hooks to keep its window
// in step; without a window the hooks do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/book_model.h"

namespace tomel {

inline constexpr std::int64_t BookOffset = 414000;
inline constexpr std::int64_t LegacyBookOffset = 373000;
inline constexpr std::string_view CurrentVersion = "Tomel 3.1";
inline constexpr std::string_view OlderVersion = "Tomel 3.0";
inline constexpr int DefaultWindowSize = 300;

class TBookStore {
  std::unique_ptr<TTomelItems> items_;  // first, so that Book can refer to it

 public:
  using PasswordHandler = std::function<void(TBookStore& sender, std::string& password)>;

  TBookStore();
  virtual ~TBookStore();
  TBookStore(const TBookStore&) = delete;
  TBookStore& operator=(const TBookStore&) = delete;

  // The content record, always this object's own Items.
  TTomelItems& Book;
  std::string DefaultKey;     // built-in content key, opened from its sealed form
  std::string TemplateData;   // bytes the writer puts ahead of the record stream
  std::string Password;       // the book's password
  std::string FileName;       // full path of the book's file
  bool Saved = true;
  bool ReadOnlyMode = false;  // reader mode (true) or editing mode (false)
  std::string StatusText;
  // The version text of the last book read ("Tomel 3.1" or "Tomel 3.0").
  std::string Version;
  // Told the number of chapters done and in all while a container is read or
  // written; for progress displays.
  std::function<void(int done, int total)> OnProgress;
  // Supplies a password instead of the prompt when set.
  PasswordHandler OnPassword;
  // The window size the book asks for ("ww", "wh"), 300 x 300 when absent.
  int WindowWidth = DefaultWindowSize;
  int WindowHeight = DefaultWindowSize;

  // Writes the container into `output` (empty on failure). The format number is
  // not used; callers pass 0.
  virtual bool SaveToData(int format, std::string& output);
  // Recognises the container kind of a whole file's bytes and reads the book.
  virtual bool LoadFromData(std::string& bytes);
  // The older container kind at offset 373000: recognised by nobody.
  virtual bool ReadLegacy(bool checkOnly, std::string& bytes);
  virtual bool WriteContainer(int format, std::string& output);
  // Reads the container. With checkOnly set it only finds out whether the bytes
  // hold a container of this kind, stopping after the version record, and changes
  // nothing of the book. `bytes` is borrowed while reading and left as it was.
  virtual bool ReadContainer(bool checkOnly, std::string& bytes);

  // Resets to an empty, untitled book with the default settings.
  virtual void Clear();

  // Reads the whole file and loads the book from it.
  bool LoadFromFile(const std::string& path);
  // Finds which container kind the bytes hold; offset is 414000 or 373000.
  bool DetectFormat(std::string& bytes, std::int64_t& offset);
  // Obtains a password (from OnPassword, else PromptPassword) into `password` and
  // compares its digest with the stored one.
  bool AskPassword(double storedDigest, std::string& password);
  // The password when it is not empty, else DefaultKey.
  std::string ContentKey(const std::string& password) const;

  void DeleteChapters(int first, int last);
  bool SwapChapters(int a, int b);
  void SetPassword(const std::string& password);
  void SetSaved(bool saved);

 protected:
  // Hooks for a window that shows the book. The defaults do nothing.
  virtual void CommitChapter() {}             // store pending edits of the shown chapter
  virtual void RebuildList() {}               // the chapter list follows Count
  virtual void GoToChapter(int /*index*/) {}  // show a chapter
  virtual void ApplySettings() {}             // colours, list height, links, word wrap
  virtual void ApplyWindowSize() {}           // size the application window (WindowWidth/Height)
  virtual void CurrentWindowSize(int& width, int& height) const;  // the size to store
  virtual bool PromptPassword(std::string& /*password*/) { return false; }  // false: cancelled
  virtual void TitleChanged() {}
  virtual bool WordWrapState() const { return true; }  // current wrap state of the text pane
};

}  // namespace tomel
