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
//   "meta" compressed, scrambled  the book's title, author, language and
//                    description (TBookMeta) and the face of its new text
//                    (TBookFace); written only when one of them is set
//   "i" per chapter: index (16-bit), title colour, page colour, title, body
//                    (title and body compressed, then scrambled with the content key)
// A reader passes over a name it does not know and takes the next value as a
// name. The value of "meta" is itself a record stream of names and values
// ("title", "author", "language", "description", "face", and "face size" as
// decimal points; a reader skips the pairs it
// does not know), so it begins with a type byte and is never taken for a
// name: a reader that knows no "meta" opens the book as if it had none.
// Nothing of the book is read before the "vc" record has passed the password check.
//
// Operations report their outcome in Status, and its message in StatusText:
// "OK" on success, else the message of the stage that failed ("Unknown
// format", "Access Denied", "Data corrupt", "Out of memory", or a file message
// from ReadWholeFile).
//
// Loading is all or nothing: the records are read into a staging book, which
// replaces the held book only when the whole stream has been read. After any
// failure the held book, its password, file name and window size are exactly
// as they were, and the listener hears nothing but the password request.
//
// A window that shows the book learns of changes through TBookListener; a
// store without a listener (the tools, tests) works the same and asks for no
// password, so a protected book then fails with "Access Denied".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/book_model.h"
#include "storage/messages.h"

namespace tomel {

inline constexpr std::int64_t BookOffset = 414000;
inline constexpr std::int64_t LegacyBookOffset = 373000;
inline constexpr std::string_view CurrentVersion = "Tomel 3.1";
inline constexpr std::string_view OlderVersion = "Tomel 3.0";
inline constexpr int DefaultWindowSize = 300;

// What a window showing the book is told, and when. Every call comes on the
// thread that called the store; none comes from a check-only read.
class TBookListener {
 public:
  virtual ~TBookListener() = default;

  // Once at the start of SaveToData and of LoadFromData, before anything is
  // read or written: store pending edits of the shown chapter into Book.
  virtual void CommitChapter() {}
  // Once, when a container read reaches the "vc" record of a protected book
  // that must be opened (see ReadContainer). Put what the user entered into
  // `candidates`, in each byte form worth trying (say UTF-8, then an older
  // code page), and return true; return false when the user cancels. The
  // first candidate whose digest matches opens the book. Nothing of the new
  // book has been read yet; the held book is untouched.
  virtual bool PasswordWanted(std::vector<std::string>& /*candidates*/) { return false; }
  // Once after a successful container read: Book, Password and the requested
  // window size are the new book's, StatusText is "OK". The window sizes
  // itself (width and height as stored, 300 x 300 when absent, not yet limited
  // to any screen), applies the settings and shows chapter 0. Never called
  // after a failed read.
  virtual void BookLoaded(int /*windowWidth*/, int /*windowHeight*/) {}
  // After Saved or Password changed value.
  virtual void TitleChanged() {}
  // The size of the window that shows the book, stored as "ww" and "wh".
  // Without an answer the store writes the size of the book it last read.
  virtual bool WindowSize(int& /*width*/, int& /*height*/) const { return false; }
};

class TBookStore {
  std::unique_ptr<TTomelItems> items_;  // first, so that Book can refer to it

 public:
  TBookStore();
  ~TBookStore();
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
  // The most bytes that the values of one container read may inflate to, all
  // together (TStrBin::InflateLimit); 0 leaves it to the stream's size.
  std::size_t InflateLimit = 0;
  // The outcome of the last operation, and its message (always StatusMessage(Status)).
  TStatus Status = TStatus::kOk;
  std::string StatusText{msg::kOk};
  // The version text of the last book read ("Tomel 3.1" or "Tomel 3.0").
  std::string Version;
  // Told the number of chapters done and in all while a container is read or
  // written; for progress displays.
  std::function<void(int done, int total)> OnProgress;
  // The window size the book asks for ("ww", "wh"), 300 x 300 when absent.
  int WindowWidth = DefaultWindowSize;
  int WindowHeight = DefaultWindowSize;

  // The listener is not owned; null for none.
  void SetListener(TBookListener* listener) { listener_ = listener; }

  // Lets the listener commit pending edits, then writes the container into
  // `output` (empty on failure). The format number is not used; callers pass 0.
  bool SaveToData(int format, std::string& output);
  // Recognises the container kind of a whole file's bytes and reads the book.
  bool LoadFromData(std::string& bytes);
  // The older container kind at offset 373000: recognised by nobody.
  bool ReadLegacy(bool checkOnly, std::string& bytes);
  // Writes the book as it stands (no commit) into `output`, empty on failure.
  bool WriteContainer(int format, std::string& output);
  // Reads the container. With checkOnly set it only finds out whether the bytes
  // hold a container of this kind, stopping after the version record, and changes
  // nothing of the book. `bytes` is borrowed while reading and left as it was.
  // A stream that ends before its "vc" record fails in the stage it reached.
  bool ReadContainer(bool checkOnly, std::string& bytes);

  // Resets to an empty, untitled book with the default settings (those of a
  // newly made store). Tells the listener nothing but TitleChanged.
  void Clear();

  // Reads the whole file and loads the book from it.
  bool LoadFromFile(const std::string& path);
  // Finds which container kind the bytes hold; offset is 414000 or 373000.
  bool DetectFormat(std::string& bytes, std::int64_t& offset);
  // Obtains a password from the listener and compares its digest with the
  // stored one; on a match `password` is the matching form. False when there
  // is no listener, it cancels or no form matches.
  bool AskPassword(double storedDigest, std::string& password);
  // The password when it is not empty, else DefaultKey.
  std::string ContentKey(const std::string& password) const;

  void DeleteChapters(int first, int last);
  bool SwapChapters(int a, int b);
  // Both do nothing when the value is unchanged, else tell TitleChanged.
  void SetPassword(const std::string& password);
  void SetSaved(bool saved);

 private:
  void SetStatus(TStatus status);

  TBookListener* listener_ = nullptr;
};

}  // namespace tomel
